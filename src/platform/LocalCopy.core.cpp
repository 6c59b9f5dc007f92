/*
 * Does the system-call work of a local copy: opening source and target, moving the data, marking
 * an unfinished target, and setting mode and times at the end. The calls ending in "At" take an
 * open folder and a bare name, so renaming that folder meanwhile does not redirect them. Names
 * from CopyTemporaryName carry the process id, by which RemoveStaleTemporariesAt finds the
 * leftovers of ended processes. A mark made by PartialMarkOf ties a target to its source, and
 * IsLocalPartialOfAt checks it together with the bytes. TLocalFile owns its descriptor and throws
 * on failed reads and writes, while the free functions report by return value or stay silent.
 */
#include "platform/LocalCopy.h"

#include "platform/LocalFolder.h"
#include "platform/NativeName.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::int64_t FallbackBufferSize = 1 << 20;
constexpr char PartialMarkName[] = "user.tavrix.partial";
constexpr char TemporaryPrefix[] = ".tavrix-";

// An error of 0 becomes EIO, so the exception never carries "no error".
[[noreturn]] void Fail(const QString &what, const QString &path, int error)
{
    const int e = error ? error : EIO;
    throw EFolderError(QStringLiteral("%1 %2: %3").arg(what, DisplayName(path), SystemErrorText(e)),
                       e);
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True only for the full size: the end of the file counts as failure, like a read error. pread
// leaves the descriptor's position alone.
bool ReadFully(int fd, char *buffer, std::int64_t size, std::int64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The process id in a temporary name of ours (".tavrix-part-PID-X", ".tavrix-link-PID-X",
// ".tavrix-dir-PID-X", X random hex digits; older copies wrote a decimal count), or 0.
pid_t TemporaryOwner(const char *name)
{
    if (std::strncmp(name, TemporaryPrefix, sizeof TemporaryPrefix - 1) != 0)
        return 0;
    name += sizeof TemporaryPrefix - 1;
    if (std::strncmp(name, "part-", 5) != 0 && std::strncmp(name, "link-", 5) != 0 &&
        std::strncmp(name, "dir-", 4) != 0)
        return 0;
    // "dir-" has its dash at index 3 and is four characters long, the other two kinds are five.
    // From ".tavrix-part-1234-00ff" strtol then reads 1234 and must stop at a dash, with at least
    // one hex digit after it.
    name += name[3] == '-' ? 4 : 5;
    char *end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (end == name || *end != '-' || pid <= 0 || pid > INT_MAX)
        return 0;
    const char *rest = end + 1;
    if (*rest == 0)
        return 0;
    for (; *rest; ++rest)
        if (!std::isxdigit(static_cast<unsigned char>(*rest)))
            return 0;
    return pid_t(pid);
}

// Removes the folder \a name below \a parent with everything in it, following no link.
void RemoveTreeAt(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd, so closedir closes it too, and the entries must be handled
    // before that.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names are copied, because a later readdir may overwrite the entry.
    std::vector<QByteArray> folders;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            folders.emplace_back(entry->d_name);
        else
            ::unlinkat(fd, entry->d_name, 0);
    }
    for (const QByteArray &folder : folders)
        RemoveTreeAt(fd, folder.constData());
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// One range of the file, by the kernel where it can, else through the buffer.
int CopyRange(int in,
              int out,
              std::int64_t from,
              std::int64_t to,
              std::int64_t chunkSize,
              QByteArray &buffer,
              const TLocalCopyHooks &hooks,
              bool &sourceFailed)
{
    loff_t inOffset = from, outOffset = from;
    bool kernelCopy = true;
    std::int64_t pos = from;
    while (pos < to) {
        if (hooks.proceed && !hooks.proceed())
            return LocalCopyStopped;
        const std::int64_t want = std::min(chunkSize, to - pos);
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, size_t(want), 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                // These errors can mean that the kernel cannot copy between this pair of files.
                // The rest of the range goes through the buffer, and the next call of CopyRange
                // tries the kernel again.
                kernelCopy = false;
                continue;
            }
            if (n < 0 && errno != EINTR) {
                // The kernel's copy does not tell which side failed: a read of the source does.
                const int error = errno;
                char probe;
                sourceFailed = ::pread(in, &probe, 1, off_t(pos)) < 0;
                errno = error;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(FallbackBufferSize);
            std::int64_t chunk = 0;
            n = 0;
            // Fills one chunk in pieces no larger than the buffer: with 1 MiB of buffer, a 4 MiB
            // chunk takes four full reads. If the source ends inside the chunk, n keeps the bytes
            // already copied and the next round, reading 0, ends the range. A failed read or write
            // makes the whole chunk count as failed.
            while (chunk < want) {
                const ssize_t r = ::pread(
                    in, buffer.data(), size_t(std::min<std::int64_t>(buffer.size(), want - chunk)),
                    off_t(pos + chunk));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) {
                    n = r < 0 ? -1 : chunk;
                    sourceFailed = r < 0;
                    break;
                }
                std::int64_t written = 0;
                while (written < r) {
                    const ssize_t w = ::pwrite(out, buffer.constData() + written,
                                               size_t(r - written), off_t(pos + chunk + written));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0) {
                        n = -1;
                        break;
                    }
                    written += w;
                }
                if (n < 0)
                    break;
                chunk += r;
                n = chunk;
            }
            inOffset = outOffset = pos + std::max<std::int64_t>(n, 0);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno ? errno : EIO;
        if (n == 0)
            break; // the source got shorter while it was copied; the caller sees it changed
        pos += n;
        // Reports the new end position and the bytes just copied; true marks copied data, while
        // CopyLocalData passes false for a skipped hole.
        if (hooks.advanced)
            hooks.advanced(pos, n, true);
    }
    return 0;
}

} // namespace

