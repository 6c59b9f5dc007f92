#include "fileops/ShellFileOp.h"
#include "fileops/CopySources.h"
#include "fileops/TCopyJob.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <limits>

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

QString ShellCopyProgressText(const TCopyProgress &p, const QString &to)
{
    // One arg() for all: a name holding "%1" must stay a name.
    return QStringLiteral("Копирование: %1\nв %2\n%3 из %4")
        .arg(p.CurrentName(), to, QString::number(p.doneFiles), QString::number(p.totalFiles));
}

bool ShellFileOp(QWidget *Owner, int Operation, const QString &From, const QString &To, bool)
{
    if (Operation != FO_COPY)
        return false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TCopyJob job(SourceListNames(From), To);

    QWidget *owner = Owner ? Owner->window() : nullptr;
    QProgressDialog progress(owner);
    progress.setObjectName(QStringLiteral("ShellCopyProgress"));
    progress.setWindowTitle(QStringLiteral("Копирование"));
    progress.setLabelText(QStringLiteral("Подготовка к копированию..."));
    progress.setCancelButtonText(QStringLiteral("Отмена"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Shown by the poll below, never by the dialog itself: it would come up over a question.
    progress.setMinimumDuration(std::numeric_limits<int>::max());
    progress.setRange(0, 1000);
    progress.setValue(0);
    QObject::connect(&progress, &QProgressDialog::canceled, &job, [&job] { job.Cancel(); });
    QElapsedTimer clock;
    clock.start();
    bool asking = false;
    // The progress window steps aside while a question is open: above it, or holding the focus,
    // it took the question's Enter as "Отмена".
    job.AskOnThreadOf(&progress, [&](const TCopyConflict &conflict) {
        asking = true;
        const bool shown = progress.isVisible();
        progress.hide();
        if (owner && owner->isVisible()) {
            owner->activateWindow();
            QApplication::setActiveWindow(owner);
        }
        const TOverwrite answer = AskStandardReplace(conflict);
        asking = false;
        if (shown)
            progress.show();
        return answer;
    });

    // The bars follow the copy's counters; the copy never waits for them.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        if (asking)
            return;
        const TCopyProgress p = job.Progress();
        if (p.totalBytes > 0)
            progress.setValue(int(std::min<qint64>(999, p.doneBytes * 1000 / p.totalBytes)));
        progress.setLabelText(ShellCopyProgressText(p, To));
        if (!progress.isVisible() && clock.elapsed() >= 500)
            progress.show();
    });
    QEventLoop loop;
    QObject::connect(&job, &TCopyJob::Finished, &loop, &QEventLoop::quit);
    job.Start();
    poll.start();
    loop.exec();
    poll.stop();
    job.Wait();
    progress.close();
    QApplication::restoreOverrideCursor();

    ReportCopyOutcome(job, QStringLiteral("Копирование"));
    return job.Succeeded();
}
