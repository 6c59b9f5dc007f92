#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>

/// The theme's icon \a name, or the style's \a fallback where the theme has none; made when it is
/// first drawn, so buttons that are not on the screen yet cost nothing at start-up.
QIcon ThemeIcon(const QString &name, QStyle::StandardPixmap fallback);
