#include "panes/FolderReader.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

TPaneEntry ParentEntry(int upIconIndex)
{
    TPaneEntry e;
    e.caption = QStringLiteral("[..]");
    e.sub[4] = QStringLiteral("![..]");
    e.imageIndex = upIconIndex;
    return e;
}

TFolderListing ReadFolder(const QString &folder,
                          const QString &mask,
                          TShellIconList &icons,
                          int upIconIndex,
                          const TDateTexts &dates)
{
    TFolderListing result;
    const QByteArray native = QFile::encodeName(folder);
    struct stat folderStat
    {
    };
    if (stat(native.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        return result;
    result.exists = true;
    const bool isRoot = folder == QLatin1String("/");
    const TMaskParts parts = MaskParts(mask);
    const bool all = mask == QLatin1String("*.*");

    DIR *dir = opendir(native.constData());
    if (!dir)
        return result;
    result.readable = true;
    const int dirFd = dirfd(dir);
    QByteArray pathBuffer = native;
    if (!pathBuffer.endsWith('/'))
        pathBuffer += '/';
    const qsizetype baseLength = pathBuffer.size();

    while (dirent *d = readdir(dir)) {
        const char *rawName = d->d_name;
        if (rawName[0] == '.' && rawName[1] == '\0')
            continue;
        if (rawName[0] == '.' && rawName[1] == '.' && rawName[2] == '\0') {
            if (!isRoot)
                result.entries.push_back(ParentEntry(upIconIndex));
            continue;
        }
        const QString name = QFile::decodeName(rawName);
        struct stat st
        {
        };
        const bool link = d->d_type == DT_LNK;
        if (fstatat(dirFd, rawName, &st, 0) != 0 &&
            fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // vanished while we read
        const bool isDir = S_ISDIR(st.st_mode);
        if (!isDir && !all && !FilePassesMask(name, mask, parts))
            continue;

        pathBuffer.truncate(baseLength);
        pathBuffer += rawName;
        unsigned dos = 0;
        char xattr[64];
        const ssize_t n = getxattr(pathBuffer.constData(), "user.DOSATTRIB", xattr, sizeof xattr);
        if (n > 0)
            ParseDosAttrib(QByteArray::fromRawData(xattr, n), dos);

        TPaneEntry e;
        e.caption = name;
        if (!isDir)
            e.sub[0] = SizeText(static_cast<std::int64_t>(st.st_size));
        e.sub[2] = dates.Text(static_cast<std::int64_t>(st.st_mtim.tv_sec));
        e.moment = TDateTexts::DisplayedMoment(static_cast<std::int64_t>(st.st_mtim.tv_sec));
        e.hasMoment = true;
        e.sub[3] = AttrLetters(EntryAttributes(name, st, dos));
        e.sub[4] = isDir ? QLatin1Char('!') + name : name;
        TIconKind kind = TIconKind::File;
        if (isDir)
            kind = TIconKind::Folder;
        else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
            kind = TIconKind::Executable;
        e.imageIndex = icons.IndexFor(name, kind, link);
        result.entries.push_back(std::move(e));
    }
    closedir(dir);
    return result;
}
