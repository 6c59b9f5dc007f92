#include "app/Forms.h"
#include "app/TMainForm.h"
#include "fileops/EntryOps.h"
#include "fileops/TAttribFrm.h"
#include "panes/PaneTexts.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <vector>

void TMainForm::DelBtnClick()
{
    TPaneView *list = nullptr;
    QString names;
    if (!GetSelFN(list, names))
        return;
    if (Dialogs().MessageBox(QStringLiteral("удаляемые файлы:\r\r") + names,
                             QStringLiteral("Подтверждаете удаление файлов?"),
                             Mb::YesNo) != Mb::IdYes)
        return;
    const QString folder = PaneFolder(list);
    TPaneModel *model = list->Model();
    for (int i = 0; i < SelList->Items().Count(); ++i) {
        const TMyListItem *record = SelList->Items()[i];
        const int index = record->imageIndex;
        if (index < 0 || index >= model->Count())
            continue;
        const TPaneEntry &entry = model->Entry(index);
        // The parent entry names the folder above; it is never handed to the trash.
        if (entry.IsParent()) {
            list->SetSelected(index, false);
            continue;
        }
        const QString path = folder + record->Caption;
        // A link shows its target's attributes; clearing them would change the target, which
        // stays where it is.
        if ((entry.attrs & (faSystem | faReadOnly)) &&
            !QFileInfo(path).isSymLink())
            SetEntryAttributes(path, 0);
        if (!ShellDelete(path)) {
            const QFileInfo info(path);
            if (info.exists() || info.isSymLink())
                list->SetSelected(index, false);
        }
    }
    list->DeleteSelected();
}

void TMainForm::AttrBtnClick()
{
    TPaneView *list = nullptr;
    QString names;
    if (!GetSelFN(list, names))
        return;
    const QString folder = PaneFolder(list);
    // The window runs an event loop; the snapshot is taken before it can change.
    std::vector<std::pair<QString, int>> records;
    for (int i = 0; i < SelList->Items().Count(); ++i)
        records.emplace_back(SelList->Items()[i]->Caption, SelList->Items()[i]->imageIndex);
    for (const auto &[name, index] : records) {
        if (index < 0 || index >= list->Count())
            continue;
        const unsigned bits = list->Model()->Entry(index).attrs;
        AttribFrm->Label2->setText(name);
        AttribFrm->CheckBox1->setChecked(bits & faReadOnly);
        AttribFrm->CheckBox2->setChecked(bits & faHidden);
        AttribFrm->CheckBox3->setChecked(bits & faSystem);
        AttribFrm->CheckBox4->setChecked(bits & faArchive);
        AttribFrm->TargetPath = folder + name;
        if (AttribFrm->exec() != 1)
            continue;
        unsigned attrs = 0;
        if (AttribFrm->CheckBox4->isChecked())
            attrs |= faArchive;
        if (AttribFrm->CheckBox3->isChecked())
            attrs |= faSystem;
        if (AttribFrm->CheckBox2->isChecked())
            attrs |= faHidden;
        if (AttribFrm->CheckBox1->isChecked())
            attrs |= faReadOnly;
        if (index < list->Count())
            list->Model()->SetAttributes(index, attrs);
    }
}
