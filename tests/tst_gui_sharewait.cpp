// A host whose smbd is stopped (SIGSTOP) while a pane of the real main window lists one of its
// shares: the pane says it is reading, the window goes on taking keys and listing another
// host's share in the other pane, and Esc or a new path gives the listing up. Real smbd servers
// in the test's own network namespace.
#include "TestSupport.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "smb/TSmbClient.h"
#include "viewer/TViewerPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

using namespace SmbFixture;

namespace {

/// The longest time between two ticks of a 10 ms timer while it runs, and the deepest event
/// loop a tick ran in: a listing that waited in a loop of its own would show there.
class TGapMeter : public QObject
{
public:
    TGapMeter()
    {
        m_baseLevel = QThread::currentThread()->loopLevel();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
            m_deepest = std::max(m_deepest, QThread::currentThread()->loopLevel());
        });
        m_clock.start();
        m_lastNs = 0;
        m_timer.start(10);
    }
    double LongestMs() const { return m_longestNs / 1e6; }
    /// Event loops running inside the one the test started with.
    int NestedLoops() const { return m_deepest - m_baseLevel; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0, m_longestNs = 0;
    int m_baseLevel = 0, m_deepest = 0;
};

} // namespace

class TestGuiShareWait : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_alpha, m_stopped;
    std::unique_ptr<TAppFixture> m_app;
    bool m_isStopped = false;

    void Resume()
    {
        if (m_isStopped && m_stopped)
            ::kill(pid_t(m_stopped->Pid()), SIGCONT);
        m_isStopped = false;
    }

