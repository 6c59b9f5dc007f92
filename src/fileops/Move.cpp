/*
 * Asks before moving one pane's selection into the other pane's folder, then leaves the work to
 * the copier, whose completion callback refreshes both panes.
 */
#include "fileops/CopySources.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneSelection.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"

#include <QPointer>

void MovePaneSelection(const TPaneSelection &selection, TPane &to, TCopier &copier)
{
    const QString target = to.Folder();
    // A target that may wait is not tested here, so only the other paths must prove to be folders.
    if (target.isEmpty() || (!PathMayWait(target) && !NativeIsDir(target)))
        return;
    const QStringList sources = selection.Paths();
    if (sources.isEmpty())
        return;
    QString shown;
    for (const QString &name : selection.Names())
        shown += DisplayName(name) + QLatin1Char('\r');
    const QString text = QStringLiteral("перемещаемые файлы:\r\r") + shown +
                         QStringLiteral("\rкуда:\r") + DisplayName(target);
    if (Dialogs().MessageBox(text, QStringLiteral("Подтверждаете перемещение?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    // Both panes are listed again: what went left one and came to the other, also when the
    // move stopped or failed half way.
    QPointer<TPane> source(&selection.Pane()), receiver(&to);
    // The guarded pointers become null when a pane is destroyed before the callback runs, and such
    // a pane is skipped.
    copier.MoveFileDir(MakeSourceList(sources), target, [source, receiver](bool) {
        for (const QPointer<TPane> &pane : {source, receiver})
            if (pane)
                pane->List();
    });
}
