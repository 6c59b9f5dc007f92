#include "fileops/TCopyJob.h"

#include "archive/ArchivePaths.h"
#include "fileops/CopyPaths.h"
#include "fileops/TPendingQuestion.h"
#include "folders/Folders.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/LocalCopy.h"
#include "platform/LocalFolder.h"
#include "platform/NativeName.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

// One planned entry: where it comes from and goes to, and the source's facts as listed.
struct TCopyJob::TItem
{
    enum Kind { Dir, File, Link, Special } kind = File;
    QString source;
    QString target;
    TFolderEntry st;
    TSide *from = nullptr;
    /// A link that goes as the file it names (to a system that keeps no links).
    bool viaLink = false;
    /// Of a local folder or link copied to a local folder, kept on the copy.
    struct timespec atime = {};
};

/// One folder system of the copy.
struct TCopyJob::TSide
{
    std::unique_ptr<TFolderSystem> system;
    /// A path of it, to tell which paths it holds.
    QString root;
    /// The local file system: descriptors, links and marks are at hand.
    bool local = false;
    /// The stop ended a call that waited on it (set by the call's thread): it may not answer
    /// at all, so each later call gets a moment to answer before it is abandoned too.
    std::atomic<bool> abandoned{false};
    /// One such call went unanswered: the side is asked nothing more, and keeps what the copy
    /// left there under temporary names.
    bool givenUp = false;
};

/// A failed call: its errno and the reason as the message shows it.
struct TCopyFault
{
    int error = 0;
    QString reason;
    explicit operator bool() const { return error != 0; }
};

namespace {

using CopyPaths::BaseName;
using CopyPaths::FolderOf;
using CopyPaths::Join;
using CopyPaths::StripSlashes;

constexpr qint64 NetBufferSize = 8 << 20;
/// Whole files that wait for one sync of their folder before they get their names, at most.
constexpr size_t PendingFiles = 1000;
constexpr qint64 PendingBytes = qint64(1) << 30;
constexpr size_t PendingFolders = 64;
/// A file whose write-back starts while it is copied.
constexpr qint64 LargeFile = 8 << 20;
/// Seconds a dead copy's temporary on a share stays untouched before a copy removes it.
constexpr qint64 StaleShareTemporaryAge = 10 * 60;
/// How long a side whose call the stop ended may take to answer the next call.
constexpr std::chrono::seconds StoppedSideGrace{1};

QDateTime ModTime(const TFolderEntry &e)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(e.mtimeSec) * 1000 + e.mtimeNsec / 1000000);
}

QDateTime ModTime(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

struct timespec MTime(const TFolderEntry &e)
{
    struct timespec ts = {};
    ts.tv_sec = time_t(e.mtimeSec);
    ts.tv_nsec = long(e.mtimeNsec);
    return ts;
}

// A file system that keeps whole seconds only stores a copied time without its fraction.
bool SameTime(const TFolderEntry &target, const TFolderEntry &source)
{
    return target.mtimeSec == source.mtimeSec &&
           (target.mtimeNsec == source.mtimeNsec || target.mtimeNsec == 0);
}

// Whole seconds: a share keeps a time in its own units, a local file in nanoseconds.
bool SameSecond(const TFolderEntry &a, const TFolderEntry &b)
{
    return a.mtimeSec == b.mtimeSec;
}

/// What a local call failed with, worded as the local copy words it.
TCopyFault LocalFault(int error)
{
    const int e = error ? error : EIO;
    return {e, SystemErrorText(e)};
}

/// Runs a call of a folder system; its failure as the message words it: a local one by the
/// system's reason alone, as the local copy always did, a share's with its own text (which
/// names the host).
template <typename F> TCopyFault Try(bool local, F &&call)
{
    try {
        call();
        return {};
    } catch (const EFolderError &e) {
        const int error = e.ErrorNumber() ? e.ErrorNumber() : EIO;
        return {error, local ? SystemErrorText(error) : e.Message()};
    } catch (const ETavrixError &e) {
        return {EIO, e.Message()};
    }
}

/// A file of a side that may not answer: a call of it that the stop ended marks the side.
class TWatchedFile : public TFolderFile
{
    template <typename F> auto Watch(F &&call) -> decltype(call())
    {
        try {
            return call();
        } catch (const EFolderError &e) {
            if (e.ErrorNumber() == ECANCELED)
                m_abandoned = true;
            throw;
        }
    }

public:
    TWatchedFile(std::unique_ptr<TFolderFile> file, std::atomic<bool> &abandoned)
        : m_file(std::move(file))
        , m_abandoned(abandoned)
    {}
    std::int64_t Read(char *data, std::int64_t maxSize) override
    {
        return Watch([&] { return m_file->Read(data, maxSize); });
    }
    void Write(const char *data, std::int64_t size) override
    {
        Watch([&] { m_file->Write(data, size); });
    }
    void Seek(std::int64_t offset) override
    {
        Watch([&] { m_file->Seek(offset); });
    }
    TFolderEntry Facts() override
    {
        return Watch([&] { return m_file->Facts(); });
    }
    void Close() override
    {
        Watch([&] { m_file->Close(); });
    }

private:
    std::unique_ptr<TFolderFile> m_file;
    std::atomic<bool> &m_abandoned;
};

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

TCopyJob::TCopyJob(const QStringList &sources, const QString &targetFolder, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_target(StripSlashes(targetFolder))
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
        auto question = std::make_shared<TPendingQuestion>();
        {
            std::lock_guard lock(m_mutex);
            if (m_cancel)
                return TOverwrite::Cancel;
            m_question = question;
        }
        const TOverwrite answer = question->AskAndWait(context, ask, conflict);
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
    std::shared_ptr<TPendingQuestion> question;
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
        question = m_question;
    }
    m_wake.notify_all();
    if (question)
        question->Cancel();
    // A call that waits on a share that stopped answering ends now, not at its time-out.
    std::lock_guard lock(m_sidesMutex);
    for (const auto &side : m_sides)
        side->system->Abort();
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

void TCopyJob::Fail(const QString &what, const QString &path, const TCopyFault &fault)
{
    // A call that the stop ended is the stop, not a failure to tell about; so is a share's lost
    // connection after a stop, whose worker the stop (of this or the other side, on one host)
    // has ended.
    if (m_cancel && (fault.error == ECANCELED || fault.error == ECONNRESET))
        return;
    m_errors.append(QStringLiteral("%1 «%2»:\n%3").arg(what, path, fault.reason));
}

void TCopyJob::SetCurrent(const QString &path, qint64 size)
{
    m_fileSize = size;
    m_fileDone = 0;
    std::lock_guard lock(m_mutex);
    m_currentFile = path;
}

template <typename F> TCopyFault TCopyJob::Ask(TSide &side, F &&call)
{
    // After a stop every share call is bounded so: the stop may have come between two calls,
    // with none in flight for it to end.
    if (side.local || (!side.abandoned && !m_cancel)) {
        const TCopyFault fault = Try(side.local, call);
        if (fault.error == ECANCELED)
            side.abandoned = true;
        return fault;
    }
    if (side.givenUp)
        return {ECANCELED, {}};
    // The stop ended a call of this side. A host that answers (the user stopped a copy that was
    // going well) takes this call as any; one that went silent has it aborted after a moment.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, StoppedSideGrace, [&] { return done; }))
            side.system->Abort();
    });
    const TCopyFault fault = Try(false, call);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    watchdog.join();
    if (fault.error == ECANCELED)
        side.givenUp = true;
    else if (!fault)
        side.abandoned = false;
    return fault;
}

