#include "panes/FolderReader.h"
#include "panes/PaneTexts.h"
#include "panes/Parallel.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char kDosAttrib[] = "user.DOSATTRIB";

#if defined(SYS_getxattrat)
constexpr long kGetxattrat = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetxattrat = 464; // Linux 6.13; older headers do not name it
#else
constexpr long kGetxattrat = -1;
#endif
std::atomic<bool> g_noGetxattrat{kGetxattrat < 0};

// The stored DOS bits by the folder's descriptor where the kernel offers it (one lookup of
// one name), else by the full path; /proc/self/fd/N/name measured slower than both.
ssize_t ReadDosValue(int dirFd, const char *name, const char *path, char *buffer, size_t size)
{
    if (!g_noGetxattrat.load(std::memory_order_relaxed)) {
        struct
        {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
        const long n = syscall(kGetxattrat, dirFd, name, 0, kDosAttrib, &args, sizeof args);
        if (n >= 0 || errno != ENOSYS)
            return n;
        g_noGetxattrat.store(true, std::memory_order_relaxed);
    }
    return getxattr(path, kDosAttrib, buffer, size);
}

struct TRawName
{
    std::uint32_t offset; ///< into the name buffer, zero-terminated there
    unsigned char type;   ///< readdir's d_type
    bool parent;          ///< the ".." of the folder
};

} // namespace

void LeaveOutHidden(std::vector<TPaneEntry> &entries)
{
    std::erase_if(entries, [](const TPaneEntry &e) {
        return !e.IsParent() && e.caption.startsWith(QLatin1Char('.'));
    });
}

TPaneEntry ParentEntry(int upIconIndex)
{
    TPaneEntry e;
    e.caption = QStringLiteral("[..]");
    e.kind = TEntryKind::Parent;
    e.imageIndex = upIconIndex;
    return e;
}

TFolderListing
ReadFolder(const QString &folder, const QString &mask, TShellIconList &icons, int upIconIndex)
{
    TFolderListing result;
    const QByteArray native = NativeName(folder);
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

    // The names first, in the system's order; then the stat calls, spread over threads.
    std::vector<char> nameBytes;
    std::vector<TRawName> names;
    while (dirent *d = readdir(dir)) {
        const char *rawName = d->d_name;
        if (rawName[0] == '.' && rawName[1] == '\0')
            continue;
        const bool parent = rawName[0] == '.' && rawName[1] == '.' && rawName[2] == '\0';
        if (parent && isRoot)
            continue;
        names.push_back({static_cast<std::uint32_t>(nameBytes.size()), d->d_type, parent});
        nameBytes.insert(nameBytes.end(), rawName, rawName + strlen(rawName) + 1);
    }

    QByteArray base = native;
    if (!base.endsWith('/'))
        base += '/';
    std::vector<TPaneEntry> entries(names.size());
    std::vector<char> keep(names.size(), 0);
    ParallelRanges(names.size(), 2048, [&](size_t first, size_t last) {
        QByteArray path = base;
        const qsizetype baseLength = path.size();
        QHash<QString, int> iconCache; // per thread: the shared list locks on every call
        auto iconIndex = [&](const QString &name, TIconKind kind, bool link) {
            const QString key = TShellIconList::KeyFor(name, kind, link);
            auto it = iconCache.constFind(key);
            if (it == iconCache.constEnd())
                it = iconCache.insert(key, icons.IndexFor(name, kind, link));
            return it.value();
        };
        for (size_t i = first; i < last; ++i) {
            TPaneEntry &e = entries[i];
            if (names[i].parent) {
                e = ParentEntry(upIconIndex);
                keep[i] = 1;
                continue;
            }
            const char *rawName = nameBytes.data() + names[i].offset;
            struct stat st
            {
            };
            if (fstatat(dirFd, rawName, &st, 0) != 0 &&
                fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue; // vanished while we read
                // A folder that may be read but not entered still shows its names.
                const bool isDir = names[i].type == DT_DIR;
                QString name = NameFromNative(rawName, qsizetype(strlen(rawName)));
                if (!isDir && !all && !FilePassesMask(name, mask, parts))
                    continue;
                e.kind = isDir ? TEntryKind::Folder : TEntryKind::File;
                e.hasDetails = false;
                const bool link = names[i].type == DT_LNK;
                const TIconKind kind = isDir ? TIconKind::Folder : TIconKind::File;
                e.imageIndex = iconIndex(name, kind, link);
                e.caption = std::move(name);
                keep[i] = 1;
                continue;
            }
            const bool isDir = S_ISDIR(st.st_mode);
            QString name = NameFromNative(rawName, qsizetype(strlen(rawName)));
            if (!isDir && !all && !FilePassesMask(name, mask, parts))
                continue;

            path.truncate(baseLength);
            path += rawName;
            unsigned dos = 0;
            char xattr[64];
            const ssize_t n = ReadDosValue(dirFd, rawName, path.constData(), xattr, sizeof xattr);
            if (n > 0)
                ParseDosAttrib(QByteArray::fromRawData(xattr, n), dos);

            e.kind = isDir ? TEntryKind::Folder : TEntryKind::File;
            e.size = isDir ? 0 : static_cast<std::int64_t>(st.st_size);
            e.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
            e.attrs = EntryAttributes(name, st, dos);
            TIconKind kind = TIconKind::File;
            if (isDir)
                kind = TIconKind::Folder;
            else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
                kind = TIconKind::Executable;
            // Links are told by the directory's type; stat above followed them.
            bool link = names[i].type == DT_LNK;
            if (names[i].type == DT_UNKNOWN) {
                struct stat lst
                {
                };
                link =
                    fstatat(dirFd, rawName, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
            }
            e.imageIndex = iconIndex(name, kind, link);
            e.caption = std::move(name);
            keep[i] = 1;
        }
    });
    closedir(dir);

    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!keep[i])
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    entries.shrink_to_fit();
    result.entries = std::move(entries);
    return result;
}

TFolderListing PaneListing(const std::vector<TFolderEntry> &listed,
                           const QString &mask,
                           TShellIconList &icons,
                           int upIconIndex,
                           bool withParent)
{
    TFolderListing result;
    result.exists = true;
    result.readable = true;
    if (withParent)
        result.entries.push_back(ParentEntry(upIconIndex));
    const TMaskParts parts = MaskParts(mask);
    const bool all = mask == QLatin1String("*.*");
    result.entries.reserve(result.entries.size() + listed.size());
    for (const TFolderEntry &f : listed) {
        const bool folder = f.IsFolder() || (f.type == TFolderEntryType::Link && f.linkToFolder);
        if (!folder && !all && !FilePassesMask(f.name, mask, parts))
            continue;
        TPaneEntry e;
        e.caption = f.name;
        e.kind = folder ? TEntryKind::Folder : TEntryKind::File;
        // Only a host's list of shares has nothing above it; a share has no size, date or bits.
        e.hasDetails = f.hasDetails && withParent;
        if (!folder)
            e.size = f.size;
        e.mtime = f.mtimeSec;
        e.attrs = f.attrs | (folder ? unsigned(faDirectory) : 0u);
        TIconKind kind = folder ? TIconKind::Folder : TIconKind::File;
        if (!folder && (f.mode & 0111))
            kind = TIconKind::Executable;
        e.imageIndex = icons.IndexFor(f.name, kind, f.type == TFolderEntryType::Link);
        result.entries.push_back(std::move(e));
    }
    return result;
}
