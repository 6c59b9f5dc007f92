#include "search/TFinder.h"
#include "folders/Folders.h"
#include "platform/Attributes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Chunks of at most this many bytes go into a buffer one byte larger.
constexpr std::int64_t kChunk = 32767;
constexpr std::size_t kBuffer = 32768;
// Events waiting for the window; the worker pauses beyond this so memory stays bounded.
constexpr std::size_t kMaxQueued = 8192;
// Files of a content search opened and waiting for, or in, a reader.
constexpr std::size_t kMaxReading = 256;
// The window hands events over for at most this long before it serves its other events.
constexpr qint64 kDeliverMs = 12;
// How soon the window looks for more results while a search hands them over.
constexpr int kLookAgainMs = 4;
// Files on a share are read in pieces this large: one network round trip each.
constexpr std::int64_t kShareRead = 1 << 20;
// A share call of the search gives up after this long, so a stop (which waits for the worker)
// never waits longer for a host that does not answer.
constexpr int kShareTimeoutMs = 3000;

bool MatchFolded(const QChar *name, qsizetype nameLength, const QChar *mask, qsizetype maskLength)
{
    // Greedy "*" with one backtrack point: linear enough for file names.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < nameLength) {
        if (m < maskLength && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < maskLength &&
                   (mask[m] == QLatin1Char('?') || mask[m] == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskLength && mask[m] == QLatin1Char('*'))
        ++m;
    return m == maskLength;
}

// The same greedy match on bytes, for an ASCII name and an ASCII mask already folded. Folding
// an ASCII character gives the same character as the Unicode fold, so the result is the same.
bool MatchFoldedAscii(const char *name, const char *mask, std::size_t maskLength)
{
    std::size_t m = 0, starMask = std::size_t(-1);
    const char *n = name, *starName = name;
    while (*n) {
        const char c = char(unsigned(*n - 'A') < 26u ? *n | 0x20 : *n);
        if (m < maskLength && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < maskLength && (mask[m] == '?' || mask[m] == c)) {
            ++m;
            ++n;
        } else if (starMask != std::size_t(-1)) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskLength && mask[m] == '*')
        ++m;
    return m == maskLength;
}

// True when every byte is ASCII; \a hasDot tells whether one of them is a dot.
bool IsAsciiName(const char *name, bool &hasDot)
{
    hasDot = false;
    for (const char *p = name; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
        hasDot |= *p == '.';
    }
    return true;
}

QString FoldMask(const QString &mask)
{
    QString folded = mask;
    for (QChar &c : folded)
        c = c.toCaseFolded();
    return folded;
}

// Both the folded mask and the one without a trailing ".*", which also takes names without a dot.
bool MatchesFoldedMask(const QString &name, const QString &folded)
{
    if (folded.isEmpty())
        return false;
    if (MatchFolded(name.constData(), name.size(), folded.constData(), folded.size()))
        return true;
    return folded.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) &&
           MatchFolded(name.constData(), name.size(), folded.constData(), folded.size() - 2);
}

// Only A-Z change, so letters of other alphabets keep their case.
inline unsigned char FoldByte(unsigned char c)
{
    return static_cast<unsigned char>(unsigned(c - 'A') < 26u ? c | 0x20 : c);
}

bool EqualFolded(const unsigned char *bytes, const unsigned char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (FoldByte(bytes[i]) != text[i])
            return false;
    return true;
}