TCopyJob::TSide &TCopyJob::SourceSide(const QString &path)
{
    // One archive is one reader going forward through it, not one reader per source.
    const std::optional<TArchivePath> archive =
        PathInArchive(path) ? SplitArchivePath(path) : std::nullopt;
    for (const auto &side : m_sides) {
        if (side.get() == m_to)
            continue;
        if (SameFolderSystem(side->root, path) ||
            (archive && side->root.startsWith(archive->archive + QLatin1Char('/'))))
            return *side;
    }
    auto side = std::make_unique<TSide>();
    side->system = FolderSystemFor(path);
    side->root = path;
    side->local = dynamic_cast<TLocalFolder *>(side->system.get()) != nullptr;
    std::lock_guard lock(m_sidesMutex);
    m_sides.push_back(std::move(side));
    return *m_sides.back();
}

void TCopyJob::Run()
{
    m_errors.clear();
    m_notices.clear();
    m_finished = m_cancelled = m_replaceAll = m_skipAll = false;
    m_totalBytes = m_doneBytes = m_fileSize = m_fileDone = 0;
    m_totalFiles = m_doneFiles = 0;
    m_pending.clear();
    m_pendingFolders.clear();
    m_pendingBytes = 0;
    m_pendingFailed = false;
    m_freshCopied.clear();
    {
        auto to = std::make_unique<TSide>();
        to->system = FolderSystemFor(m_target);
        to->root = m_target;
        to->local = dynamic_cast<TLocalFolder *>(to->system.get()) != nullptr;
        std::lock_guard lock(m_sidesMutex);
        m_sides.clear();
        m_sides.push_back(std::move(to));
        m_to = m_sides.back().get();
    }
    TFolderSystem &to = *m_to->system;
    if (m_to->local) {
        // One slash between names: the open folders are found by their paths.
        while (m_target.contains(QLatin1String("//")))
            m_target.replace(QLatin1String("//"), QLatin1String("/"));
        m_target = StripSlashes(m_target);
    }
    m_umask = ReadUmask();
    if (m_umask < 0)
        m_umask = 077; // unknown: new entries are the user's alone

    std::vector<TItem> plan;
    std::vector<TFolderEntry> roots;
    bool ok = Check(roots);
    for (qsizetype i = 0; ok && i < m_sources.size(); ++i) {
        const QString from = StripSlashes(m_sources[i]);
        ok = Scan(SourceSide(from), from, Join(m_target, BaseName(from)), roots[size_t(i)], plan);
    }
    if (ok && m_to->local) {
        // The target as the user named it, links followed; below it the copy follows none.
        int fd = -1;
        if (const int error = OpenLocalFolderAt(AT_FDCWD, NativeName(m_target), true, fd)) {
            Fail(QStringLiteral("Папка назначения недоступна"), m_target, LocalFault(error));
            ok = false;
        } else {
            m_open.push_back({m_target, fd, nullptr});
        }
    }
    if (ok)
        SweepTemporaries(m_target);
    std::vector<const TItem *> createdDirs; // on a share: the new folders, to date at the end
    // A new folder is built under a temporary name of ours and gets its name when its part of
    // the copy is over: a killed copy leaves no half file under a final path, and the files in
    // it need no temporary and no question of their own (one rename per folder instead of one
    // per file, which on a share saves most of the calls per file).
    struct
    {
        QString final, temp;
        size_t firstDir = 0; // on a share: its place in createdDirs
        size_t depth = 0;    // locally: its place in m_open
        bool wrote = false;  // a file or link went into it
    } fresh;
    auto inFresh = [&](const QString &target) {
        return !fresh.final.isEmpty() && target.size() > fresh.final.size() &&
               target.startsWith(fresh.final) && target[fresh.final.size()] == QLatin1Char('/');
    };
    size_t at = 0; // the first entry of the plan not done
    auto finishFresh = [&] {
        if (fresh.final.isEmpty())
            return true;
        const bool whole = ok && !m_cancel;
        if (m_to->local) {
            TCopyFault fault;
            while (m_open.size() > fresh.depth + 1)
                CloseFolder(whole);
            const TOpenFolder folder = m_open.back();
            m_open.pop_back();
            const int parent = m_open.back().fd;
            const QByteArray temp = NativeName(BaseName(fresh.temp));
            if (m_cancel && !fresh.wrote) {
                // A stop before anything went in leaves no empty folder of ours behind.
                m_freshCopied.clear();
                ::close(folder.fd);
                RemoveLocalTreeAt(parent, temp);
                fresh = {};
                return true;
            }
            bool dated = whole, synced = true;
            // The files in it are on the disk before it gets its name (also when the copy
            // failed or stopped: those it holds are told as copied).
            if (const int error = SyncLocalFileSystem(folder.fd)) {
                Fail(QStringLiteral("Не удалось записать на диск папку"), fresh.final,
                     LocalFault(error));
                ok = dated = synced = false;
            }
            FinishFolder(folder, dated);
            struct stat named, own;
            if (LocalFactsAt(parent, temp, named) != 0 || ::fstat(folder.fd, &own) != 0 ||
                named.st_dev != own.st_dev || named.st_ino != own.st_ino)
                fault = LocalFault(ESTALE); // another user took its place: not ours to name
            else if (const int error =
                         RenameLocalAt(parent, temp, NativeName(BaseName(fresh.final)), false))
                fault = LocalFault(error);
            ::close(folder.fd);
            if (fault.error == ESTALE)
                m_errors.append(QStringLiteral("Папка «%1» подменена во время копирования и не "
                                               "получила своего имени.")
                                    .arg(fresh.final));
            else if (fault)
                Fail(QStringLiteral("Не удалось создать папку"), fresh.final, fault);
            if (fault && fault.error != ESTALE)
                RemoveLocalTreeAt(parent, temp);
            if (!fault && synced && OnCopied)
                for (const QString &source : m_freshCopied)
                    OnCopied(source);
            m_freshCopied.clear();
            fresh = {};
            return !fault && ok;
        }
        if (m_cancel && !fresh.wrote) {
            Ask(*m_to, [&] { to.DeleteTree(fresh.temp); });
            createdDirs.resize(fresh.firstDir);
            fresh = {};
            return true;
        }
        const TCopyFault fault = Ask(*m_to, [&] { to.Rename(fresh.temp, fresh.final, false); });
        if (fault) {
            Fail(QStringLiteral("Не удалось создать папку"), fresh.final, fault);
            createdDirs.resize(fresh.firstDir); // none of them is there to be touched
        }
        fresh = {};
        return !fault;
    };
    for (; at < plan.size(); ++at) {
        const TItem &item = plan[at];
        if (!ok || !WaitWhilePaused())
            break;
        // The files waiting for their names get them as the copy leaves their folder, and now
        // and then on the way.
        if (!m_pending.empty() &&
            (m_pending.size() >= PendingFiles || m_pendingBytes >= PendingBytes ||
             m_pendingFolders.size() >= PendingFolders) &&
            !FlushPending())
            m_pendingFailed = true;
        if (m_pendingFailed) {
            ok = false;
            break;
        }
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
        // A folder: made, or entered where it is there already.
        auto folder = [&] {
            const QString failed = QStringLiteral("Не удалось создать папку");
            int parent = -1;
            if (m_to->local) {
                if (const int error = TargetFolder(FolderOf(written.target), parent)) {
                    Fail(failed, item.target, LocalFault(error));
                    ok = false;
                    return;
                }
            }
            // Locally: made in its open parent and opened, ours alone until it is finished.
            auto make = [&](const QString &path) {
                if (!m_to->local)
                    return Ask(*m_to, [&] { to.MakeFolder(path); });
                int fd = -1;
                if (const int error = MakeLocalFolderAt(parent, NativeName(BaseName(path)), fd))
                    return LocalFault(error);
                m_open.push_back({path, fd, &item});
                return TCopyFault{};
            };
            if (inside) {
                if (const TCopyFault fault = make(written.target)) {
                    Fail(failed, item.target, fault);
                    ok = false;
                } else if (!m_to->local) {
                    createdDirs.push_back(&item);
                }
                return;
            }
            std::optional<TFolderEntry> existing;
            TCopyFault fault;
            struct stat st;
            if (!m_to->local) {
                fault = Ask(*m_to, [&] { existing = to.Stat(item.target); });
            } else if (const int error = LocalFactsAt(parent, NativeName(item.st.name), st)) {
                if (error != ENOENT)
                    fault = LocalFault(error);
            } else {
                existing = TLocalFolder::EntryOf(item.st.name, st, 0);
                if (S_ISLNK(st.st_mode)) {
                    struct stat named;
                    existing->linkToFolder =
                        ::fstatat(parent, NativeName(item.st.name).constData(), &named, 0) == 0 &&
                        S_ISDIR(named.st_mode);
                }
            }
            if (fault) {
                Fail(failed, item.target, fault);
                ok = false;
                return;
            }
            if (existing) {
                const bool link = existing->type == TFolderEntryType::Link;
                if (!existing->IsFolder() && !(link && existing->linkToFolder)) {
                    Fail(failed, item.target, LocalFault(ENOTDIR));
                    ok = false;
                } else if (m_to->local) {
                    // The user's folder, or a link of theirs to one, copied into as it is; a
                    // link where others may write could be swapped for one to anywhere.
                    int fd = -1;
                    int error = link && !LocalFolderIsPrivate(parent) ? ELOOP : 0;
                    if (!error)
                        error = OpenLocalFolderAt(parent, NativeName(item.st.name), link, fd);
                    if (error) {
                        Fail(failed, item.target, LocalFault(error));
                        ok = false;
                    } else {
                        m_open.push_back({item.target, fd, nullptr});
                        SweepTemporaries(item.target);
                    }
                } else {
                    SweepTemporaries(item.target);
                }
                return;
            }
            fault = {EEXIST, {}};
            // With auto-resume partial files stay under their names, in folders of theirs.
            for (int attempt = 0; !AutoResume && fault.error == EEXIST && attempt < 100;
                 ++attempt) {
                const QString temp = CopyTemporaryName(FolderOf(item.target), "dir");
                fault = make(temp);
                if (!fault) {
                    TestPoint("folder-made");
                    fresh.final = item.target;
                    fresh.temp = temp;
                    fresh.firstDir = createdDirs.size();
                    fresh.depth = m_open.size() - 1;
                    if (m_to->local)
                        m_open.back().path = temp;
                }
            }
            if (fault)
                fault = make(item.target);
            if (fault) {
                Fail(failed, item.target, fault);
                ok = false;
            } else if (!m_to->local) {
                createdDirs.push_back(&item);
            }
        };
        if (item.kind == TItem::Dir) {
            folder();
        } else {
            const qsizetype errors = m_errors.size(), notices = m_notices.size();
            m_freshFolder = inside;
            ok = CopyItem(written) == TStep::Go;
            m_freshFolder = false;
            if (inside && ok && item.kind != TItem::Special)
                fresh.wrote = true;
            if (inside) {
                // The user knows the folder by its name, not by the temporary one.
                for (qsizetype i = errors; i < m_errors.size(); ++i)
                    m_errors[i].replace(fresh.temp, fresh.final);
                for (qsizetype i = notices; i < m_notices.size(); ++i)
                    m_notices[i].replace(fresh.temp, fresh.final);
            }
        }
        // Stopped here: this entry is the first one not done.
        if (!ok || m_cancel)
            break;
    }
    // Whole files are named also after a failure or a stop.
    if (!FlushPending() || m_pendingFailed)
        ok = false;
    const bool whole = ok && !m_cancel;
    // What a failure or a stop left undone in the folder being copied, told with it: the
    // folder that stays under its name is not whole, and gets no date of its source.
    QString partFolder;
    qsizetype undone = 0;
    if (!whole && at < plan.size()) {
        const QString &failedAt = plan[at].target;
        for (const TItem &item : plan) {
            if (item.kind == TItem::Dir && FolderOf(item.target) == m_target &&
                failedAt.startsWith(item.target + QLatin1Char('/'))) {
                partFolder = item.target;
                break;
            }
        }
        for (size_t i = at; !partFolder.isEmpty() && i < plan.size(); ++i)
            if (plan[i].target.startsWith(partFolder + QLatin1Char('/')))
                ++undone;
    }
    finishFresh();
    if (m_to->local) {
        while (m_open.size() > 1)
            CloseFolder(whole);
        if (!m_open.empty())
            ::close(m_open.back().fd);
        m_open.clear();
    } else {
        if (m_cancel) {
            // A stop leaves no empty folder of ours, deepest first so that a folder holding
            // only such folders goes too; a folder with anything in it refuses and stays.
            std::vector<const TItem *> kept;
            for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it)
                if (Ask(*m_to, [&] { to.Delete((*it)->target); }))
                    kept.insert(kept.begin(), *it);
            createdDirs = std::move(kept);
        }
        // Folders get their times last: writing into them changed them. One that holds what
        // was left undone keeps the time of now.
        for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) {
            const TItem &dir = **it;
            if (!whole && at < plan.size() &&
                plan[at].target.startsWith(dir.target + QLatin1Char('/')))
                continue;
            Ask(*m_to, [&] { to.SetModifiedOfNew(dir.target, dir.st.mtimeSec, dir.st.mtimeNsec); });
        }
    }
    if (undone > 0 && FolderStillThere(partFolder)) {
        const QString left =
            QStringLiteral("Папка «%1» скопирована не полностью, не скопировано элементов: %2.")
                .arg(partFolder)
                .arg(undone);
        if (m_cancel)
            m_notices.append(left);
        else if (!m_errors.isEmpty())
            m_errors.last() += QStringLiteral("\n\n") + left;
    }
    // A share may set the times of new files while the copy goes on; a look at the target
    // waits for them, so that the copy is over only when its files have their times.
    if (!m_to->local)
        Ask(*m_to, [&] { to.Stat(m_target); });
    {
        std::lock_guard lock(m_sidesMutex);
        m_to = nullptr;
        m_sides.clear();
    }
    m_cancelled = m_cancel;
    m_finished = true;
}

