#pragma once

#include <QString>

/// The folder one level up: \a path cut after the "/" before its last character. A trailing
/// "/" is not added first, so "/a/b" and "/a/b/" both give "/a/"; "/" gives "/" unchanged.
QString CutAfterPreviousSlash(const QString &path);

/// What a key pressed in a pane list does; the modifiers play no part.
enum class TPaneKey {
    None,
    GoUp,       ///< Backspace: the pane's up button
    Open,       ///< Enter: as a double click on the list
    Delete,     ///< Delete: DelBtnClick
    Help,       ///< F1: N28Click
    EditLabel,  ///< F2: the in-place edit of the first selected name
    QuickView,  ///< F3: FastSeeBtnClick
    Search,     ///< F4: SFbtnClick
    Copy,       ///< F5: CopyBtnClick
    ViewAsText, ///< F6: ViewFileAsText with the list
};

/// The command of a Qt key code in a pane list.
TPaneKey PaneKeyCommand(int key);

/// A saved path as a menu item shows it: "&" doubled so that it never becomes an accelerator.
QString MenuText(const QString &caption);
