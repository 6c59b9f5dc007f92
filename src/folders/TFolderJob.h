#pragma once

#include "platform/TFolderSystem.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/// One piece of work on a folder system, run on a thread of its own so the window never waits
/// on it. The work gets the system (made by FolderSystemFor for the job's path) and a flag to
/// look at between steps; it hands its results over through what it captures (a shared_ptr,
/// since an abandoned work may still write after the job is gone). Finished() is emitted once, on
/// the thread of the job's parent (the window), after the work returned, failed or was cancelled;
/// then Error() holds the failure's text (empty when none) and WasCancelled() tells a stop.
///
/// Cancel() asks the work to stop and aborts the system's call in progress; a job whose work
/// is still blocked is abandoned: Finished() comes at once with WasCancelled(), and the thread
/// ends on its own later. Deleting the job cancels it.
class TFolderJob : public QObject
{
    Q_OBJECT
public:
    using TWork = std::function<void(TFolderSystem &, const std::atomic<bool> &cancelled)>;

    /// Starts \a work on \a path's folder system. The job belongs to \a parent.
    static TFolderJob *Start(const QString &path, TWork work, QObject *parent);

    ~TFolderJob() override;

    void Cancel();
    bool IsFinished() const { return m_finished; }
    bool WasCancelled() const { return m_cancelledResult; }
    const QString &Error() const { return m_error; }
    /// The errno of the failure (EFolderError), 0 when none or unknown.
    int ErrorNumber() const { return m_errorNumber; }
    const QString &Path() const { return m_path; }

signals:
    void Finished();

private:
    struct TShared;
    TFolderJob(const QString &path, QObject *parent);
    void Deliver(const QString &error, int errorNumber, bool cancelled);

    QString m_path;
    std::shared_ptr<TShared> m_shared;
    bool m_finished = false;
    bool m_cancelledResult = false;
    QString m_error;
    int m_errorNumber = 0;
};
