#pragma once

#include <QString>

class TMyListItem;

/// Sub-item \a n of a quick-launch line, or empty.
QString FastRunField(const TMyListItem &item, int n);
/// Existence is asked of absolute paths only: a relative one would follow the current folder,
/// which opening a program changes.
bool IsAbsoluteFile(const QString &path);
bool IsAbsoluteFolder(const QString &path);
