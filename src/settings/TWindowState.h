#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

/// How the user left the window: its place, whether it was maximised, the split between the
/// halves, the column widths, the sort column and the folder of each pane. Kept apart from
/// Tavrix.ini, whose keys are the program's own, in the desktop's per-user configuration folder.
struct TWindowState
{
    QRect geometry; ///< the client area of the window when not maximised; empty when unknown
    /// The top-left corner of the window's frame when not maximised; none in older files.
    std::optional<QPoint> frame;
    bool maximized = false;
    int splitPermille = 500;     ///< the left half's share of the width, in thousandths
    QList<int> columns[2];       ///< column widths of the left and the right pane
    int sortColumns[2] = {0, 0}; ///< the column each pane sorts by
    QString folders[2];          ///< the folder each pane showed; empty when unknown
};

/// $XDG_CONFIG_HOME/tavrix/window.ini (~/.config when the variable is unset or relative).
QString WindowStateFile();
/// The state in \a file; defaults for what is missing or out of range.
TWindowState LoadWindowState(const QString &file);
/// Writes \a state to \a file, creating its folder; false when it could not be written.
bool SaveWindowState(const QString &file, const TWindowState &state);
/// Whether a window at \a geometry could be grabbed by its title on one of \a screens (their
/// available areas): a place left on a screen that is gone is not used.
bool PlaceIsOnScreen(const QRect &geometry, const QList<QRect> &screens);
