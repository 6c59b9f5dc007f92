#include "panes/FolderReader.h"
#include "panes/PageAllocator.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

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
    std::uint32_t offset; ///< into the batch's name bytes, zero-terminated there
    unsigned char type;   ///< readdir's d_type
    bool parent;          ///< the ".." of the folder
};

enum class TStatState : std::uint8_t { Stated, Vanished, NoDetails, Parent };

// What the system calls told of one name; the texts are made after the whole folder is read.
struct TStatFacts
{
    std::int64_t size;
    std::int64_t mtime;
    std::uint32_t mode;
    std::uint16_t dos; ///< the stored DOS bits (all of them live in the low bits)
    TStatState state;
    bool link;
};

// Names as the system returned them, a batch at a time, so that the stat calls of one batch run
// while the next is read: reading a large folder's names is one thread's work and takes about
// as long as all the stat calls spread over the others.
constexpr size_t kBatchNames = 1024;
struct TNameBatch
{
    // Room for a full batch from the start (a name is at most 255 bytes): the pages are taken
    // as they are written and all given back with the batch.
    TNameBatch()
    {
        bytes.reserve(kBatchNames * 256);
        names.reserve(kBatchNames);
        facts.reserve(kBatchNames);
    }
    std::vector<char, TPageAllocator<char>> bytes;
    std::vector<TRawName, TPageAllocator<TRawName>> names;
    std::vector<TStatFacts, TPageAllocator<TStatFacts>> facts;
};

