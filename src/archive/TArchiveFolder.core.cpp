/*
 * Shows an archive as a read-only folder. Load finds the archive in a path and takes its index,
 * from a small shared cache or from ReadIndex, which goes through the headers once and builds a
 * tree of items. Lookups such as List, Stat and Position answer from that index alone. OpenRead
 * needs the data: ReaderAt moves a libarchive handle forward to the entry's order, and the
 * returned file reads from there. The handle only moves forward, so reading files in List's order
 * saves opening the archive again.
 */
#include "archive/TArchiveFolder.h"

#include "archive/ZipDirectory.h"
#include "platform/LocalFolder.h"
#include "platform/NativeName.h"

#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

// An open libarchive handle and where it stands. The folder and the files opened from it share it,
// so it lives until the last of them lets go.
struct TArchiveFolder::TReader
{
    archive *handle = nullptr;
    int position = -1;       ///< order of the header read last
    unsigned generation = 0; ///< grows whenever the reader moves, so that old files know
    // Set when a header or data could not be read; ReaderAt then opens the archive anew instead of
    // going on with this handle.
    bool failed = false;
    archive_entry *current = nullptr; ///< the header at position
    ~TReader()
    {
        if (handle)
            archive_read_free(handle);
    }
};

namespace {
constexpr la_ssize_t BlockSize = 64 * 1024;

QString ArchiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("неизвестная ошибка");
}

// A lone compressed file (".gz", not ".tar.gz") has no entries of its own: it is read as one.
bool IsSingleStream(const QString &archivePath)
{
    // "notes.gz" is a single stream. "a.tar.gz" is not, since "a.tar" is left once ".gz" is cut,
    // and "a.tgz" does not end in ".gz" at all.
    const QString name = QFileInfo(archivePath).fileName().toLower();
    for (const char *extension : {".gz", ".bz2", ".xz", ".zst"})
        if (name.endsWith(QLatin1String(extension)) &&
            !name.chopped(int(std::strlen(extension))).endsWith(QLatin1String(".tar")))
            return true;
    return false;
}

QString SingleStreamName(const QString &archivePath)
{
    const QString name = QFileInfo(archivePath).fileName();
    return name.left(name.lastIndexOf(QLatin1Char('.')));
}

QString BaseName(const QString &inner)
{
    return inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1);
}

// "docs/x.txt" gives "docs" and "x.txt" gives "". The top gives itself, so a loop that climbs by
// this function must stop at the empty name.
QString ParentOf(const QString &inner)
{
    const qsizetype slash = inner.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : inner.left(slash);
}

// A link's target stays within the archive: it is relative and never climbs above the top.
bool LinkStaysInside(const QString &inner, const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // The depth starts at the folder that holds the link. For "a/b/link" it is 2: the target
    // "../../x" goes 1, 0, 1 and is accepted, while "../../../x" reaches -1 and is refused.
    int depth = int(inner.count(QLatin1Char('/')));
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            --depth;
        else if (part != QLatin1String("."))
            ++depth;
        if (depth < 0)
            return false;
    }
    return true;
}

// A name made only of "." and "/": the archive's top folder itself.
bool IsTopName(const QString &name)
{
    // "." and "./" count as the top; an empty name, "/" and ".." do not, and land among the
    // refused names.
    return !name.startsWith(QLatin1Char('/')) && !name.isEmpty() &&
           std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('/'); }) &&
           !name.contains(QLatin1String(".."));
}

[[noreturn]] void Fail(const QString &text, int number)
{
    throw EFolderError(text, number);
}

