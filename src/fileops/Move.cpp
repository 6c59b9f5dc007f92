#include "components/TMyList.h"
#include "fileops/CopySources.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"

#include <QPointer>
#include <QTimer>

void MovePaneSelection(TPane &from, TPane &to, const TMyList &SelList, TCopier &copier)
{
    const QString target = to.Folder();
    if (target.isEmpty() || (!PathMayWait(target) && !NativeIsDir(target)))
        return;
    const QString folder = from.Folder();
    QStringList sources;
    QString shown;
    for (int i = 0; i < SelList.Items().Count(); ++i) {
        const TMyListItem *record = SelList.Items()[i];
        // The parent entry names no entry of this folder.
        if (record->imageIndex < 0 || record->imageIndex >= from.Model()->Count() ||
            from.Model()->Entry(record->imageIndex).IsParent())
            continue;
        sources.append(folder + record->Caption);
        shown += DisplayName(record->Caption) + QLatin1Char('\r');
    }
    if (sources.isEmpty())
        return;
    const QString text = QStringLiteral("перемещаемые файлы:\r\r") + shown +
                         QStringLiteral("\rкуда:\r") + DisplayName(target);
    if (Dialogs().MessageBox(text, QStringLiteral("Подтверждаете перемещение?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    // Both panes are listed again: what went left one and came to the other, also when the
    // move stopped or failed half way.
    QPointer<TPane> source(&from), receiver(&to);
    copier.MoveFileDir(MakeSourceList(sources), target, [source, receiver](bool) {
        for (const QPointer<TPane> &pane : {source, receiver})
            if (pane)
                pane->List();
    });
}
