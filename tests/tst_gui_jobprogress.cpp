// The window of a folder job that lasts: shown late, never for a quick job, and its "Отмена"
// ends the job without waiting for the work.
#include "components/TJobProgress.h"
#include "folders/TFolderJob.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class TestGuiJobProgress : public QObject
{
    Q_OBJECT

private slots:
    void aQuickJobShowsNoWindow()
    {
        QWidget owner;
        TFolderJob *job = TFolderJob::Start(
            QStringLiteral("/"), [](TFolderSystem &, const std::atomic<bool> &) {}, &owner);
        TJobProgress *watch = TJobProgress::Watch(job, &owner, QStringLiteral("Чтение…"));
        QSignalSpy done(job, &TFolderJob::Finished);
        // wait() runs the event loop until a further Finished arrives; one emitted before the call
        // would not satisfy it.
        QVERIFY(done.wait());
        QVERIFY(!watch->Window());
        // Its delay is over with the job: the window can never come later.
        for (const QTimer *timer : watch->findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
    }

    void aLongJobShowsItsWindowAndCancelEndsIt()
    {
        QWidget owner;
        owner.show();
        // The work holds its own share of the flag, so the flag stays valid even if the test
        // function returns before the work reads it for the last time.
        auto release = std::make_shared<std::atomic<bool>>(false);
        TFolderJob *job = TFolderJob::Start(
            QStringLiteral("/"),
            [release](TFolderSystem &, const std::atomic<bool> &) {
                // The loop ignores the cancel flag it is passed, so the job can end early only if
                // cancelling does not wait for the work.
                while (!release->load())
                    QThread::msleep(5);
            },
            &owner);
        TJobProgress *watch = TJobProgress::Watch(job, &owner, QStringLiteral("Переименование…"));
        QSignalSpy done(job, &TFolderJob::Finished);
        // Window() is null until the delay is over, so each retry checks the pointer before asking
        // whether it is visible.
        QTRY_VERIFY(watch->Window() && watch->Window()->isVisible());
        QCOMPARE(watch->Window()->objectName(), QStringLiteral("JobProgress"));
        QCOMPARE(watch->Window()->labelText(), QStringLiteral("Переименование…"));
        QPushButton *cancel = watch->Window()->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
        // The click may already have ended the job, and wait() sees only later signals, so the
        // count is asked first.
        QVERIFY(done.count() || done.wait());
        QVERIFY(job->WasCancelled());
        QTRY_VERIFY(!owner.findChild<QProgressDialog *>());
        // The work is let go last: the checks above all ran while it was still held.
        release->store(true);
    }
};

QTEST_MAIN(TestGuiJobProgress)
#include "tst_gui_jobprogress.moc"
