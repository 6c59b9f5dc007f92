#pragma once

#include <QStringList>
#include <Qt>

#include <functional>

class QDrag;
class QMimeData;
class QObject;

/// Offers files to other programs by drag and drop, for copying only: as text/uri-list of
/// file:// URLs (what file managers take) and as text/plain with one path a line (what browsers
/// and Electron programs take).
class TDragSource
{
public:
    /// Runs a prepared drag and returns the action the target chose.
    using TRunner = std::function<Qt::DropAction(
        QDrag *drag, Qt::DropActions actions, Qt::DropAction defaultAction)>;

    /// The data a drag of \a paths carries.
    static QMimeData *MakeMimeData(const QStringList &paths);

    /// The local paths a drop carries, each with the exact bytes of its name.
    static QStringList DroppedPaths(const QMimeData *data);

    /// Drags \a paths from \a source; returns when the drop has happened or was cancelled.
    static Qt::DropAction Execute(QObject *source, const QStringList &paths);

    /// Replaces the platform's drag loop (tests look at the drag instead of running one);
    /// an empty runner restores QDrag::exec.
    static void SetRunner(TRunner runner);
};
