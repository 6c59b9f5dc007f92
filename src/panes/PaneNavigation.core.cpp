#include "panes/PaneNavigation.h"

#include <Qt>

QString CutAfterPreviousSlash(const QString &path)
{
    // The search starts at the next-to-last character, so a trailing "/" is stepped over.
    for (qsizetype i = path.size() - 2; i >= 0; --i) {
        if (path.at(i) == QLatin1Char('/'))
            return path.left(i + 1);
    }
    return path;
}

TPaneKey PaneKeyCommand(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
        return TPaneKey::GoUp;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TPaneKey::Open;
    case Qt::Key_Delete:
        return TPaneKey::Delete;
    case Qt::Key_F1:
        return TPaneKey::Help;
    case Qt::Key_F2:
        return TPaneKey::EditLabel;
    case Qt::Key_F3:
        return TPaneKey::QuickView;
    case Qt::Key_F4:
        return TPaneKey::Search;
    case Qt::Key_F5:
        return TPaneKey::Copy;
    case Qt::Key_F6:
        return TPaneKey::ViewAsText;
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
