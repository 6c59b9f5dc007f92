#include "components/ThemeIcon.h"
#include "platform/IconList.h"

#include <QApplication>

QIcon ThemeIcon(const QString &name, QStyle::StandardPixmap fallback)
{
    return LazyIcon(name + QLatin1Char('/') + QString::number(fallback), [name, fallback] {
        // fromTheme's fallback argument would be decoded even when the theme has the icon.
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull())
            return themed;
        // The style's own icon reads each of its sizes from a file; one picture is enough
        // for a tool button.
        const QPixmap picture = QApplication::style()->standardPixmap(fallback);
        return picture.isNull() ? QApplication::style()->standardIcon(fallback) : QIcon(picture);
    });
}
