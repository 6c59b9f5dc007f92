/*
 * Serves the folder interface with direct system calls on the local file system. Paths arrive as
 * QString, are turned into native bytes for each call, and stat results go through EntryOf to
 * become the entries that callers see. A failed call ends in an EFolderError carrying the errno,
 * except in ReadEntries, which returns the errno, and in FreeSpace, which returns false. Opened
 * files are handed out as TLocalFile objects that own their descriptor. Two things outlast a call:
 * the abort flag, which DeleteTree clears at its start and reads after each removal, and the mount
 * table cached for the trash.
 */
#include "platform/LocalFolder.h"

#include "platform/Attributes.h"
#include "platform/LocalCopy.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/Trash.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Callers pass errno straight from the failed call, so nothing that could change it may run
// between that call and this one.
[[noreturn]] void Fail(const QString &what, const QString &path, int err)
{
    // A zero errno becomes EIO, so the exception never carries a code that reads as success.
    const int e = err ? err : EIO;
    throw EFolderError(QStringLiteral("%1 %2: %3").arg(what, DisplayName(path), SystemErrorText(e)),
                       e);
}

// Gives the last part of a path without its trailing slashes: "/a/b/" becomes "/a/b" and then "b".
// For "/" the loop keeps the one slash and the result is empty; a text without a slash comes back
// whole.
QString NameOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Reads the attribute of the entry itself, not of a link's target. A missing attribute, a file
// system without attributes or a value longer than 64 bytes makes the call fail, and the bits stay
// 0.
unsigned DosBitsAt(const char *path)
{
    char value[64];
    const ssize_t n = lgetxattr(path, "user.DOSATTRIB", value, sizeof value);
    unsigned bits = 0;
    // The byte array only borrows the buffer on the stack, so it must not outlive this call.
    if (n > 0)
        ParseDosAttrib(QByteArray::fromRawData(value, n), bits);
    return bits;
}

} // namespace

TFolderEntry TLocalFolder::EntryOf(const QString &name, const struct stat &st, unsigned dosBits)
{
    TFolderEntry e;
    e.name = name;
    // A regular file matches none of these branches and keeps the type a new entry starts with;
    // pipes, sockets and devices become Other.
    if (S_ISDIR(st.st_mode))
        e.type = TFolderEntryType::Folder;
    else if (S_ISLNK(st.st_mode))
        e.type = TFolderEntryType::Link;
    else if (!S_ISREG(st.st_mode))
        e.type = TFolderEntryType::Other;
    e.size = e.IsFolder() ? 0 : std::int64_t(st.st_size);
    e.mtimeSec = std::int64_t(st.st_mtim.tv_sec);
    e.mtimeNsec = std::int32_t(st.st_mtim.tv_nsec);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
    // becomes 0644.
    e.mode = st.st_mode & 07777;
    e.attrs = EntryAttributes(name, st, dosBits);
    // Device and inode together identify the file whatever path led to it.
    e.device = std::uint64_t(st.st_dev);
    e.fileId = std::uint64_t(st.st_ino);
    return e;
}

