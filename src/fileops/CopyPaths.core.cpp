/*
 * Cuts and joins path texts by their "/" alone, without asking the file system.
 */
#include "fileops/CopyPaths.h"

namespace CopyPaths {

QString StripSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')) &&
           !path.endsWith(QLatin1String("//")))
        path.chop(1);
    return path;
}

QString Join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString BaseName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Covers no slash (-1) and a slash at the start (0): "/a" gives "/", while "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace CopyPaths
