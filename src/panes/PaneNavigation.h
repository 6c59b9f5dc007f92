#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

/// The folder one level up: \a path cut after the "/" before its last character. A trailing
/// "/" is not added first, so "/a/b" and "/a/b/" both give "/a/"; "/" gives "/" unchanged.
QString CutAfterPreviousSlash(const QString &path);

/// What a key pressed in a pane list does; only Shift plays a part, on F5 and Delete.
enum class TPaneKey {
    None,
    GoUp,          ///< Backspace: the pane's up button
    Open,          ///< Enter: as a double click on the list
    Delete,        ///< Delete: DelBtnClick
    Help,          ///< F1: N28Click
    EditLabel,     ///< F2: the in-place edit of the first selected name
    QuickView,     ///< F3: FastSeeBtnClick
    Search,        ///< F4: SFbtnClick
    Copy,          ///< F5: CopyBtnClick
    ViewAsText,    ///< F6: ViewFileAsText with the list
    Move,          ///< Shift+F5: MoveBtnClick
    NewFolder,     ///< F7: the pane's "Создать папку"
    DeleteForGood, ///< Shift+Delete: a delete that passes the trash by
    Terminal,      ///< F9: a terminal in the pane's folder
};

/// The command of a Qt key code in a pane list.
TPaneKey PaneKeyCommand(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

/// A saved path as a menu item shows it: "&" doubled so that it never becomes an accelerator.
QString MenuText(const QString &caption);

/// A path typed into a path box with "~" for the home folder: "~" and "~/x" become \a home
/// and \a home + "/x"; any other text (also "~user") stays as typed.
QString ExpandHome(const QString &typed, const QString &home);

/// The folders one pane showed, for back and forward: the newest last, at most kDepth. A
/// visit after going back drops the folders that were ahead.
class TFolderTrail
{
public:
    static constexpr int kDepth = 50;

    /// The pane shows \a folder; the same folder as the current one adds nothing.
    void Visit(const QString &folder);
    /// The folder \a step places back (negative) or forward (positive), or empty.
    QString Target(int step) const;
    /// Moves the current place by \a step (which Target() gave a folder for).
    void Step(int step);
    const QStringList &Folders() const { return m_folders; }
    /// The index of the current folder in Folders(), -1 when none.
    int Current() const { return m_current; }

private:
    QStringList m_folders;
    int m_current = -1;
};