int TLocalFolder::ReadEntries(const QString &folder,
                              bool paneFacts,
                              std::vector<TFolderEntry> &entries)
{
    entries.clear();
    const QByteArray native = NativeName(folder);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    // From here the stream owns dirFd and closedir closes it; only when fdopendir fails must the
    // descriptor be closed by hand.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        const int err = errno;
        ::close(dirFd);
        return err;
    }
    // The attribute look-up needs a full path, while fstatat works from the descriptor. One buffer
    // holds the folder with its slash and is cut back to baseLength for each entry, instead of
    // building a new path each time.
    QByteArray base = native;
    if (!base.endsWith('/'))
        base += '/';
    const qsizetype baseLength = base.size();
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore zeroed here and again after each entry whose calls may have set it; a leftover
    // value would make a complete listing look failed.
    errno = 0;
    while (const dirent *d = ::readdir(dir)) {
        const char *raw = d->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QString name = NameFromNative(raw, qsizetype(std::strlen(raw)));
        struct stat st = {};
        if (::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The panes pass over what vanished while they read; the copy hears of it later.
            if (paneFacts && errno == ENOENT) {
                errno = 0;
                continue;
            }
            // The entry is still reported, so that the caller learns of the name. For the panes
            // its type comes from d_type, where anything but a folder, an unknown type included,
            // counts as a file.
            TFolderEntry e;
            e.name = name;
            e.hasDetails = false;
            if (paneFacts)
                e.type = d->d_type == DT_DIR ? TFolderEntryType::Folder : TFolderEntryType::File;
            entries.push_back(std::move(e));
            errno = 0;
            continue;
        }
        unsigned dosBits = 0;
        if (paneFacts) {
            base.truncate(baseLength);
            base += raw;
            dosBits = DosBitsAt(base.constData());
        }
        TFolderEntry e = EntryOf(name, st, dosBits);
        if (paneFacts && e.type == TFolderEntryType::Link) {
            struct stat target = {};
            // Flags of 0 follow the link. A dangling link makes the call fail and simply does not
            // count as a link to a folder.
            e.linkToFolder = ::fstatat(dirFd, raw, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        entries.push_back(std::move(e));
        errno = 0;
    }
    // Saved before closedir, which may change errno. After a read error the entries gathered so
    // far stay in the vector; List drops them by throwing.
    const int err = errno;
    ::closedir(dir);
    return err;
}

std::vector<TFolderEntry> TLocalFolder::List(const QString &folder)
{
    std::vector<TFolderEntry> entries;
    if (const int err = ReadEntries(folder, true, entries))
        Fail(QStringLiteral("Не удалось прочитать папку"), folder, err);
    return entries;
}

std::optional<TFolderEntry> TLocalFolder::Stat(const QString &path)
{
    const QByteArray native = NativeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0) {
        // ENOTDIR means that a part of the path above the name is not a folder, so nothing can
        // exist there either. Both cases are an answer, not an error.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        Fail(QStringLiteral("Не удалось прочитать свойства"), path, errno);
    }
    TFolderEntry e = EntryOf(NameOf(path), st, DosBitsAt(native.constData()));
    if (e.type == TFolderEntryType::Link) {
        struct stat target = {};
        e.linkToFolder = ::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    return e;
}

std::unique_ptr<TFolderFile> TLocalFolder::OpenRead(const QString &path)
{
    // Without O_NONBLOCK a pipe named like a file would hold the reader until a writer came.
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        Fail(QStringLiteral("Не удалось открыть файл"), path, errno);
    // The type is checked on the open descriptor, not on the path, so it is the type of the very
    // file that will be read.
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        ::close(fd);
        Fail(QStringLiteral("Не удалось открыть файл"), path, err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<TLocalFile>(fd, path);
}

std::unique_ptr<TFolderFile> TLocalFolder::OpenWrite(const QString &path, TWriteMode mode)
{
    // With O_NOFOLLOW a link as the last part of the path makes the open fail instead of writing
    // to its target. Append adds no flag of its own: it creates a missing file and keeps an
    // existing one.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (mode == TWriteMode::Replace)
        flags |= O_TRUNC;
    else if (mode == TWriteMode::Exclusive)
        flags |= O_EXCL;
    // The mode is an upper bound that the process's umask reduces: 0666 with umask 022 gives 0644.
    const int fd = ::open(NativeName(path).constData(), flags, 0666);
    if (fd < 0)
        Fail(QStringLiteral("Не удалось создать файл"), path, errno);
    // The descriptor gets its owner before the seek, so a failed seek that throws still closes it.
    auto file = std::make_unique<TLocalFile>(fd, path);
    if (mode == TWriteMode::Append && ::lseek(fd, 0, SEEK_END) < 0)
        Fail(QStringLiteral("Не удалось перейти в файле"), path, errno);
    return file;
}

void TLocalFolder::Rename(const QString &from, const QString &to, bool replace)
{
    const QByteArray f = NativeName(from), t = NativeName(to);
    const bool ok = replace ? ::rename(f.constData(), t.constData()) == 0 : RenameNoReplace(f, t);
    if (!ok)
        Fail(QStringLiteral("Не удалось переименовать"), from, errno);
}

void TLocalFolder::MakeFolder(const QString &path)
{
    if (::mkdir(NativeName(path).constData(), 0777) != 0)
        Fail(QStringLiteral("Не удалось создать папку"), path, errno);
}

void TLocalFolder::Delete(const QString &path)
{
    // Removes one entry. The lstat picks the call, so a link to a folder is unlinked, and a folder
    // that is not empty fails in rmdir.
    const QByteArray native = NativeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0)
        Fail(QStringLiteral("Не удалось удалить"), path, errno);
    if ((S_ISDIR(st.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData())) != 0)
        Fail(QStringLiteral("Не удалось удалить"), path, errno);
}

void TLocalFolder::DeleteTree(const QString &path, const std::function<bool()> &step)
{
    // An Abort meant for an earlier deletion must not stop this one.
    m_abort.store(false);
    // Trailing slashes go first, because the last slash has to separate the name from its parent.
    // The root and an empty path are refused before anything is touched.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/") || p.isEmpty())
        Fail(QStringLiteral("Не удалось удалить"), path, EPERM);
    const QByteArray native = NativeName(p);
    const qsizetype slash = native.lastIndexOf('/');
    // "/a/b" splits into parent "/a" and name "b". For "/a" the slash is at 0 and the left part
    // would be empty, so the parent is "/".
    const QByteArray parent = slash <= 0 ? QByteArray("/") : native.left(slash);
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        // Without a parent folder the entry is already gone, which is what the caller wanted.
        if (errno == ENOENT)
            return;
        Fail(QStringLiteral("Не удалось удалить"), p, errno);
    }
    try {
        DeleteTreeAt(parentFd, native.mid(slash + 1), p, step);
    } catch (...) {
        ::close(parentFd);
        throw;
    }
    ::close(parentFd);
}

