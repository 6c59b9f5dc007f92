#include "platform/Trash.h"
#include "platform/FdWrite.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
QByteArray Native(const QString &path)
{
    return NativeName(path);
}

// An info file is written whole under a name of ours, ".tavrix-trashinfo-PID-RANDOM", then
// linked to its final name; that first name stays until the entry is in files/, so whatever a
// kill leaves tells which info files are ours and whether their move was done.
constexpr char kTempPrefix[] = ".tavrix-trashinfo-";
// A writer that still runs has long finished with its temporary by then.
constexpr time_t kStaleSeconds = 3600;

bool WriterGone(const QByteArray &name)
{
    const QByteArray rest = name.mid(int(sizeof kTempPrefix) - 1);
    const qsizetype dash = rest.indexOf('-');
    bool number = false;
    const qint64 pid = rest.left(dash).toLongLong(&number);
    if (!number || pid <= 0 || dash < 0)
        return false;
    if (pid == getpid())
        return false;
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

std::mutex g_sweepMutex;
quint64 g_sweepRound = 1;
QHash<QString, quint64> g_swept; // trash folder -> the round it was swept in

QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The device of a path that may not exist yet is the device of its nearest existing folder.
bool DeviceOf(QString path, dev_t &device)
{
    struct stat st
    {
    };
    while (!path.isEmpty()) {
        if (stat(Native(path).constData(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (path == QLatin1String("/"))
            break;
        path = ParentOf(path);
    }
    return false;
}

// A trash folder of ours: an existing real folder owned by us, or one we create for us alone.
bool EnsureOwnDir(const QString &path)
{
    const QByteArray native = Native(path);
    struct stat st
    {
    };
    if (lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (lstat(native.constData(), &st) != 0)
            return false;
    }
    // Say why, so the report of a trash that cannot be used names the reason.
    if (!S_ISDIR(st.st_mode))
        errno = ENOTDIR;
    else if (st.st_uid != getuid())
        errno = EACCES;
    else
        return true;
    return false;
}

// The mount point above a folder: the highest ancestor still on the same device.
QString TopDirOf(const QString &folder, dev_t device)
{
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString up = ParentOf(top);
        struct stat st
        {
        };
        if (stat(Native(up).constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// The path as the system finds it: the nearest existing folder at or above \a path with its
// links resolved, and the part below it that does not exist yet.
QString RealPathOf(const QString &path)
{
    QString head = path, tail;
    while (!head.isEmpty()) {
        if (char *r = realpath(Native(head).constData(), nullptr)) {
            QString real = NameFromNative(QByteArray(r));
            free(r);
            return tail.isEmpty() ? real : WithSlash(real) + tail;
        }
        if (head == QLatin1String("/"))
            break;
        const QString up = ParentOf(head);
        const QString name = head.mid(up.size() + (up == QLatin1String("/") ? 0 : 1));
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = up;
    }
    return path;
}

QString NumberedName(const QString &name, int n)
{
    if (n < 2)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char('.') + QString::number(n);
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Both the trashed name, with the number \a extra bytes long that may be added to it, and its
// .trashinfo must fit in a file name.
QString FitName(QString name, qsizetype extra)
{
    while (name.size() > 1 && Native(name).size() + extra + 10 > NAME_MAX)
        name.chop(name.size() > 2 && name.back().isLowSurrogate() ? 2 : 1);
    return name;
}

} // namespace

QString HomeTrashDir()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

QString TopDirTrash(const QString &topDir)
{
    const QString root = topDir.endsWith(QLatin1Char('/')) ? topDir.chopped(1) : topDir;
    const QString uid = QString::number(getuid());
    const QString shared = root + QStringLiteral("/.Trash");
    struct stat st
    {
    };
    // A shared .Trash counts only when it is a real folder with the sticky bit, never a link.
    if (lstat(Native(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (EnsureOwnDir(own))
            return own;
    }
    const QString own = root + QStringLiteral("/.Trash-") + uid;
    if (EnsureOwnDir(own))
        return own;
    return QString();
}

TTrashTarget TrashTargetFor(const QString &path, const QByteArray *mountTable)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = RealPathOf(ParentOf(path));
    const QString entry = WithSlash(folder) + path.mid(slash + 1);
    dev_t entryDevice{}, homeDevice{};
    if (!DeviceOf(folder, entryDevice))
        return {};
    const QString home = HomeTrashDir();
    // rename(2) never leaves a mount, not even for another mount of the same file system (a
    // bind mount of a sub-folder), so the device alone cannot tell that the home trash is
    // reachable: the mount table names the entry's own mount.
    const QByteArray table = mountTable ? *mountTable : MountTableText();
    QByteArray entryTop, homeTop;
    if (!table.isEmpty()) {
        entryTop = MountPointOf(Native(folder), table);
        homeTop = MountPointOf(Native(RealPathOf(home)), table);
    }
    if (DeviceOf(home, homeDevice) && homeDevice == entryDevice && entryTop == homeTop) {
        if (!QDir().mkpath(home) || !QFileInfo(home).isDir())
            return {};
        return {home, entry};
    }
    const QString top = table.isEmpty() ? TopDirOf(folder, entryDevice) : NameFromNative(entryTop);
    const QString trash = TopDirTrash(top);
    if (trash.isEmpty())
        return {};
    const QString relative =
        top == QLatin1String("/") ? entry.mid(1) : entry.mid(WithSlash(top).size());
    return {trash, relative};
}

bool MoveToTrash(const QString &path, QString *trashedPath, const QByteArray *mountTable)
{
    // The name is judged as given: cleaning "dir/.." first would make it the folder above.
    QString given = path;
    while (given.size() > 1 && given.endsWith(QLatin1Char('/')))
        given.chop(1);
    const QString name = given.mid(given.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        errno = EINVAL;
        return false;
    }
    // The folder is resolved as the system resolves it: cleaning "link/../x" as text would
    // name another entry than the one the system finds, and move that one.
    const qsizetype slash = given.lastIndexOf(QLatin1Char('/'));
    const QString folderText = slash < 0    ? QStringLiteral(".")
                               : slash == 0 ? QStringLiteral("/")
                                            : given.left(slash);
    char *resolved = realpath(Native(folderText).constData(), nullptr);
    if (!resolved)
        return false;
    const QString folder = NameFromNative(QByteArray(resolved));
    free(resolved);
    const QString source = WithSlash(folder) + name;
    struct stat st
    {
    };
    if (lstat(Native(source).constData(), &st) != 0)
        return false;

    errno = 0;
    const TTrashTarget target = TrashTargetFor(source, mountTable);
    if (target.trashDir.isEmpty()) {
        // No trash on the entry's own mount: the reason the top folder's trash could not be
        // made, else that the entry cannot leave its mount.
        if (errno == 0 || errno == ENOENT)
            errno = EXDEV;
        return false;
    }
    const QString filesDir = target.trashDir + QStringLiteral("/files");
    const QString infoDir = target.trashDir + QStringLiteral("/info");
    if (!EnsureOwnDir(filesDir) || !EnsureOwnDir(infoDir))
        return false;

    {
        // Once per trash and round: later moves into it find nothing of ours left.
        std::lock_guard lock(g_sweepMutex);
        quint64 &swept = g_swept[target.trashDir];
        if (swept != g_sweepRound) {
            swept = g_sweepRound;
            SweepTrashLeftovers(target.trashDir);
        }
    }

    const QByteArray info =
        "[Trash Info]\nPath=" + Native(target.infoPath).toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
        "\n";
    // The info file is written whole before it gets its name: a kill never leaves an empty one.
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = Native(infoDir) + '/' + kTempPrefix + QByteArray::number(qint64(getpid())) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, info);
    if (close(fd) != 0)
        written = false;
    if (!written) {
        const int saved = errno;
        unlink(temp.constData());
        errno = saved;
        return false;
    }
    const auto failed = [&](const QByteArray &infoFile) {
        const int saved = errno;
        if (!infoFile.isEmpty())
            unlink(infoFile.constData());
        unlink(temp.constData());
        errno = saved;
        return false;
    };
    for (int n = 1; n < 100000; ++n) {
        const qsizetype numberSize = n < 2 ? 0 : QByteArray::number(n).size() + 1;
        const QString trashedName = NumberedName(FitName(name, numberSize), n);
        const QByteArray infoFile =
            Native(infoDir + QLatin1Char('/') + trashedName + QStringLiteral(".trashinfo"));
        const QByteArray trashed = Native(filesDir + QLatin1Char('/') + trashedName);
        struct stat existing
        {
        };
        // A leftover without its info file keeps its name.
        if (lstat(trashed.constData(), &existing) == 0)
            continue;
        // link(2) never replaces: the name taken is the name reserved.
        bool linked = true;
        if (link(temp.constData(), infoFile.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
                return failed({});
            // A file system without hard links (FAT): the whole file is renamed into place.
            if (!RenameNoReplace(temp, infoFile)) {
                if (errno == EEXIST)
                    continue;
                return failed({});
            }
            linked = false;
        }
        if (!RenameNoReplace(Native(source), trashed))
            return failed(infoFile);
        if (linked)
            unlink(temp.constData());
        if (trashedPath)
            *trashedPath = NameFromNative(trashed);
        return true;
    }
    errno = EEXIST;
    return failed({});
}

void SweepTrashLeftovers(const QString &trashDir)
{
    const QByteArray infoDir = Native(trashDir + QStringLiteral("/info"));
    const QByteArray filesDir = Native(trashDir + QStringLiteral("/files"));
    DIR *dir = opendir(infoDir.constData());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    const time_t now = time(nullptr);
    struct TStale
    {
        QByteArray name;
        struct stat st;
    };
    std::vector<TStale> stale;
    while (const dirent *d = readdir(dir)) {
        if (strncmp(d->d_name, kTempPrefix, sizeof kTempPrefix - 1) != 0)
            continue;
        struct stat st
        {
        };
        if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != getuid())
            continue;
        const QByteArray name(d->d_name);
        if (now - st.st_mtime > kStaleSeconds || WriterGone(name))
            stale.push_back({name, st});
    }
    bool partners = false;
    for (const TStale &s : stale)
        partners = partners || s.st.st_nlink > 1;
    if (partners) {
        // The info file a temporary was linked to: its entry made it into files/, or the
        // info file goes too.
        rewinddir(dir);
        while (const dirent *d = readdir(dir)) {
            const QByteArray name(d->d_name);
            if (!name.endsWith(".trashinfo") || name.startsWith(kTempPrefix))
                continue;
            struct stat st
            {
            };
            bool ours = false;
            for (const TStale &s : stale)
                ours = ours || (s.st.st_nlink > 1 && d->d_ino == s.st.st_ino &&
                                fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                st.st_ino == s.st.st_ino && st.st_dev == s.st.st_dev);
            if (!ours)
                continue;
            const QByteArray entry = filesDir + '/' + name.chopped(int(strlen(".trashinfo")));
            struct stat moved
            {
            };
            if (lstat(entry.constData(), &moved) != 0 && errno == ENOENT)
                unlinkat(dirFd, d->d_name, 0);
        }
    }
    for (const TStale &s : stale)
        unlinkat(dirFd, s.name.constData(), 0);
    closedir(dir);
}

void SweepTrashesAgain()
{
    std::lock_guard lock(g_sweepMutex);
    ++g_sweepRound;
}

bool RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: rename(2) would replace, so look first.
    struct stat st
    {
    };
    if (lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.constData(), to.constData()) == 0;
}
