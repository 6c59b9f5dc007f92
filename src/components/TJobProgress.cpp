/*
 * Puts a job under watch with a single-shot timer and builds the cancel window only if the job is
 * still running when the timer fires. The watcher is a QObject child of the job and owns the
 * timer, so both go with the job. Finished stops the timer and retires whatever window exists by
 * then.
 */
#include "components/TJobProgress.h"

#include "folders/TFolderJob.h"
#include "platform/Guard.h"

#include <QProgressDialog>
#include <QTimer>

TJobProgress *TJobProgress::Watch(TFolderJob *job, QWidget *owner, const QString &text)
{
    return new TJobProgress(job, owner, text);
}

TJobProgress::TJobProgress(TFolderJob *job, QWidget *owner, const QString &text)
    : QObject(job)
    , m_job(job)
    , m_owner(owner)
    , m_text(text)
    , m_delay(new QTimer(this))
{
    m_delay->setSingleShot(true);
    GuardedConnect(m_delay, &QTimer::timeout, this, [this] { Show(); });
    GuardedConnect(job, &TFolderJob::Finished, this, [this] {
        m_delay->stop();
        if (m_window) {
            m_window->hide();
            m_window->deleteLater();
        }
    });
    if (!job->IsFinished())
        m_delay->start(kDelayMs);
}

void TJobProgress::Show()
{
    // Nothing is left to cancel once IsFinished() is true, even if Finished has not been handled
    // yet.
    if (m_job->IsFinished())
        return;
    // The range 0 to 0 gives a busy indicator, as no total is known here.
    auto *window = new QProgressDialog(m_text, QStringLiteral("Отмена"), 0, 0, m_owner);
    window->setObjectName(QStringLiteral("JobProgress"));
    window->setWindowTitle(QStringLiteral("Tavrix"));
    window->setWindowModality(Qt::WindowModal);
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setMinimumDuration(0);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    GuardedConnect(window, &QProgressDialog::canceled, this, [this] {
        if (m_window)
            m_window->setLabelText(QStringLiteral("Остановка…"));
        m_job->Cancel();
    });
    m_window = window;
    window->show();
}
