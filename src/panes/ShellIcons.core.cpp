/*
 * Finds a file's icon in the shared icon list by its name and can paint it into a small pixmap.
 */
#include "panes/ShellIcons.h"
#include "platform/IconList.h"

#include <QFileInfo>
#include <QPainter>

QIcon ShellIconHandle(const QString &path)
{
    TShellIconList &icons = TShellIconList::Shared();
    return icons.Icon(icons.IndexFor(QFileInfo(path).fileName(), TIconKind::File));
}

QPixmap ShellIconBitmap(const QString &path)
{
    QPixmap bitmap(16, 16);
    bitmap.fill(Qt::transparent);
    const QIcon icon = ShellIconHandle(path);
    // Without an icon the picture stays fully transparent.
    if (!icon.isNull()) {
        QPainter p(&bitmap);
        icon.paint(&p, QRect(0, 0, 16, 16));
    }
    return bitmap;
}