// Whether a chunk, folded, holds the folded text. The chunk is compared as if folded in place,
// but in one pass that reads it once: sixteen start positions at a time are sieved by the text's
// first and last byte, and only those that pass are compared in full.
bool ContainsFolded(const unsigned char *bytes,
                    std::size_t count,
                    const unsigned char *text,
                    std::size_t length)
{
    if (count < length)
        return false;
    std::size_t p = 0;
#if defined(__SSE2__)
    if (length >= 2) {
        auto sieve = [](unsigned char c) {
            // A small letter also takes its capital: OR-ing 0x20 into the byte folds A-Z.
            const bool letter = c >= 'a' && c <= 'z';
            return std::pair{_mm_set1_epi8(char(c)), _mm_set1_epi8(letter ? 0x20 : 0)};
        };
        const auto [first, firstCase] = sieve(text[0]);
        const auto [last, lastCase] = sieve(text[length - 1]);
        for (; p + length - 1 + 16 <= count; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + p));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + p + length - 1));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first),
                                              _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), last));
            unsigned bits = unsigned(_mm_movemask_epi8(hit));
            while (bits) {
                const std::size_t at = p + std::size_t(__builtin_ctz(bits));
                if (EqualFolded(bytes + at, text, length))
                    return true;
                bits &= bits - 1;
            }
        }
    }
#endif
    for (; p + length <= count; ++p)
        if (FoldByte(bytes[p]) == text[0] && EqualFolded(bytes + p, text, length))
            return true;
    return false;
}

void FoldAscii(unsigned char *bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = FoldByte(bytes[i]);
}

QThread::Priority ToQtPriority(TThreadPriority p)
{
    switch (p) {
    case tpIdle:
        return QThread::IdlePriority;
    case tpLowest:
        return QThread::LowestPriority;
    case tpLower:
        return QThread::LowPriority;
    case tpNormal:
        return QThread::NormalPriority;
    case tpHigher:
        return QThread::HighPriority;
    case tpHighest:
        return QThread::HighestPriority;
    case tpTimeCritical:
        return QThread::TimeCriticalPriority;
    }
    return QThread::NormalPriority;
}

// Every result's path is built on its start folder, and opening a result moves the process's
// current folder: a relative start would later name other files. "~" is the home folder.
QStringList ResolvedFolders(const QStringList &folders)
{
    QStringList resolved;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || PathMayWait(folder)) {
            resolved.append(folder);
            continue;
        }
        QString path = folder;
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        if (QDir::isRelativePath(path))
            path = QDir::current().absoluteFilePath(path);
        path = QDir::cleanPath(path);
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        resolved.append(path);
    }
    return resolved;
}

// A folder whose whole path is longer than the system takes, opened one name at a time from
// the root, each relative to the descriptor of the one above; -1 when a step fails.
int OpenDeepFolder(const QByteArray &folder)
{
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray &name : folder.split('/')) {
        if (fd < 0 || name.isEmpty())
            continue;
        const int next = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

unsigned DosBitsOf(int fd)
{
    char xattr[64];
    unsigned dos = 0;
    const ssize_t n = fgetxattr(fd, "user.DOSATTRIB", xattr, sizeof xattr);
    if (n > 0)
        ParseDosAttrib(QByteArray::fromRawData(xattr, n), dos);
    return dos;
}

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// ---- content readers -------------------------------------------------------------------------

/// One file of a content search being read: the walker opened it, a reader reads and closes it.
struct TFindThread::TCheck
{
    int fd = -1;
    std::int64_t size = 0;
    struct stat st;              ///< what the result shows
    unsigned dos = 0;            ///< the DOS bits, read from the open file once the text is found
    std::atomic<int> result{-1}; // -1 being read, 0 no, 1 the text is there
};

/// The threads that read the files of a content search, so that the walk goes on while they
/// read: a disk (and the page cache) serves several reads at once far faster than one.
class TFindThread::TReaders
{
public:
    TReaders(const TFindThread &owner, int count)
        : m_owner(owner)
        , m_awake(count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { Serve(); });
    }
    ~TReaders()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        for (const std::shared_ptr<TCheck> &check : m_jobs)
            ::close(check->fd);
    }
    void Add(const std::shared_ptr<TCheck> &check)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(check);
            // A sleeping reader is woken only when those awake fall behind: a wake for every
            // file cost the walk, which is the slow part, a system call per file.
            wake = m_jobs.size() > 2 * std::size_t(m_awake);
        }
        if (wake)
            m_work.notify_one();
    }
    /// The reading's result (0 or 1), or -1 while it goes on; with \a wait, waits for it.
    int Result(const TCheck &check, bool wait)
    {
        if (!wait || check.result.load() >= 0)
            return check.result.load();
        std::unique_lock lock(m_mutex);
        m_walkerWaits = true;
        m_done.wait(lock, [&] { return check.result.load() >= 0 || m_owner.Terminated(); });
        m_walkerWaits = false;
        return check.result.load();
    }
    /// Wakes a walker waiting in Result after a stop.
    void Wake()
    {
        std::lock_guard lock(m_mutex);
        m_done.notify_all();
    }

