#include "fileops/TDeleteJob.h"

#include "folders/Folders.h"
#include "panes/Parallel.h"
#include "platform/Trash.h"

#include <QMetaObject>

#include <cerrno>
#include <mutex>
#include <thread>

/// What the job's thread and the job share: the thread may outlive a deleted job.
struct TDeleteJob::TShared
{
    std::vector<TDeleteEntry> entries; // the thread's until it posts its end
    std::atomic<bool> cancel{false};
    std::atomic<qint64> deleted{0};
    bool usedTrash = false;
    std::mutex mutex;
    std::vector<TFolderSystem *> systems; // under mutex: those working now, for Cancel
    TDeleteJob *job = nullptr;            // under mutex, until the job is deleted
};

namespace {

/// Registers a system for Cancel() while it works.
class TWorking
{
public:
    TWorking(std::mutex &mutex, std::vector<TFolderSystem *> &systems, TFolderSystem &system)
        : m_mutex(mutex)
        , m_systems(systems)
        , m_system(&system)
    {
        std::lock_guard lock(m_mutex);
        m_systems.push_back(m_system);
    }
    ~TWorking()
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_systems, m_system);
    }

private:
    std::mutex &m_mutex;
    std::vector<TFolderSystem *> &m_systems;
    TFolderSystem *m_system;
};

void Failed(TDeleteEntry &entry, const QString &reason, int errorNumber)
{
    entry.state = TDeleteEntry::TState::Failed;
    entry.reason = reason;
    entry.errorNumber = errorNumber;
}

/// Moves entries [first, last) to the trash of \a system.
void TrashRange(TFolderSystem &system,
                std::vector<TDeleteEntry> &entries,
                std::size_t first,
                std::size_t last,
                const std::atomic<bool> &cancel,
                std::atomic<qint64> &deleted)
{
    for (std::size_t i = first; i < last && !cancel.load(std::memory_order_relaxed); ++i) {
        TDeleteEntry &entry = entries[i];
        try {
            // A link shows its target's bits; clearing them would change the target, which
            // stays where it is.
            if (entry.clearFirst) {
                const std::optional<TFolderEntry> own = system.Stat(entry.path);
                if (own && own->type != TFolderEntryType::Link)
                    system.SetAttributes(entry.path, 0);
            }
            system.MoveToTrash(entry.path);
            entry.state = TDeleteEntry::TState::Done;
            deleted.fetch_add(1, std::memory_order_relaxed);
        } catch (const EFolderError &e) {
            Failed(entry, e.Message(), e.ErrorNumber());
        } catch (const ETavrixError &e) {
            Failed(entry, e.Message(), 0);
        }
        if (entry.state == TDeleteEntry::TState::Failed) {
            // What is gone already is what the user asked for.
            try {
                if (!system.Stat(entry.path))
                    entry.state = TDeleteEntry::TState::Done;
            } catch (const ETavrixError &) {
            }
        }
    }
}

/// Deletes the entries one by one for good, folders with all they hold.
void DeleteEach(TFolderSystem &system,
                std::vector<TDeleteEntry> &entries,
                const std::atomic<bool> &cancel,
                std::atomic<qint64> &deleted)
{
    for (TDeleteEntry &entry : entries) {
        if (cancel.load())
            return;
        try {
            system.DeleteTree(entry.path, [&] {
                deleted.fetch_add(1, std::memory_order_relaxed);
                return !cancel.load();
            });
            entry.state = TDeleteEntry::TState::Done;
        } catch (const EFolderError &e) {
            if (e.ErrorNumber() == ECANCELED || cancel.load())
                return;
            Failed(entry, e.Message(), e.ErrorNumber());
        } catch (const ETavrixError &e) {
            // No way to the server at all: this entry says why, the rest are not tried.
            Failed(entry, e.Message(), 0);
            return;
        }
    }
}

} // namespace

TDeleteJob::TDeleteJob(std::vector<TDeleteEntry> entries, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<TShared>())
{
    m_shared->entries = std::move(entries);
    m_shared->job = this;
}

TDeleteJob::~TDeleteJob()
{
    Cancel();
    std::lock_guard lock(m_shared->mutex);
    m_shared->job = nullptr;
}

void TDeleteJob::Start()
{
    if (m_started)
        return;
    m_started = true;
    std::thread([shared = m_shared, forGood = m_forGood] {
        std::vector<TDeleteEntry> &entries = shared->entries;
        if (!entries.empty()) {
            try {
                const std::unique_ptr<TFolderSystem> system = FolderSystemFor(entries[0].path);
                shared->usedTrash = !forGood && system->HasTrash();
                // What a killed delete of ours left in a trash goes on the first move into it.
                if (shared->usedTrash)
                    SweepTrashesAgain();
                TWorking working(shared->mutex, shared->systems, *system);
                if (!shared->usedTrash) {
                    DeleteEach(*system, entries, shared->cancel, shared->deleted);
                } else if (system->MayWait()) {
                    TrashRange(*system, entries, 0, entries.size(), shared->cancel,
                               shared->deleted);
                } else {
                    // Each trip to the trash is a few dozen system calls: a few threads share a
                    // long list, each with a system (and a mount table) of its own.
                    ParallelRanges(entries.size(), 256, [&](std::size_t first, std::size_t last) {
                        if (first == 0) {
                            TrashRange(*system, entries, first, last, shared->cancel,
                                       shared->deleted);
                            return;
                        }
                        const std::unique_ptr<TFolderSystem> own =
                            FolderSystemFor(entries[first].path);
                        TWorking ownWorking(shared->mutex, shared->systems, *own);
                        TrashRange(*own, entries, first, last, shared->cancel, shared->deleted);
                    });
                }
            } catch (const ETavrixError &e) {
                for (TDeleteEntry &entry : entries)
                    if (entry.state == TDeleteEntry::TState::Waiting) {
                        Failed(entry, e.Message(), 0);
                        break;
                    }
            }
        }
        // A deleted job waits for nobody; one deleted before the queued call runs drops it.
        std::lock_guard lock(shared->mutex);
        if (TDeleteJob *job = shared->job)
            QMetaObject::invokeMethod(
                job, [job] { job->Deliver(); }, Qt::QueuedConnection);
    }).detach();
}

void TDeleteJob::Cancel()
{
    if (m_shared->cancel.exchange(true))
        return;
    std::lock_guard lock(m_shared->mutex);
    for (TFolderSystem *system : m_shared->systems)
        system->Abort();
}

bool TDeleteJob::IsCancelRequested() const
{
    return m_shared->cancel.load();
}

qint64 TDeleteJob::DeletedCount() const
{
    return m_shared->deleted.load(std::memory_order_relaxed);
}

void TDeleteJob::Deliver()
{
    if (m_finished)
        return;
    m_finished = true;
    // The thread wrote its last result before it posted this call.
    m_results = std::move(m_shared->entries);
    m_usedTrash = m_shared->usedTrash;
    m_cancelled = m_shared->cancel.load();
    emit Finished();
}
