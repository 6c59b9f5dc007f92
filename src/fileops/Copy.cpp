/*
 * Copies a pane's selection into another pane, and copies or moves names dropped on a pane. Both
 * ways settle the target folder, gather full paths and ask for confirmation, then hand a
 * zero-terminated source list to TCopier, whose callback lists the receiving pane again. Copies go
 * through WithArchivePassword first, so encrypted archive entries can be read before the copier
 * starts.
 */
#include "fileops/ArchiveCommands.h"
#include "fileops/CopySources.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

#include <QPointer>

void CopyPaneSelection(const TPaneSelection &selection, TPane &to, TCopier &copier)
{
    const QString target = to.Folder();
    // Only a target for which PathMayWait is false is tested on the spot; if it is no folder, the
    // command ends without a message.
    if (!PathMayWait(target) && !NativeIsDir(target))
        return;
    const QStringList sources = selection.Paths();
    if (sources.isEmpty())
        return;
    QString shown;
    for (const QString &name : selection.Names())
        shown += DisplayName(name) + QLatin1Char('\r');
    const QString text = QStringLiteral("копируемые файлы:\r\r") + shown + QStringLiteral("\r") +
                         QStringLiteral("куда:") + QStringLiteral("\r") + DisplayName(target);
    if (Dialogs().MessageBox(text, QStringLiteral("Подтверждаете копирование?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    // The receiving pane is listed again when the copy has ended.
    QPointer<TPane> receiver(&to);
    // The copy may start after this function has returned, so the lambda holds its own copies of
    // the paths; copier is held by reference and must outlive the wait. The QPointer turns null if
    // the pane is destroyed first.
    WithArchivePassword(sources, &to, [&copier, sources, target, receiver] {
        copier.CopyFileDir(MakeSourceList(sources), target, [receiver](bool ok) {
            if (ok && receiver)
                receiver->List();
        });
    });
}

void DropOnPane(
    TPane &pane, const QStringList &Names, QPoint viewportPos, TCopier &copier, bool move)
{
    TPaneView *list = pane.LV();
    const QModelIndex under = list->indexAt(viewportPos);
    QString target = pane.Folder();
    // Joined without a separator, so Folder() must end in "/": "/a/" and row "b" give "/a/b". A
    // local drop on a file's row then fails the folder test below and does nothing.
    if (under.isValid())
        target += list->Caption(under.row());
    const bool share = PathMayWait(target);
    if (!share && !NativeIsDir(target))
        return;
    // On a share the copy's own replace question stands for the local check of names; so it
    // does for entries of an archive, which no local check finds.
    QStringList accepted, local;
    for (const QString &name : Names)
        (PathInArchive(name) ? accepted : local).append(name);
    if (share) {
        for (const QString &name : local)
            if (NativeExists(name))
                accepted.append(name);
    } else {
        // Local names already in the target as the same kind are left out silently; when nothing
        // remains, the drop ends before the question.
        accepted += AcceptDroppedNames(local, WithSlash(target));
    }
    if (accepted.isEmpty())
        return;
    QString text =
        move ? QStringLiteral("Переместить файлы:\r") : QStringLiteral("Копировать файлы:\r");
    for (const QString &name : accepted)
        text += DisplayName(name) + QStringLiteral("\r\n");
    text += QStringLiteral("\r") + QStringLiteral("в папку: ") + DisplayName(target) +
            QStringLiteral("?");
    if (Dialogs().MessageBox(text, QStringLiteral("Внимание!!"), Mb::YesNo) != Mb::IdYes)
        return;
    QPointer<TPane> receiver(&pane);
    if (move) {
        // Whatever went, also after a stop or a failure, left its place.
        copier.MoveFileDir(MakeSourceList(accepted), target, [receiver](bool) {
            if (receiver)
                receiver->GetFileList(receiver->Folder(), QString());
        });
        return;
    }
    WithArchivePassword(accepted, &pane, [&copier, accepted, target, receiver] {
        copier.CopyFileDir(MakeSourceList(accepted), target, [receiver](bool ok) {
            if (ok && receiver)
                receiver->GetFileList(receiver->Folder(), QString());
        });
    });
}
