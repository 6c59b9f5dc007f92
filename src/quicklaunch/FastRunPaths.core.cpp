/*
 * Reads the fields of a quick-launch entry and tests its paths on disk, where a symbolic link
 * counts as what it points to.
 */
#include "quicklaunch/FastRunPaths.h"
#include "components/TMyList.h"

#include <QDir>
#include <QFileInfo>

QString FastRunField(const TMyListItem &item, int n)
{
    return n < item.Subitems.size() ? item.Subitems[n] : QString();
}

bool IsAbsoluteFile(const QString &path)
{
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && info.exists() && !info.isDir();
}

bool IsAbsoluteFolder(const QString &path)
{
    return QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}
