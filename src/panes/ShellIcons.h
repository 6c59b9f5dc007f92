#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

/// A file's small icon, chosen by its name only: the file is not looked at.
QIcon ShellIconHandle(const QString &path);
/// A new 16x16 picture of a file's small icon, for menu items and quick-launch buttons.
QPixmap ShellIconBitmap(const QString &path);
