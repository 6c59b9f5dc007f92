#include "fileops/TCopyJob.h"
#include "platform/NativeName.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Trash.h"
#include "smb/TSmbClient.h"

#include <QFile>
#include <QThread>

#include <thread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

struct TCopyJob::TItem
{
    enum Kind { Dir, File, Link, Special } kind = File;
    QByteArray source;
    QByteArray target;
    struct stat st = {};
};

// One question handed to another thread. Shared, so that an answer given after the job has
// gone touches nothing of it.
struct TCopyJob::TQuestion
{
    std::mutex mutex;
    std::condition_variable wake;
    bool answered = false;
    bool cancelled = false;
    TOverwrite answer = TOverwrite::Cancel;
};

namespace {

constexpr qint64 FallbackBufferSize = 1 << 20;
constexpr char PartialMark[] = "user.tavrix.partial";
constexpr char TemporaryPrefix[] = ".tavrix-";

// Names are bytes: one that is not valid UTF-8 must come back to the very same bytes, never to
// another file whose name looks the same on the screen.
QString Decode(const QByteArray &path)
{
    return NameFromNative(path);
}

QByteArray StripSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray BaseName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QDateTime ModTime(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that keeps whole seconds only stores a copied time without its fraction.
bool SameTime(const struct stat &target, const struct stat &source)
{
    return target.st_mtim.tv_sec == source.st_mtim.tv_sec &&
           (target.st_mtim.tv_nsec == source.st_mtim.tv_nsec || target.st_mtim.tv_nsec == 0);
}

bool ReadFully(int fd, char *buffer, qint64 size, qint64 offset)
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

// What the partial mark records of its source: a changed source is another file to resume from.
QByteArray PartialMarkOf(const struct stat &source)
{
    return QByteArray::number(qint64(source.st_size)) + ' ' +
           QByteArray::number(qint64(source.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(source.st_mtim.tv_nsec));
}

bool SetPartialMark(int fd, const struct stat &source)
{
    const QByteArray mark = PartialMarkOf(source);
    return ::fsetxattr(fd, PartialMark, mark.constData(), size_t(mark.size()), 0) == 0;
}

// Only a partial file that this program left from this very source, unchanged since, is
// resumed; anything else of that name is somebody's file and gets the question.
bool IsPartialOf(const QByteArray &target,
                 const struct stat &existing,
                 const struct stat &source,
                 int sourceFd)
{
    if (!S_ISREG(existing.st_mode) || existing.st_size > source.st_size)
        return false;
    char mark[128];
    const ssize_t length = ::lgetxattr(target.constData(), PartialMark, mark, sizeof mark);
    if (length <= 0 || QByteArray(mark, length) != PartialMarkOf(source))
        return false;
    const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && SameFile(st, existing);
    QByteArray a(FallbackBufferSize, Qt::Uninitialized), b(FallbackBufferSize, Qt::Uninitialized);
    for (qint64 at = 0; same && at < existing.st_size; at += a.size()) {
        const qint64 n = std::min<qint64>(a.size(), existing.st_size - at);
        same = ReadFully(fd, a.data(), n, at) && ReadFully(sourceFd, b.data(), n, at) &&
               std::memcmp(a.constData(), b.constData(), size_t(n)) == 0;
    }
    ::close(fd);
    return same;
}

// The process's umask without changing it (umask() would, for every thread at once).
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

// The process id in a temporary name of ours (".tavrix-part-PID-N", ".tavrix-link-PID-N",
// ".tavrix-dir-PID-N"), or 0.
pid_t TemporaryOwner(const char *name)
{
    if (std::strncmp(name, TemporaryPrefix, sizeof TemporaryPrefix - 1) != 0)
        return 0;
    name += sizeof TemporaryPrefix - 1;
    if (std::strncmp(name, "part-", 5) != 0 && std::strncmp(name, "link-", 5) != 0 &&
        std::strncmp(name, "dir-", 4) != 0)
        return 0;
    name += name[3] == '-' ? 4 : 5;
    char *end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (end == name || *end != '-' || pid <= 0 || pid > INT_MAX)
        return 0;
    const char *count = end + 1;
    std::strtoul(count, &end, 10);
    return end != count && *end == 0 ? pid_t(pid) : 0;
}

// Removes the folder \a name below \a parent with everything in it, following no link.
void RemoveTreeAt(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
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

} // namespace

TCopyJob::TCopyJob(const QStringList &sources, const QString &targetFolder, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_target(StripSlashes(NativeName(targetFolder)))
    , m_targetText(targetFolder)
{}

TCopyJob::~TCopyJob()
{
    if (m_thread) {
        Cancel(); // releases a question being waited for as well
        m_thread->wait();
    }
}

void TCopyJob::AskOnThreadOf(QObject *context, std::function<TOverwrite(const TCopyConflict &)> ask)
{
    AskOverwrite = [this, context, ask](const TCopyConflict &conflict) {
        auto question = std::make_shared<TQuestion>();
        {
            std::lock_guard lock(m_mutex);
            if (m_cancel)
                return TOverwrite::Cancel;
            m_question = question;
        }
        QMetaObject::invokeMethod(
            context,
            [question, ask, conflict] {
                {
                    std::lock_guard lock(question->mutex);
                    if (question->cancelled)
                        return;
                }
                const TOverwrite answer = ask(conflict);
                {
                    std::lock_guard lock(question->mutex);
                    question->answer = answer;
                    question->answered = true;
                }
                question->wake.notify_all();
            },
            Qt::QueuedConnection);
        TOverwrite answer = TOverwrite::Cancel;
        {
            std::unique_lock lock(question->mutex);
            question->wake.wait(lock, [&] { return question->answered || question->cancelled; });
            if (!question->cancelled)
                answer = question->answer;
        }
        std::lock_guard lock(m_mutex);
        m_question.reset();
        return answer;
    };
}

void TCopyJob::Start()
{
    m_thread.reset(QThread::create([this] { Run(); }));
    connect(m_thread.get(), &QThread::finished, this, &TCopyJob::Finished);
    m_thread->start();
}

void TCopyJob::Wait()
{
    if (m_thread)
        m_thread->wait();
}

bool TCopyJob::IsRunning() const
{
    return m_thread && m_thread->isRunning();
}

void TCopyJob::SetPaused(bool paused)
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

void TCopyJob::Cancel()
{
    std::shared_ptr<TQuestion> question;
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
        question = m_question;
    }
    m_wake.notify_all();
    if (question) {
        {
            std::lock_guard lock(question->mutex);
            question->cancelled = true;
        }
        question->wake.notify_all();
    }
}

TCopyProgress TCopyJob::Progress() const
{
    TCopyProgress p;
    p.totalBytes = m_totalBytes;
    p.doneBytes = m_doneBytes;
    p.fileSize = m_fileSize;
    p.fileDone = m_fileDone;
    p.totalFiles = m_totalFiles;
    p.doneFiles = m_doneFiles;
    std::lock_guard lock(m_mutex);
    p.currentFile = m_currentFile;
    return p;
}

bool TCopyJob::WaitWhilePaused()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_paused || m_cancel; });
    return !m_cancel;
}