// Reads the data of the entry its reader stands at. It has no handle of its own: once the reader
// is moved to another entry, the generation differs and Read throws EBUSY instead of returning
// another file's bytes.
class TArchiveFile : public TFolderFile
{
public:
    TArchiveFile(std::shared_ptr<TArchiveFolder::TReader> reader,
                 TArchiveFolder::TItem item,
                 QString path,
                 bool encrypted,
                 bool havePassphrase,
                 std::function<void()> rewind)
        : m_reader(std::move(reader))
        , m_generation(m_reader->generation)
        , m_item(std::move(item))
        , m_path(std::move(path))
        , m_encrypted(encrypted)
        , m_havePassphrase(havePassphrase)
        , m_rewind(std::move(rewind))
    {}

    std::int64_t Read(char *data, std::int64_t maxSize) override
    {
        if (m_reader->generation != m_generation || m_reader->failed)
            Fail(QStringLiteral("Не удалось прочитать %1: архив читается другим файлом")
                     .arg(DisplayName(m_path)),
                 EBUSY);
        // Checked before the handle is touched, so a missing password does not mark the reader as
        // failed.
        if (m_encrypted && !m_havePassphrase)
            Fail(QStringLiteral("%1 зашифрован: нужен пароль архива").arg(DisplayName(m_path)),
                 ENOKEY);
        const la_ssize_t got = archive_read_data(m_reader->handle, data, size_t(maxSize));
        if (got < 0) {
            // The rest of this handle's data can't be relied on after an error, so the next
            // ReaderAt starts from a new one.
            m_reader->failed = true;
            // libarchive reads the encrypted data of some formats only (zip, not 7z): no
            // password opens the others.
            if (m_encrypted &&
                ArchiveError(m_reader->handle).contains(QLatin1String("not supported")))
                Fail(QStringLiteral("%1 зашифрован способом, который Tavrix не читает: %2")
                         .arg(DisplayName(m_path), ArchiveError(m_reader->handle)),
                     ENOTSUP);
            // In an encrypted entry a read error is reported as a wrong password, since a wrong
            // key shows up as bad data; the unsupported case has to be sorted out before this.
            if (m_encrypted)
                Fail(QStringLiteral("Неверный пароль архива для %1").arg(DisplayName(m_path)),
                     EKEYREJECTED);
            Fail(QStringLiteral("Архив повреждён: %1: %2")
                     .arg(DisplayName(m_path), ArchiveError(m_reader->handle)),
                 EIO);
        }
        m_done += got;
        // Stops an entry that unpacks to more than its header says. With 100 bytes recorded, the
        // read that brings the sum to 101 or more throws, so the caller never goes on past the
        // recorded size by more than one block.
        if (m_sizeKnown && m_done > m_item.entry.size)
            Fail(QStringLiteral("Архив повреждён: %1 длиннее, чем записано в архиве (%2 байт)")
                     .arg(DisplayName(m_path))
                     .arg(m_item.entry.size),
                 EFBIG);
        return got;
    }
    void Write(const char *, std::int64_t) override
    {
        Fail(QStringLiteral("Архив только для чтения: %1").arg(DisplayName(m_path)), EROFS);
    }
    void Seek(std::int64_t offset) override
    {
        if (offset < m_done) {
            m_rewind();
            m_generation = m_reader->generation;
            m_done = 0;
        }
        char buffer[BlockSize];
        // An entry can't be skipped into, so the bytes up to the offset are read and dropped. From
        // 100000 to 200000 that takes blocks of 65536 and 34464 bytes. An offset past the end
        // stops at the end without an error.
        while (m_done < offset) {
            const std::int64_t got =
                Read(buffer, std::min<std::int64_t>(BlockSize, offset - m_done));
            if (got == 0)
                break;
        }
    }
    TFolderEntry Facts() override { return m_item.entry; }
    // Nothing to release: the reader stays with the folder, which can move it on to the next file.
    void Close() override {}

    // False where the archive gives no size. The item's size is 0 then, and without this flag the
    // length check in Read would fail at the first byte.
    bool m_sizeKnown = true;

private:
    std::shared_ptr<TArchiveFolder::TReader> m_reader;
    unsigned m_generation;
    TArchiveFolder::TItem m_item;
    QString m_path;
    bool m_encrypted;
    bool m_havePassphrase;
    std::function<void()> m_rewind;
    // Bytes of the entry handed out so far; both the length check and Seek count from it.
    std::int64_t m_done = 0;
};
} // namespace

