#include "fileops/ShellFileOp.h"
#include "components/TJobWindow.h"
#include "fileops/CopySources.h"
#include "fileops/TCopyJob.h"
#include "fileops/TransferNumbers.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

TOverwrite AskStandardReplace(const TCopyConflict &conflict)
{
    switch (Dialogs().AskReplace(OverwriteQuestionText(conflict), QStringLiteral("Замена файла"))) {
    case Mb::IdReplace:
        return TOverwrite::Replace;
    case Mb::IdReplaceAll:
        return TOverwrite::ReplaceAll;
    case Mb::IdSkip:
        return TOverwrite::Skip;
    case Mb::IdSkipAll:
        return TOverwrite::SkipAll;
    default:
        return TOverwrite::Cancel;
    }
}

} // namespace

QString ShellCopyProgressText(const TCopyProgress &p, const QString &to, qint64 elapsedMs)
{
    // One arg() for all: a name holding "%1" must stay a name.
    QString text =
        QStringLiteral("Копирование: %1\nв %2\n%3 из %4")
            .arg(p.CurrentName(), to, QString::number(p.doneFiles), QString::number(p.totalFiles));
    const QString numbers = TransferNumbersText(p.doneBytes, p.totalBytes, elapsedMs);
    if (!numbers.isEmpty())
        text += QLatin1Char('\n') + numbers;
    return text;
}

bool ShellFileOp(QWidget *Owner,
                 int Operation,
                 const QString &From,
                 const QString &To,
                 bool,
                 std::function<void(bool)> done)
{
    if (Operation != FO_COPY)
        return false;
    return ShellCopy(Owner, SourceListNames(From), To, std::move(done));
}

bool ShellCopy(QWidget *Owner,
               const QStringList &From,
               const QString &To,
               std::function<void(bool)> done)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QWidget *owner = Owner ? Owner->window() : nullptr;
    // The window and the copy live until the copy's end, which the window's own loop delivers.
    auto *progress = new QProgressDialog(owner);
    auto *job = new TCopyJob(From, To, progress);
    struct TState
    {
        TRunningFileJob running;
        QElapsedTimer clock;
        bool asking = false;
    };
    auto state = std::make_shared<TState>();
    progress->setObjectName(QStringLiteral("ShellCopyProgress"));
    progress->setWindowTitle(QStringLiteral("Копирование"));
    progress->setLabelText(QStringLiteral("Подготовка к копированию..."));
    progress->setCancelButtonText(QStringLiteral("Отмена"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Shown by the poll below, never by the dialog itself: it would come up over a question.
    progress->setMinimumDuration(std::numeric_limits<int>::max());
    progress->setRange(0, 1000);
    progress->setValue(0);
    // Отмена stops the copy and the window says so until its end; the dialog's own link to
    // cancel(), made by name, would hide it.
    QObject::disconnect(progress, SIGNAL(canceled()), progress, SLOT(cancel()));
    QObject::connect(progress, &QProgressDialog::canceled, job, [progress, job] {
        job->Cancel();
        progress->setLabelText(QStringLiteral("Остановка…"));
        if (QPushButton *button = progress->findChild<QPushButton *>())
            button->setEnabled(false);
    });
    state->clock.start();
    QPointer<QWidget> ownerWindow(owner);
    // The progress window steps aside while a question is open: above it, or holding the focus,
    // it took the question's Enter as "Отмена".
    job->AskOnThreadOf(progress, [progress, state, ownerWindow](const TCopyConflict &conflict) {
        state->asking = true;
        const bool shown = progress->isVisible();
        progress->hide();
        if (ownerWindow && ownerWindow->isVisible()) {
            ownerWindow->activateWindow();
            QApplication::setActiveWindow(ownerWindow);
        }
        const TOverwrite answer = AskStandardReplace(conflict);
        state->asking = false;
        if (shown)
            progress->show();
        return answer;
    });

    // The bars follow the copy's counters; the copy never waits for them.
    auto *poll = new QTimer(progress);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, progress, [progress, job, state, To] {
        if (state->asking || job->IsCancelRequested())
            return;
        const TCopyProgress p = job->Progress();
        if (p.totalBytes > 0)
            progress->setValue(int(std::min<qint64>(999, p.doneBytes * 1000 / p.totalBytes)));
        progress->setLabelText(ShellCopyProgressText(p, To, state->clock.elapsed()));
        if (!progress->isVisible() && state->clock.elapsed() >= 500)
            progress->show();
    });
    GuardedConnect(job, &TCopyJob::Finished, progress,
                   [progress, job, poll, state, done = std::move(done)] {
                       poll->stop();
                       job->Wait();
                       progress->hide();
                       progress->deleteLater();
                       QApplication::restoreOverrideCursor();
                       ReportCopyOutcome(*job, QStringLiteral("Копирование"));
                       const bool ok = job->Succeeded();
                       state->asking = false;
                       state->running.End();
                       if (done)
                           done(ok);
                   });
    job->Start();
    poll->start();
    return true;
}
