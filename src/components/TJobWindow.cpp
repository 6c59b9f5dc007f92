#include "components/TJobWindow.h"

#include "platform/Guard.h"

#include <QApplication>
#include <QPushButton>

#include <limits>

namespace {
int g_running = 0;
} // namespace

TJobWindow::TJobWindow(QWidget *owner, const QString &name, const QString &text)
    : QProgressDialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                        : (owner ? owner->window() : nullptr))
{
    ++g_running;
    setObjectName(name);
    setWindowTitle(QStringLiteral("Tavrix"));
    setLabelText(text);
    setCancelButtonText(QStringLiteral("Отмена"));
    setWindowModality(Qt::NonModal);
    // The keys stay where the user was typing: an Esc meant for the pane must not stop it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoClose(false);
    setAutoReset(false);
    // Shown by the delay below only; the dialog's own timer would bring it up on a value.
    setMinimumDuration(std::numeric_limits<int>::max());
    setRange(0, 0);
    // Отмена asks the command to stop; the window stays until the command says it has. The
    // dialog's own link to cancel(), which hides it, was made by name and goes only by name.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] {
        m_stopping = true;
        setLabelText(QStringLiteral("Остановка…"));
        if (QPushButton *button = findChild<QPushButton *>())
            button->setEnabled(false);
    });
    m_delay.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a quick command's window would flash.
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(kShowDelayMs);
    connect(&m_delay, &QTimer::timeout, this, [this] { show(); });
    m_delay.start();
    // Hidden until then: the constructor of QProgressDialog may not show it, but be sure.
    hide();
}

TJobWindow::~TJobWindow()
{
    if (!m_done)
        --g_running;
}

void TJobWindow::SetText(const QString &text)
{
    if (!m_stopping)
        setLabelText(text);
}

void TJobWindow::Done()
{
    if (!m_done) {
        m_done = true;
        --g_running;
    }
    m_delay.stop();
    hide();
    deleteLater();
}

int RunningFileJobs()
{
    return g_running;
}

TRunningFileJob::TRunningFileJob()
{
    ++g_running;
}

void TRunningFileJob::End()
{
    if (m_running) {
        m_running = false;
        --g_running;
    }
}

TJobWindow *
WatchFolderJob(TFolderJob *job, QWidget *owner, const QString &text, const QString &name)
{
    auto *window = new TJobWindow(owner, name, text);
    QObject::connect(window, &QProgressDialog::canceled, job, &TFolderJob::Cancel);
    QObject::connect(job, &TFolderJob::Finished, window, &TJobWindow::Done);
    QObject::connect(job, &QObject::destroyed, window, &TJobWindow::Done);
    if (job->IsFinished())
        window->Done();
    return window;
}

TFolderJob *RunFolderJob(QWidget *owner,
                         const QString &path,
                         const QString &text,
                         TFolderJob::TWork work,
                         std::function<void(const TFolderJob &)> done)
{
    auto *window = new TJobWindow(owner, QStringLiteral("FolderJobProgress"), text);
    TFolderJob *job = TFolderJob::Start(path, std::move(work), window);
    QObject::connect(window, &QProgressDialog::canceled, job, &TFolderJob::Cancel);
    GuardedConnect(job, &TFolderJob::Finished, window, [window, job, done = std::move(done)] {
        window->Done();
        if (done)
            done(*job);
    });
    return job;
}