void TCopyJob::SweepTemporaries(const QString &folder)
{
    if (m_to->local) {
        RemoveStaleTemporariesAt(m_open.back().fd); // the folder just opened
        return;
    }
    TFolderSystem &to = *m_to->system;
    std::vector<TFolderEntry> entries;
    if (Ask(*m_to, [&] { entries = to.List(folder); }))
        return; // the copy tells what fails with the folder itself
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const TFolderEntry &e : entries) {
        if (!e.name.startsWith(QLatin1String(".tavrix-")) || !IsStaleTemporaryName(e.name))
            continue;
        // A process of that number may run on another computer that writes to the share: only
        // a temporary that nothing wrote to for a while is taken for a dead copy's.
        if (now - e.mtimeSec < StaleShareTemporaryAge)
            continue;
        const QString path = Join(folder, e.name);
        if (e.IsFolder() && e.name.startsWith(QLatin1String(".tavrix-dir-")))
            Ask(*m_to, [&] { to.DeleteTree(path); });
        else if (!e.IsFolder())
            Ask(*m_to, [&] { to.Delete(path); });
    }
}

int TCopyJob::TargetFolder(const QString &folder, int &fd)
{
    auto below = [](const QString &path) {
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    };
    // The plan goes depth first: the folders left behind are whole.
    while (m_open.size() > 1 && folder != m_open.back().path &&
           !folder.startsWith(below(m_open.back().path)))
        CloseFolder(true);
    // A folder the plan did not open itself is entered here, link by link refused.
    while (folder != m_open.back().path) {
        if (!folder.startsWith(below(m_open.back().path)))
            return ENOENT;
        const QString name = folder.mid(below(m_open.back().path).size()).section('/', 0, 0);
        const QString path = Join(m_open.back().path, name);
        int next = -1;
        if (const int error = OpenLocalFolderAt(m_open.back().fd, NativeName(name), false, next))
            return error;
        m_open.push_back({path, next, nullptr});
    }
    fd = m_open.back().fd;
    return 0;
}

