#include "fileops/TCopyJob.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct TCopyJob::TItem
{
    enum Kind { Dir, File, Link, Special } kind = File;
    QByteArray source;
    QByteArray target;
    struct stat st = {};
};

namespace {

constexpr qint64 FallbackBufferSize = 1 << 20;
constexpr qint64 ResumeCompareBlock = 64 << 10;

QString Decode(const QByteArray &path)
{
    return QFile::decodeName(path);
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

QByteArray RealPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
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

// The target's last block must equal the source's bytes at the same place, or the shorter
// file is something else with the same name and must not be appended to.
bool TailMatches(int source, const QByteArray &target, qint64 targetSize)
{
    const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const qint64 block = std::min(ResumeCompareBlock, targetSize);
    QByteArray a(block, Qt::Uninitialized), b(block, Qt::Uninitialized);
    const bool same = ReadFully(fd, a.data(), block, targetSize - block) &&
                      ReadFully(source, b.data(), block, targetSize - block) && a == b;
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

} // namespace

TCopyJob::TCopyJob(const QStringList &sources, const QString &targetFolder, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_target(StripSlashes(QFile::encodeName(targetFolder)))
{}

TCopyJob::~TCopyJob()
{
    if (m_thread) {
        Cancel();
        // A question may be waiting for this thread; its answer is "stop" once cancelled.
        while (!m_thread->wait(20))
            QCoreApplication::sendPostedEvents();
        delete m_thread;
    }
}

void TCopyJob::AskOnThreadOf(QObject *context, std::function<TOverwrite(const TCopyConflict &)> ask)
{
    AskOverwrite = [this, context, ask](const TCopyConflict &conflict) {
        TOverwrite answer = TOverwrite::Cancel;
        QMetaObject::invokeMethod(
            context,
            [&] {
                if (!IsCancelRequested())
                    answer = ask(conflict);
            },
            Qt::BlockingQueuedConnection);
        return answer;
    };
}

void TCopyJob::Start()
{
    m_thread = QThread::create([this] { Run(); });
    connect(m_thread, &QThread::finished, this, &TCopyJob::Finished);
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
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_wake.notify_all();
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
    std::vector<TItem> plan;
    bool ok = Check(m_sources);
    for (const QString &source : m_sources) {
        if (!ok)
            break;
        const QByteArray from = StripSlashes(QFile::encodeName(source));
        ok = Scan(from, Join(m_target, BaseName(from)), plan);
    }
    std::vector<const TItem *> createdDirs;
    for (const TItem &item : plan) {
        if (!ok || !WaitWhilePaused())
            break;
        if (item.kind == TItem::Dir) {
            struct stat existing;
            if (::stat(item.target.constData(), &existing) == 0) {
                if (!S_ISDIR(existing.st_mode)) {
                    Fail(QStringLiteral("Не удалось создать папку"), item.target, ENOTDIR);
                    ok = false;
                }
            } else if (::mkdir(item.target.constData(), S_IRWXU | (item.st.st_mode & 07777)) == 0) {
                createdDirs.push_back(&item);
            } else {
                Fail(QStringLiteral("Не удалось создать папку"), item.target, errno);
                ok = false;
            }
            continue;
        }
        ok = CopyItem(item) == TStep::Go;
    }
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
    const QByteArray realTarget = RealPath(m_target);
    struct stat targetStat;
    if (realTarget.isEmpty() || ::stat(m_target.constData(), &targetStat) != 0 ||
        !S_ISDIR(targetStat.st_mode)) {
        Fail(QStringLiteral("Папка назначения недоступна"), m_target,
             realTarget.isEmpty() ? errno : ENOTDIR);
        return false;
    }
    for (const QString &source : sources) {
        const QByteArray from = StripSlashes(QFile::encodeName(source));
        struct stat st;
        if (from.isEmpty() || BaseName(from).isEmpty() || ::lstat(from.constData(), &st) != 0) {
            Fail(QStringLiteral("Не удалось скопировать"), from, from.isEmpty() ? ENOENT : errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        // A folder copied into itself or below itself would copy its own copy without end;
        // one copied onto itself would overwrite every file with itself.
        const QByteArray realSource = RealPath(from);
        struct stat onto;
        const QByteArray into = Join(m_target, BaseName(from));
        const bool inside = realTarget == realSource || realTarget.startsWith(realSource + '/');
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
    conflict.sourceSize = item.st.st_size;
    conflict.targetSize = targetStat.st_size;
    conflict.sourceTime = ModTime(item.st);
    conflict.targetTime = ModTime(targetStat);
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
    const int in = ::open(item.source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
        Fail(QStringLiteral("Не удалось прочитать"), item.source, errno);
        if (in >= 0)
            ::close(in);
        return TStep::Stop;
    }
    m_fileSize = st.st_size;

    qint64 offset = 0;
    QByteArray writePath = item.target; // a temporary name when an existing file is replaced
    bool created = false;
    int out = -1;
    // Created with its final mode where the umask allows, so that most files need no chmod.
    const mode_t wanted = st.st_mode & 07777;
    const mode_t createMode = (wanted & 0777) | S_IRUSR | S_IWUSR;
    bool modeSet = false;
    out = ::open(item.target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                 createMode);
    struct stat existing;
    if (out >= 0) {
        created = true;
        modeSet = m_umask >= 0 && (createMode & ~mode_t(m_umask)) == wanted;
    } else if (errno == EEXIST && ::lstat(item.target.constData(), &existing) == 0) {
        if (SameFile(existing, st)) {
            m_notices.append(QStringLiteral("Файл «%1» не может быть скопирован сам в себя.")
                                 .arg(Decode(item.source)));
            m_doneBytes += st.st_size;
            ++m_doneFiles;
            ::close(in);
            return TStep::Go;
        }
        if (S_ISDIR(existing.st_mode)) {
            Fail(failed, item.target, EISDIR);
            ::close(in);
            return TStep::Stop;
        }
        if (AutoResume && S_ISREG(existing.st_mode) && existing.st_size > 0 &&
            existing.st_size < st.st_size && TailMatches(in, item.target, existing.st_size)) {
            out = ::open(item.target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
            offset = existing.st_size;
        } else {
            switch (Decide(item, existing)) {
            case TOverwrite::Cancel:
                Cancel();
                ::close(in);
                return TStep::Stop;
            case TOverwrite::Skip:
            case TOverwrite::SkipAll:
                m_doneBytes += st.st_size;
                ++m_doneFiles;
                ::close(in);
                return TStep::Go;
            case TOverwrite::Replace:
            case TOverwrite::ReplaceAll:
                break;
            }
            writePath = Join(FolderOf(item.target), ".tavrix-XXXXXX");
            out = ::mkostemp(writePath.data(), O_CLOEXEC);
            created = out >= 0;
        }
    }
    if (out < 0) {
        Fail(failed, item.target, errno);
        ::close(in);
        return TStep::Stop;
    }
    if (st.st_size > ChunkSize)
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_doneBytes += offset;
    TStep step = CopyData(in, out, offset, st.st_size, failed, item.target);
    if (step == TStep::Go) {
        if (!modeSet)
            ::fchmod(out, wanted);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && step == TStep::Go) {
        Fail(failed, item.target, errno);
        step = TStep::Stop;
    }
    ::close(in);
    const bool temporary = writePath != item.target;
    if (step == TStep::Go && temporary &&
        ::rename(writePath.constData(), item.target.constData()) != 0) {
        Fail(failed, item.target, errno);
        step = TStep::Stop;
    }
    // Only what this copy created goes; a resumable partial file stays when asked for.
    if (step == TStep::Stop && created && (temporary || !AutoResume))
        ::unlink(writePath.constData());
    if (step == TStep::Go)
        ++m_doneFiles;
    return step;
}

TCopyJob::TStep TCopyJob::CopyData(
    int in, int out, qint64 offset, qint64 size, const QString &failed, const QByteArray &target)
{
    loff_t inOffset = offset, outOffset = offset;
    bool kernelCopy = true;
    qint64 pos = offset;
    while (pos < size) {
        if (!WaitWhilePaused())
            return TStep::Stop;
        const qint64 want = std::min(ChunkSize, size - pos);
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
            break; // the source got shorter while it was copied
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
        for (int attempt = 0;; ++attempt) {
            writePath = Join(FolderOf(item.target), ".tavrix-link-") +
                        QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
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
    for (const QString &notice : job.Notices())
        Dialogs().MessageBox(notice, caption, Mb::Ok | Mb::IconInformation);
    for (const QString &error : job.Errors())
        Dialogs().MessageBox(error, caption, Mb::Ok | Mb::IconError);
}