private:
    void Serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_stop && m_jobs.empty()) {
                --m_awake;
                m_work.wait(lock);
                ++m_awake;
            }
            if (m_stop)
                return;
            const std::shared_ptr<TCheck> check = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            const bool found = m_owner.OpenFileContainsText(check->fd, check->size);
            if (found)
                check->dos = DosBitsOf(check->fd);
            ::close(check->fd);
            check->result.store(found ? 1 : 0);
            lock.lock();
            if (m_walkerWaits)
                m_done.notify_all();
        }
    }

    const TFindThread &m_owner;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<std::shared_ptr<TCheck>> m_jobs;
    int m_awake;                // readers not waiting for work, under m_mutex
    bool m_walkerWaits = false; // under m_mutex
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

bool MatchesMask(const QString &name, const QString &mask)
{
    return MatchesFoldedMask(name, FoldMask(mask));
}

// ---- TFindThread ----------------------------------------------------------------------------

TFindThread::TFindThread(QObject *parent)
    : QThread(parent)
{}

TFindThread::~TFindThread()
{
    Terminate();
    wait();
}

void TFindThread::Terminate()
{
    m_terminated.store(true, std::memory_order_relaxed);
    {
        // A call waiting on a server ends now, not at its time-out.
        std::lock_guard lock(m_systemMutex);
        if (m_system)
            m_system->Abort();
    }
    {
        std::lock_guard lock(m_mutex);
        m_room.notify_all();
    }
    // Only the search's own thread makes and ends the readers; they are running while it does.
    std::lock_guard lock(m_readersMutex);
    if (m_readers)
        m_readers->Wake();
}

void TFindThread::run()
{
    m_text = ContainingText.toUtf8();
    FoldAscii(reinterpret_cast<unsigned char *>(m_text.data()), std::size_t(m_text.size()));
    FileMask = FoldMask(FileMask);
    m_asciiMask.clear();
    if (std::all_of(FileMask.begin(), FileMask.end(), [](QChar c) { return c.unicode() < 0x80; }))
        m_asciiMask = FileMask.toLatin1();
    const int threads =
        Threads > 0 ? Threads : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    if (!m_text.isEmpty() && threads > 1) {
        std::lock_guard lock(m_readersMutex);
        m_readers = std::make_unique<TReaders>(*this, threads);
    }
    for (const QString &start : std::as_const(Directoryes)) {
        if (Terminated())
            break;
        if (start.isEmpty())
            continue;
        if (PathMayWait(start)) {
            Drain(true); // a share's events follow those of the local folders before it
            // No login question from a search: it would stop the walk on a dialog for every
            // share that refuses guests. Logins the user gave in the panes this run are used.
            TFolderOptions options;
            options.timeoutMs = kShareTimeoutMs;
            options.askLogin = false;
            const std::unique_ptr<TFolderSystem> system = FolderSystemFor(start, options);
            {
                std::lock_guard lock(m_systemMutex);
                m_system = system.get();
            }
            std::vector<quint64> path;
            WalkFolders(*system,
                        start.endsWith(QLatin1Char('/')) ? start : start + QLatin1Char('/'), path);
            std::lock_guard lock(m_systemMutex);
            m_system = nullptr;
            continue;
        }
        QByteArray folder = QFile::encodeName(start);
        if (!folder.endsWith('/'))
            folder += '/';
        std::vector<TFolderId> path;
        Walk(folder, path);
    }
    Drain(true);
    {
        std::lock_guard lock(m_readersMutex);
        m_readers.reset();
    }
    m_slots.clear();
    if (!Terminated())
        Post({TEvent::Completed, {}, {}});
}