TArchiveFolder::TArchiveFolder(QString passphrase)
    : m_passphrase(std::move(passphrase))
{}

TArchiveFolder::~TArchiveFolder() = default;

namespace {
archive *OpenArchive(const QString &path, const QString &passphrase, QString &error)
{
    archive *a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    // The raw format takes any bytes as one entry, so it is allowed for single streams alone;
    // otherwise a broken archive could pass for a file.
    if (IsSingleStream(path))
        archive_read_support_format_raw(a);
    if (!passphrase.isEmpty())
        archive_read_add_passphrase(a, passphrase.toUtf8().constData());
    if (archive_read_open_filename(a, NativeName(path).constData(), BlockSize) != ARCHIVE_OK) {
        // The error text belongs to the handle and has to be copied before the handle is freed.
        error = ArchiveError(a);
        archive_read_free(a);
        return nullptr;
    }
    return a;
}
} // namespace

namespace {
// What tells one archive file from another or from itself changed.
struct TIndexKey
{
    QString path;
    dev_t device;
    ino_t inode;
    off_t size;
    time_t mtimeSec;
    long mtimeNsec;
    // The change time too: a file rewritten to the same size whose time was set back (cp -p,
    // touch -r) keeps its modification time, never its change time.
    time_t ctimeSec;
    long ctimeNsec;
    // Compares each field, so a change in any one of them makes the stored index miss.
    bool operator==(const TIndexKey &) const = default;
};

// The last archives listed: the copy out of an archive the pane shows reads its index from
// here instead of reading a compressed tar once more only for its headers.
std::mutex g_cacheMutex;
// Newest first. The indexes are shared and constant: one dropped from here lives on while a folder
// still uses it.
std::vector<std::pair<TIndexKey, std::shared_ptr<const TArchiveFolder::TIndex>>> g_cache;
constexpr size_t CacheSize = 4;

std::shared_ptr<const TArchiveFolder::TIndex> CachedIndex(const TIndexKey &key)
{
    std::lock_guard lock(g_cacheMutex);
    // A hit does not move to the front, so an index leaves by the time it was stored and not by
    // its last use.
    for (const auto &[cached, index] : g_cache)
        if (cached == key)
            return index;
    return nullptr;
}

void KeepIndex(const TIndexKey &key, std::shared_ptr<const TArchiveFolder::TIndex> index)
{
    std::lock_guard lock(g_cacheMutex);
    // An older state of the same file can't match again, so it makes room: each path has one index
    // at most.
    std::erase_if(g_cache, [&](const auto &entry) { return entry.first.path == key.path; });
    g_cache.insert(g_cache.begin(), {key, std::move(index)});
    if (g_cache.size() > CacheSize)
        g_cache.pop_back();
}
} // namespace

