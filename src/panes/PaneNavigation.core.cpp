/*
 * Text and index helpers for moving about in a pane, with no widget or file system access: cutting
 * and expanding paths, mapping keys to commands, escaping menu captions and keeping a trail of
 * visited folders. The trail is a list plus an index into it: Visit rewrites what lies after the
 * index, Target only looks, and Step moves the index where Target finds a folder.
 */
#include "panes/PaneNavigation.h"

#include <Qt>

QString CutAfterPreviousSlash(const QString &path)
{
    // The search starts at the next-to-last character, so a trailing "/" is stepped over.
    for (qsizetype i = path.size() - 2; i >= 0; --i) {
        if (path.at(i) == QLatin1Char('/'))
            return path.left(i + 1);
    }
    // Reached for "/", for an empty path and for a name without an earlier slash.
    return path;
}

TPaneKey PaneKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Backspace:
        return TPaneKey::GoUp;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TPaneKey::Open;
    case Qt::Key_Delete:
        return shift ? TPaneKey::DeleteForGood : TPaneKey::Delete;
    case Qt::Key_F1:
        return TPaneKey::Help;
    case Qt::Key_F2:
        return TPaneKey::EditLabel;
    case Qt::Key_F3:
        return TPaneKey::QuickView;
    case Qt::Key_F4:
        return TPaneKey::Search;
    case Qt::Key_F5:
        return shift ? TPaneKey::Move : TPaneKey::Copy;
    case Qt::Key_F6:
        return TPaneKey::ViewAsText;
    case Qt::Key_F7:
        return TPaneKey::NewFolder;
    case Qt::Key_F8: // the delete of every commander
        return TPaneKey::Delete;
    case Qt::Key_F9:
        return TPaneKey::Terminal;
    default:
        return TPaneKey::None;
    }
}

QString MenuText(const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

QString ExpandHome(const QString &typed, const QString &home)
{
    if (typed == QLatin1String("~"))
        return home;
    if (typed.startsWith(QLatin1String("~/"))) {
        // A home of "/" (root's on some systems) gives "/x", not "//x".
        return (home.endsWith(QLatin1Char('/')) ? home.chopped(1) : home) + typed.mid(1);
    }
    return typed;
}

void TFolderTrail::Visit(const QString &folder)
{
    // The comparison is by exact text, so "/a" and "/a/" count as two folders.
    if (m_current >= 0 && m_folders.at(m_current) == folder)
        return;
    // With A, B, C and the current index at 1, visiting D erases C and leaves A, B, D with index
    // 2.
    m_folders.erase(m_folders.begin() + (m_current + 1), m_folders.end());
    m_folders.append(folder);
    if (m_folders.size() > kDepth)
        m_folders.removeFirst();
    // Taken from the size after trimming, so it stays on the newest folder also when the oldest
    // one was dropped.
    m_current = int(m_folders.size()) - 1;
}

QString TFolderTrail::Target(int step) const
{
    const int at = m_current + step;
    if (step == 0 || m_current < 0 || at < 0 || at >= m_folders.size())
        return {};
    return m_folders.at(at);
}

void TFolderTrail::Step(int step)
{
    if (!Target(step).isEmpty())
        m_current += step;
}