// Removes depth first: the children go through recursive calls on the folder's own descriptor,
// then the emptied folder goes from parentFd. Each level keeps a descriptor open until its
// children are done. The path serves only for messages.
void TLocalFolder::DeleteTreeAt(int parentFd,
                                const QByteArray &name,
                                const QString &path,
                                const std::function<bool()> &step)
{
    struct stat st = {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        Fail(QStringLiteral("Не удалось удалить"), path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        // By descriptors, never by path: a folder swapped for a link meanwhile is not followed.
        const int fd =
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return;
            Fail(QStringLiteral("Не удалось удалить"), path, errno);
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int err = errno;
            ::close(fd);
            Fail(QStringLiteral("Не удалось удалить"), path, err);
        }
        // All names are collected before the first removal, because readdir need not give a
        // complete sequence while entries of the folder are being removed.
        std::vector<QByteArray> names;
        while (const dirent *d = ::readdir(dir))
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.emplace_back(d->d_name);
        // The stream owns fd, which the children still use, so it is closed only after the loop,
        // or here before the exception passes on to the next level.
        try {
            for (const QByteArray &child : names)
                DeleteTreeAt(fd, child, path + QLatin1Char('/') + NameFromNative(child), step);
        } catch (...) {
            ::closedir(dir);
            throw;
        }
        ::closedir(dir);
    }
    // ENOENT counts as done: someone else removed the entry first.
    if (::unlinkat(parentFd, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT)
        Fail(QStringLiteral("Не удалось удалить"), path, errno);
    // Asked after every removed entry, the topmost included. What is already deleted stays
    // deleted, and the exception unwinds through every level, closing its folder.
    if (m_abort.load() || (step && !step()))
        throw EFolderError(QStringLiteral("Удаление прервано: %1").arg(DisplayName(path)),
                           ECANCELED);
}

void TLocalFolder::MoveToTrash(const QString &path)
{
    // The flag, not the text, records the read, so an empty table is not read again on every move.
    if (!m_mountsRead) {
        m_mounts = MountTableText();
        m_mountsRead = true;
    }
    // The leading colons call the free function; without them the name would mean this method.
    if (!::MoveToTrash(path, nullptr, m_mounts.isEmpty() ? nullptr : &m_mounts))
        Fail(QStringLiteral("Не удалось удалить"), path, errno);
}

void TLocalFolder::SetModified(const QString &path, std::int64_t sec, std::int32_t nsec)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the second element, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(sec);
    times[1].tv_nsec = nsec;
    if (::utimensat(AT_FDCWD, NativeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        Fail(QStringLiteral("Не удалось изменить время"), path, errno);
}

void TLocalFolder::SetAttributes(const QString &path, unsigned attrs)
{
    if (!SetEntryAttributes(path, attrs))
        Fail(QStringLiteral("Не удалось изменить атрибуты"), path, errno);
}

bool TLocalFolder::FreeSpace(const QString &folder, double &total, double &free)
{
    return DiskSpace(folder, total, free);
}

// The result keeps its trailing slash: "/home/user/" gives "/home/" and "/home" gives "/". The
// root and a path that is not absolute have no parent and give an empty string.
QString TLocalFolder::Parent(const QString &folder) const
{
    QString p = folder;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/") || !p.startsWith(QLatin1Char('/')))
        return {};
    return p.left(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl TLocalFolder::DesktopUrl(const QString &path) const
{
    return QUrl::fromLocalFile(path);
}