bool TFindThread::HasQueuedEvents() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty();
}

void TFindThread::Emit(TEvent &&event)
{
    if (m_slots.empty()) {
        Post(std::move(event));
        return;
    }
    m_slots.push_back({std::move(event), nullptr});
}

void TFindThread::Drain(bool all)
{
    while (!m_slots.empty() && !Terminated()) {
        TSlot &front = m_slots.front();
        if (front.check) {
            const int result = m_readers->Result(*front.check, all);
            if (result < 0)
                return;
            if (result == 0) {
                m_slots.pop_front();
                continue;
            }
            front.event.rec.Attr =
                EntryAttributes(front.event.rec.Name, front.check->st, front.check->dos);
        }
        TEvent event = std::move(front.event);
        m_slots.pop_front();
        Post(std::move(event));
    }
}

void TFindThread::WalkFolders(TFolderSystem &system,
                              const QString &folder,
                              std::vector<quint64> &path)
{
    Post({TEvent::ChangeDir, folder, {}});
    if (Terminated())
        return;
    std::vector<TFolderEntry> entries;
    quint64 own = 0;
    try {
        if (const auto self = system.Stat(folder); self && self->IsFolder())
            own = self->fileId;
        else if (self)
            return;
        entries = system.List(folder);
    } catch (const ETavrixError &) {
        return; // an unreadable folder is passed over, as a local one is
    }
    for (const TFolderEntry &e : std::as_const(entries)) {
        if (Terminated())
            return;
        if (MatchesFoldedMask(e.name, FileMask))
            MatchFolderEntry(system, folder, e);
    }
    if (!SearchSubDir)
        return;
    path.push_back(own);
    for (const TFolderEntry &e : std::as_const(entries)) {
        if (Terminated())
            break;
        if (!e.IsFolder())
            continue;
        const QString child = folder + e.name + QLatin1Char('/');
        // A server follows links inside its share: a link to a folder above would never end.
        if (own != 0) {
            std::optional<TFolderEntry> facts;
            try {
                facts = system.Stat(child);
            } catch (const ETavrixError &) {
                continue;
            }
            if (!facts || (facts->fileId != 0 &&
                           std::find(path.begin(), path.end(), facts->fileId) != path.end()))
                continue;
        }
        WalkFolders(system, child, path);
    }
    path.pop_back();
}

void TFindThread::MatchFolderEntry(TFolderSystem &system,
                                   const QString &folder,
                                   const TFolderEntry &entry)
{
    if (!m_text.isEmpty()) {
        if (entry.IsFolder() || entry.size < m_text.size())
            return;
        if (!FolderFileContainsText(system, folder + entry.name, entry.size))
            return;
    }
    TSearchRec rec;
    rec.Name = entry.name;
    rec.NativeName = entry.name.toUtf8();
    rec.NativeFolder = folder.toUtf8();
    rec.Size = entry.IsFolder() ? 0 : entry.size;
    rec.Time = entry.mtimeSec;
    rec.Attr = entry.attrs | (entry.IsFolder() ? unsigned(faDirectory) : 0u);
    rec.IsLink = entry.type == TFolderEntryType::Link;
    Post({TEvent::Found, folder, std::move(rec)});
}