void TCopyJob::Fail(const QString &what, const QByteArray &path, int error)
{
    m_errors.append(QStringLiteral("%1 «%2»:\n%3").arg(what, Decode(path), SystemErrorText(error)));
}

void TCopyJob::SetCurrent(const QByteArray &path, qint64 size)
{
    m_fileSize = size;
    m_fileDone = 0;
    std::lock_guard lock(m_mutex);
    m_currentFile = Decode(path);
}

void TCopyJob::Run()
{
    m_errors.clear();
    m_notices.clear();
    m_finished = m_cancelled = m_replaceAll = m_skipAll = false;
    m_totalBytes = m_doneBytes = m_fileSize = m_fileDone = 0;
    m_totalFiles = m_doneFiles = 0;

    m_umask = ReadUmask();
    const auto onShare = [](const QString &path) {
        return path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
    };
    if (onShare(m_targetText) || std::any_of(m_sources.begin(), m_sources.end(), onShare)) {
        RunNet();
        m_cancelled = m_cancel;
        m_finished = true;
        return;
    }
    std::vector<TItem> plan;
    bool ok = Check(m_sources);
    for (const QString &source : m_sources) {
        if (!ok)
            break;
        const QByteArray from = StripSlashes(NativeName(source));
        ok = Scan(from, Join(m_target, BaseName(from)), plan);
    }
    if (ok)
        RemoveStaleTemporaries(m_target);
    std::vector<const TItem *> createdDirs;
    // A new folder is built under a temporary name of ours and gets its name when its part of
    // the copy is over: a killed copy leaves no half file under a final path, and the files in
    // it need no temporary of their own (one rename per folder instead of one per file).
    struct
    {
        QByteArray final, temp;
        size_t firstDir = 0;
    } fresh;
    auto inFresh = [&](const QByteArray &target) {
        return !fresh.final.isEmpty() && target.size() > fresh.final.size() &&
               target.startsWith(fresh.final) && target[fresh.final.size()] == '/';
    };
    auto finishFresh = [&] {
        if (fresh.final.isEmpty())
            return true;
        const bool renamed = RenameNoReplace(fresh.temp, fresh.final);
        if (!renamed) {
            Fail(QStringLiteral("Не удалось создать папку"), fresh.final, errno);
            RemoveTreeAt(AT_FDCWD, fresh.temp.constData());
            createdDirs.resize(fresh.firstDir); // none of them is there to be touched
        }
        fresh = {};
        return renamed;
    };
    for (const TItem &item : plan) {
        if (!ok || !WaitWhilePaused())
            break;
        if (!inFresh(item.target) && !finishFresh()) {
            ok = false;
            break;
        }
        const bool inside = inFresh(item.target);
        TItem moved;
        if (inside) {
            moved = item;
            moved.target = fresh.temp + item.target.mid(fresh.final.size());
        }
        const TItem &written = inside ? moved : item;
        if (item.kind == TItem::Dir) {
            const mode_t mode = S_IRWXU | (item.st.st_mode & 07777);
            struct stat existing;
            if (inside) {
                if (::mkdir(written.target.constData(), mode) == 0) {
                    createdDirs.push_back(&item);
                } else {
                    Fail(QStringLiteral("Не удалось создать папку"), item.target, errno);
                    ok = false;
                }
            } else if (::stat(item.target.constData(), &existing) == 0) {
                if (!S_ISDIR(existing.st_mode)) {
                    Fail(QStringLiteral("Не удалось создать папку"), item.target, ENOTDIR);
                    ok = false;
                } else {
                    RemoveStaleTemporaries(item.target);
                }
            } else if (!AutoResume &&
                       CreateTemporary(FolderOf(item.target), "dir", fresh.temp, mode) == 0) {
                fresh.final = item.target;
                fresh.firstDir = createdDirs.size();
                createdDirs.push_back(&item);
            } else if (::mkdir(item.target.constData(), mode) == 0) {
                // With auto-resume partial files stay under their names, in folders of theirs.
                fresh = {};
                createdDirs.push_back(&item);
            } else {
                fresh = {};
                Fail(QStringLiteral("Не удалось создать папку"), item.target, errno);
                ok = false;
            }
            continue;
        }
        const qsizetype errors = m_errors.size(), notices = m_notices.size();
        m_freshFolder = inside;
        ok = CopyItem(written) == TStep::Go;
        m_freshFolder = false;
        if (inside) {
            // The user knows the folder by its name, not by the temporary one.
            const QString temp = Decode(fresh.temp), final = Decode(fresh.final);
            for (qsizetype i = errors; i < m_errors.size(); ++i)
                m_errors[i].replace(temp, final);
            for (qsizetype i = notices; i < m_notices.size(); ++i)
                m_notices[i].replace(temp, final);
        }
    }
    finishFresh();
    // Folders get their own times and modes last: writing into them changed both.
    for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) {
        const TItem &dir = **it;
        ::chmod(dir.target.constData(), dir.st.st_mode & 07777);
        const struct timespec times[2] = {dir.st.st_atim, dir.st.st_mtim};
        ::utimensat(AT_FDCWD, dir.target.constData(), times, 0);
    }
    m_cancelled = m_cancel;
    m_finished = true;
}

