// The window of a folder job that lasts: shown late, never for a quick job, no modal window,
// and its "Отмена" ends the job without waiting for the work.
#include "components/TJobWindow.h"
#include "folders/TFolderJob.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>

namespace {

/// A job of \a owner whose work lasts until \a release is set, stopped or not.
TFolderJob *StartHeldJob(const std::shared_ptr<std::atomic<bool>> &release, QWidget *owner)
{
    return TFolderJob::Start(
        QStringLiteral("/"),
        [release](TFolderSystem &, const std::atomic<bool> &) {
            while (!release->load())
                QThread::msleep(5);
        },
        owner);
}

} // namespace

class TestGuiJobWindow : public QObject
{
    Q_OBJECT

private slots:
    void aQuickJobShowsNoWindow()
    {
        QWidget owner;
        TFolderJob *job = TFolderJob::Start(
            QStringLiteral("/"), [](TFolderSystem &, const std::atomic<bool> &) {}, &owner);
        QPointer<TJobWindow> window = WatchFolderJob(job, &owner, QStringLiteral("Чтение…"));
        QSignalSpy done(job, &TFolderJob::Finished);
        QVERIFY(done.wait());
        // The window goes with the job's end, before its delay could show it.
        QTRY_VERIFY(!window);
        QCOMPARE(RunningFileJobs(), 0);
    }

    void aLongJobShowsItsWindowAndCancelEndsIt()
    {
        QWidget owner;
        owner.show();
        auto release = std::make_shared<std::atomic<bool>>(false);
        TFolderJob *job = StartHeldJob(release, &owner);
        QPointer<TJobWindow> window =
            WatchFolderJob(job, &owner, QStringLiteral("Переименование…"));
        QSignalSpy done(job, &TFolderJob::Finished);
        QTRY_VERIFY(window && window->isVisible());
        QCOMPARE(window->objectName(), QStringLiteral("JobProgress"));
        QCOMPARE(window->labelText(), QStringLiteral("Переименование…"));
        QVERIFY(!window->isModal());
        QCOMPARE(RunningFileJobs(), 1);
        QPushButton *cancel = window->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
        QVERIFY(done.count() || done.wait());
        QVERIFY(job->WasCancelled());
        QTRY_VERIFY(!window);
        QCOMPARE(RunningFileJobs(), 0);
        release->store(true);
    }

    void aJobDeletedMidWayTakesItsWindow()
    {
        QWidget owner;
        auto release = std::make_shared<std::atomic<bool>>(false);
        TFolderJob *job = StartHeldJob(release, &owner);
        QPointer<TJobWindow> window = WatchFolderJob(job, &owner, QStringLiteral("Чтение…"));
        delete job;
        QTRY_VERIFY(!window);
        QCOMPARE(RunningFileJobs(), 0);
        release->store(true);
    }
};

QTEST_MAIN(TestGuiJobWindow)
#include "tst_gui_jobwindow.moc"
