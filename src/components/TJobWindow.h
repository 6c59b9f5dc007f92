#pragma once

#include "folders/TFolderJob.h"

#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <functional>

/// The window of a running file command: its text and "Отмена". It shows only when the command
/// lasts over half a second, so a quick call never flashes it; it is no modal window, so the
/// main window keeps taking input. Отмена emits canceled() and leaves the window up saying
/// "Остановка…" until the command ends (Done()).
class TJobWindow : public QProgressDialog
{
    Q_OBJECT
public:
    /// Over the modal window in front (a question the command came from), else \a owner's
    /// window; \a name is its object name.
    TJobWindow(QWidget *owner, const QString &name, const QString &text);
    ~TJobWindow() override;

    /// How long a command runs before its window shows.
    static constexpr int kShowDelayMs = 500;

    /// Updates the text unless a stop is under way.
    void SetText(const QString &text);
    /// The command ended: the window goes (later, so a handler of its own may still run).
    void Done();

private:
    QTimer m_delay;
    bool m_stopping = false;
    bool m_done = false;
};

/// File commands whose work has not ended yet (a TJobWindow, shown or not, or a
/// TRunningFileJob).
int RunningFileJobs();

/// Counts a file command in RunningFileJobs() from its start until End() or its destruction.
class TRunningFileJob
{
public:
    TRunningFileJob();
    ~TRunningFileJob() { End(); }
    TRunningFileJob(const TRunningFileJob &) = delete;
    TRunningFileJob &operator=(const TRunningFileJob &) = delete;
    void End();

private:
    bool m_running = true;
};

/// Gives \a job, which runs already, a TJobWindow of \a text named \a name: Отмена cancels the
/// job, whose end (or deletion) takes the window away.
TJobWindow *WatchFolderJob(TFolderJob *job,
                           QWidget *owner,
                           const QString &text,
                           const QString &name = QStringLiteral("JobProgress"));

/// Runs \a work on \a path's folder system as a TFolderJob, with a TJobWindow of \a text; \a done
/// runs on the window's thread when the job ends, failed or cancelled included (then
/// WasCancelled()). Returns the job, which belongs to its window and goes with it.
TFolderJob *RunFolderJob(QWidget *owner,
                         const QString &path,
                         const QString &text,
                         TFolderJob::TWork work,
                         std::function<void(const TFolderJob &)> done);
