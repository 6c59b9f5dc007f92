#include "folders/TFolderJob.h"

#include "folders/Folders.h"

#include <QMetaObject>

#include <cerrno>
#include <thread>

/// What the job's thread and the job share: the thread may outlive an abandoned job.
struct TFolderJob::TShared
{
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    TFolderSystem *system = nullptr; // under mutex, while the work runs
    TFolderJob *job = nullptr;       // under mutex, until the job is deleted
};

TFolderJob::TFolderJob(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_shared(std::make_shared<TShared>())
{
    m_shared->job = this;
}

TFolderJob::~TFolderJob()
{
    Cancel();
    std::lock_guard lock(m_shared->mutex);
    m_shared->job = nullptr;
}

TFolderJob *TFolderJob::Start(const QString &path, TWork work, QObject *parent)
{
    auto *job = new TFolderJob(path, parent);
    const std::shared_ptr<TShared> shared = job->m_shared;
    std::thread([shared, path, work = std::move(work)]() mutable {
        QString error;
        int errorNumber = 0;
        try {
            std::unique_ptr<TFolderSystem> system = FolderSystemFor(path);
            {
                std::lock_guard lock(shared->mutex);
                shared->system = system.get();
            }
            try {
                if (!shared->cancel.load())
                    work(*system, shared->cancel);
            } catch (...) {
                std::lock_guard lock(shared->mutex);
                shared->system = nullptr;
                throw;
            }
            std::lock_guard lock(shared->mutex);
            shared->system = nullptr;
        } catch (const EFolderError &e) {
            error = e.Message();
            errorNumber = e.ErrorNumber();
        } catch (const ETavrixError &e) {
            error = e.Message();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        const bool cancelled = shared->cancel.load();
        // A deleted job waits for nobody; one deleted before the queued call runs drops it.
        std::lock_guard lock(shared->mutex);
        if (TFolderJob *job = shared->job)
            QMetaObject::invokeMethod(
                job,
                [job, error, errorNumber, cancelled] {
                    job->Deliver(error, errorNumber, cancelled);
                },
                Qt::QueuedConnection);
    }).detach();
    return job;
}

void TFolderJob::Cancel()
{
    if (m_shared->cancel.exchange(true))
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->system)
            m_shared->system->Abort();
    }
    if (!m_finished) {
        // The work may stay blocked on a server: the window goes on without waiting for it.
        QMetaObject::invokeMethod(
            this, [this] { Deliver(QString(), ECANCELED, true); }, Qt::QueuedConnection);
    }
}

void TFolderJob::Deliver(const QString &error, int errorNumber, bool cancelled)
{
    if (m_finished)
        return;
    m_finished = true;
    // A Cancel() that came before this delivery ran is the job's outcome, as it promised.
    cancelled = cancelled || m_shared->cancel.load();
    m_cancelledResult = cancelled;
    m_error = cancelled ? QString() : error;
    m_errorNumber = cancelled ? ECANCELED : errorNumber;
    emit Finished();
}