TLocalFile::TLocalFile(int fd, const QString &path)
    : m_fd(fd)
    , m_path(path)
{}

// Ignores the result of close, so a caller that must learn of a late write error calls Close or
// CloseError first.
TLocalFile::~TLocalFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::int64_t TLocalFile::Read(char *data, std::int64_t maxSize)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(maxSize));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            Fail(QStringLiteral("Не удалось прочитать файл"), m_path, errno);
    }
}

void TLocalFile::Write(const char *data, std::int64_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as EIO, since repeating it could loop for ever.
        if (n <= 0)
            Fail(QStringLiteral("Не удалось записать файл"), m_path, n < 0 ? errno : EIO);
        data += n;
        size -= n;
    }
}

void TLocalFile::Seek(std::int64_t offset)
{
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        Fail(QStringLiteral("Не удалось перейти в файле"), m_path, errno);
}

TFolderEntry TLocalFile::Facts()
{
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0)
        Fail(QStringLiteral("Не удалось прочитать свойства"), m_path, errno);
    return TLocalFolder::EntryOf(m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1), st, 0);
}

void TLocalFile::Close()
{
    if (const int error = CloseError())
        Fail(QStringLiteral("Не удалось закрыть файл"), m_path, error);
}

// The member is cleared before closing, so the destructor cannot close a number that may already
// belong to another file. EINTR counts as closed, because Linux frees the descriptor even then.
int TLocalFile::CloseError()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

// The facts come from the opened descriptor, so st describes the file that will be read even if
// the path changes. O_NONBLOCK keeps the opening of a pipe without a writer from hanging; without
// followLink, a link as the last part of the path fails with ELOOP.
std::unique_ptr<TLocalFile>
OpenLocalSource(const QString &path, bool followLink, struct stat &st, int &error)
{
    const int fd = ::open(NativeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = errno;
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<TLocalFile>(fd, path);
}

int LocalFacts(const QString &path, bool follow, struct stat &st)
{
    const QByteArray native = NativeName(path);
    const int r = follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    return r == 0 ? 0 : errno;
}

// Climbs by opening ".." and stores device and inode from the folder itself up to the root: for
// "/a/b" the order is b, a, root.
int LocalFoldersAbove(const QString &folder,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>> &above)
{
    above.clear();
    // O_PATH: a folder that may be entered but not listed is a target all the same.
    int fd = ::open(NativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    while (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            error = errno;
            ::close(fd);
            break;
        }
        // The parent of the root is the root itself, so a repeated pair ends the climb.
        if (!above.empty() &&
            above.back() == std::pair<std::uint64_t, std::uint64_t>(std::uint64_t(st.st_dev),
                                                                    std::uint64_t(st.st_ino))) {
            ::close(fd);
            break;
        }
        above.emplace_back(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0)
            error = errno;
        ::close(fd);
        fd = parent;
    }
    // A failure higher up keeps the pairs found so far and still returns 0; only an empty list is
    // an error.
    return above.empty() ? (error ? error : EIO) : 0;
}

// umask() can be read only by setting it, which would briefly change the mask for the whole
// process, so the value is taken from /proc. It is octal: "0022" gives 18. The result is -1 when
// it cannot be found.
int ReadUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Umask:")) {
            bool ok = false;
            const int mask = line.mid(6).trimmed().toInt(&ok, 8);
            return ok ? mask : -1;
        }
    }
    return -1;
}

