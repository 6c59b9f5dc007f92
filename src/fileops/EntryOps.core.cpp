/*
 * Both functions are thin adapters: they hand the paths to the platform layer and return its
 * answer unchanged.
 */
#include "fileops/EntryOps.h"
#include "platform/NativeName.h"
#include "platform/Trash.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

bool ShellDelete(const QString &path, const QByteArray *mountTable)
{
    return MoveToTrash(path, nullptr, mountTable);
}

bool RenameEntry(const QString &oldPath, const QString &newPath)
{
    return RenameNoReplace(NativeName(oldPath), NativeName(newPath));
}
