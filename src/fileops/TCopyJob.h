#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
struct TFolderEntry;
struct TCopyFault;

/// What to do with a target file that exists already.
class TPendingQuestion;

enum class TOverwrite { Replace, ReplaceAll, Skip, SkipAll, Cancel };

/// A target file that exists: what the replace question shows.
struct TCopyConflict
{
    QString source;
    QString target;
    /// Of what a link names when the side is a link; -1 when a link names nothing.
    qint64 sourceSize = 0;
    qint64 targetSize = 0;
    QDateTime sourceTime;
    QDateTime targetTime;
    bool sourceIsLink = false;
    bool targetIsLink = false;
};

/// A snapshot of a running copy, for progress bars.
struct TCopyProgress
{
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    qint64 fileSize = 0;
    qint64 fileDone = 0;
    int totalFiles = 0;
    int doneFiles = 0;
    QString currentFile;

    /// The name of the file being copied, without its folder.
    QString CurrentName() const
    {
        return currentFile.mid(currentFile.lastIndexOf(QLatin1Char('/')) + 1);
    }
};

/// The copy core that both copy paths share: copies files, symbolic links (as links) and folder
/// trees into one target folder, keeping modification times and permission bits. It works on
/// the folder systems of its paths (folders/Folders.h), local or share, in any pair; between two
/// local folders it takes the local fast paths (platform/LocalCopy.h).
///
/// Run() does the work on the calling thread; Start() runs it on a thread of its own and emits
/// Finished() when done. Progress is read from atomic counters (Progress()), so the window polls
/// it on its own timer. Files are copied with copy_file_range in large chunks, falling back to
/// read/write with a 1 MiB buffer where the kernel cannot copy between the two file systems.
///
/// A file is written under a temporary name of ours beside its target (carrying the process id,
/// so a later copy into that folder removes what a killed copy left, and a random part no one
/// can guess) and renamed when whole and on the disk (one syncfs for the files of a folder), so
/// a stopped, failed or killed copy leaves an old file as it was and no half file under the
/// final name. A new folder is made the same way, under a temporary name renamed when its part of
/// the copy is over (also when it stops or fails, then without its source's date and with the
/// count of what it left undone in the message), so the files in it need no temporary of their
/// own; a later copy into its parent removes what a killed copy left. A local target is walked by
/// folder descriptors, links not followed, and new entries get the source's mode less the umask
/// and the set-id bits. With AutoResume a new file is made under a temporary name, marked as
/// partial (the source's size and time in an extended attribute) and put under its own name
/// before any data, so that a later copy can resume it; what a stop leaves is decided by AutoResume
/// at the moment it stops. Holes of sparse sources stay holes. A source whose size or time changes
/// while it is copied is reported and not kept. A share keeps no links and no marks: a link goes
/// to it as the file it names, and a partial file there is known by the source's time.
class TCopyJob : public QObject
{
    Q_OBJECT
public:
    /// \a sources are full paths; \a targetFolder is an existing folder, with or without "/".
    TCopyJob(const QStringList &sources, const QString &targetFolder, QObject *parent = nullptr);
    ~TCopyJob() override;

    /// Resume a partial file that a copy of the same source left (its whole prefix unchanged),
    /// take a target equal to its source in size and time as copied, and keep the partial file
    /// of a stopped or failed copy. Read again when a copy stops, so it may change while it runs.
    std::atomic<bool> AutoResume{false};
    /// Bytes per copy_file_range call: the pause, stop and progress granularity.
    qint64 ChunkSize = 16 << 20;

    /// Asked for every existing target file, on the copying thread; must block until answered.
    /// Without it every existing file is skipped.
    std::function<TOverwrite(const TCopyConflict &)> AskOverwrite;
    /// Called on the copying thread after every chunk written (with the bytes of that chunk).
    std::function<void(qint64)> OnChunk;
    /// Called on the copying thread with the source of each file or link that this copy wrote
    /// whole (not one it skipped or took as copied); inside a new folder that folder gets its
    /// name before Run() returns.
    std::function<void(const QString &)> OnCopied;

    /// Makes AskOverwrite ask \a ask on the thread of \a context and wait for its answer or for
    /// Cancel(), whichever comes first. Never call Run() on that same thread with this set.
    void AskOnThreadOf(QObject *context, std::function<TOverwrite(const TCopyConflict &)> ask);

    /// Copies everything on the calling thread.
    void Run();
    /// Runs Run() on a new thread; Finished() is emitted when it is done.
    void Start();
    /// Waits for the thread of Start() to end.
    void Wait();
    bool IsRunning() const;

    /// Thread-safe controls.
    void SetPaused(bool paused);
    /// Stops the copy; a call of a folder system in progress (a share that does not answer) is
    /// ended too.
    void Cancel();
    bool IsCancelRequested() const { return m_cancel.load(); }

    TCopyProgress Progress() const;

