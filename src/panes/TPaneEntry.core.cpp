/*
 * Makes one column's text from the entry's typed facts at each call and stores nothing.
 */
#include "panes/TPaneEntry.h"
#include "panes/PaneTexts.h"

QString TPaneEntry::SubText(int sub) const
{
    // The sort key needs only kind and caption, so it is given even without details.
    if (!hasDetails && sub != 1 && sub != 4)
        return {};
    switch (sub) {
    case 0:
        return kind == TEntryKind::File || sizeCounted ? SizeText(size) : QString();
    case 2:
        return IsParent() ? QString() : PaneDateTexts().Text(mtime);
    case 3:
        return IsParent() ? QString() : AttrLetters(attrs);
    case 4:
        if (IsParent())
            return QStringLiteral("![..]");
        // Folder "src" gives "!src"; a file keeps "src".
        return kind == TEntryKind::Folder ? QLatin1Char('!') + caption : caption;
    default:
        return {};
    }
}
