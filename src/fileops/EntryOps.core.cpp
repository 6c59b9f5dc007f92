#include "fileops/EntryOps.h"
#include "platform/Trash.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

bool ShellDelete(const QString &path)
{
    return MoveToTrash(path);
}

bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool RenameEntry(const QString &oldPath, const QString &newPath)
{
    return RenameNoReplace(QFile::encodeName(oldPath), QFile::encodeName(newPath));
}