void TCopyJob::CloseFolder(bool whole)
{
    // A folder of ours gets its times last: the names given in it would change them.
    if (m_open.back().item && !FlushPending())
        m_pendingFailed = true;
    const TOpenFolder folder = m_open.back();
    m_open.pop_back();
    // A stop leaves no empty folder of ours; one with anything in it refuses and stays.
    if (folder.item &&
        !(!whole && m_cancel &&
          RemoveLocalAt(m_open.back().fd, NativeName(BaseName(folder.path)), true) == 0))
        FinishFolder(folder, whole);
    ::close(folder.fd);
}

void TCopyJob::FinishFolder(const TOpenFolder &folder, bool dated)
{
    const TItem &dir = *folder.item;
    const bool known = dir.from->local; // a share's folder has no mode of ours
    const struct timespec atime = known ? dir.atime : MTime(dir.st), mtime = MTime(dir.st);
    // On its descriptor: its name may have been taken by another user's link meanwhile.
    FinishLocalFolder(folder.fd, NewMode(known ? dir.st.mode : 0777), dated ? &atime : nullptr,
                      dated ? &mtime : nullptr);
}

void TCopyJob::Copied(const QString &source)
{
    if (!OnCopied)
        return;
    if (m_freshFolder && m_to->local)
        m_freshCopied.push_back(source); // told once its folder is on the disk and named
    else
        OnCopied(source);
}

bool TCopyJob::FlushPending()
{
    if (m_pending.empty())
        return true;
    std::vector<TPending> pending;
    pending.swap(m_pending);
    std::vector<TPendingFolder> folders;
    folders.swap(m_pendingFolders);
    m_pendingBytes = 0;
    // One sync for them all by each file system, on their folders opened before they were
    // written: a failure that shows only at write-back shows here, before any of them takes a
    // name or replaces a file.
    int error = 0;
    std::vector<dev_t> synced;
    for (const TPendingFolder &folder : folders) {
        struct stat st;
        if (::fstat(folder.fd, &st) != 0) {
            error = errno;
        } else if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            synced.push_back(st.st_dev);
            if (const int e = SyncLocalFileSystem(folder.fd))
                error = e;
        }
    }
    bool good = !error;
    if (error) {
        m_doneFiles -= int(pending.size());
        if (pending.size() == 1)
            Fail(QStringLiteral("Не удалось записать на диск файл"), pending.front().target,
                 LocalFault(error));
        else
            m_errors.append(QStringLiteral("Не удалось записать на диск файлы в папку «%1» "
                                           "(файлов: %2):\n%3")
                                .arg(folders.size() == 1 ? folders.front().path : m_target)
                                .arg(pending.size())
                                .arg(LocalFault(error).reason));
    }
    for (const TPending &p : pending) {
        const int fd = folders[p.folder].fd;
        if (error) {
            RemoveLocalAt(fd, p.temp, false);
        } else if (const int e = RenameLocalAt(fd, p.temp, p.name, p.replace)) {
            Fail(QStringLiteral("Не удалось скопировать «%1» в").arg(p.source), p.target,
                 LocalFault(e));
            RemoveLocalAt(fd, p.temp, false);
            --m_doneFiles;
            good = false;
        } else if (OnCopied) {
            OnCopied(p.source);
        }
    }
    for (const TPendingFolder &folder : folders)
        ::close(folder.fd);
    return good;
}

bool TCopyJob::FolderStillThere(const QString &path)
{
    if (m_to->local) {
        struct stat st;
        return LocalFacts(path, false, st) == 0 && S_ISDIR(st.st_mode);
    }
    std::optional<TFolderEntry> e;
    return !Ask(*m_to, [&] { e = m_to->system->Stat(path); }) && e && e->IsFolder();
}