// Size 10, seconds 5 and nanoseconds 7 give "10 5.7". The nanoseconds are not padded, which is
// enough for a mark that is compared only for equality.
QByteArray PartialMarkOf(std::int64_t size, std::int64_t mtimeSec, std::int32_t mtimeNsec)
{
    return QByteArray::number(qint64(size)) + ' ' + QByteArray::number(qint64(mtimeSec)) + '.' +
           QByteArray::number(qint64(mtimeNsec));
}

bool SetPartialMark(int fd, const QByteArray &mark)
{
    return ::fsetxattr(fd, PartialMarkName, mark.constData(), size_t(mark.size()), 0) == 0;
}

void RemovePartialMark(int fd)
{
    ::fremovexattr(fd, PartialMarkName);
}

// Copies from offset up to size and returns 0, an errno or LocalCopyStopped. With sparse set it
// walks the data ranges and leaves holes unwritten, so old target bytes there would stay. For
// 12288 bytes with data only from 4096 to 8192, it reports a hole of 4096, copies 4096 bytes,
// reports the last 4096 as a hole and sets the size.
int CopyLocalData(int in,
                  int out,
                  std::int64_t offset,
                  std::int64_t size,
                  bool sparse,
                  std::int64_t chunk,
                  QByteArray &buffer,
                  const TLocalCopyHooks &hooks,
                  bool *sourceFailed)
{
    bool unasked = false;
    bool &failed = sourceFailed ? *sourceFailed : unasked;
    failed = false;
    if (!sparse)
        return CopyRange(in, out, offset, size, chunk, buffer, hooks, failed);
    std::int64_t pos = offset;
    while (pos < size) {
        off_t data = ::lseek(in, off_t(pos), SEEK_DATA);
        if (data < 0 && errno != ENXIO) // no hole search here: copy the rest as it reads
            return CopyRange(in, out, pos, size, chunk, buffer, hooks, failed);
        // ENXIO means no data after pos, so the rest is one hole. The limit leaves out what was
        // appended to the source meanwhile.
        if (data < 0 || data > size)
            data = off_t(size);
        if (hooks.advanced)
            hooks.advanced(data, data - pos, false);
        if (data >= size)
            break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = off_t(size);
        if (const int result = CopyRange(in, out, data, hole, chunk, buffer, hooks, failed))
            return result;
        pos = hole;
    }
    // A hole at the end has no data to write: the size makes it.
    if (::ftruncate(out, off_t(size)) != 0)
        return errno;
    return 0;
}

void AdviseSequential(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Belongs after the last write, since a write would renew the modification time. A negative mode
// leaves the permissions alone, and failures are ignored.
void FinishLocalFile(int fd, int mode, const struct timespec &atime, const struct timespec &mtime)
{
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode));
    const struct timespec times[2] = {atime, mtime};
    ::futimens(fd, times);
}

int ReadLocalLink(const QString &path, QByteArray &target)
{
    target.resize(PATH_MAX);
    const ssize_t length =
        ::readlink(NativeName(path).constData(), target.data(), size_t(target.size()));
    if (length < 0) {
        target.clear();
        return errno;
    }
    target.truncate(length);
    return 0;
}

