#include "app/TMainForm.h"
#include "components/TOpenFolder.h"
#include "fileops/EntryOps.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

namespace {
// The left box offers the old name to edit; the right one opens empty.
void RenameFirstSelected(TMainForm *form, TPaneView *list, bool offerOldName)
{
    const int index = list->FirstSelected();
    if (index < 0)
        return;
    const QString oldName = list->Caption(index);
    QString answer = offerOldName ? oldName : QString();
    if (!Dialogs().InputQuery(oldName, QStringLiteral("Введите новое наименование"), answer))
        return;
    if (answer.isEmpty() || answer == oldName)
        return;
    const QString folder = form->PaneFolder(list);
    const QString oldPath = folder + oldName;
    // The parent entry is no entry of this folder, and a name with "/" would move the entry
    // elsewhere: both fail like any refused rename.
    if (list->Model()->Entry(index).IsParent() || !IsPlainName(answer) ||
        !RenameEntry(oldPath, folder + answer)) {
        Dialogs().MessageBox(QStringLiteral("Не удалось переименовать файл!\r") + oldPath,
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    list->Model()->SetCaption(index, answer);
}

void NewFolderIn(TMainForm *form, TPaneView *list)
{
    const QString text = form->PathBox(list)->text();
    if (!QFileInfo(text).isDir())
        return;
    QString answer;
    if (!Dialogs().InputQuery(QStringLiteral("Введите наименование папки!"), QString(), answer) ||
        answer.isEmpty())
        return;
    // A name with "/" would create nested folders or one somewhere else.
    if (!IsPlainName(answer))
        return;
    const QString folder = WithSlash(text) + answer;
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkdir(folder))
        return;
    form->GetFileList(folder, QString(), list);
}

void CopyToChosenFolder(TMainForm *form, TPaneView *list)
{
    const int index = list->FirstSelected();
    if (index < 0)
        return;
    // The parent entry names no entry of this folder: there is nothing to copy.
    if (list->Model()->Entry(index).IsParent())
        return;
    const QString source = form->EntryPath(list, index);
    if (!form->OpenFolder1->SelectFolder(QStringLiteral("Выбери директорию"), QString()))
        return;
    // A virtual item of the picker gives a name that is no folder; a relative one would be
    // looked up in the program's current folder.
    const QString dest = form->OpenFolder1->Folder;
    if (!QDir::isAbsolutePath(dest))
        return;
    form->CopyFileDir(source, dest);
}

void PathToClipboard(TMainForm *form, TPaneView *list)
{
    const int index = list->FirstSelected();
    if (index < 0)
        return;
    QGuiApplication::clipboard()->setText(form->EntryPath(list, index));
}
} // namespace

void TMainForm::N2Click()
{
    RenameFirstSelected(this, LeftLV, true);
}

void TMainForm::MenuItem14Click()
{
    RenameFirstSelected(this, RightLV, false);
}

void TMainForm::N16Click()
{
    NewFolderIn(this, LeftLV);
}

void TMainForm::N18Click()
{
    NewFolderIn(this, RightLV);
}

void TMainForm::N13Click()
{
    CopyToChosenFolder(this, LeftLV);
}

void TMainForm::MenuItem11Click()
{
    CopyToChosenFolder(this, RightLV);
}

void TMainForm::N38Click()
{
    PathToClipboard(this, LeftLV);
}

void TMainForm::N37Click()
{
    PathToClipboard(this, RightLV);
}