bool TCopyJob::Check(std::vector<TFolderEntry> &roots)
{
    TFolderSystem &to = *m_to->system;
    const QString unreachable = QStringLiteral("Папка назначения недоступна");
    std::optional<TFolderEntry> target;
    TCopyFault fault = Ask(*m_to, [&] { target = to.Stat(m_target); });
    if (!fault && target && !target->IsFolder() &&
        !(target->type == TFolderEntryType::Link && target->linkToFolder))
        fault = LocalFault(ENOTDIR);
    else if (!fault && !target)
        fault = LocalFault(ENOENT);
    if (fault) {
        Fail(unreachable, m_target, fault);
        return false;
    }
    // The folders from the target up to the root, as the file system links them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> above;
    if (m_to->local) {
        if (const int error = LocalFoldersAbove(m_target, above)) {
            Fail(unreachable, m_target, LocalFault(error));
            return false;
        }
    }
    for (const QString &source : m_sources) {
        const QString from = StripSlashes(source);
        std::optional<TFolderEntry> facts;
        TCopyFault fault = LocalFault(ENOENT);
        if (!from.isEmpty() && !BaseName(from).isEmpty()) {
            TSide &side = SourceSide(from);
            fault = Ask(side, [&] { facts = side.system->Stat(from); });
            if (!fault && !facts)
                fault = LocalFault(ENOENT);
        }
        if (fault) {
            Fail(QStringLiteral("Не удалось скопировать"), from, fault);
            return false;
        }
        roots.push_back(*facts);
        if (!facts->IsFolder())
            continue;
        // A folder copied into itself or below itself would copy its own copy without end;
        // one copied onto itself would overwrite every file with itself.
        const TSide &side = SourceSide(from);
        const QString into = Join(m_target, BaseName(from));
        bool inside = false, same = false;
        if (side.local && m_to->local) {
            const std::pair<std::uint64_t, std::uint64_t> id(facts->device, facts->fileId);
            inside = std::find(above.begin(), above.end(), id) != above.end();
            struct stat onto;
            same = LocalFacts(into, true, onto) == 0 && std::uint64_t(onto.st_dev) == id.first &&
                   std::uint64_t(onto.st_ino) == id.second;
        } else if (SameFolderSystem(from, m_target)) {
            // A share tells no folder's identity: its paths are compared, as it compares them.
            const Qt::CaseSensitivity cs = side.local ? Qt::CaseSensitive : Qt::CaseInsensitive;
            inside = (m_target + QLatin1Char('/')).startsWith(from + QLatin1Char('/'), cs);
            same = into.compare(from, cs) == 0;
        }
        if (inside || same) {
            m_errors.append(
                QStringLiteral("Папка «%1» не может быть скопирована сама в себя («%2»).")
                    .arg(from, m_target));
            return false;
        }
    }
    return true;
}

bool TCopyJob::Scan(TSide &from,
                    const QString &source,
                    const QString &target,
                    TFolderEntry facts,
                    std::vector<TItem> &plan)
{
    if (!facts.hasDetails) {
        // Listed by name only: the call that reads its facts tells why they cannot be read.
        std::optional<TFolderEntry> again;
        TCopyFault fault = Ask(from, [&] { again = from.system->Stat(source); });
        if (!fault && !again)
            fault = LocalFault(ENOENT);
        if (fault) {
            Fail(QStringLiteral("Не удалось прочитать"), source, fault);
            return false;
        }
        facts = *again;
    }
    TItem item;
    item.source = source;
    item.target = target;
    item.from = &from;
    item.st = std::move(facts);
    const bool linksKept = from.local && m_to->local;
    switch (item.st.type) {
    case TFolderEntryType::Folder:
        item.kind = TItem::Dir;
        break;
    case TFolderEntryType::File:
        item.kind = TItem::File;
        break;
    case TFolderEntryType::Other:
        item.kind = TItem::Special;
        break;
    case TFolderEntryType::Link:
        item.kind = TItem::Special;
        if (linksKept) {
            item.kind = TItem::Link;
        } else if (from.local) {
            // A share holds no links: a link to a file goes as that file's content.
            struct stat named;
            if (LocalFacts(source, true, named) == 0 && S_ISREG(named.st_mode)) {
                item.st = TLocalFolder::EntryOf(item.st.name, named, 0);
                item.kind = TItem::File;
                item.viaLink = true;
            }
        }
        break;
    }
    if (linksKept && (item.kind == TItem::Dir || item.kind == TItem::Link)) {
        struct stat own;
        item.atime = LocalFacts(source, false, own) == 0 ? own.st_atim : MTime(item.st);
    }
    if (item.kind == TItem::File)
        m_totalBytes += item.st.size;
    if (item.kind != TItem::Dir) {
        ++m_totalFiles;
        plan.push_back(std::move(item));
        return true;
    }
    plan.push_back(item);
    std::vector<TFolderEntry> entries;
    TCopyFault fault;
    if (from.local) {
        if (const int error = TLocalFolder::ReadEntries(source, false, entries))
            fault = LocalFault(error);
    } else {
        fault = Ask(from, [&] { entries = from.system->List(source); });
    }
    if (fault) {
        Fail(QStringLiteral("Не удалось прочитать папку"), source, fault);
        return false;
    }
    // By the names' bytes: a stable order for the questions and the bars. An archive keeps its
    // own, which reads it forward; another would go back to its start for each step back.
    std::vector<std::pair<QByteArray, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order.emplace_back(NativeName(entries[i].name), i);
    if (!PathInArchive(source))
        std::sort(order.begin(), order.end());
    for (const auto &[key, i] : order) {
        TFolderEntry &entry = entries[i];
        const QString name = entry.name;
        if (!Scan(from, Join(source, name), Join(target, name), std::move(entry), plan))
            return false;
    }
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
        m_notices.append(QStringLiteral("«%1» не обычный файл и не копируется.").arg(item.source));
        ++m_doneFiles;
        return TStep::Go;
    case TItem::Dir:
        break;
    }
    return TStep::Go;
}