// Empties the shared cache. A folder that has an archive loaded keeps its own pointer to the index
// and goes on using it.
void TArchiveFolder::ForgetIndexes()
{
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

void TArchiveFolder::ForgetIndex(const QString &archivePath)
{
    std::lock_guard lock(g_cacheMutex);
    std::erase_if(g_cache, [&](const auto &entry) { return entry.first.path == archivePath; });
}

// Makes the archive named in the path the current one; lookups go through here first. Throws
// ENOENT when the path leads into no archive.
void TArchiveFolder::Load(const QString &path)
{
    const std::optional<TArchivePath> split = SplitArchivePath(path);
    if (!split)
        Fail(QStringLiteral("Не архив: %1").arg(DisplayName(path)), ENOENT);
    // While the archive stays the same, its index is used without another stat, so a change on
    // disk is not noticed here.
    if (split->archive == m_archive)
        return;
    // Cleared before anything can throw, and m_archive is set last. After a failure no archive
    // counts as loaded, and the next call tries again in full.
    m_archive.clear();
    m_index.reset();
    m_reader.reset();

    struct stat archiveStat
    {
    };
    if (::stat(NativeName(split->archive).constData(), &archiveStat) != 0)
        Fail(QStringLiteral("Не удалось открыть архив %1: %2")
                 .arg(DisplayName(split->archive), SystemErrorText(errno)),
             errno);
    const TIndexKey key{split->archive,
                        archiveStat.st_dev,
                        archiveStat.st_ino,
                        archiveStat.st_size,
                        archiveStat.st_mtim.tv_sec,
                        archiveStat.st_mtim.tv_nsec,
                        archiveStat.st_ctim.tv_sec,
                        archiveStat.st_ctim.tv_nsec};
    if ((m_index = CachedIndex(key))) {
        m_archive = split->archive;
        return;
    }
    m_index = ReadIndex(split->archive, TReading::Fastest);
    // The key was taken before the reading. If the file changed meanwhile, its next stat gives
    // another key and this index is not used for it.
    KeepIndex(key, m_index);
    m_archive = split->archive;
}

// Builds the index in three steps: the entries are added in the archive's order, each folder
// learns the place of its first file, and the children are sorted by place. Damage partway keeps
// what was read until then; an archive that can't be opened at all throws.
std::shared_ptr<const TArchiveFolder::TIndex> TArchiveFolder::ReadIndex(const QString &archivePath,
                                                                        TReading reading)
{
    struct stat archiveStat
    {
    };
    if (::stat(NativeName(archivePath).constData(), &archiveStat) != 0)
        Fail(QStringLiteral("Не удалось открыть архив %1: %2")
                 .arg(DisplayName(archivePath), SystemErrorText(errno)),
             errno);
    auto built = std::make_shared<TIndex>();

    // The top folder: facts of the archive file, shown as a folder.
    struct stat folderStat = archiveStat;
    // These facts also serve for folders that the archive implies but has no entry for, such as
    // "docs" when it holds just "docs/x.txt".
    folderStat.st_mode = S_IFDIR | 0755;
    // Returns the index of a folder and creates it with its missing parents. For "a/b" in an empty
    // archive it adds "a" and then "a/b". It gets itself as a parameter because a lambda can't
    // name itself.
    auto ensureFolder = [&](auto &self, const QString &inner) -> int {
        if (const auto found = built->byInner.constFind(inner); found != built->byInner.cend())
            return *found;
        if (!inner.isEmpty())
            self(self, ParentOf(inner));
        TItem item;
        item.inner = inner;
        item.entry = TLocalFolder::EntryOf(BaseName(inner), folderStat, 0);
        // Taken after the recursion above, which may have added parents; an index taken earlier
        // would point at one of them.
        const int index = int(built->items.size());
        built->items.push_back(item);
        built->byInner.insert(inner, index);
        if (!inner.isEmpty())
            built->children[ParentOf(inner)].push_back(index);
        return index;
    };
    // The top exists even in an empty archive, so the archive's own path can be found and listed.
    ensureFolder(ensureFolder, QString());

    // One entry as the archive gives it, at \a order in the archive.
    auto addEntry = [&](int order, const QString &name, struct stat st, mode_t kind,
                        const char *symlink, const char *hardlink, bool sizeKnown, bool encrypted) {
        const std::optional<QString> inner = SafeInnerName(name);
        if (!inner && IsTopName(name))
            return; // "./" of a tar made with "bsdtar -cf x ." is the archive's top
        // Names that can't be used are kept as written in the archive, so that RefusedNames can
        // report them, and are not listed.
        if (!inner) {
            built->refused << name;
            return;
        }
        TItem item;
        item.inner = *inner;
        item.order = order;
        if (kind == AE_IFLNK) {
            if (!symlink || !LinkStaysInside(*inner, QString::fromLocal8Bit(symlink))) {
                built->refused << name;
                return;
            }
        } else if (hardlink) {
            // A hard link carries no data: it reads as the entry it names, when that one is here.
            const std::optional<QString> to = SafeInnerName(NameFromNative(QByteArray(hardlink)));
            // The named entry has to come earlier in the archive and be a file. If the data is at
            // order 3, a hard link at order 7 gets order 3 too, and opening it moves the reader to
            // the data. A link to such a link works as well, since its order already points there.
            const auto found = to ? built->byInner.constFind(*to) : built->byInner.cend();
            if (found == built->byInner.cend() ||
                built->items[*found].entry.type != TFolderEntryType::File) {
                built->refused << name;
                return;
            }
            const TItem &target = built->items[*found];
            st.st_mode = S_IFREG | (st.st_mode & 07777);
            st.st_size = target.entry.size;
            item.order = target.order;
        }
        if (kind == AE_IFDIR)
            st.st_mode = S_IFDIR | (st.st_mode & 07777);
        item.entry = TLocalFolder::EntryOf(BaseName(*inner), st, 0);
        // An archive's inode numbers are no identity on this machine.
        item.entry.device = item.entry.fileId = 0;
        item.sizeKnown = sizeKnown;
        item.encrypted = encrypted;
        if (!item.sizeKnown)
            item.entry.size = 0;
        const QString parent = ParentOf(*inner);
        ensureFolder(ensureFolder, parent);
        // The old index stays valid, so the parent's list of children needs no change and gets no
        // duplicate. This is also how a folder made up earlier by ensureFolder gets its real facts
        // when its own entry follows.
        if (const auto old = built->byInner.constFind(*inner); old != built->byInner.cend()) {
            // A later entry of the same name replaces the earlier one, as extracting would.
            built->items[*old] = item;
            return;
        }
        const int index = int(built->items.size());
        built->items.push_back(item);
        built->byInner.insert(*inner, index);
        built->children[parent].push_back(index);
    };

    const bool single = IsSingleStream(archivePath);
    // A zip's listing lies in its central directory: read by our own reader it lists several
    // times faster than through libarchive, which seeks to every entry's header.
    std::optional<std::vector<TZipRecord>> zip;
    // Where this gives nothing, libarchive reads the headers below; the same happens for any
    // reading other than Fastest.
    if (reading == TReading::Fastest && !single)
        zip = ReadZipDirectory(archivePath);
    if (zip) {
        built->readByOwnZipReader = true;
        for (int order = 0; order < int(zip->size()); ++order) {
            // exchange takes the request back as it reads it, so one request stops one operation
            // and the next one can run. Here it is asked once in 1024 records, starting with the
            // first.
            if (order % 1024 == 0 && m_abort.exchange(false))
                Fail(QStringLiteral("Чтение архива %1 прервано").arg(DisplayName(archivePath)),
                     ECANCELED);
            const TZipRecord &record = (*zip)[size_t(order)];
            struct stat st
            {
            };
            st.st_mode = record.mode;
            st.st_size = off_t(record.size);
            st.st_mtim.tv_sec = time_t(record.mtime);
            addEntry(order, record.name, st, record.mode & S_IFMT, nullptr, nullptr, true,
                     record.encrypted);
        }
    } else {
        QString error;
        std::unique_ptr<archive, int (*)(archive *)> a(
            OpenArchive(archivePath, m_passphrase, error), archive_read_free);
        if (!a)
            Fail(QStringLiteral("Не удалось открыть архив %1: %2")
                     .arg(DisplayName(archivePath), error),
                 EINVAL);
        archive_entry *entry = nullptr;
        // Counts each header, including those addEntry refuses, because ReaderAt counts the same
        // way when it looks for an entry.
        for (int order = 0;; ++order) {
            if (m_abort.exchange(false))
                Fail(QStringLiteral("Чтение архива %1 прервано").arg(DisplayName(archivePath)),
                     ECANCELED);
            const int result = archive_read_next_header(a.get(), &entry);
            if (result == ARCHIVE_EOF)
                break;
            // Failing on the very first header means that this is no readable archive. Failing on
            // the fifth leaves four headers handled and the error's text in damage. A warning is
            // not caught here, and its entry is added.
            if (result == ARCHIVE_RETRY || result == ARCHIVE_FATAL) {
                if (order == 0 && !single)
                    Fail(QStringLiteral("Не удалось открыть архив %1: %2")
                             .arg(DisplayName(archivePath), ArchiveError(a.get())),
                         EINVAL);
                built->damage = ArchiveError(a.get());
                break;
            }
            const QString name =
                single ? SingleStreamName(archivePath) : LibarchiveEntryName(entry);
            // A single stream has no recorded length, so its size is marked as unknown whatever
            // the entry says.
            addEntry(order, name, *archive_entry_stat(entry), archive_entry_filetype(entry),
                     archive_entry_symlink(entry), archive_entry_hardlink(entry),
                     !single && archive_entry_size_is_set(entry),
                     archive_entry_is_data_encrypted(entry) != 0);
        }
    }
    // Tar writers put a folder's entry long before its files (bsdtar writes every folder of a
    // level first): a folder is listed where its first file is, so that a walk in List's
    // order reads forward.
    for (const TItem &item : built->items) {
        if (item.entry.type != TFolderEntryType::File)
            continue;
        // Carries the file's order up to its parents. With "a/b/x" at order 5, then "a/y" at order
        // 3, "b" keeps 5 while "a" and the top end with 3.
        for (QString parent = ParentOf(item.inner);; parent = ParentOf(parent)) {
            TItem &folder = built->items[built->byInner.value(parent)];
            // A parent's value is never larger than that of a folder inside it, so once one is low
            // enough, those above it are too.
            if (folder.firstFile <= item.order)
                break;
            folder.firstFile = item.order;
            // The top is its own parent here, so without this the loop would not end.
            if (parent.isEmpty())
                break;
        }
    }
    for (std::vector<int> &children : built->children)
        std::stable_sort(children.begin(), children.end(), [&built](int a, int b) {
            const auto place = [&built](int i) {
                const TItem &item = built->items[size_t(i)];
                return item.entry.IsFolder() ? item.firstFile : item.order;
            };
            return place(a) < place(b);
        });
    return built;
}

// Loads the archive if needed and looks the inner path up; null when there is no such entry. The
// pointer leads into the current index and must not be kept past the loading of another archive.
const TArchiveFolder::TItem *TArchiveFolder::Find(const QString &path)
{
    Load(path);
    const std::optional<TArchivePath> split = SplitArchivePath(path);
    const auto found = m_index->byInner.constFind(split->inner);
    return found == m_index->byInner.cend() ? nullptr : &m_index->items[*found];
}

std::vector<TFolderEntry> TArchiveFolder::List(const QString &folder)
{
    const TItem *item = Find(folder);
    if (!item)
        Fail(QStringLiteral("Нет такой папки в архиве: %1").arg(DisplayName(folder)), ENOENT);
    if (!item->entry.IsFolder())
        Fail(QStringLiteral("Это не папка: %1").arg(DisplayName(folder)), ENOTDIR);
    std::vector<TFolderEntry> entries;
    // A folder without entries has no list in children; value gives an empty one for it.
    for (const int index : m_index->children.value(item->inner))
        entries.push_back(m_index->items[index].entry);
    return entries;
}

std::optional<TFolderEntry> TArchiveFolder::Stat(const QString &path)
{
    const TItem *item = Find(path);
    if (!item)
        return std::nullopt;
    TFolderEntry entry = item->entry;
    // The top item has an empty name inside the index, so the archive file's own name is put in
    // its place.
    if (item->inner.isEmpty())
        entry.name = QFileInfo(m_archive).fileName();
    return entry;
}

// Brings the reader to the header with the given order. From position 5, order 8 reads three more
// headers. Order 5 or 3 needs a new handle that starts before the first header, because the data
// of the current entry may already have been read.
TArchiveFolder::TReader &TArchiveFolder::ReaderAt(int order, const QString &path)
{
    if (!m_reader || m_reader->failed || m_reader->position >= order) {
        QString error;
        archive *a = OpenArchive(m_archive, m_passphrase, error);
        if (!a)
            Fail(QStringLiteral("Не удалось открыть архив %1: %2")
                     .arg(DisplayName(m_archive), error),
                 EIO);
        // A new object instead of a reset one: files opened earlier still hold the old reader,
        // which stays valid for them.
        m_reader = std::make_shared<TReader>();
        m_reader->handle = a;
    }
    // Raised before the reader moves, so files opened on it earlier stop reading even if the move
    // fails halfway.
    ++m_reader->generation;
    archive_entry *entry = nullptr;
    while (m_reader->position < order) {
        // Skipping entries in a compressed tar means unpacking them, which can take long. An abort
        // between headers leaves the position correct, and a later call can go on from it.
        if (m_abort.exchange(false))
            Fail(QStringLiteral("Чтение архива %1 прервано").arg(DisplayName(m_archive)),
                 ECANCELED);
        const int result = archive_read_next_header(m_reader->handle, &entry);
        if (result == ARCHIVE_EOF || result == ARCHIVE_RETRY || result == ARCHIVE_FATAL) {
            m_reader->failed = true;
            Fail(QStringLiteral("Архив повреждён: %1: %2")
                     .arg(DisplayName(path), ArchiveError(m_reader->handle)),
                 EIO);
        }
        ++m_reader->position;
        m_reader->current = entry;
    }
    return *m_reader;
}

// Only regular files can be opened; a folder or a link gives EISDIR. Opening a file that lies
// further on in the archive ends the reading of one opened before on the same reader.
std::unique_ptr<TFolderFile> TArchiveFolder::OpenRead(const QString &path)
{
    const TItem *found = Find(path);
    if (!found)
        Fail(QStringLiteral("Нет такого файла в архиве: %1").arg(DisplayName(path)), ENOENT);
    if (found->entry.type != TFolderEntryType::File)
        Fail(QStringLiteral("Это не файл: %1").arg(DisplayName(path)), EISDIR);
    // A copy, because the file outlives this call and the index behind the pointer may be replaced
    // by then.
    const TItem item = *found;
    ReaderAt(item.order, path);
    // Taken from the header the reader stands at, which for a hard link is the header of the entry
    // with the data.
    const bool encrypted = archive_entry_is_data_encrypted(m_reader->current) != 0;
    auto file = std::make_unique<TArchiveFile>(m_reader, item, path, encrypted,
                                               !m_passphrase.isEmpty(), [this, item, path] {
                                                   if (m_reader)
                                                       m_reader->position = INT_MAX;
                                                   ReaderAt(item.order, path);
                                               });
    file->m_sizeKnown = item.sizeKnown;
    return file;
}

// The changing calls below end here with EROFS without looking the path up, so a name that is not
// in the archive gives the same error. It throws unconditionally, which is why OpenWrite returns
// nothing after it.
void TArchiveFolder::ReadOnly(const QString &path) const
{
    Fail(QStringLiteral("Архив только для чтения: %1").arg(DisplayName(path)), EROFS);
}

std::unique_ptr<TFolderFile> TArchiveFolder::OpenWrite(const QString &path, TWriteMode)
{
    ReadOnly(path);
}
void TArchiveFolder::Rename(const QString &from, const QString &, bool)
{
    ReadOnly(from);
}
void TArchiveFolder::MakeFolder(const QString &path)
{
    ReadOnly(path);
}
void TArchiveFolder::Delete(const QString &path)
{
    ReadOnly(path);
}
void TArchiveFolder::DeleteTree(const QString &path, const std::function<bool()> &)
{
    ReadOnly(path);
}
void TArchiveFolder::SetModified(const QString &path, std::int64_t, std::int32_t)
{
    ReadOnly(path);
}
void TArchiveFolder::SetAttributes(const QString &path, unsigned)
{
    ReadOnly(path);
}

// "/home/u/a.zip/docs/x" gives "/home/u/a.zip/docs/", "/home/u/a.zip/docs" gives "/home/u/a.zip/",
// and the archive itself leads out to "/home/u/". A path outside any archive gives an empty
// string.
QString TArchiveFolder::Parent(const QString &folder) const
{
    const std::optional<TArchivePath> split = SplitArchivePath(folder);
    if (!split)
        return {};
    if (split->inner.isEmpty())
        return QFileInfo(split->archive).path() + QLatin1Char('/');
    const QString parent = ParentOf(split->inner);
    return split->archive + QLatin1Char('/') +
           (parent.isEmpty() ? QString() : parent + QLatin1Char('/'));
}

// The desktop can't address an entry inside an archive, so it gets the archive file; a path
// outside one is passed on as it is.
QUrl TArchiveFolder::DesktopUrl(const QString &path) const
{
    const std::optional<TArchivePath> split = SplitArchivePath(path);
    return QUrl::fromLocalFile(split ? split->archive : path);
}

// Reads the index loaded last and does not load one, so a call such as List must have succeeded
// before. The same holds for Damage.
QStringList TArchiveFolder::RefusedNames() const
{
    return m_index->refused;
}

// Sums the sizes as the archive records them, without unpacking. Entries of unknown size add 0,
// and so does a path that is not there.
std::int64_t TArchiveFolder::RecordedSize(const QString &path)
{
    const TItem *item = Find(path);
    if (!item)
        return 0;
    if (!item->entry.IsFolder())
        return item->entry.size;
    std::int64_t total = 0;
    // A list of folders still to visit takes the place of recursion, so deep nesting does not use
    // up the stack. Items are reached through children, so each is counted once.
    std::vector<QString> folders{item->inner};
    while (!folders.empty()) {
        const auto children = m_index->children.constFind(folders.back());
        folders.pop_back();
        if (children == m_index->children.cend())
            continue;
        for (const int index : *children) {
            const TItem &child = m_index->items[size_t(index)];
            if (child.entry.IsFolder())
                folders.push_back(child.inner);
            else
                total += child.entry.size;
        }
    }
    return total;
}

// The place in the archive where reading the path begins, for a folder that of its first file. A
// missing path gets INT_MAX and so sorts last.
int TArchiveFolder::Position(const QString &path)
{
    const TItem *item = Find(path);
    if (!item)
        return INT_MAX;
    return item->entry.IsFolder() ? item->firstFile : item->order;
}

QString TArchiveFolder::FirstEncrypted(const QString &path)
{
    const TItem *item = Find(path);
    if (!item)
        return {};
    // The slash keeps "docs" from matching "docs2/x". For the top the prefix is empty and matches
    // each item. A file has nothing under its prefix, so it is matched by its address in the index
    // instead.
    const QString prefix = item->inner.isEmpty() ? QString() : item->inner + QLatin1Char('/');
    const TItem *first = nullptr;
    for (const TItem &each : m_index->items)
        if (each.encrypted && each.entry.type == TFolderEntryType::File &&
            (&each == item || each.inner.startsWith(prefix)) &&
            (!first || each.order < first->order))
            first = &each;
    return first ? m_archive + QLatin1Char('/') + first->inner : QString();
}

// The error that cut the listing short; the entries read before it are still listed.
QString TArchiveFolder::Damage() const
{
    return m_index->damage;
}
