#include "app/Forms.h"
#include "app/TMainForm.h"
#include "fileops/CopySources.h"
#include "fileops/ShellFileOp.h"
#include "fileops/TCopyForm.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "settings/TSetUpForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace {

// Whole local paths: a name is never cut, since a cut name would copy another file.
QStringList DroppedNames(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    return names;
}

} // namespace

bool TMainForm::CopyFileDir(const QString &Source, const QString &Dest)
{
    if (Dest.isEmpty() || !QFileInfo(Dest).isDir())
        return false;
    if (!SetUpForm || SetUpForm->CheckBox1->isChecked())
        return ShellFileOp(this, FO_COPY, Source, Dest, false);
    return MyCopy(Source, Dest);
}

bool TMainForm::MyCopy(const QString &Source, const QString &Dest)
{
    if (!CopyForm)
        CopyForm = new TCopyForm(this, AskCopyFrm);
    CopyForm->Dest = Dest;
    if (!Source.contains(QChar(0))) {
        CopyForm->Source = Source;
        CopyForm->StartTimer->start();
        return CopyForm->exec() == TCopyForm::mrOk;
    }
    // Each source has its own window; one that fails or is stopped does not stop the next.
    for (const QString &name : SourceListNames(Source)) {
        CopyForm->Source = name;
        CopyForm->StartTimer->start();
        CopyForm->exec();
    }
    return true;
}

void TMainForm::CopyBtnClick()
{
    if (RightPC->currentIndex() == 2) {
        FtpCopy();
        return;
    }
    if (LeftPC->currentIndex() == 1) {
        const auto *search = findChild<QAbstractItemView *>(QStringLiteral("SearchLV"));
        if (search && search->selectionModel() && search->selectionModel()->hasSelection()) {
            SearchCopy();
            return;
        }
    }
    TPaneView *List = nullptr;
    QString Names;
    if (!GetSelFN(List, Names))
        return;
    const bool fromRight = List->Tag() != 0;
    const QString target = PaneFolder(fromRight ? LeftLV : RightLV);
    if (!QFileInfo(target).isDir())
        return;
    const QString folder = PaneFolder(List);
    // The parent entry names no file of this folder; copying it would only fail.
    QStringList sources;
    QString shown;
    for (int i = 0; i < SelList->Items().Count(); ++i) {
        const TMyListItem *record = SelList->Items()[i];
        if (List->Model()->Entry(record->imageIndex).IsParent())
            continue;
        const QString &name = record->Caption;
        sources.append(folder + name);
        shown += name + QLatin1Char('\r');
    }
    if (sources.isEmpty())
        return;
    const QString text = QStringLiteral("копируемые файлы:\r\r") + shown + QStringLiteral("\r") +
                         QStringLiteral("куда:") + QStringLiteral("\r") + target;
    if (Dialogs().MessageBox(text, QStringLiteral("Подтверждаете копирование?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    if (CopyFileDir(MakeSourceList(sources), target)) {
        TPaneView *receiver = fromRight ? LeftLV : RightLV;
        ListAgain(receiver);
    }
}

void TMainForm::WMDropFiles(const QStringList &Names, QPoint Point)
{
    auto dropOnPane = [&](TPaneView *list, QTabWidget *pages) {
        if (!QRect(list->mapTo(this, QPoint(0, 0)), list->size()).contains(Point))
            return;
        const QModelIndex under = list->indexAt(list->viewport()->mapFrom(this, Point));
        QString target = PaneFolder(list);
        if (under.isValid())
            target += list->Caption(under.row());
        if (pages->currentIndex() != 0 || !QFileInfo(target).isDir())
            return;
        const QStringList accepted = AcceptDroppedNames(Names, WithSlash(target));
        if (accepted.isEmpty())
            return;
        QString text = QStringLiteral("Копировать файлы:\r");
        for (const QString &name : accepted)
            text += name + QStringLiteral("\r\n");
        text += QStringLiteral("\r") + QStringLiteral("в папку: ") + target + QStringLiteral("?");
        if (Dialogs().MessageBox(text, QStringLiteral("Внимание!!"), Mb::YesNo) != Mb::IdYes)
            return;
        if (CopyFileDir(MakeSourceList(accepted), target))
            GetFileList(PathBox(list)->text(), QString(), list);
    };
    dropOnPane(LeftLV, LeftPC);
    if (RightPC->currentIndex() == 2)
        FtpDrop(Names, Point);
    else
        dropOnPane(RightLV, RightPC);
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (DroppedNames(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList names = DroppedNames(event->mimeData());
    if (names.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The dragging program waits for the drop to end; the questions and the copy come after.
    const QPoint point = event->position().toPoint();
    QTimer::singleShot(0, this,
                       [this, names, point] { Guard([&] { WMDropFiles(names, point); }); });
}