bool TCopyJob::Check(const QStringList &sources)
{
    struct stat targetStat;
    const bool found = ::stat(m_target.constData(), &targetStat) == 0;
    if (!found || !S_ISDIR(targetStat.st_mode)) {
        Fail(QStringLiteral("Папка назначения недоступна"), m_target, found ? ENOTDIR : errno);
        return false;
    }
    // The folders from the target up to the root, as the file system links them: a path text
    // does not show a bind mount of a source folder below itself.
    std::vector<struct stat> above;
    // O_PATH: a folder that may be entered but not listed is a target all the same.
    int fd = ::open(m_target.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || (!above.empty() && SameFile(st, above.back()))) {
            ::close(fd);
            break;
        }
        above.push_back(st);
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    if (above.empty()) {
        Fail(QStringLiteral("Папка назначения недоступна"), m_target, errno);
        return false;
    }
    for (const QString &source : sources) {
        const QByteArray from = StripSlashes(NativeName(source));
        struct stat st;
        if (from.isEmpty() || BaseName(from).isEmpty() || ::lstat(from.constData(), &st) != 0) {
            Fail(QStringLiteral("Не удалось скопировать"), from, from.isEmpty() ? ENOENT : errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        // A folder copied into itself or below itself would copy its own copy without end;
        // one copied onto itself would overwrite every file with itself.
        struct stat onto;
        const QByteArray into = Join(m_target, BaseName(from));
        const bool inside = std::any_of(above.begin(), above.end(),
                                        [&](const struct stat &dir) { return SameFile(dir, st); });
        const bool same = ::stat(into.constData(), &onto) == 0 && SameFile(onto, st);
        if (inside || same) {
            m_errors.append(
                QStringLiteral("Папка «%1» не может быть скопирована сама в себя («%2»).")
                    .arg(Decode(from), Decode(m_target)));
            return false;
        }
    }
    return true;
}

bool TCopyJob::Scan(const QByteArray &source, const QByteArray &target, std::vector<TItem> &plan)
{
    TItem item;
    item.source = source;
    item.target = target;
    if (::lstat(source.constData(), &item.st) != 0) {
        Fail(QStringLiteral("Не удалось прочитать"), source, errno);
        return false;
    }
    if (S_ISDIR(item.st.st_mode))
        item.kind = TItem::Dir;
    else if (S_ISLNK(item.st.st_mode))
        item.kind = TItem::Link;
    else if (S_ISREG(item.st.st_mode))
        item.kind = TItem::File;
    else
        item.kind = TItem::Special;
    if (item.kind == TItem::File)
        m_totalBytes += item.st.st_size;
    if (item.kind != TItem::Dir) {
        ++m_totalFiles;
        plan.push_back(std::move(item));
        return true;
    }
    plan.push_back(item);
    DIR *dir = ::opendir(source.constData());
    if (!dir) {
        Fail(QStringLiteral("Не удалось прочитать папку"), source, errno);
        return false;
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.emplace_back(name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        Fail(QStringLiteral("Не удалось прочитать папку"), source, readError);
        return false;
    }
    std::sort(names.begin(), names.end()); // a stable order for the questions and the bars
    for (const QByteArray &name : names)
        if (!Scan(Join(source, name), Join(target, name), plan))
            return false;
    return true;
}

void TCopyJob::RemoveStaleTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner == 0 || owner == ::getpid())
            continue;
        // Its copy still runs while its process lives (EPERM: alive, someone else's).
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            ::unlinkat(fd, entry->d_name, 0);
        else if (S_ISDIR(st.st_mode) && std::strncmp(entry->d_name, ".tavrix-dir-", 12) == 0)
            RemoveTreeAt(fd, entry->d_name);
    }
    ::closedir(dir);
}