// The facts of a batch's names; a file the mask leaves out is told as gone, before its
// attributes are read (\a mask null: every name passes).
void StatBatch(TNameBatch &batch,
               int dirFd,
               QByteArray &path,
               qsizetype baseLength,
               const QString *mask,
               const TMaskParts &parts)
{
    batch.facts.resize(batch.names.size());
    for (size_t i = 0; i < batch.names.size(); ++i) {
        TStatFacts &f = batch.facts[i];
        f = {};
        const TRawName &raw = batch.names[i];
        if (raw.parent) {
            f.state = TStatState::Parent;
            continue;
        }
        const char *rawName = batch.bytes.data() + raw.offset;
        struct stat st
        {
        };
        if (fstatat(dirFd, rawName, &st, 0) != 0 &&
            fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Vanished while we read, or in a folder that may be read but not entered, whose
            // names still show.
            f.state = errno == ENOENT ? TStatState::Vanished : TStatState::NoDetails;
            f.link = raw.type == DT_LNK;
            continue;
        }
        if (mask && !S_ISDIR(st.st_mode) &&
            !FilePassesMask(NameFromNative(rawName, qsizetype(strlen(rawName))), *mask, parts)) {
            f.state = TStatState::Vanished;
            continue;
        }
        f.state = TStatState::Stated;
        f.size = static_cast<std::int64_t>(st.st_size);
        f.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        f.mode = st.st_mode;
        path.truncate(baseLength);
        path += rawName;
        char xattr[64];
        const ssize_t n = ReadDosValue(dirFd, rawName, path.constData(), xattr, sizeof xattr);
        unsigned dos = 0;
        if (n > 0)
            ParseDosAttrib(QByteArray::fromRawData(xattr, n), dos);
        f.dos = static_cast<std::uint16_t>(dos);
        // Links are told by the directory's type; stat above followed them.
        f.link = raw.type == DT_LNK;
        if (raw.type == DT_UNKNOWN) {
            struct stat lst
            {
            };
            f.link =
                fstatat(dirFd, rawName, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
        }
    }
}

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

    QByteArray base = native;
    if (!base.endsWith('/'))
        base += '/';

    // A large folder's names and facts, in the system's order, a batch at a time; the stat calls of
    // the batches read so far run meanwhile on up to seven more threads, started as batches fill.
    std::vector<std::unique_ptr<TNameBatch>> batches;
    std::mutex batchLock;
    std::condition_variable batchReady;
    size_t nextBatch = 0;
    bool allRead = false;
    auto statWork = [&] {
        QByteArray path = base;
        const qsizetype baseLength = path.size();
        while (true) {
            TNameBatch *batch = nullptr;
            {
                std::unique_lock<std::mutex> hold(batchLock);
                batchReady.wait(hold, [&] { return nextBatch < batches.size() || allRead; });
                if (nextBatch == batches.size())
                    return;
                batch = batches[nextBatch++].get();
            }
            StatBatch(*batch, dirFd, path, baseLength, all ? nullptr : &mask, parts);
        }
    };
    const size_t maxThreads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    std::vector<std::thread> pool;
    auto current = std::make_unique<TNameBatch>();
    while (dirent *d = readdir(dir)) {
        const char *rawName = d->d_name;
        if (rawName[0] == '.' && rawName[1] == '\0')
            continue;
        const bool parent = rawName[0] == '.' && rawName[1] == '.' && rawName[2] == '\0';
        if (parent && isRoot)
            continue;
        current->names.push_back(
            {static_cast<std::uint32_t>(current->bytes.size()), d->d_type, parent});
        current->bytes.insert(current->bytes.end(), rawName, rawName + strlen(rawName) + 1);
        if (current->names.size() == kBatchNames) {
            {
                const std::lock_guard<std::mutex> hold(batchLock);
                batches.push_back(std::move(current));
            }
            batchReady.notify_one();
            if (pool.size() + 1 < maxThreads)
                pool.emplace_back(statWork);
            current = std::make_unique<TNameBatch>();
        }
    }
    {
        const std::lock_guard<std::mutex> hold(batchLock);
        if (!current->names.empty())
            batches.push_back(std::move(current));
        allRead = true;
    }
    batchReady.notify_all();
    statWork(); // the reading thread takes what is left
    for (std::thread &thread : pool)
        thread.join();
    closedir(dir);

    // The entries, in the same order, from the facts: names, masks, attributes and icons.
    size_t count = 0;
    for (const auto &batch : batches)
        count += batch->names.size();
    std::vector<TPaneEntry> entries(count);
    std::vector<char> keep(count, 0);
    // A batch at a time again, each given back when its entries are made, so that the names
    // and the captions made of them are not all held at once.
    std::atomic<size_t> nextEntries{0};
    auto entryWork = [&] {
        QHash<QString, int> iconCache; // per thread: the shared list locks on every call
        auto iconIndex = [&](const QString &name, TIconKind kind, bool link) {
            const QString key = TShellIconList::KeyFor(name, kind, link);
            auto it = iconCache.constFind(key);
            if (it == iconCache.constEnd())
                it = iconCache.insert(key, icons.IndexFor(name, kind, link));
            return it.value();
        };
        for (size_t b = nextEntries++; b < batches.size(); b = nextEntries++) {
            const TNameBatch &batch = *batches[b];
            for (size_t at = 0; at < batch.names.size(); ++at) {
                const size_t i = b * kBatchNames + at;
                const TStatFacts &f = batch.facts[at];
                TPaneEntry &e = entries[i];
                if (f.state == TStatState::Vanished)
                    continue;
                if (f.state == TStatState::Parent) {
                    e = ParentEntry(upIconIndex);
                    keep[i] = 1;
                    continue;
                }
                const TRawName &raw = batch.names[at];
                const char *rawName = batch.bytes.data() + raw.offset;
                QString name = NameFromNative(rawName, qsizetype(strlen(rawName)));
                if (f.state == TStatState::NoDetails) {
                    const bool isDir = raw.type == DT_DIR;
                    if (!isDir && !all && !FilePassesMask(name, mask, parts))
                        continue;
                    e.kind = isDir ? TEntryKind::Folder : TEntryKind::File;
                    e.hasDetails = false;
                    e.imageIndex =
                        iconIndex(name, isDir ? TIconKind::Folder : TIconKind::File, f.link);
                    e.caption = std::move(name);
                    keep[i] = 1;
                    continue;
                }
                const bool isDir = S_ISDIR(f.mode);
                struct stat st
                {
                };
                st.st_mode = f.mode;
                e.kind = isDir ? TEntryKind::Folder : TEntryKind::File;
                e.size = isDir ? 0 : f.size;
                e.mtime = f.mtime;
                e.attrs = EntryAttributes(name, st, f.dos);
                TIconKind kind = TIconKind::File;
                if (isDir)
                    kind = TIconKind::Folder;
                else if (S_ISREG(f.mode) && (f.mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
                    kind = TIconKind::Executable;
                e.imageIndex = iconIndex(name, kind, f.link);
                e.caption = std::move(name);
                keep[i] = 1;
            }
            batches[b].reset();
        }
    };
    {
        std::vector<std::thread> entryPool;
        for (size_t t = 1; t < std::min(maxThreads, batches.size()); ++t)
            entryPool.emplace_back(entryWork);
        entryWork();
        for (std::thread &thread : entryPool)
            thread.join();
    }
    std::vector<std::unique_ptr<TNameBatch>>().swap(batches);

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
