#pragma once

#include <QList>
#include <QRect>
#include <QString>

/// How the user left the window: its place, the split between the halves and the column widths
/// of each pane. Kept apart from Tavrix.ini, whose keys are the design's, in the desktop's
/// per-user configuration folder.
struct TWindowState
{
    QRect geometry;          ///< the window's client area on the desktop; empty when unknown
    int splitPermille = 500; ///< the left half's share of the width, in thousandths
    QList<int> columns[2];   ///< column widths of the left and the right pane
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
