#include "fileops/ShellFileOp.h"
#include "fileops/CopySources.h"
#include "fileops/TCopyJob.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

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

QString ProgressText(const TCopyProgress &p, const QString &to)
{
    return QStringLiteral("Копирование: %1\nв %2\n%3 из %4")
        .arg(p.CurrentName(), to)
        .arg(p.doneFiles)
        .arg(p.totalFiles);
}

} // namespace

bool ShellFileOp(QWidget *Owner, int Operation, const QString &From, const QString &To, bool)
{
    if (Operation != FO_COPY)
        return false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TCopyJob job(SourceListNames(From), To);

    QProgressDialog progress(Owner);
    progress.setObjectName(QStringLiteral("ShellCopyProgress"));
    progress.setWindowTitle(QStringLiteral("Копирование"));
    progress.setLabelText(QStringLiteral("Подготовка к копированию..."));
    progress.setCancelButtonText(QStringLiteral("Отмена"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(500);
    progress.setRange(0, 1000);
    progress.setValue(0);
    QObject::connect(&progress, &QProgressDialog::canceled, &job, [&job] { job.Cancel(); });
    job.AskOnThreadOf(&progress, AskStandardReplace);

    // The bars follow the copy's counters; the copy never waits for them.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        const TCopyProgress p = job.Progress();
        if (p.totalBytes > 0)
            progress.setValue(int(std::min<qint64>(999, p.doneBytes * 1000 / p.totalBytes)));
        progress.setLabelText(ProgressText(p, To));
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