    // Results, valid after Run() returned.
    /// Everything was copied or deliberately skipped, and nothing failed or was stopped.
    bool Succeeded() const { return m_finished && !m_cancelled && m_errors.isEmpty(); }
    bool WasCancelled() const { return m_cancelled; }
    /// Failures, each with the path and the system's reason. A failure ends the copy; a source
    /// that changed while it was copied is listed here too, and the copy goes on.
    const QStringList &Errors() const { return m_errors; }
    /// Things skipped on purpose that the user should hear about (a file onto itself, a file
    /// that is no regular file).
    const QStringList &Notices() const { return m_notices; }

signals:
    void Finished();

private:
    struct TItem;
    struct TSide;
    enum class TStep { Go, Stop };

    TSide &SourceSide(const QString &path);
    /// Runs a call of \a side, and after a stop ended one of its calls, bounds the wait.
    template <typename F> TCopyFault Ask(TSide &side, F &&call);
    bool Check(std::vector<TFolderEntry> &roots);
    bool Scan(TSide &from,
              const QString &source,
              const QString &target,
              TFolderEntry facts,
              std::vector<TItem> &plan);
    /// A folder of the local target the copy holds open: written into by its descriptor.
    struct TOpenFolder
    {
        QString path; // as written (a new folder's temporary path)
        int fd = -1;
        const TItem *item = nullptr; // the folder this copy made, or none
    };
    /// The open folder \a folder of the local target (closing those the copy left), opened
    /// where it is not yet; the errno or 0.
    int TargetFolder(const QString &folder, int &fd);
    /// Closes the deepest open folder; one of ours gets its mode, and its times when \a whole.
    void CloseFolder(bool whole);
    void FinishFolder(const TOpenFolder &folder, bool dated);
    bool FolderStillThere(const QString &path);
    /// Syncs the files in m_pending and names them; false when any of them failed.
    bool FlushPending();
    /// Tells OnCopied of \a source, now or once its folder is on the disk.
    void Copied(const QString &source);
    /// Removes what copies no longer running left under temporary names in a target folder.
    void SweepTemporaries(const QString &folder);
    TStep CopyItem(const TItem &item);
    TStep CopyFile(const TItem &item);
    TStep CopyLink(const TItem &item);
    TCopyFault SamePrefix(const TItem &item, qint64 size, bool &same);
    TOverwrite Decide(const TItem &item, const TFolderEntry &source, const TFolderEntry &target);
    TOverwrite Answer(const TCopyConflict &conflict);
    bool WaitWhilePaused();
    void Fail(const QString &what, const QString &path, const TCopyFault &fault);
    void SetCurrent(const QString &path, qint64 size);
    /// The mode of a new entry made from one of \a sourceMode, as cp without -p makes it: less
    /// the umask, and never setuid or setgid (the owner is not kept).
    unsigned NewMode(unsigned sourceMode) const { return sourceMode & 01777 & ~unsigned(m_umask); }

    QStringList m_sources;
    QString m_target; // without the slashes at its end
    QStringList m_errors;
    QStringList m_notices;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    QByteArray m_buffer;
    int m_umask = 077;
    bool m_freshFolder = false; // the target folder is a new one of ours, still unnamed
    // The local target's folders from the target down to the one written into.
    std::vector<TOpenFolder> m_open;
    // Whole files under temporary names in folders of the local target, that get their names
    // after one sync of them all (FlushPending).
    struct TPending
    {
        QByteArray temp, name;
        bool replace = false;
        QString source, target;
        size_t folder = 0; // in m_pendingFolders
    };
    struct TPendingFolder
    {
        QString path;
        int fd = -1; // its own descriptor, kept after the copy left the folder
    };
    std::vector<TPending> m_pending;
    std::vector<TPendingFolder> m_pendingFolders;
    qint64 m_pendingBytes = 0;
    bool m_pendingFailed = false; // a sync or a name of them failed: the copy ends
    // The sources of what went into the new folder being built, told (OnCopied) once it is on
    // the disk and named.
    QStringList m_freshCopied;
    std::unique_ptr<QThread> m_thread;
    // The folder systems of the copy while it runs: the target's first. Cancel() aborts their
    // calls, so that a stop does not wait for a share that stopped answering.
    std::vector<std::unique_ptr<TSide>> m_sides; // changed under m_sidesMutex
    TSide *m_to = nullptr;
    std::mutex m_sidesMutex;

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<qint64> m_totalBytes{0}, m_doneBytes{0}, m_fileSize{0}, m_fileDone{0};
    std::atomic<int> m_totalFiles{0}, m_doneFiles{0};
    QString m_currentFile;                        // under m_mutex
    std::shared_ptr<TPendingQuestion> m_question; // under m_mutex: the question being waited for
};

/// Tells the user, after a copy, what it skipped on purpose (all in one scrolling box) and what
/// failed.
void ReportCopyOutcome(const TCopyJob &job, const QString &caption);