bool TFindThread::FolderFileContainsText(TFolderSystem &system,
                                         const QString &path,
                                         std::int64_t size)
{
    const std::size_t length = std::size_t(m_text.size());
    // As with a local file: a text as long as a chunk is only looked for in a file of one chunk.
    if (std::int64_t(length) >= kChunk && size > kChunk)
        return false;
    const unsigned char *text = reinterpret_cast<const unsigned char *>(m_text.constData());
    const bool fold =
        std::any_of(m_text.begin(), m_text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    try {
        const std::unique_ptr<TFolderFile> file = system.OpenRead(path);
        // The last length - 1 bytes of a piece stay before the next, so a text across two
        // pieces is found.
        std::vector<unsigned char> buffer(std::size_t(kShareRead) + length);
        std::size_t kept = 0;
        // Up to the size it was listed with, as on a local disk: a file that keeps growing
        // ends the search of it.
        std::int64_t left = size;
        while (left > 0 && !Terminated()) {
            const std::int64_t got = file->Read(reinterpret_cast<char *>(buffer.data()) + kept,
                                                std::min<std::int64_t>(kShareRead, left));
            if (got <= 0)
                return false;
            left -= got;
            const std::size_t have = kept + std::size_t(got);
            const bool hit = fold ? ContainsFolded(buffer.data(), have, text, length)
                                  : have >= length && memmem(buffer.data(), have, text, length);
            if (hit)
                return true;
            kept = std::min(have, length - 1);
            std::memmove(buffer.data(), buffer.data() + have - kept, kept);
        }
    } catch (const ETavrixError &) {
    }
    return false;
}

void TFindThread::Walk(const QByteArray &folder, std::vector<TFolderId> &path)
{
    const QString directory = QFile::decodeName(folder);
    Emit({TEvent::ChangeDir, directory, {}});
    Drain(false);
    if (Terminated())
        return;
    int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG)
        fd = OpenDeepFolder(folder);
    if (fd < 0)
        return;
    struct stat own
    {
    };
    if (fstat(fd, &own) != 0) {
        close(fd);
        return;
    }
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // The folder is read once; both passes below use this copy of its names.
    std::string names;
    std::vector<std::pair<std::size_t, unsigned char>> entries;
    while (const dirent *d = readdir(dir)) {
        // A folder of a million entries takes a while to read: a stop ends the reading.
        if (Terminated()) {
            closedir(dir);
            return;
        }
        if (IsDotOrDotDot(d->d_name))
            continue;
        entries.emplace_back(names.size(), d->d_type);
        names.append(d->d_name);
        names.push_back('\0');
    }

    for (const auto &[offset, type] : entries) {
        if (Terminated())
            break;
        const char *name = names.data() + offset;
        bool hasDot = false;
        bool match;
        if (!m_asciiMask.isEmpty() && IsAsciiName(name, hasDot)) {
            const char *mask = m_asciiMask.constData();
            const std::size_t length = std::size_t(m_asciiMask.size());
            match =
                MatchFoldedAscii(name, mask, length) ||
                (!hasDot && m_asciiMask.endsWith(".*") && MatchFoldedAscii(name, mask, length - 2));
        } else {
            match = MatchesFoldedMask(QFile::decodeName(name), FileMask);
        }
        if (match)
            MatchEntry(folder, directory, name, type, fd);
    }

    std::vector<std::pair<std::size_t, TFolderId>> subfolders;
    if (SearchSubDir && !Terminated()) {
        for (const auto &[offset, type] : entries) {
            // Links are never followed: a link to an ancestor would never end.
            if (type != DT_DIR && type != DT_UNKNOWN)
                continue;
            struct stat st
            {
            };
            if (fstatat(fd, names.data() + offset, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode))
                continue;
            subfolders.push_back({offset, {st.st_dev, st.st_ino}});
        }
    }
    closedir(dir); // one open folder at a time, however deep the tree

    if (subfolders.empty())
        return;
    path.push_back({own.st_dev, own.st_ino});
    QByteArray child = folder;
    for (const auto &[offset, id] : subfolders) {
        if (Terminated())
            break;
        // A folder that is already on the way down (a bind mount of an ancestor) is not
        // entered again.
        const bool onPath =
            std::any_of(path.begin(), path.end(), [&, &id = id](const TFolderId &p) {
                return p.dev == id.dev && p.ino == id.ino;
            });
        if (onPath)
            continue;
        child.truncate(folder.size());
        child += names.data() + offset;
        child += '/';
        Walk(child, path);
    }
    path.pop_back();
}