int TCopyJob::CreateTemporary(const QByteArray &folder,
                              const char *kind,
                              QByteArray &path,
                              unsigned mode)
{
    const QByteArray stem =
        Join(folder, TemporaryPrefix) + kind + '-' + QByteArray::number(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = stem + QByteArray::number(++m_temporaryCount);
        if (std::strcmp(kind, "dir") == 0) {
            if (::mkdir(path.constData(), mode_t(mode)) == 0)
                return 0;
            if (errno != EEXIST)
                return -1;
            continue;
        }
        const int fd = ::open(path.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

TCopyJob::TStep TCopyJob::CopyItem(const TItem &item)
{
    switch (item.kind) {
    case TItem::File:
        return CopyFile(item);
    case TItem::Link:
        return CopyLink(item);
    case TItem::Special:
        m_notices.append(
            QStringLiteral("«%1» не обычный файл и не копируется.").arg(Decode(item.source)));
        ++m_doneFiles;
        return TStep::Go;
    case TItem::Dir:
        break;
    }
    return TStep::Go;
}

TOverwrite TCopyJob::Decide(const TItem &item, const struct stat &targetStat)
{
    if (m_replaceAll)
        return TOverwrite::Replace;
    if (m_skipAll)
        return TOverwrite::Skip;
    TCopyConflict conflict;
    conflict.source = Decode(item.source);
    conflict.target = Decode(item.target);
    // A link is shown by what it names, as the user knows it.
    auto describe = [](const QByteArray &path, const struct stat &st, qint64 &size, QDateTime &time,
                       bool &isLink) {
        isLink = S_ISLNK(st.st_mode);
        struct stat named;
        if (!isLink) {
            size = st.st_size;
            time = ModTime(st);
        } else if (::stat(path.constData(), &named) == 0) {
            size = named.st_size;
            time = ModTime(named);
        } else {
            size = -1;
            time = ModTime(st);
        }
    };
    describe(item.source, item.st, conflict.sourceSize, conflict.sourceTime, conflict.sourceIsLink);
    describe(item.target, targetStat, conflict.targetSize, conflict.targetTime,
             conflict.targetIsLink);
    return Answer(conflict);
}

TOverwrite TCopyJob::Answer(const TCopyConflict &conflict)
{
    const TOverwrite answer = AskOverwrite ? AskOverwrite(conflict) : TOverwrite::Skip;
    switch (answer) {
    case TOverwrite::ReplaceAll:
        m_replaceAll = true;
        return TOverwrite::Replace;
    case TOverwrite::SkipAll:
        m_skipAll = true;
        return TOverwrite::Skip;
    default:
        return answer;
    }
}

TCopyJob::TStep TCopyJob::CopyFile(const TItem &item)
{
    const QString failed = QStringLiteral("Не удалось скопировать «%1» в").arg(Decode(item.source));
    SetCurrent(item.source, item.st.st_size);
    // Not blocking and not following: the source may have become a pipe or a link since the
    // scan, and opening a pipe would wait for a writer that never comes.
    const int in = ::open(item.source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
        Fail(QStringLiteral("Не удалось прочитать"), item.source, errno);
        if (in >= 0)
            ::close(in);
        return TStep::Stop;
    }
    auto skip = [&](qint64 bytes) {
        m_doneBytes += bytes;
        ++m_doneFiles;
        ::close(in);
        return TStep::Go;
    };
    if (!S_ISREG(st.st_mode)) {
        m_notices.append(
            QStringLiteral("«%1» не обычный файл и не копируется.").arg(Decode(item.source)));
        return skip(item.st.st_size);
    }
    m_fileSize = st.st_size;

    // How the target is written: a new file, one resumed, or an existing one replaced.
    enum { New, Resume, Replace } how = New;
    qint64 offset = 0;
    struct stat existing;
    if (!m_freshFolder && ::lstat(item.target.constData(), &existing) == 0) {
        if (SameFile(existing, st)) {
            m_notices.append(QStringLiteral("Файл «%1» не может быть скопирован сам в себя.")
                                 .arg(Decode(item.source)));
            return skip(st.st_size);
        }
        if (S_ISDIR(existing.st_mode)) {
            Fail(failed, item.target, EISDIR);
            ::close(in);
            return TStep::Stop;
        }
        if (AutoResume && IsPartialOf(item.target, existing, st, in)) {
            how = Resume;
            offset = existing.st_size;
        } else if (AutoResume && S_ISREG(existing.st_mode) && existing.st_size == st.st_size &&
                   SameTime(existing, st)) {
            return skip(st.st_size); // copied before: resuming a tree asks nothing about it
        } else {
            switch (Decide(item, existing)) {
            case TOverwrite::Cancel:
                Cancel();
                ::close(in);
                return TStep::Stop;
            case TOverwrite::Skip:
            case TOverwrite::SkipAll:
                return skip(st.st_size);
            case TOverwrite::Replace:
            case TOverwrite::ReplaceAll:
                how = Replace;
                break;
            }
        }
    } else if (!m_freshFolder && errno != ENOENT) {
        Fail(failed, item.target, errno);
        ::close(in);
        return TStep::Stop;
    }

    // Created with its final mode where the umask allows, so that most files need no chmod.
    const mode_t wanted = st.st_mode & 07777;
    const mode_t createMode = (wanted & 0777) | S_IRUSR | S_IWUSR;
    bool modeSet = false;
    QByteArray writePath = item.target;
    bool marked = false;  // carries the partial mark
    bool inPlace = false; // an existing file written over, where no temporary can be made
    int out = -1;
    if (how == Resume) {
        out = ::open(item.target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        marked = true;
    } else {
        if (how == New && AutoResume) {
            out = ::open(item.target.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
            if (out >= 0 && !SetPartialMark(out, st)) {
                // No mark can be kept here, so no later copy could trust the partial file.
                ::close(out);
                ::unlink(item.target.constData());
                out = -1;
            } else if (out < 0) {
                Fail(failed, item.target, errno);
                ::close(in);
                return TStep::Stop;
            } else {
                marked = true;
            }
        }
        if (out < 0 && m_freshFolder) {
            // The folder is ours and has no name yet: nothing half-written shows under a name.
            out = ::open(item.target.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        } else if (out < 0) {
            out = CreateTemporary(FolderOf(item.target), "part", writePath, createMode);
            const int error = errno;
            // cp writes over a file that may be written in a folder that may not; so do we,
            // once the user said to replace it.
            if (out < 0 && how == Replace && (error == EACCES || error == EPERM) &&
                S_ISREG(existing.st_mode) && ::access(item.target.constData(), W_OK) == 0) {
                writePath = item.target;
                out = ::open(item.target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
                inPlace = out >= 0;
            } else {
                errno = error;
            }
        }
        modeSet = out >= 0 && !inPlace && m_umask >= 0 && (createMode & ~mode_t(m_umask)) == wanted;
    }
    if (out < 0) {
        Fail(failed, item.target, errno);
        ::close(in);
        return TStep::Stop;
    }
    if (st.st_size > ChunkSize)
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_doneBytes += offset;
    // Fewer blocks than the size holds: the file has holes, which stay holes.
    const bool sparse = qint64(st.st_blocks) * 512 < qint64(st.st_size);
    TStep step = CopyData(in, out, offset, st.st_size, sparse, failed, item.target);
    bool changed = false;
    if (step == TStep::Go) {
        struct stat after;
        changed = ::fstat(in, &after) != 0 || after.st_size != st.st_size ||
                  after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                  after.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
        if (changed) {
            m_errors.append(QStringLiteral("Файл «%1» изменился во время копирования.")
                                .arg(Decode(item.source)));
        } else {
            if (!modeSet)
                ::fchmod(out, wanted);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out, times);
            if (marked)
                ::fremovexattr(out, PartialMark);
        }
    }
    const bool temporary = writePath != item.target;
    // What a stop leaves is decided now, by the tick as it is at this moment.
    const bool keepPartial = step == TStep::Stop && AutoResume && how != Replace;
    if (keepPartial && !marked)
        marked = SetPartialMark(out, st); // without a mark no later copy could trust it
    if (::close(out) != 0 && step == TStep::Go && !changed) {
        Fail(failed, item.target, errno);
        step = TStep::Stop;
    }
    ::close(in);
    if (step == TStep::Go && !changed && temporary) {
        const bool renamed = how == Replace
                                 ? ::rename(writePath.constData(), item.target.constData()) == 0
                                 : RenameNoReplace(writePath, item.target);
        if (!renamed) {
            Fail(failed, item.target, errno);
            step = TStep::Stop;
        }
    }
    if (step == TStep::Go && !changed) {
        ++m_doneFiles;
        return TStep::Go;
    }
    if (inPlace)
        return step; // the user's file, written over as far as it got
    if (keepPartial && marked && (!temporary || RenameNoReplace(writePath, item.target)))
        return step;
    ::unlink(writePath.constData());
    return step;
}

TCopyJob::TStep TCopyJob::CopyData(int in,
                                   int out,
                                   qint64 offset,
                                   qint64 size,
                                   bool sparse,
                                   const QString &failed,
                                   const QByteArray &target)
{
    if (!sparse)
        return CopyRange(in, out, offset, size, failed, target);
    qint64 pos = offset;
    while (pos < size) {
        off_t data = ::lseek(in, off_t(pos), SEEK_DATA);
        if (data < 0 && errno != ENXIO) // no hole search here: copy the rest as it reads
            return CopyRange(in, out, pos, size, failed, target);
        if (data < 0 || data > size)
            data = off_t(size);
        m_doneBytes += data - pos;
        m_fileDone = data;
        if (data >= size)
            break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = off_t(size);
        if (CopyRange(in, out, data, hole, failed, target) == TStep::Stop)
            return TStep::Stop;
        pos = hole;
    }
    // A hole at the end has no data to write: the size makes it.
    if (::ftruncate(out, off_t(size)) != 0) {
        Fail(failed, target, errno);
        return TStep::Stop;
    }
    return TStep::Go;
}

TCopyJob::TStep TCopyJob::CopyRange(
    int in, int out, qint64 from, qint64 to, const QString &failed, const QByteArray &target)
{
    loff_t inOffset = from, outOffset = from;
    bool kernelCopy = true;
    qint64 pos = from;
    while (pos < to) {
        if (!WaitWhilePaused())
            return TStep::Stop;
        const qint64 want = std::min(ChunkSize, to - pos);
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, size_t(want), 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (m_buffer.isEmpty())
                m_buffer.resize(FallbackBufferSize);
            qint64 chunk = 0;
            n = 0;
            while (chunk < want) {
                const ssize_t r = ::pread(in, m_buffer.data(),
                                          size_t(std::min<qint64>(m_buffer.size(), want - chunk)),
                                          off_t(pos + chunk));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) {
                    n = r < 0 ? -1 : chunk;
                    break;
                }
                qint64 written = 0;
                while (written < r) {
                    const ssize_t w = ::pwrite(out, m_buffer.constData() + written,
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
            inOffset = outOffset = pos + std::max<qint64>(n, 0);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(failed, target, errno);
            return TStep::Stop;
        }
        if (n == 0)
            break; // the source got shorter while it was copied; the caller sees it changed
        pos += n;
        m_fileDone = pos;
        m_doneBytes += n;
        if (OnChunk)
            OnChunk(n);
    }
    return TStep::Go;
}

TCopyJob::TStep TCopyJob::CopyLink(const TItem &item)
{
    const QString failed = QStringLiteral("Не удалось скопировать «%1» в").arg(Decode(item.source));
    SetCurrent(item.source, 0);
    QByteArray link(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(item.source.constData(), link.data(), size_t(link.size()));
    if (length < 0) {
        Fail(QStringLiteral("Не удалось прочитать"), item.source, errno);
        return TStep::Stop;
    }
    link.truncate(length);
    QByteArray writePath = item.target;
    struct stat existing;
    if (::lstat(item.target.constData(), &existing) == 0) {
        if (SameFile(existing, item.st)) {
            m_notices.append(QStringLiteral("Файл «%1» не может быть скопирован сам в себя.")
                                 .arg(Decode(item.source)));
            ++m_doneFiles;
            return TStep::Go;
        }
        if (S_ISDIR(existing.st_mode)) {
            Fail(failed, item.target, EISDIR);
            return TStep::Stop;
        }
        switch (Decide(item, existing)) {
        case TOverwrite::Cancel:
            Cancel();
            return TStep::Stop;
        case TOverwrite::Skip:
        case TOverwrite::SkipAll:
            ++m_doneFiles;
            return TStep::Go;
        default:
            break;
        }
        // A fresh name beside the target, renamed over it once the link exists.
        const QByteArray stem = Join(FolderOf(item.target), TemporaryPrefix) + "link-" +
                                QByteArray::number(::getpid()) + '-';
        for (int attempt = 0;; ++attempt) {
            writePath = stem + QByteArray::number(++m_temporaryCount);
            if (::symlink(link.constData(), writePath.constData()) == 0)
                break;
            if (errno != EEXIST || attempt > 100) {
                Fail(failed, item.target, errno);
                return TStep::Stop;
            }
        }
        if (::rename(writePath.constData(), item.target.constData()) != 0) {
            Fail(failed, item.target, errno);
            ::unlink(writePath.constData());
            return TStep::Stop;
        }
    } else if (::symlink(link.constData(), item.target.constData()) != 0) {
        Fail(failed, item.target, errno);
        return TStep::Stop;
    }
    const struct timespec times[2] = {item.st.st_atim, item.st.st_mtim};
    ::utimensat(AT_FDCWD, item.target.constData(), times, AT_SYMLINK_NOFOLLOW);
    ++m_doneFiles;
    return TStep::Go;
}

void ReportCopyOutcome(const TCopyJob &job, const QString &caption)
{
    if (!job.Notices().isEmpty())
        Dialogs().ShowNotices(job.Notices(), caption, Mb::IconInformation);
    if (job.Errors().size() == 1)
        Dialogs().MessageBox(job.Errors().first(), caption, Mb::Ok | Mb::IconError);
    else if (!job.Errors().isEmpty())
        Dialogs().ShowNotices(job.Errors(), caption, Mb::IconError);
}

// ---- Copies from and to shares -------------------------------------------------------------

namespace {

constexpr qint64 NetBufferSize = 8 << 20;

bool OnShare(const QString &path)
{
    return path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}

QString StripSlashesText(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')) &&
           !path.endsWith(QLatin1String("//")))
        path.chop(1);
    return path;
}

QString JoinText(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString BaseNameText(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FolderOfText(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

/// Local failures are carried like the share's, so that both sides report one way.
[[noreturn]] void FailLocal(const QString &what, const QString &path, int error)
{
    throw ESmbError(QStringLiteral("%1 %2: %3").arg(what, path, SystemErrorText(error)), error);
}

struct timespec ToTimespec(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    struct timespec ts = {};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long((ms % 1000) * 1000000);
    return ts;
}

/// Whole seconds: a share keeps a time in its own units, a local file in nanoseconds.
bool SameSecond(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() && b.isValid() && a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

/// Reads a file ahead on a thread of its own into two buffers in turn, so that one side reads
/// while the other writes: a share call waits for the network, and the other side's work need
/// not wait behind it. Each side is still used by one thread only.
class TReadAhead
{
public:
    TReadAhead(std::function<qint64(char *, qint64)> read, qint64 size, qint64 bufferSize)
        : m_read(std::move(read))
        , m_size(size)
    {
        for (TSlot &slot : m_slots)
            slot.data.resize(bufferSize);
        m_thread = std::thread([this] { Fill(); });
    }
    ~TReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    /// The next chunk (empty at the end); rethrows what the reading failed with.
    QByteArrayView Next()
    {
        TSlot &slot = m_slots[m_next % 2];
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return slot.full || m_error; });
        if (!slot.full)
            std::rethrow_exception(m_error);
        return QByteArrayView(slot.data.constData(), slot.length);
    }
    /// The chunk of Next() is written; its buffer may be filled again.
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_slots[m_next % 2].full = false;
        }
        ++m_next;
        m_wake.notify_all();
    }

private:
    struct TSlot
    {
        QByteArray data;
        qint64 length = 0;
        bool full = false;
    };
    void Fill()
    {
        qint64 done = 0;
        for (int turn = 0;; ++turn) {
            TSlot &slot = m_slots[turn % 2];
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !slot.full || m_stop; });
                if (m_stop)
                    return;
            }
            qint64 length = 0;
            try {
                const qint64 want = std::min<qint64>(slot.data.size(), m_size - done);
                while (length < want) {
                    const qint64 n = m_read(slot.data.data() + length, want - length);
                    if (n <= 0)
                        break;
                    length += n;
                }
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                m_wake.notify_all();
                return;
            }
            done += length;
            {
                std::lock_guard lock(m_mutex);
                slot.length = length;
                slot.full = true;
            }
            m_wake.notify_all();
            if (length == 0)
                return;
        }
    }

    std::function<qint64(char *, qint64)> m_read;
    qint64 m_size;
    TSlot m_slots[2];
    int m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::exception_ptr m_error;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

struct TCopyJob::TNetStat
{
    bool exists = false;
    bool dir = false;
    bool regular = true;
    bool link = false;
    qint64 size = 0;
    QDateTime modified;
    struct timespec mtim = {};
    mode_t mode = 0644;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct TCopyJob::TNetItem
{
    QString source;
    QString target;
    TNetStat st;
};

/// The two sides of a copy with a share in it: local paths through the system, smb:// paths
/// through one share client of the copying thread.
class TCopyJob::TNetSides
{
public:
    TSmbClient &Smb()
    {
        if (!m_smb)
            m_smb = std::make_unique<TSmbClient>();
        return *m_smb;
    }

    TNetStat Stat(const QString &path, bool followLinks = false)
    {
        TNetStat s;
        if (OnShare(path)) {
            const auto e = Smb().Stat(path);
            if (!e)
                return s;
            s.exists = true;
            s.dir = e->isFolder;
            s.size = e->size;
            s.modified = e->modified;
            s.mtim = ToTimespec(e->modified);
            return s;
        }
        const QByteArray p = NativeName(path);
        struct stat st;
        if ((followLinks ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0) {
            if (errno == ENOENT)
                return s;
            FailLocal(QStringLiteral("Не удалось прочитать"), path, errno);
        }
        s.exists = true;
        s.dir = S_ISDIR(st.st_mode);
        s.regular = S_ISREG(st.st_mode);
        s.link = S_ISLNK(st.st_mode);
        s.size = st.st_size;
        s.modified = ModTime(st);
        s.mtim = st.st_mtim;
        s.mode = st.st_mode & 07777;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        return s;
    }

    /// The entries of a folder with their facts, sorted by name: a stable order for the
    /// questions and the bars. A share's listing carries the facts, so nothing is asked twice.
    std::vector<std::pair<QString, TNetStat>> Entries(const QString &folder)
    {
        std::vector<std::pair<QString, TNetStat>> entries;
        if (OnShare(folder)) {
            for (const TSmbEntry &e : Smb().List(folder + QLatin1Char('/'))) {
                TNetStat s;
                s.exists = true;
                s.dir = e.isFolder;
                s.size = e.size;
                s.modified = e.modified;
                s.mtim = ToTimespec(e.modified);
                entries.emplace_back(e.name, s);
            }
        } else {
            for (const QString &name : List(folder))
                entries.emplace_back(name, Stat(JoinText(folder, name)));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return a.first.toUtf8() < b.first.toUtf8(); });
        return entries;
    }

    QStringList List(const QString &folder)
    {
        QStringList names;
        {
            DIR *dir = ::opendir(NativeName(folder).constData());
            if (!dir)
                FailLocal(QStringLiteral("Не удалось прочитать папку"), folder, errno);
            errno = 0;
            while (const dirent *entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.append(NameFromNative(entry->d_name));
            }
            const int error = errno;
            ::closedir(dir);
            if (error)
                FailLocal(QStringLiteral("Не удалось прочитать папку"), folder, error);
        }
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return NativeName(a) < NativeName(b); });
        return names;
    }

    void MakeFolder(const QString &path)
    {
        if (OnShare(path))
            Smb().MakeFolder(path);
        else if (::mkdir(NativeName(path).constData(), 0777) != 0)
            FailLocal(QStringLiteral("Не удалось создать папку"), path, errno);
    }

    /// Removes what a failed copy wrote; a share that is gone keeps it (under a temporary name).
    void Remove(const QString &path) noexcept
    {
        try {
            if (OnShare(path))
                Smb().Delete(path);
            else
                ::unlink(NativeName(path).constData());
        } catch (const ETavrixError &) {
        }
    }

    /// Renames \a from to \a to in one folder; an existing \a to only when \a replace is set.
    void Rename(const QString &from, const QString &to, bool replace)
    {
        if (OnShare(to)) {
            Smb().Rename(from, to, replace);
            return;
        }
        const QByteArray f = NativeName(from), t = NativeName(to);
        const bool ok =
            replace ? ::rename(f.constData(), t.constData()) == 0 : RenameNoReplace(f, t);
        if (!ok)
            FailLocal(QStringLiteral("Не удалось переименовать"), from, errno);
    }

    void SetTime(const QString &path, const QDateTime &time, const struct timespec &mtim) noexcept
    {
        try {
            if (OnShare(path)) {
                Smb().SetModified(path, time, false); // a copy of ours has no bits to keep
            } else {
                const struct timespec times[2] = {mtim, mtim};
                ::utimensat(AT_FDCWD, NativeName(path).constData(), times, 0);
            }
        } catch (const ETavrixError &) {
        }
    }

    /// One open file of either side.
    class TFile
    {
    public:
        ~TFile()
        {
            if (fd >= 0)
                ::close(fd);
        }
        qint64 Read(char *data, qint64 size)
        {
            if (smb)
                return smb->Read(data, size);
            for (;;) {
                const ssize_t n = ::read(fd, data, size_t(size));
                if (n >= 0)
                    return n;
                if (errno != EINTR)
                    FailLocal(QStringLiteral("Не удалось прочитать файл"), path, errno);
            }
        }
        void Write(const char *data, qint64 size)
        {
            if (smb) {
                smb->Write(data, size);
                return;
            }
            while (size > 0) {
                const ssize_t n = ::write(fd, data, size_t(size));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    FailLocal(QStringLiteral("Не удалось записать файл"), path, errno);
                data += n;
                size -= n;
            }
        }
        void Close()
        {
            if (smb) {
                smb->Close();
                return;
            }
            const int f = fd;
            fd = -1;
            if (f >= 0 && ::close(f) != 0)
                FailLocal(QStringLiteral("Не удалось закрыть файл"), path, errno);
        }
        QString path;
        int fd = -1;
        std::unique_ptr<TSmbFile> smb;
    };

    std::unique_ptr<TFile> OpenRead(const QString &path, qint64 offset)
    {
        auto f = std::make_unique<TFile>();
        f->path = path;
        if (OnShare(path)) {
            f->smb = Smb().OpenRead(path);
            if (offset)
                f->smb->Seek(offset);
            return f;
        }
        f->fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (f->fd < 0 || (offset && ::lseek(f->fd, off_t(offset), SEEK_SET) < 0))
            FailLocal(QStringLiteral("Не удалось открыть файл"), path, errno);
        ::posix_fadvise(f->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return f;
    }

    /// \a exclusive: a new name that must not exist; \a append: resume at its end.
    std::unique_ptr<TFile> OpenWrite(const QString &path, bool exclusive, bool append, mode_t mode)
    {
        auto f = std::make_unique<TFile>();
        f->path = path;
        if (OnShare(path)) {
            f->smb = Smb().OpenWrite(path, append, exclusive);
            return f;
        }
        const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW |
                          (append ? O_APPEND : O_CREAT | (exclusive ? O_EXCL : O_TRUNC));
        f->fd = ::open(NativeName(path).constData(), flags, mode);
        if (f->fd < 0)
            FailLocal(QStringLiteral("Не удалось создать файл"), path, errno);
        return f;
    }

private:
    std::unique_ptr<TSmbClient> m_smb;
};

void TCopyJob::RunNet()
{
    std::vector<TNetItem> plan;
    TNetSides sides;
    bool ok = true;
    try {
        ok = CheckNet(sides);
        for (const QString &source : m_sources) {
            if (!ok)
                break;
            const QString from = StripSlashesText(source);
            ok = ScanNet(sides, from, JoinText(StripSlashesText(m_targetText), BaseNameText(from)),
                         nullptr, plan);
        }
    } catch (const ETavrixError &e) {
        m_errors.append(e.Message());
        ok = false;
    }
    if (ok && !OnShare(m_targetText))
        RemoveStaleTemporaries(m_target);
    std::vector<const TNetItem *> createdDirs;
    // A new folder is built under a temporary name of ours and named when its part of the copy
    // is over, as on local disks: the files in it need neither a temporary nor a question, which
    // on a share saves most of the calls per file.
    struct
    {
        QString final, temp;
        size_t firstDir = 0;
    } fresh;
    auto inFresh = [&](const QString &target) {
        return !fresh.final.isEmpty() && target.size() > fresh.final.size() &&
               target.startsWith(fresh.final) && target[fresh.final.size()] == QLatin1Char('/');
    };
    auto finishFresh = [&] {
        if (fresh.final.isEmpty())
            return true;
        bool renamed = true;
        try {
            sides.Rename(fresh.temp, fresh.final, false);
        } catch (const ETavrixError &e) {
            m_errors.append(e.Message());
            renamed = false;
            createdDirs.resize(fresh.firstDir);
        }
        fresh = {};
        return renamed;
    };
    for (const TNetItem &item : plan) {
        if (!ok || !WaitWhilePaused())
            break;
        if (!inFresh(item.target) && !finishFresh()) {
            ok = false;
            break;
        }
        const bool inside = inFresh(item.target);
        TNetItem moved = item;
        if (inside)
            moved.target = fresh.temp + item.target.mid(fresh.final.size());
        if (!item.st.dir) {
            const qsizetype errors = m_errors.size(), notices = m_notices.size();
            m_freshFolder = inside;
            ok = CopyNetFile(sides, moved) == TStep::Go;
            m_freshFolder = false;
            // The user knows the folder by its name, not by the temporary one.
            for (qsizetype i = errors; inside && i < m_errors.size(); ++i)
                m_errors[i].replace(fresh.temp, fresh.final);
            for (qsizetype i = notices; inside && i < m_notices.size(); ++i)
                m_notices[i].replace(fresh.temp, fresh.final);
            continue;
        }
        try {
            if (inside) {
                sides.MakeFolder(moved.target);
                createdDirs.push_back(&item);
                continue;
            }
            const TNetStat existing = sides.Stat(item.target, true);
            if (existing.exists && !existing.dir)
                FailLocal(QStringLiteral("Не удалось создать папку"), item.target, ENOTDIR);
            if (existing.exists)
                continue;
            if (AutoResume) {
                // With auto-resume partial files stay under their names, in folders of theirs.
                sides.MakeFolder(item.target);
                createdDirs.push_back(&item);
                continue;
            }
            const QString stem =
                JoinText(FolderOfText(item.target), QString::fromLatin1(TemporaryPrefix)) +
                QStringLiteral("dir-%1-").arg(::getpid());
            for (int attempt = 0;; ++attempt) {
                const QString temp = stem + QString::number(++m_temporaryCount);
                try {
                    sides.MakeFolder(temp);
                    fresh.final = item.target;
                    fresh.temp = temp;
                    fresh.firstDir = createdDirs.size();
                    createdDirs.push_back(&item);
                    break;
                } catch (const ESmbError &e) {
                    if (e.ErrorNumber() != EEXIST || attempt > 100)
                        throw;
                }
            }
        } catch (const ETavrixError &e) {
            m_errors.append(e.Message());
            ok = false;
        }
    }
    if (!finishFresh())
        ok = false;
    // Folders get their times last: writing into them changed them.
    for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it)
        sides.SetTime((*it)->target, (*it)->st.modified, (*it)->st.mtim);
}

bool TCopyJob::CheckNet(TNetSides &sides)
{
    const TNetStat target = sides.Stat(m_targetText, true);
    if (!target.exists || !target.dir) {
        m_errors.append(QStringLiteral("%1 «%2»:\n%3")
                            .arg(QStringLiteral("Папка назначения недоступна"), m_targetText,
                                 SystemErrorText(target.exists ? ENOTDIR : ENOENT)));
        return false;
    }
    const QString into = StripSlashesText(m_targetText) + QLatin1Char('/');
    for (const QString &source : m_sources) {
        const QString from = StripSlashesText(source);
        if (from.isEmpty() || BaseNameText(from).isEmpty() || !sides.Stat(from).exists) {
            m_errors.append(
                QStringLiteral("%1 «%2»:\n%3")
                    .arg(QStringLiteral("Не удалось скопировать"), from, SystemErrorText(ENOENT)));
            return false;
        }
        // A share folder into itself or below itself would copy its own copy without end.
        const Qt::CaseSensitivity cs = OnShare(from) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (into.startsWith(from + QLatin1Char('/'), cs) ||
            JoinText(into, BaseNameText(from)).compare(from, cs) == 0) {
            if (!sides.Stat(from).dir)
                continue; // a file onto itself is a notice of its own, later
            m_errors.append(
                QStringLiteral("Папка «%1» не может быть скопирована сама в себя («%2»).")
                    .arg(from, StripSlashesText(m_targetText)));
            return false;
        }
    }
    return true;
}

bool TCopyJob::ScanNet(TNetSides &sides,
                       const QString &source,
                       const QString &target,
                       const TNetStat *known,
                       std::vector<TNetItem> &plan)
{
    TNetItem item;
    item.source = source;
    item.target = target;
    item.st = known ? *known : sides.Stat(source);
    if (!item.st.exists) {
        m_errors.append(
            QStringLiteral("%1 «%2»:\n%3")
                .arg(QStringLiteral("Не удалось прочитать"), source, SystemErrorText(ENOENT)));
        return false;
    }
    if (item.st.link) {
        // A share holds no links: a link to a file goes as that file's content.
        const TNetStat named = sides.Stat(source, true);
        if (named.exists && named.regular) {
            item.st = named;
        } else {
            item.st.regular = false;
            item.st.dir = false;
        }
    }
    if (!item.st.dir) {
        if (item.st.regular)
            m_totalBytes += item.st.size;
        ++m_totalFiles;
        plan.push_back(std::move(item));
        return true;
    }
    plan.push_back(item);
    for (const auto &[name, st] : sides.Entries(source))
        if (!ScanNet(sides, JoinText(source, name), JoinText(target, name), &st, plan))
            return false;
    return true;
}

TCopyJob::TStep TCopyJob::CopyNetFile(TNetSides &sides, const TNetItem &item)
{
    const QString failed =
        QStringLiteral("Не удалось скопировать «%1» в «%2»:\n").arg(item.source, item.target);
    SetCurrent(NativeName(item.source), item.st.size);
    const TNetStat &st = item.st;
    auto skip = [&] {
        m_doneBytes += st.size;
        ++m_doneFiles;
        return TStep::Go;
    };
    if (!st.regular) {
        m_notices.append(QStringLiteral("«%1» не обычный файл и не копируется.").arg(item.source));
        return skip();
    }
    const bool shareTarget = OnShare(item.target);
    enum { New, Resume, Replace } how = New;
    qint64 offset = 0;
    QString writePath = item.target;
    std::unique_ptr<TNetSides::TFile> in, out;
    bool keepOnStop = false;
    try {
        // In a new folder of ours nothing can be in the way.
        const TNetStat existing = m_freshFolder ? TNetStat() : sides.Stat(item.target);
        if (existing.exists) {
            const bool same = OnShare(item.source) && shareTarget
                                  ? item.source.compare(item.target, Qt::CaseInsensitive) == 0
                                  : !OnShare(item.source) && !shareTarget &&
                                        existing.dev == st.dev && existing.ino == st.ino;
            if (same) {
                m_notices.append(QStringLiteral("Файл «%1» не может быть скопирован сам в себя.")
                                     .arg(item.source));
                return skip();
            }
            if (existing.dir)
                FailLocal(QStringLiteral("Не удалось записать файл"), item.target, EISDIR);
            if (AutoResume && existing.regular && existing.size <= st.size) {
                // Ours when it carries this source's mark (locally) or time (on a share, which
                // keeps no marks of ours), and holds the source's first bytes unchanged.
                bool marked = false;
                if (shareTarget) {
                    marked = SameSecond(existing.modified, st.modified);
                } else {
                    char mark[128];
                    struct stat fake = {};
                    fake.st_size = st.size;
                    fake.st_mtim = st.mtim;
                    const ssize_t length = ::lgetxattr(NativeName(item.target).constData(),
                                                       PartialMark, mark, sizeof mark);
                    marked = length > 0 && QByteArray(mark, length) == PartialMarkOf(fake);
                }
                if (marked && existing.size < st.size) {
                    auto a = sides.OpenRead(item.target, 0);
                    auto b = sides.OpenRead(item.source, 0);
                    QByteArray x(NetBufferSize, Qt::Uninitialized),
                        y(NetBufferSize, Qt::Uninitialized);
                    qint64 at = 0;
                    bool equal = true;
                    while (equal && at < existing.size) {
                        const qint64 want = std::min<qint64>(NetBufferSize, existing.size - at);
                        qint64 na = 0, nb = 0;
                        while (na < want) {
                            const qint64 n = a->Read(x.data() + na, want - na);
                            if (n <= 0)
                                break;
                            na += n;
                        }
                        while (nb < want) {
                            const qint64 n = b->Read(y.data() + nb, want - nb);
                            if (n <= 0)
                                break;
                            nb += n;
                        }
                        equal = na == want && nb == want &&
                                std::memcmp(x.constData(), y.constData(), size_t(want)) == 0;
                        at += want;
                    }
                    if (equal) {
                        how = Resume;
                        offset = existing.size;
                    }
                } else if (existing.size == st.size && SameSecond(existing.modified, st.modified)) {
                    return skip(); // copied before: resuming a tree asks nothing about it
                }
            }
            if (how != Resume) {
                TOverwrite answer = m_replaceAll ? TOverwrite::Replace
                                    : m_skipAll  ? TOverwrite::Skip
                                                 : TOverwrite::Cancel;
                if (!m_replaceAll && !m_skipAll) {
                    TCopyConflict conflict;
                    conflict.source = item.source;
                    conflict.target = item.target;
                    conflict.sourceSize = st.size;
                    conflict.targetSize = existing.size;
                    conflict.sourceTime = st.modified;
                    conflict.targetTime = existing.modified;
                    answer = Answer(conflict);
                }
                switch (answer) {
                case TOverwrite::Cancel:
                    Cancel();
                    return TStep::Stop;
                case TOverwrite::Skip:
                case TOverwrite::SkipAll:
                    return skip();
                default:
                    how = Replace;
                }
            }
        }
        m_fileSize = st.size;
        in = sides.OpenRead(item.source, offset);
        const mode_t mode = shareTarget ? 0644 : (st.mode & 0777) | S_IRUSR | S_IWUSR;
        if (how == Resume) {
            out = sides.OpenWrite(item.target, false, true, mode);
            keepOnStop = true;
        } else if (m_freshFolder) {
            out = sides.OpenWrite(item.target, true, false, mode);
        } else if (how == New && AutoResume) {
            // Written under its own name, so that a later copy can resume it.
            out = sides.OpenWrite(item.target, true, false, mode);
            keepOnStop = true;
            if (!shareTarget) {
                struct stat fake = {};
                fake.st_size = st.size;
                fake.st_mtim = st.mtim;
                keepOnStop = SetPartialMark(out->fd, fake);
            }
        } else {
            // Under a temporary name beside the target, named when whole: a failed copy leaves
            // no half file under the final name and an old one as it was.
            const QString stem =
                JoinText(FolderOfText(item.target), QString::fromLatin1(TemporaryPrefix)) +
                QStringLiteral("part-%1-").arg(::getpid());
            for (int attempt = 0;; ++attempt) {
                writePath = stem + QString::number(++m_temporaryCount);
                try {
                    out = sides.OpenWrite(writePath, true, false, mode);
                    break;
                } catch (const ESmbError &e) {
                    if (e.ErrorNumber() != EEXIST || attempt > 100)
                        throw;
                }
            }
        }
    } catch (const ETavrixError &e) {
        m_errors.append(failed + e.Message());
        return TStep::Stop;
    }

    m_doneBytes += offset;
    m_fileDone = offset;
    TStep step = TStep::Go;
    bool changed = false;
    try {
        auto progress = [&](qint64 n) {
            m_fileDone += n;
            m_doneBytes += n;
            if (OnChunk)
                OnChunk(n);
        };
        if (st.size - offset > NetBufferSize) {
            TReadAhead ahead([&in](char *data, qint64 size) { return in->Read(data, size); },
                             st.size - offset, NetBufferSize);
            for (;;) {
                if (!WaitWhilePaused()) {
                    step = TStep::Stop;
                    break;
                }
                const QByteArrayView chunk = ahead.Next();
                if (chunk.isEmpty())
                    break;
                out->Write(chunk.data(), chunk.size());
                ahead.Release();
                progress(chunk.size());
            }
        } else {
            if (m_buffer.size() < NetBufferSize)
                m_buffer.resize(NetBufferSize);
            // Up to the size it had: one call less per file than reading to the end; a source
            // that grew or shrank is seen below.
            while (m_fileDone < st.size) {
                if (!WaitWhilePaused()) {
                    step = TStep::Stop;
                    break;
                }
                const qint64 want = std::min<qint64>(NetBufferSize, st.size - m_fileDone);
                const qint64 n = in->Read(m_buffer.data(), want);
                if (n == 0)
                    break;
                out->Write(m_buffer.constData(), n);
                progress(n);
            }
        }
        if (step == TStep::Go) {
            // Asked on the open source, as the local copy does: on a share that is one call
            // instead of a lookup of the path, which small files feel.
            qint64 size = -1;
            QDateTime modified;
            struct stat local;
            if (in->smb) {
                if (!in->smb->Facts(size, modified))
                    size = -1;
            } else if (::fstat(in->fd, &local) == 0) {
                size = local.st_size;
                modified = ModTime(local);
            }
            if (size < 0) {
                const TNetStat after = sides.Stat(item.source, true);
                size = after.exists ? after.size : -1;
                modified = after.modified;
            }
            changed = size != st.size || !SameSecond(modified, st.modified) ||
                      m_fileDone != st.size;
            if (changed)
                m_errors.append(
                    QStringLiteral("Файл «%1» изменился во время копирования.").arg(item.source));
            else if (!shareTarget)
                ::fchmod(out->fd, st.mode);
        }
        out->Close();
    } catch (const ETavrixError &e) {
        m_errors.append(failed + e.Message());
        step = TStep::Stop;
    }
    in.reset();
    out.reset();
    if (step == TStep::Go && !changed) {
        try {
            if (writePath != item.target)
                sides.Rename(writePath, item.target, how == Replace);
            sides.SetTime(item.target, st.modified, st.mtim);
            if (!shareTarget)
                ::lremovexattr(NativeName(item.target).constData(), PartialMark);
            ++m_doneFiles;
            return TStep::Go;
        } catch (const ETavrixError &e) {
            m_errors.append(failed + e.Message());
            step = TStep::Stop;
        }
    }
    // What a stop leaves is decided now, by the tick as it is at this moment.
    if (keepOnStop && AutoResume && !changed && how != Replace) {
        // A share keeps no mark of ours: the source's time on a shorter file is the mark.
        if (shareTarget)
            sides.SetTime(item.target, st.modified, st.mtim);
        return step;
    }
    sides.Remove(writePath);
    return step;
}
