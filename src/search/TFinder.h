#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// One found entry, valid only while the event that carries it runs.
struct TSearchRec
{
    /// Seconds since the epoch of the last change.
    std::int64_t Time = 0;
    /// The whole size in bytes.
    std::int64_t Size = 0;
    /// Attribute bits as the panes show them (TAttrBit; 0x10 for a folder).
    unsigned Attr = 0;
    /// The name for the screen (undecodable bytes replaced).
    QString Name;
    /// The name's own bytes, for every operation on the entry.
    QByteArray NativeName;
    /// The folder's own bytes, ending in "/".
    QByteArray NativeFolder;
    /// A symbolic link (reported like any entry, never descended into).
    bool IsLink = false;
};

/// Worker priorities, applied when a search starts.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TMatchEvent =
    std::function<void(QObject *Sender, const QString &directory, const TSearchRec &fileinfo)>;
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TChangeDirEvent = std::function<void(QObject *Sender, const QString &directory)>;

/// True when \a name matches one wildcard \a mask: "*" any run, "?" one character, letters
/// without regard to case; a mask ending in ".*" also matches names without a dot ("*.*" every
/// name). An empty mask matches nothing.
bool MatchesMask(const QString &name, const QString &mask);

class TFolderSystem;
struct TFolderEntry;

/// The worker of one search. Its events are queued to the thread that created it and delivered
/// there one by one, in walking order, the stop request checked before each.
class TFindThread : public QThread
{
    Q_OBJECT
public:
    explicit TFindThread(QObject *parent = nullptr);
    ~TFindThread() override;

    // Copies taken by TFinder::Start; the running search reads only these.
    TMatchEvent OnFileFound;
    TNotifyEvent OnCompleted;
    TChangeDirEvent OnChangeDirectory;
    QString FileMask;
    QStringList Directoryes;
    QString ContainingText;
    QThread::Priority Priority = QThread::NormalPriority;
    bool SearchSubDir = true;
    /// Threads that read files for a content search of local folders: 0 takes one per core
    /// (at most 8), 1 reads on the walking thread.
    int Threads = 0;

    /// Sets the stop request and returns at once; no event is delivered after it.
    void Terminate();
    bool Terminated() const { return m_terminated.load(std::memory_order_relaxed); }
    /// True while events wait to be delivered: they outlive the worker's run.
    bool HasQueuedEvents() const;

protected:
    void run() override;

private:
    struct TEvent
    {
        enum Kind { ChangeDir, Found, Completed } kind;
        QString directory;
        TSearchRec rec;
    };
    struct TFolderId
    {
        dev_t dev;
        ino_t ino;
    };

    void Walk(const QByteArray &folder, std::vector<TFolderId> &path);
    void MatchEntry(const QByteArray &folder,
                    const QString &directory,
                    const char *name,
                    unsigned char type,
                    int dirFd);
    /// The file opened for a content search, or -1 (gone, or no longer a regular file).
    int OpenForSearch(int dirFd, const char *name) const;
    /// Whether the open file holds the text; the descriptor stays open.
    bool OpenFileContainsText(int fd, std::int64_t size) const;
    /// Hands \a event on in walking order: after the events whose files are still being read.
    void Emit(TEvent &&event);
    /// Posts the events at the front whose reading is done; with \a all, waits for all of them.
    void Drain(bool all);
    /// A folder of a system that may wait (a share's "smb://host/share/dir/") walked through
    /// the folder interface; \a path holds the file numbers of the folders above, so a
    /// server's link to an ancestor ends.
    void WalkFolders(TFolderSystem &system, const QString &folder, std::vector<quint64> &path);
    void MatchFolderEntry(TFolderSystem &system, const QString &folder, const TFolderEntry &entry);
    bool FolderFileContainsText(TFolderSystem &system, const QString &path, std::int64_t size);
    /// Queues an event for the creating thread; waits while too many are queued.
    void Post(TEvent &&event);
    /// Runs on the creating thread: hands queued events to the handlers for a short while.
    void Deliver();

    class TReaders;
    struct TCheck;
    /// Events of the walk in its order, each waiting for its file's reading where it has one.
    struct TSlot
    {
        TEvent event;
        std::shared_ptr<TCheck> check;
    };
    std::mutex m_readersMutex;           // m_readers is made and ended by run(), woken by Terminate
    std::unique_ptr<TReaders> m_readers; // only for a content search with Threads != 1
    std::deque<TSlot> m_slots;

    std::atomic<bool> m_terminated{false};
    std::mutex m_systemMutex;
    TFolderSystem *m_system = nullptr; // under m_systemMutex: the one walked now, for a stop
    QByteArray m_text;                 // folded, in bytes
    /// The folded mask in bytes when it is plain ASCII (else empty): ASCII names are then
    /// matched without being decoded.
    QByteArray m_asciiMask;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<TEvent> m_queue;
    bool m_posted = false;
    int m_idleLooks = 0; // the window's thread only: looks in a row that found nothing
};

/// Searches start folders (optionally with their subfolders) for entries whose names match one
/// mask and, optionally, whose contents hold a text. Each search runs on a TFindThread of its
/// own; events arrive on the thread that owns the finder.
class TFinder : public QObject
{
    Q_OBJECT
public:
    explicit TFinder(QObject *owner = nullptr);
    /// Stops a running search and waits for its worker: a thread must not be deleted running.
    ~TFinder() override;

    const QStringList &Directoryes() const { return m_directoryes; }
    /// Takes a copy of \a folders without its empty strings.
    void SetDirectoryes(const QStringList &folders);
    QString FileMask = QStringLiteral("*.exe");
    QString ContainingText;
    bool SearchSubDir = true;
    /// Threads that read files in a content search (TFindThread::Threads).
    int Threads = 0;
    TThreadPriority ThreadPriority = tpNormal;
    TMatchEvent OnFileFound;
    TNotifyEvent OnCompleted;
    TChangeDirEvent OnChangeDirectory;

    /// Stops and waits for the previous worker, then starts a fresh one with copies of the
    /// settings. Returns at once; checks none of the settings. Local start folders are made
    /// whole here, once: "~" is the home folder, a relative one lies in the current folder.
    void Start();
    /// Sets the worker's stop request and returns at once.
    void Stop();
    /// The current worker (kept after it ends until the next Start), or nullptr.
    TFindThread *Worker() const { return m_worker; }
    /// True from Start until the completion is delivered or the search is stopped. The worker
    /// ends before its last events are handed over: those still count as running.
    bool Running() const
    {
        return m_worker && !m_worker->Terminated() &&
               (m_worker->isRunning() || m_worker->HasQueuedEvents());
    }

private:
    QStringList m_directoryes{QStringLiteral("/")};
    TFindThread *m_worker = nullptr;
    bool m_started = false;
};