private slots:
    void initTestCase()
    {
        InitTestApplication();
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        m_alpha = std::make_unique<TSmbServer>(QStringLiteral("127.0.0.2"),
                                               QList<TShare>{{QStringLiteral("guest")}});
        m_stopped = std::make_unique<TSmbServer>(QStringLiteral("127.0.0.4"),
                                                 QList<TShare>{{QStringLiteral("data")}});
        if (!m_alpha->Ready() || !m_stopped->Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + m_alpha->Log() +
                             m_stopped->Log()));
        MakeFile(m_alpha->Folder(0) + "healthy.txt", "h");
        MakeFile(m_stopped->Folder(0) + "never-seen.txt", "n");
        // Stopped before anyone connected: the kernel takes each connection, nobody answers.
        QCOMPARE(::kill(pid_t(m_stopped->Pid()), SIGSTOP), 0);
        m_isStopped = true;
    }
    void cleanupTestCase()
    {
        Resume();
        m_stopped.reset();
        m_alpha.reset();
    }
    void init() { m_app = std::make_unique<TAppFixture>(); }
    void cleanup() { m_app.reset(); }

    void aStoppedHostHoldsOnlyItsPane()
    {
        TTestDir local;
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            MakeFile(local.Path() + name, "x");
        TPane &left = Pane(0), &right = Pane(1);
        left.GetFileList(local.Path(), QStringLiteral("*.*"));
        right.GetFileList(local.Path(), QStringLiteral("*.*"));
        const QString rightFolder = right.Folder();
        const QString rightLabel = right.DSLab()->text();
        const QStringList rightRows = Captions(right.LV());

        TGapMeter meter;
        QElapsedTimer waited;
        waited.start();
        right.GetFileList(QStringLiteral("smb://noshare/data/"), QStringLiteral("*.*"));
        // Back at once, the pane unchanged but for its label and pointer.
        QVERIFY(right.IsListing());
        QCOMPARE(right.DSLab()->text(), QStringLiteral("Чтение папки…"));
        QCOMPARE(right.LV()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(left.LV()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(right.Folder(), rightFolder);
        QCOMPARE(Captions(right.LV()), rightRows);

        // Keys in the other pane move its cursor.
        QVERIFY(FocusOn(left.LV()));
        left.LV()->setCurrentIndex(left.Model()->index(1, 0));
        const int before = left.LV()->currentIndex().row();
        QTest::keyClick(left.LV(), Qt::Key_Down);
        QTRY_COMPARE(left.LV()->currentIndex().row(), before + 1);
        QTest::keyClick(left.LV(), Qt::Key_End);
        QTRY_COMPARE(left.LV()->currentIndex().row(), left.LV()->Count() - 1);

        // The stopped host's call is in flight in its worker.
        QTRY_VERIFY(SmbWorkerPid(QStringLiteral("noshare")) != 0);

        // The other pane lists another host's share meanwhile, again and again.
        for (int i = 0; i < 5; ++i) {
            left.GetFileList(QStringLiteral("smb://alpha/guest/"), QStringLiteral("*.*"));
            QVERIFY(ListingDone(left.LV()));
            QCOMPARE(left.Folder(), QStringLiteral("smb://alpha/guest/"));
            QVERIFY(Captions(left.LV()).contains(QStringLiteral("healthy.txt")));
        }
        QVERIFY2(right.IsListing(),
                 qPrintable(QStringLiteral("the stopped host's listing ended after %1 ms")
                                .arg(waited.elapsed())));

        // Esc gives it up: the pane as it was, no error box.
        QVERIFY(FocusOn(right.LV()));
        QTest::keyClick(right.LV(), Qt::Key_Escape);
        QVERIFY(!right.IsListing());
        const double gap = meter.LongestMs();
        QCOMPARE(right.DSLab()->text(), rightLabel);
        QCOMPARE(right.LV()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(right.Folder(), rightFolder);
        QCOMPARE(PanePathBox(1)->text(), rightFolder);
        QCOMPARE(Captions(right.LV()), rightRows);
        QVERIFY2(m_app->dialogs.shown.isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        QCOMPARE(meter.NestedLoops(), 0);
        qInfo("longest event-loop gap while the stopped host was listed: %.1f ms over %lld ms", gap,
              qlonglong(waited.elapsed()));
        // Generous: a window that waited on the host would stall for its whole time-out (5 s).
        QVERIFY2(gap < 1000, qPrintable(QString::number(gap)));

        // Nothing of the given-up listing reaches the pane later.
        QSignalSpy ended(&right, &TPane::ListingEnded);
        QTest::qWait(200);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(Captions(right.LV()), rightRows);
    }

    void aListingThatTimesOutLeavesThePaneAsItWas()
    {
        TTestDir local;
        MakeFile(local.Path() + "stays.txt", "s");
        TPane &right = Pane(1);
        right.GetFileList(local.Path(), QStringLiteral("*.*"));
        const QString label = right.DSLab()->text();
        TGapMeter meter;
        QElapsedTimer waited;
        waited.start();
        right.GetFileList(QStringLiteral("smb://noshare/data/"), QStringLiteral("*.*"));
        QVERIFY(right.IsListing());
        QVERIFY(ListingDone(right.LV()));
        const double gap = meter.LongestMs();
        qInfo("longest event-loop gap over the stopped host's whole wait: %.1f ms over %lld ms",
              gap, qlonglong(waited.elapsed()));
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(QStringLiteral("smb://noshare/data")),
                 qPrintable(m_app->dialogs.Errors().first()));
        QCOMPARE(right.Folder(), local.Path());
        QCOMPARE(Captions(right.LV()), (QStringList{"[..]", "stays.txt"}));
        QCOMPARE(right.DSLab()->text(), label);
        QCOMPARE(right.LV()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(meter.NestedLoops(), 0);
        QVERIFY2(gap < 1000, qPrintable(QString::number(gap)));
    }

    void theViewersReadOfAStoppedHostShowsCancelAndGivesWayToANewFile()
    {
        TTestDir local;
        MakeFile(local.Path() + "local.txt", "здесь");
        Halves().Show(TRightPage::Viewer);
        TViewerPage &viewer = *Find<TViewerPage>();
        const QString stuck = QStringLiteral("smb://noshare/data/never-seen.txt");

        // A read that lasts shows its small window; Отмена ends it with no failure box.
        TGapMeter meter;
        Find<TViewerPage>()->ViewFile(stuck);
        QVERIFY(viewer.IsReading());
        QProgressDialog *window = nullptr;
        QTRY_VERIFY((window = MainForm->findChild<QProgressDialog *>("JobProgress")) &&
                    window->isVisible());
        QPushButton *cancel = window->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
        QTRY_VERIFY(!viewer.IsReading());
        QTRY_VERIFY(!MainForm->findChild<QProgressDialog *>("JobProgress") ||
                    !MainForm->findChild<QProgressDialog *>("JobProgress")->isVisible());
        QCOMPARE(meter.NestedLoops(), 0);

        // A new file to view gives the old read up: the local text shows at once.
        Find<TViewerPage>()->ViewFile(stuck);
        QVERIFY(viewer.IsReading());
        Find<TViewerPage>()->ViewFile(local.Path() + "local.txt");
        QVERIFY(!viewer.IsReading());
        QCOMPARE(viewer.ViewPC->currentIndex(), 1);
        QCOMPARE(viewer.memo1->toPlainText(), QStringLiteral("здесь"));
        QVERIFY2(m_app->dialogs.shown.isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        QCOMPARE(meter.NestedLoops(), 0);
    }

    void aNewPathOrEscInThePathBoxGivesTheListingUp()
    {
        TTestDir local, other;
        MakeFile(local.Path() + "here.txt", "x");
        MakeFile(other.Path() + "there.txt", "y");
        TPane &right = Pane(1);
        right.GetFileList(local.Path(), QStringLiteral("*.*"));

        // A local folder typed while the share is read is listed at once, the share given up.
        right.GetFileList(QStringLiteral("smb://noshare/data/"), QStringLiteral("*.*"));
        QVERIFY(right.IsListing());
        QVERIFY(FocusOn(PanePathBox(1)));
        PanePathBox(1)->setText(other.Path());
        QTest::keyClick(PanePathBox(1), Qt::Key_Return);
        QVERIFY(!right.IsListing());
        QCOMPARE(right.Folder(), other.Path());
        QVERIFY(Captions(right.LV()).contains(QStringLiteral("there.txt")));
        QVERIFY(right.DSLab()->text() != QStringLiteral("Чтение папки…"));

        // Esc in the path box: the pane's own folder comes back into it.
        PanePathBox(1)->setText(QStringLiteral("smb://noshare/data/"));
        QTest::keyClick(PanePathBox(1), Qt::Key_Return);
        QVERIFY(right.IsListing());
        QTest::keyClick(PanePathBox(1), Qt::Key_Escape);
        QVERIFY(!right.IsListing());
        QCOMPARE(PanePathBox(1)->text(), other.Path());
        QCOMPARE(right.Folder(), other.Path());
        QVERIFY(m_app->dialogs.shown.isEmpty());
    }

    void aLocalFolderShowsNoBusyState()
    {
        TTestDir local;
        MakeFile(local.Path() + "x.txt", "x");
        TPane &left = Pane(0);
        QSignalSpy ended(&left, &TPane::ListingEnded);
        left.GetFileList(local.Path(), QStringLiteral("*.*"));
        // Listed before the call returns, and the label never said it was reading.
        QVERIFY(!left.IsListing());
        QCOMPARE(ended.size(), 0);
        QCOMPARE(left.Folder(), local.Path());
        QVERIFY(Captions(left.LV()).contains(QStringLiteral("x.txt")));
        QVERIFY(left.DSLab()->text() != QStringLiteral("Чтение папки…"));
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QApplication, TestGuiShareWait>(argc, argv, "guisharewait");
}

#include "tst_gui_sharewait.moc"
