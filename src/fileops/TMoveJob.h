#pragma once

#include "fileops/TCopyJob.h"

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
class TFolderSystem;

/// Moves files and folders into one target folder. Within one file system each entry is
/// renamed, never over an existing one: a name that exists asks the replace question of the
/// copy, and a folder that exists takes the moved folder's entries one by one. Across file
/// systems the entries go by the copy (TCopyJob), and each source is removed only once its copy
/// is whole and has the source's size and time; a stop or a failure leaves every entry either
/// moved whole or in its place. A source folder goes once it is empty.
///
/// Run() works on the calling thread; Start() on a thread of its own, with Finished() at its
/// end. The controls and Progress() are safe from any thread.
class TMoveJob : public QObject
{
    Q_OBJECT
public:
    /// \a sources are full paths; \a targetFolder an existing folder, with or without "/".
    TMoveJob(const QStringList &sources, const QString &targetFolder, QObject *parent = nullptr);
    ~TMoveJob() override;

    /// Asks \a ask on the thread of \a context for every name that exists, and waits for its
    /// answer or for Cancel(). Never call Run() on that thread with this set. Without it every
    /// existing name is skipped.
    void AskOnThreadOf(QObject *context, std::function<TOverwrite(const TCopyConflict &)> ask);
    /// The copy's AutoResume, also while it runs.
    void SetAutoResume(bool on);

    void Run();
    void Start();
    void Wait();
    bool IsRunning() const;

    void SetPaused(bool paused);
    void Cancel();
    bool IsCancelRequested() const { return m_cancel.load(); }

    /// The copy's progress while entries are copied; files moved of all while they are renamed.
    TCopyProgress Progress() const;

    // Results, valid after Run() returned.
    bool Succeeded() const { return m_finished && !m_cancelled && m_errors.isEmpty(); }
    bool WasCancelled() const { return m_cancelled; }
    const QStringList &Errors() const { return m_errors; }
    const QStringList &Notices() const { return m_notices; }
    /// The sources that left their place, each whole at the target now.
    const QStringList &Moved() const { return m_moved; }

signals:
    void Finished();

private:
    enum class TStep { Go, Across, Stop };
    struct TAcross
    {
        QString source;
        QString targetFolder;
    };

    bool Check();
    TStep RenameEntry(TFolderSystem &system, const QString &from, const QString &to, bool top);
    void CopyAcross(const std::vector<TAcross> &entries);
    void
    RemoveCopied(const QStringList &roots, const QString &targetFolder, const QStringList &copied);
    TOverwrite Answer(const TCopyConflict &conflict);
    bool WaitWhilePaused();
    void Fail(const QString &path, const QString &reason);

    QStringList m_sources;
    QString m_target; // without the slashes at its end
    QStringList m_errors, m_notices, m_moved;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    std::function<TOverwrite(const TCopyConflict &)> m_ask; // on the asking thread
    QObject *m_askContext = nullptr;
    std::unique_ptr<QThread> m_thread;

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_autoResume{false};
    std::atomic<int> m_totalEntries{0}, m_doneEntries{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    TCopyJob *m_copy = nullptr;                   // under m_mutex: the copy that runs now
    TFolderSystem *m_renaming = nullptr;          // under m_mutex: the system renaming now
    std::shared_ptr<TPendingQuestion> m_question; // under m_mutex
    QString m_current;                            // under m_mutex
};

/// Tells the user, after a move, what it left out on purpose and what failed.
void ReportMoveOutcome(const TMoveJob &job, const QString &caption);