// kind must be "part", "link" or "dir", or TemporaryOwner will not know the name again. In "/d",
// kind "part", process 1234 and the random value 255 give "/d/.tavrix-part-1234-00000000000000ff".
QString CopyTemporaryName(const QString &folder, const char *kind)
{
    // The random part keeps another user from taking the name first (and so blocking or
    // redirecting the copy); the process id tells a later copy whether its owner still runs.
    quint64 random = 0;
    for (size_t got = 0; got < sizeof random;) {
        const ssize_t n =
            ::getrandom(reinterpret_cast<char *>(&random) + got, sizeof random - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (errno != EINTR)
            break; // the kernel has no getrandom: the exclusive create still keeps us safe
    }
    QString name = folder;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    return name + QLatin1String(TemporaryPrefix) + QLatin1String(kind) + QLatin1Char('-') +
           QString::number(::getpid()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
}

// Takes a bare entry name, since the prefix must stand at its start. Names of this very process
// are never stale; for others, signal 0 only asks whether the process exists.
bool IsStaleTemporaryName(const QString &name)
{
    const pid_t owner = TemporaryOwner(NativeName(name).constData());
    if (owner == 0 || owner == ::getpid())
        return false;
    // Its copy still runs while its process lives (EPERM: alive, someone else's).
    return ::kill(owner, 0) != 0 && errno == ESRCH;
}

// Lets a test end or suspend the process at a named point: SIGKILL runs no clean-up, SIGSTOP waits
// for SIGCONT. Without the variables it does nothing.
void TestPoint(const char *name)
{
    if (const char *at = std::getenv("TAVRIX_TEST_KILL_AT"); at && std::strcmp(at, name) == 0)
        ::raise(SIGKILL);
    if (const char *at = std::getenv("TAVRIX_TEST_STOP_AT"); at && std::strcmp(at, name) == 0)
        ::raise(SIGSTOP);
}

int OpenLocalFolderAt(int parent, const QByteArray &name, bool followLink, int &fd)
{
    fd = ::openat(parent, name.constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    return fd < 0 ? errno : 0;
}

// The folder starts with owner-only rights and is opened without following a link. Its owner is
// then checked, because the name could change hands between mkdirat and the open. After any
// failure fd is -1.
int MakeLocalFolderAt(int parent, const QByteArray &name, int &fd)
{
    fd = -1;
    if (::mkdirat(parent, name.constData(), S_IRWXU) != 0)
        return errno;
    const int error = OpenLocalFolderAt(parent, name, false, fd);
    if (error)
        return error;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        // Not the folder just made: another user put one of theirs under its name.
        ::close(fd);
        fd = -1;
        return EEXIST;
    }
    return 0;
}

int LocalFactsAt(int dir, const QByteArray &name, struct stat &st)
{
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// New needs a free name, and even a dangling link counts as taken. Truncate and Resume need an
// existing file, because only New adds O_CREAT; for the same reason mode matters for New alone.
std::unique_ptr<TLocalFile> OpenLocalTargetAt(int dir,
                                              const QByteArray &name,
                                              const QString &path,
                                              TLocalTarget how,
                                              unsigned mode,
                                              int &error)
{
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (how == TLocalTarget::New)
        flags |= O_CREAT | O_EXCL;
    else if (how == TLocalTarget::Truncate)
        flags |= O_TRUNC;
    const int fd = ::openat(dir, name.constData(), flags, mode_t(mode));
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Not O_APPEND: copy_file_range refuses such a target. Writes go to the end by hand.
    if (how == TLocalTarget::Resume && ::lseek(fd, 0, SEEK_END) < 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<TLocalFile>(fd, path);
}

// RENAME_NOREPLACE makes the kernel check and rename in one step: a taken name gives EEXIST, with
// no gap as between a separate check and a rename.
int RenameLocalAt(int dir, const QByteArray &from, const QByteArray &to, bool replace)
{
    const int r = replace
                      ? ::renameat(dir, from.constData(), dir, to.constData())
                      : ::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE);
    return r == 0 ? 0 : errno;
}

int RemoveLocalAt(int dir, const QByteArray &name, bool folder)
{
    return ::unlinkat(dir, name.constData(), folder ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

void RemoveLocalTreeAt(int dir, const QByteArray &name)
{
    RemoveTreeAt(dir, name.constData());
}

int MakeLocalLinkAt(const QByteArray &target, int dir, const QByteArray &name)
{
    return ::symlinkat(target.constData(), dir, name.constData()) == 0 ? 0 : errno;
}

void SetLocalTimesAt(int dir,
                     const QByteArray &name,
                     const struct timespec &atime,
                     const struct timespec &mtime)
{
    const struct timespec times[2] = {atime, mtime};
    ::utimensat(dir, name.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Belongs after the folder's entries are in place, since adding or removing one renews its
// modification time. If either time is null, neither is set.
void FinishLocalFolder(int fd,
                       unsigned mode,
                       const struct timespec *atime,
                       const struct timespec *mtime)
{
    ::fchmod(fd, mode_t(mode));
    if (atime && mtime) {
        const struct timespec times[2] = {*atime, *mtime};
        ::futimens(fd, times);
    }
}

bool HasPartialMarkAt(int dir, const QByteArray &name, const QByteArray &mark)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Enough for PartialMarkOf, whose longest text is 20 + 1 + 20 + 1 + 11 = 53 characters. A
    // longer value makes fgetxattr fail, which counts as no match.
    char value[128];
    const ssize_t length = ::fgetxattr(fd, PartialMarkName, value, sizeof value);
    ::close(fd);
    return length > 0 && QByteArray(value, length) == mark;
}

// Tells whether the target is an unfinished copy of this source. The mark must fit the source's
// size and time, the opened file must be the one described by existing, and then all its bytes
// must equal the source's beginning. An empty target passes on its mark and identity alone.
bool IsLocalPartialOfAt(int dir,
                        const QByteArray &name,
                        const struct stat &existing,
                        const struct stat &source,
                        int sourceFd)
{
    if (!S_ISREG(existing.st_mode) || existing.st_size > source.st_size)
        return false;
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    const QByteArray mark =
        PartialMarkOf(source.st_size, source.st_mtim.tv_sec, std::int32_t(source.st_mtim.tv_nsec));
    char value[128];
    const ssize_t length = ::fgetxattr(fd, PartialMarkName, value, sizeof value);
    bool same = length > 0 && QByteArray(value, length) == mark && ::fstat(fd, &st) == 0 &&
                SameFile(st, existing);
    QByteArray a(FallbackBufferSize, Qt::Uninitialized), b(FallbackBufferSize, Qt::Uninitialized);
    // A target of 2.5 MiB takes three rounds of 1, 1 and 0.5 MiB; the first difference or short
    // read ends the loop.
    for (std::int64_t at = 0; same && at < existing.st_size; at += a.size()) {
        const std::int64_t n = std::min<std::int64_t>(a.size(), existing.st_size - at);
        same = ReadFully(fd, a.data(), n, at) && ReadFully(sourceFd, b.data(), n, at) &&
               std::memcmp(a.constData(), b.constData(), size_t(n)) == 0;
    }
    ::close(fd);
    return same;
}

bool LocalWritableAt(int dir, const QByteArray &name)
{
    return ::faccessat(dir, name.constData(), W_OK, 0) == 0;
}

void RemoveStaleTemporariesAt(int dirFd)
{
    // closedir closes its descriptor, so the stream gets a duplicate and dirFd stays open for the
    // caller. The duplicate shares its read position with dirFd, hence the rewind before reading.
    const int fd = ::dup(dirFd);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, TemporaryPrefix, sizeof TemporaryPrefix - 1) != 0 ||
            !IsStaleTemporaryName(NameFromNative(QByteArray(entry->d_name))))
            continue;
        struct stat st;
        // Only our own: another user's entry of that name is not ours to remove.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        // Files and links go under any of the three kinds, a folder only under the "dir" one;
        // other types of entry stay.
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            ::unlinkat(fd, entry->d_name, 0);
        else if (S_ISDIR(st.st_mode) && std::strncmp(entry->d_name, ".tavrix-dir-", 12) == 0)
            RemoveTreeAt(fd, entry->d_name);
    }
    ::closedir(dir);
}

int SyncLocalData(int fd)
{
    for (;;) {
        if (::fdatasync(fd) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// Flushes the whole file system that holds fd, so one call covers many copied files.
int SyncLocalFileSystem(int fd)
{
    return ::syncfs(fd) == 0 ? 0 : errno;
}

// Only starts the writing and ignores the result, so it promises nothing about the data being on
// disk; that takes SyncLocalData or SyncLocalFileSystem.
void StartWriteBack(int fd, std::int64_t offset, std::int64_t length)
{
    ::sync_file_range(fd, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
}

// Accepts a folder owned by this user or root with no write bit for group or others: mode 0755
// passes, 0775 and 1777 do not. A failed fstat counts as not private.
bool LocalFolderIsPrivate(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