TOverwrite
TCopyJob::Decide(const TItem &item, const TFolderEntry &source, const TFolderEntry &target)
{
    if (m_replaceAll)
        return TOverwrite::Replace;
    if (m_skipAll)
        return TOverwrite::Skip;
    TCopyConflict conflict;
    conflict.source = item.source;
    conflict.target = item.target;
    // A link is shown by what it names, as the user knows it.
    auto describe = [](const QString &path, bool local, const TFolderEntry &e, qint64 &size,
                       QDateTime &time, bool &isLink) {
        isLink = e.type == TFolderEntryType::Link;
        struct stat named;
        if (!isLink) {
            size = e.size;
            time = ModTime(e);
        } else if (local && LocalFacts(path, true, named) == 0) {
            size = named.st_size;
            time = ModTime(named);
        } else {
            size = -1;
            time = ModTime(e);
        }
    };
    describe(item.source, item.from->local, source, conflict.sourceSize, conflict.sourceTime,
             conflict.sourceIsLink);
    describe(item.target, m_to->local, target, conflict.targetSize, conflict.targetTime,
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

TCopyFault TCopyJob::SamePrefix(const TItem &item, qint64 size, bool &same)
{
    same = false;
    std::unique_ptr<TFolderFile> a, b;
    TCopyFault fault = Ask(*m_to, [&] {
        a = std::make_unique<TWatchedFile>(m_to->system->OpenRead(item.target), m_to->abandoned);
    });
    if (!fault)
        fault = Ask(*item.from, [&] {
            b = std::make_unique<TWatchedFile>(item.from->system->OpenRead(item.source),
                                               item.from->abandoned);
        });
    if (fault)
        return fault;
    return Try(false, [&] {
        QByteArray x(NetBufferSize, Qt::Uninitialized), y(NetBufferSize, Qt::Uninitialized);
        auto fill = [](TFolderFile &file, char *data, qint64 want) {
            qint64 got = 0;
            while (got < want) {
                const qint64 n = file.Read(data + got, want - got);
                if (n <= 0)
                    break;
                got += n;
            }
            return got;
        };
        bool equal = true;
        for (qint64 at = 0; equal && at < size;) {
            const qint64 want = std::min<qint64>(NetBufferSize, size - at);
            equal = fill(*a, x.data(), want) == want && fill(*b, y.data(), want) == want &&
                    std::memcmp(x.constData(), y.constData(), size_t(want)) == 0;
            at += want;
        }
        same = equal;
    });
}

TCopyJob::TStep TCopyJob::CopyFile(const TItem &item)
{
    TSide &from = *item.from, &to = *m_to;
    const bool fast = from.local && to.local;
    const QString failed = QStringLiteral("Не удалось скопировать «%1» в").arg(item.source);
    SetCurrent(item.source, item.st.size);
    auto skip = [&](qint64 bytes) {
        m_doneBytes += bytes;
        ++m_doneFiles;
        return TStep::Go;
    };
    // The facts the copy goes by: of the open file where it is local, else as listed.
    TFolderEntry st = item.st;
    struct stat sourceStat = {};
    std::unique_ptr<TFolderFile> in;
    TLocalFile *localIn = nullptr;
    if (from.local) {
        // Not blocking and not following: the source may have become a pipe or a link since the
        // scan, and opening a pipe would wait for a writer that never comes.
        int error = 0;
        auto file = OpenLocalSource(item.source, item.viaLink, sourceStat, error);
        if (!file) {
            Fail(QStringLiteral("Не удалось прочитать"), item.source, LocalFault(error));
            return TStep::Stop;
        }
        if (!S_ISREG(sourceStat.st_mode)) {
            m_notices.append(
                QStringLiteral("«%1» не обычный файл и не копируется.").arg(item.source));
            return skip(item.st.size);
        }
        localIn = file.get();
        in = std::move(file);
        st = TLocalFolder::EntryOf(item.st.name, sourceStat, 0);
        m_fileSize = st.size;
    }

    // Locally the target is reached through its open folder.
    int dirFd = -1;
    const QByteArray name = NativeName(BaseName(item.target));
    if (to.local) {
        if (const int error = TargetFolder(FolderOf(item.target), dirFd)) {
            Fail(failed, item.target, LocalFault(error));
            return TStep::Stop;
        }
    }
    // How the target is written: a new file, one resumed, or an existing one replaced.
    enum { New, Resume, Replace } how = New;
    qint64 offset = 0;
    std::optional<TFolderEntry> existing;
    struct stat existingStat = {};
    if (!m_freshFolder) { // in a new folder of ours nothing can be in the way
        TCopyFault fault;
        if (to.local) {
            const int error = LocalFactsAt(dirFd, name, existingStat);
            if (error == 0)
                existing = TLocalFolder::EntryOf(BaseName(item.target), existingStat, 0);
            else if (error != ENOENT)
                fault = LocalFault(error);
        } else {
            fault = Ask(to, [&] { existing = to.system->Stat(item.target); });
        }
        if (fault) {
            Fail(failed, item.target, fault);
            return TStep::Stop;
        }
    }
    if (existing) {
        bool same = false;
        if (fast)
            same = existing->device == st.device && existing->fileId == st.fileId;
        else if (!from.local && !to.local && SameFolderSystem(item.source, item.target))
            same = item.source.compare(item.target, Qt::CaseInsensitive) == 0;
        if (same) {
            m_notices.append(
                QStringLiteral("Файл «%1» не может быть скопирован сам в себя.").arg(item.source));
            return skip(st.size);
        }
        if (existing->IsFolder()) {
            Fail(failed, item.target, LocalFault(EISDIR));
            return TStep::Stop;
        }
        if (AutoResume && fast) {
            if (IsLocalPartialOfAt(dirFd, name, existingStat, sourceStat, localIn->Fd())) {
                how = Resume;
                offset = existing->size;
            } else if (existing->type == TFolderEntryType::File && existing->size == st.size &&
                       SameTime(*existing, st)) {
                return skip(st.size); // copied before: resuming a tree asks nothing about it
            }
        } else if (AutoResume && existing->type == TFolderEntryType::File &&
                   existing->size <= st.size) {
            // Ours when it carries this source's mark (locally) or time (on a share, which
            // keeps no marks of ours), and holds the source's first bytes unchanged.
            const bool marked =
                to.local ? HasPartialMarkAt(dirFd, name,
                                            PartialMarkOf(st.size, st.mtimeSec, st.mtimeNsec))
                         : SameSecond(*existing, st);
            if (marked && existing->size < st.size) {
                bool equal = false;
                if (const TCopyFault fault = SamePrefix(item, existing->size, equal)) {
                    Fail(failed, item.target, fault);
                    return TStep::Stop;
                }
                if (equal) {
                    how = Resume;
                    offset = existing->size;
                }
            } else if (existing->size == st.size && SameSecond(*existing, st)) {
                return skip(st.size); // copied before
            }
        }
        if (how != Resume) {
            switch (Decide(item, st, *existing)) {
            case TOverwrite::Cancel:
                Cancel();
                return TStep::Stop;
            case TOverwrite::Skip:
            case TOverwrite::SkipAll:
                return skip(st.size);
            case TOverwrite::Replace:
            case TOverwrite::ReplaceAll:
                how = Replace;
                break;
            }
        }
    }
    if (!in) {
        if (const TCopyFault fault = Ask(from, [&] {
                in = std::make_unique<TWatchedFile>(from.system->OpenRead(item.source),
                                                    from.abandoned);
                if (offset)
                    in->Seek(offset);
            })) {
            Fail(failed, item.target, fault);
            return TStep::Stop;
        }
    }
    m_fileSize = st.size;

    // Created with its final mode where the umask allows, so that most files need no chmod. A
    // share's file has no mode of ours to keep.
    const unsigned wanted = NewMode(from.local ? st.mode : 0644);
    const unsigned createMode = (wanted & 0777) | S_IRUSR | S_IWUSR;
    const auto mark = [&st] { return PartialMarkOf(st.size, st.mtimeSec, st.mtimeNsec); };
    bool modeSet = false;
    QString writePath = item.target;
    // The user knows the file by its name: a share's reason names the path it was given.
    auto FailTarget = [&](TCopyFault fault) {
        if (writePath != item.target)
            fault.reason.replace(BaseName(writePath), BaseName(item.target));
        Fail(failed, item.target, fault);
    };
    bool marked = false;     // carries the partial mark (locally)
    bool inPlace = false;    // an existing file written over, where no temporary can be made
    bool keepOnStop = false; // on a share: written under its own name, for a later resume
    std::unique_ptr<TFolderFile> out;
    TLocalFile *localOut = nullptr;
    if (to.local) {
        int error = 0;
        std::unique_ptr<TLocalFile> file;
        // A new file under a temporary name beside the target.
        auto makeTemporary = [&] {
            std::unique_ptr<TLocalFile> made;
            for (int attempt = 0; attempt < 100; ++attempt) {
                writePath = CopyTemporaryName(FolderOf(item.target), "part");
                made = OpenLocalTargetAt(dirFd, NativeName(BaseName(writePath)), writePath,
                                         TLocalTarget::New, createMode, error);
                if (made || error != EEXIST)
                    break;
            }
            return made;
        };
        if (how == Resume) {
            file = OpenLocalTargetAt(dirFd, name, item.target, TLocalTarget::Resume, 0, error);
            marked = true;
        } else {
            if (how == New && AutoResume) {
                // Made under a temporary name, marked, and only then put under its own name
                // (never over a file that took it meanwhile), before any data: a kill at any
                // moment leaves no unmarked file there that a later copy would take for the
                // user's.
                file = makeTemporary();
                if (!file) {
                    FailTarget(LocalFault(error));
                    return TStep::Stop;
                }
                TestPoint("resume-created");
                // Without a mark no later copy could trust the partial file: it goes as any other.
                if (SetPartialMark(file->Fd(), mark())) {
                    TestPoint("resume-marked");
                    const QByteArray temp = NativeName(BaseName(writePath));
                    if (const int error = RenameLocalAt(dirFd, temp, name, false)) {
                        FailTarget(LocalFault(error));
                        file.reset();
                        RemoveLocalAt(dirFd, temp, false);
                        return TStep::Stop;
                    }
                    TestPoint("resume-placed");
                    writePath = item.target;
                    marked = true;
                }
            }
            if (!file && m_freshFolder) {
                // The folder is ours and has no name yet: nothing half-written shows under a name.
                file = OpenLocalTargetAt(dirFd, name, item.target, TLocalTarget::New, createMode,
                                         error);
            } else if (!file) {
                file = makeTemporary();
                // cp writes over a file that may be written in a folder that may not; so do we,
                // once the user said to replace it.
                if (!file && how == Replace && (error == EACCES || error == EPERM) &&
                    existing->type == TFolderEntryType::File && LocalWritableAt(dirFd, name)) {
                    writePath = item.target;
                    file = OpenLocalTargetAt(dirFd, name, item.target, TLocalTarget::Truncate, 0,
                                             error);
                    inPlace = file != nullptr;
                }
            }
            modeSet = file && !inPlace && (createMode & ~unsigned(m_umask)) == wanted;
        }
        if (!file) {
            FailTarget(LocalFault(error));
            return TStep::Stop;
        }
        localOut = file.get();
        out = std::move(file);
    } else {
        const TCopyFault fault = Ask(to, [&] {
            if (how == Resume) {
                out = to.system->OpenWrite(item.target, TWriteMode::Append);
                keepOnStop = true;
            } else if (m_freshFolder) {
                out = to.system->OpenWrite(item.target, TWriteMode::Exclusive);
            } else if (how == New && AutoResume) {
                // Written under its own name, so that a later copy can resume it.
                out = to.system->OpenWrite(item.target, TWriteMode::Exclusive);
                keepOnStop = true;
            } else {
                // Under a temporary name beside the target, named when whole: a failed copy
                // leaves no half file under the final name and an old one as it was.
                for (int attempt = 0;; ++attempt) {
                    writePath = CopyTemporaryName(FolderOf(item.target), "part");
                    try {
                        out = to.system->OpenWrite(writePath, TWriteMode::Exclusive);
                        break;
                    } catch (const EFolderError &e) {
                        if (e.ErrorNumber() != EEXIST || attempt > 100)
                            throw;
                    }
                }
            }
            out = std::make_unique<TWatchedFile>(std::move(out), to.abandoned);
        });
        if (fault) {
            FailTarget(fault);
            return TStep::Stop;
        }
    }

    m_doneBytes += offset;
    m_fileDone = offset;
    TStep step = TStep::Go;
    bool changed = false;
    bool syncFailed = false;
    if (fast) {
        if (st.size > ChunkSize)
            AdviseSequential(localIn->Fd());
        // Fewer blocks than the size holds: the file has holes, which stay holes.
        const bool sparse = qint64(sourceStat.st_blocks) * 512 < qint64(sourceStat.st_size);
        TLocalCopyHooks hooks;
        hooks.proceed = [this] { return WaitWhilePaused(); };
        const int outFd = localOut->Fd();
        const bool large = st.size >= LargeFile;
        hooks.advanced = [this, outFd, large](std::int64_t at, std::int64_t bytes, bool written) {
            m_fileDone = at;
            m_doneBytes += bytes;
            // The disk writes a large file while the copy goes on: the sync before its name
            // then waits for little. Small ones are left to the kernel, which writes many at
            // once.
            if (written && large)
                StartWriteBack(outFd, at - bytes, bytes);
            if (written && OnChunk)
                OnChunk(bytes);
        };
        bool sourceFailed = false;
        const int result = CopyLocalData(localIn->Fd(), localOut->Fd(), offset, st.size, sparse,
                                         ChunkSize, m_buffer, hooks, &sourceFailed);
        if (result == LocalCopyStopped) {
            step = TStep::Stop;
        } else if (result != 0) {
            if (sourceFailed)
                Fail(QStringLiteral("Не удалось прочитать"), item.source, LocalFault(result));
            else
                FailTarget(LocalFault(result));
            step = TStep::Stop;
        }
        if (step == TStep::Go) {
            struct stat after;
            changed = ::fstat(localIn->Fd(), &after) != 0 || after.st_size != sourceStat.st_size ||
                      after.st_mtim.tv_sec != sourceStat.st_mtim.tv_sec ||
                      after.st_mtim.tv_nsec != sourceStat.st_mtim.tv_nsec;
        }
    } else {
        // A failure of the source is told as one, not as the target's.
        std::atomic<bool> sourceFailed{false};
        auto onSource = [&sourceFailed](auto &&call) {
            try {
                return call();
            } catch (...) {
                sourceFailed = true;
                throw;
            }
        };
        const TCopyFault fault = Try(false, [&] {
            if (localIn) {
                AdviseSequential(localIn->Fd());
                if (offset)
                    onSource([&] { in->Seek(offset); });
            }
            auto progress = [&](qint64 n) {
                m_fileDone += n;
                m_doneBytes += n;
                if (OnChunk)
                    OnChunk(n);
            };
            if (st.size - offset > NetBufferSize) {
                TReadAhead ahead(
                    [&](char *data, qint64 size) {
                        return onSource([&] { return in->Read(data, size); });
                    },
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
                // Up to the size it had: one call less per file than reading to the end; a
                // source that grew or shrank is seen below.
                while (m_fileDone < st.size) {
                    if (!WaitWhilePaused()) {
                        step = TStep::Stop;
                        break;
                    }
                    const qint64 want = std::min<qint64>(NetBufferSize, st.size - m_fileDone);
                    const qint64 n = onSource([&] { return in->Read(m_buffer.data(), want); });
                    if (n == 0)
                        break;
                    out->Write(m_buffer.constData(), n);
                    progress(n);
                }
            }
            if (step != TStep::Go)
                return;
            // Asked on the open source: on a share that is one call instead of a lookup of the
            // path, which small files feel.
            TFolderEntry after;
            bool told = false;
            if (localIn) {
                struct stat now;
                told = ::fstat(localIn->Fd(), &now) == 0;
                after = TLocalFolder::EntryOf(st.name, now, 0);
            } else {
                after = onSource([&] { return in->Facts(); });
                told = after.mtimeSec != 0 || after.mtimeNsec != 0;
            }
            if (!told) {
                std::optional<TFolderEntry> again;
                if (const TCopyFault fault =
                        Ask(from, [&] { again = from.system->Stat(item.source); })) {
                    sourceFailed = true;
                    throw EFolderError(fault.reason, fault.error);
                }
                after = again.value_or(TFolderEntry{});
                told = again.has_value();
            }
            changed = !told || after.size != st.size || m_fileDone != st.size ||
                      (localIn ? !(after.mtimeSec == st.mtimeSec && after.mtimeNsec == st.mtimeNsec)
                               : !SameSecond(after, st));
        });
        if (fault && sourceFailed) {
            Fail(QStringLiteral("Не удалось прочитать"), item.source, fault);
            step = TStep::Stop;
        } else if (fault) {
            FailTarget(fault);
            step = TStep::Stop;
        }
    }
    if (step == TStep::Go) {
        if (changed) {
            m_errors.append(
                QStringLiteral("Файл «%1» изменился во время копирования.").arg(item.source));
        } else if (const int error = !localOut || m_freshFolder || writePath != item.target
                                         ? 0
                                         : SyncLocalData(localOut->Fd())) {
            // On the disk before it gets its name (or loses its mark): a failure that shows
            // only at write-back is a failure of the copy.
            FailTarget(LocalFault(error));
            step = TStep::Stop;
            syncFailed = true;
        } else if (localOut) {
            const struct timespec mtime = MTime(st);
            FinishLocalFile(localOut->Fd(), modeSet ? -1 : int(wanted),
                            localIn ? sourceStat.st_atim : mtime, mtime);
            if (marked)
                RemovePartialMark(localOut->Fd());
        }
    }
    const bool temporary = writePath != item.target;
    // What a stop leaves is decided now, by the tick as it is at this moment.
    const bool keepPartial = step == TStep::Stop && AutoResume && how != Replace && !syncFailed;
    if (localOut) {
        if (keepPartial && !marked)
            marked = SetPartialMark(localOut->Fd(), mark()); // without it no copy could trust it
        if (const int error = localOut->CloseError(); error && step == TStep::Go && !changed) {
            FailTarget(LocalFault(error));
            step = TStep::Stop;
        }
    } else {
        const TCopyFault fault = Ask(to, [&] { out->Close(); });
        if (fault && step == TStep::Go && !changed) {
            FailTarget(fault);
            step = TStep::Stop;
        }
    }
    in.reset();
    out.reset();
    if (step == TStep::Go && !changed) {
        TCopyFault fault;
        if (temporary && to.local) {
            // Named with the other files of its folder once they are all on the disk: one sync
            // for them instead of one for each.
            const QString folder = FolderOf(item.target);
            if (m_pendingFolders.empty() || m_pendingFolders.back().path != folder) {
                int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
                if (fd < 0) { // out of descriptors: those waiting get their names first
                    if (!FlushPending())
                        m_pendingFailed = true;
                    fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
                }
                m_pendingFolders.push_back({folder, fd});
            }
            m_pending.push_back({NativeName(BaseName(writePath)), name, how == Replace, item.source,
                                 item.target, m_pendingFolders.size() - 1});
            m_pendingBytes += st.size;
            ++m_doneFiles;
            return TStep::Go;
        }
        if (temporary)
            fault = Ask(to, [&] { to.system->Rename(writePath, item.target, how == Replace); });
        if (!fault) {
            if (!to.local) // a copy of ours has no bits to keep, and a failed time loses nothing
                Ask(to,
                    [&] { to.system->SetModifiedOfNew(item.target, st.mtimeSec, st.mtimeNsec); });
            ++m_doneFiles;
            Copied(item.source);
            return TStep::Go;
        }
        FailTarget(fault);
        step = TStep::Stop;
    }
    if (inPlace)
        return step; // the user's file, written over as far as it got
    if (to.local) {
        const QByteArray written = NativeName(BaseName(writePath));
        if (keepPartial && marked &&
            (!temporary || RenameLocalAt(dirFd, written, name, false) == 0))
            return step;
        RemoveLocalAt(dirFd, written, false);
        return step;
    } else if (keepOnStop && keepPartial && !changed) {
        // A share keeps no mark of ours: the source's time on a shorter file is the mark.
        Ask(to, [&] { to.system->SetModifiedOfNew(item.target, st.mtimeSec, st.mtimeNsec); });
        return step;
    }
    // Removes what a failed copy wrote; a share that is gone keeps it (under a temporary name).
    Ask(to, [&] { to.system->Delete(writePath); });
    return step;
}

TCopyJob::TStep TCopyJob::CopyLink(const TItem &item)
{
    const QString failed = QStringLiteral("Не удалось скопировать «%1» в").arg(item.source);
    SetCurrent(item.source, 0);
    QByteArray link;
    if (const int error = ReadLocalLink(item.source, link)) {
        Fail(QStringLiteral("Не удалось прочитать"), item.source, LocalFault(error));
        return TStep::Stop;
    }
    int dirFd = -1;
    const QByteArray name = NativeName(BaseName(item.target));
    if (const int error = TargetFolder(FolderOf(item.target), dirFd)) {
        Fail(failed, item.target, LocalFault(error));
        return TStep::Stop;
    }
    struct stat existing;
    if (LocalFactsAt(dirFd, name, existing) == 0) {
        if (std::uint64_t(existing.st_dev) == item.st.device &&
            std::uint64_t(existing.st_ino) == item.st.fileId) {
            m_notices.append(
                QStringLiteral("Файл «%1» не может быть скопирован сам в себя.").arg(item.source));
            ++m_doneFiles;
            return TStep::Go;
        }
        if (S_ISDIR(existing.st_mode)) {
            Fail(failed, item.target, LocalFault(EISDIR));
            return TStep::Stop;
        }
        switch (Decide(item, item.st, TLocalFolder::EntryOf(BaseName(item.target), existing, 0))) {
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
        QByteArray temp;
        for (int attempt = 0;; ++attempt) {
            temp = NativeName(BaseName(CopyTemporaryName(FolderOf(item.target), "link")));
            const int error = MakeLocalLinkAt(link, dirFd, temp);
            if (error == 0)
                break;
            if (error != EEXIST || attempt > 100) {
                Fail(failed, item.target, LocalFault(error));
                return TStep::Stop;
            }
        }
        if (const int error = RenameLocalAt(dirFd, temp, name, true)) {
            Fail(failed, item.target, LocalFault(error));
            RemoveLocalAt(dirFd, temp, false);
            return TStep::Stop;
        }
    } else if (const int error = MakeLocalLinkAt(link, dirFd, name)) {
        Fail(failed, item.target, LocalFault(error));
        return TStep::Stop;
    }
    SetLocalTimesAt(dirFd, name, item.atime, MTime(item.st));
    ++m_doneFiles;
    Copied(item.source);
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