void TFindThread::MatchEntry(const QByteArray &folder,
                             const QString &directory,
                             const char *name,
                             unsigned char type,
                             int dirFd)
{
    struct stat st
    {
    };
    bool link = type == DT_LNK;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return; // gone since the folder was read
    if (S_ISLNK(st.st_mode)) {
        link = true;
        struct stat target
        {
        };
        // A link shows what it points to; a broken one shows itself.
        if (fstatat(dirFd, name, &target, 0) == 0)
            st = target;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    const std::int64_t size = isDir ? 0 : std::int64_t(st.st_size);
    std::shared_ptr<TCheck> check;
    unsigned dos = 0;
    bool dosRead = false;
    if (!m_text.isEmpty()) {
        // Only regular files are read: a FIFO would block, a device never end. A text as long
        // as a chunk can only be found in a file of one chunk; the count of bytes still to
        // read would never reach zero for a larger one.
        if (isDir || !S_ISREG(st.st_mode) || size < m_text.size() ||
            (m_text.size() >= kChunk && size > kChunk))
            return;
        const int fd = OpenForSearch(dirFd, name);
        if (fd < 0)
            return;
        if (m_readers) {
            check = std::make_shared<TCheck>();
            check->fd = fd;
            check->size = size;
            check->st = st;
        } else {
            const bool found = OpenFileContainsText(fd, size);
            if (found)
                dos = DosBitsOf(fd);
            ::close(fd);
            if (!found)
                return;
            dosRead = true;
        }
    }
    TSearchRec rec;
    rec.NativeName = QByteArray(name);
    rec.NativeFolder = folder;
    rec.Name = QFile::decodeName(rec.NativeName);
    rec.Size = size;
    rec.Time = std::int64_t(st.st_mtim.tv_sec);
    rec.IsLink = link;
    if (!dosRead && !check) {
        char xattr[64];
        const QByteArray full = folder + rec.NativeName;
        const ssize_t n = getxattr(full.constData(), "user.DOSATTRIB", xattr, sizeof xattr);
        if (n > 0)
            ParseDosAttrib(QByteArray::fromRawData(xattr, n), dos);
    }
    // A file still being read gets its DOS bits, from the open file, when the text is found.
    rec.Attr = EntryAttributes(rec.Name, st, dos);
    if (!check) {
        Emit({TEvent::Found, directory, std::move(rec)});
        return;
    }
    m_readers->Add(check);
    m_slots.push_back({{TEvent::Found, directory, std::move(rec)}, check});
    Drain(false);
    // Bounded: a walk far ahead of its readers would hold every file of the tree open.
    while (m_slots.size() > kMaxReading && !Terminated()) {
        if (m_slots.front().check)
            m_readers->Result(*m_slots.front().check, true);
        Drain(false);
    }
}

int TFindThread::OpenForSearch(int dirFd, const char *name) const
{
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // The entry may have been replaced by a FIFO or a device since it was listed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool TFindThread::OpenFileContainsText(int fd, std::int64_t size) const
{
    const std::int64_t length = m_text.size();
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    alignas(64) unsigned char buffer[kBuffer];
    const unsigned char *text = reinterpret_cast<const unsigned char *>(m_text.constData());
    // Folding changes only A-Z, which a folded text without a-z can never equal: such a text is
    // looked for in the bytes as read.
    const bool fold =
        std::any_of(m_text.begin(), m_text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // A text without a zero byte cannot lie in a hole of a sparse file, so holes are skipped
    // instead of read as zeros (a disk image would otherwise cost gigabytes of reading).
    bool skipHoles = !m_text.contains('\0');
    std::int64_t dataEnd = 0;
    std::int64_t remaining = size;
    std::int64_t offset = 0;
    bool found = false;
    while (remaining > 0 && !Terminated()) {
        if (skipHoles && offset >= dataEnd) {
            const off_t data = lseek(fd, off_t(offset), SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break; // only a hole is left
                skipHoles = false;
            } else {
                if (data > offset) {
                    offset = data;
                    remaining = size - offset;
                    if (remaining <= 0)
                        break;
                }
                const off_t hole = lseek(fd, data, SEEK_HOLE);
                dataEnd = hole < 0 ? size : std::int64_t(hole);
            }
        }
        const std::int64_t chunk = std::min(remaining, kChunk);
        ssize_t got;
        do
            got = pread(fd, buffer, std::size_t(chunk), offset);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        // A file that shrank ends here: only the bytes just read are compared, never stale
        // ones of the previous chunk.
        if (got < chunk || chunk == remaining)
            remaining = 0;
        else
            remaining = remaining - chunk + length;
        const bool hit =
            fold ? ContainsFolded(buffer, std::size_t(got), text, std::size_t(length))
                 : got >= length && memmem(buffer, std::size_t(got), text, std::size_t(length));
        if (hit) {
            found = true;
            break;
        }
        offset += chunk - length;
    }
    return found;
}

void TFindThread::Post(TEvent &&event)
{
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_queue.size() < kMaxQueued || Terminated(); });
    if (Terminated())
        return;
    m_queue.push_back(std::move(event));
    if (m_posted)
        return;
    m_posted = true;
    lock.unlock();
    QMetaObject::invokeMethod(this, &TFindThread::Deliver, Qt::QueuedConnection);
}

void TFindThread::Deliver()
{
    QElapsedTimer clock;
    clock.start();
    bool delivered = false;
    for (;;) {
        TEvent event;
        {
            std::lock_guard lock(m_mutex);
            if (Terminated()) {
                m_queue.clear();
                m_posted = false;
                m_room.notify_all();
                return;
            }
            if (m_queue.empty()) {
                // While results flow, the window looks again in a moment instead of being woken
                // for each one: a wake per result cost a quarter of a name search in thread
                // switches. Two looks that find nothing end the round.
                m_idleLooks = delivered ? 0 : m_idleLooks + 1;
                if (m_idleLooks >= 2) {
                    m_idleLooks = 0;
                    m_posted = false;
                    return;
                }
                QTimer::singleShot(kLookAgainMs, this, &TFindThread::Deliver);
                return;
            }
            delivered = true;
            if (clock.elapsed() >= kDeliverMs) {
                // Let the window paint and take input; the rest follows in a moment.
                QMetaObject::invokeMethod(this, &TFindThread::Deliver, Qt::QueuedConnection);
                return;
            }
            event = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_queue.size() == kMaxQueued / 2)
                m_room.notify_all();
        }
        switch (event.kind) {
        case TEvent::ChangeDir:
            if (OnChangeDirectory)
                OnChangeDirectory(this, event.directory);
            break;
        case TEvent::Found:
            if (OnFileFound)
                OnFileFound(this, event.directory, event.rec);
            break;
        case TEvent::Completed:
            if (OnCompleted)
                OnCompleted(this);
            break;
        }
    }
}

// ---- TFinder --------------------------------------------------------------------------------

TFinder::TFinder(QObject *owner)
    : QObject(owner)
{}

TFinder::~TFinder()
{
    if (m_worker) {
        m_worker->Terminate();
        m_worker->wait();
    }
}

void TFinder::SetDirectoryes(const QStringList &folders)
{
    m_directoryes = folders;
    m_directoryes.removeAll(QString());
}

void TFinder::Start()
{
    if (m_started && m_worker) {
        m_worker->Terminate();
        // The stopped worker hands nothing over, so waiting for it cannot deadlock.
        m_worker->wait();
        // A handler of the old worker may be calling Start: its object must outlive that call.
        m_worker->deleteLater();
        m_worker = nullptr;
    }
    m_started = true;
    auto *worker = new TFindThread(this);
    worker->OnFileFound = OnFileFound;
    worker->OnCompleted = OnCompleted;
    worker->OnChangeDirectory = OnChangeDirectory;
    worker->FileMask = FileMask;
    worker->Directoryes = ResolvedFolders(m_directoryes);
    worker->ContainingText = ContainingText;
    worker->Priority = ToQtPriority(ThreadPriority);
    worker->SearchSubDir = SearchSubDir;
    worker->Threads = Threads;
    m_worker = worker;
    worker->start(worker->Priority);
}

void TFinder::Stop()
{
    if (m_worker)
        m_worker->Terminate();
}
