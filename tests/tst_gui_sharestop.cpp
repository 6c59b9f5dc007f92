// The file commands against a host that stopped answering (its smbd stopped with SIGSTOP, in the
// test's own network namespace): the main window keeps taking input, the command's window with
// "Отмена" comes only after 500 ms, and Отмена ends the command with nothing reported as failed.
// A copy stopped mid-way in either copy window says "Остановка…" at once and ends as a stop
// before a share call could time out; a stop between two exchanges of a call ends it too.
// The attribute window, a question of its own, waits over the main window until Отмена.
#include "TestSupport.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TAttribFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "fileops/TPropertiesFrm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Errors.h"
#include "settings/TSetUpForm.h"
#include "smb/TSmbClient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <csignal>

using namespace SmbFixture;

namespace {

/// The smbd processes of \a server: the main one and one per client connection.
QList<pid_t> ServerProcesses(const TSmbServer &server)
{
    const qint64 main = server.Pid();
    QList<pid_t> pids{pid_t(main)};
    for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = p.toInt(&number);
        if (!number || pid == main)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(smbd)") && fields.size() > 1 && fields[1].toLongLong() == main)
            pids.append(pid_t(pid));
    }
    return pids;
}

/// The visible window of a running file command under \a over, or null.
QProgressDialog *CommandWindow(QWidget *over = MainForm)
{
    for (QProgressDialog *w : over->findChildren<QProgressDialog *>())
        if (w->isVisible() && (w->objectName() == QLatin1String("FolderJobProgress") ||
                               w->objectName() == QLatin1String("ShareDeleteProgress")))
            return w;
    return nullptr;
}

} // namespace

class TestGuiShareStop : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_server;
    QString m_share;
    QList<pid_t> m_stopped;
    int m_case = 0;

    void Resume()
    {
        for (const pid_t pid : m_stopped)
            ::kill(pid, SIGCONT);
        m_stopped.clear();
    }

private slots:
    void initTestCase()
    {
        InitTestApplication();
        QString why;
        m_server = StartServer(
            why,
            {{QStringLiteral("guest")},
             {QStringLiteral("user"), {}, false, true, QString::fromLatin1(TSmbServer::UserName)}});
        if (!m_server)
            QSKIP(qPrintable(why));
        m_share = m_server->Folder(0);
    }
    void cleanupTestCase()
    {
        Resume();
        m_server.reset();
    }
    void cleanup() { Resume(); }

    void aCommandOnAStoppedHostLeavesTheWindowWorking_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("rename") << "rename";
        QTest::newRow("new folder") << "new folder";
        QTest::newRow("delete") << "delete";
        QTest::newRow("properties") << "properties";
    }
    void aCommandOnAStoppedHostLeavesTheWindowWorking()
    {
        QFETCH(QString, command);
        // A folder per case: a call the stopped host got may still run once it goes on.
        QString url;
        MakeFile(FreshOnGuest(m_share, m_case, url) + "a.txt", "a");
        TTestDir local;
        for (const char *file : {"one.txt", "two.txt", "three.txt"})
            MakeFile(local.Path() + file, "l");
        TAppFixture app;
        Pane(1).GetFileList(local.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), url, {"a.txt"}));

        // The host takes connections and answers nothing, on the connection in use too.
        m_stopped = ServerProcesses(*m_server);
        QCOMPARE(::kill(m_stopped.first(), SIGSTOP), 0);
        // A connection's process that ended meanwhile needs no stop.
        for (const pid_t pid : m_stopped.mid(1))
            QVERIFY(::kill(pid, SIGSTOP) == 0 || errno == ESRCH);

        app.dialogs.messageAnswers = {Mb::IdYes};
        app.dialogs.inputs = {QStringLiteral("b.txt")};
        QElapsedTimer clock;
        clock.start();
        if (command == QLatin1String("rename"))
            Find<QAction>("N2")->trigger();
        else if (command == QLatin1String("new folder"))
            Find<QAction>("N16")->trigger();
        else if (command == QLatin1String("delete"))
            Find<QToolButton>("DelBtn")->click();
        else
            Find<QAction>("N20")->trigger();
        // The command returned at once and waits on its own; nothing modal holds the window.
        QCOMPARE(RunningFileJobs(), 1);
        QVERIFY(!QApplication::activeModalWidget());

        // The other pane takes keys and lists a folder meanwhile.
        TPaneView *other = PaneList(1);
        other->setCurrentIndex(other->model()->index(0, 0));
        QTest::keyClick(other, Qt::Key_Down);
        QCOMPARE(other->currentIndex().row(), 1);
        MakeFile(local.Path() + "four.txt", "l");
        PaneOf(other).GetFileList(local.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(other));
        QVERIFY(Captions(other).contains("four.txt"));

        // The command's window comes, not before half a second.
        QTRY_VERIFY_WITH_TIMEOUT(CommandWindow(), 10000);
        QVERIFY2(clock.elapsed() >= TJobWindow::kShowDelayMs,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(RunningFileJobs(), 1);
        QVERIFY(!QApplication::activeModalWidget());
        QPushButton *cancel = CommandWindow()->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        other->setCurrentIndex(other->model()->index(2, 0));
        QTest::keyClick(other, Qt::Key_Up);
        QCOMPARE(other->currentIndex().row(), 1);

        // Отмена ends it (the host answers still nothing); a stop is no failure.
        QPointer<QProgressDialog> window = CommandWindow();
        cancel->click();
        // A folder job ends at once; a delete waits for its thread and says so meanwhile.
        if (command == QLatin1String("delete")) {
            QVERIFY(window && window->isVisible());
            QCOMPARE(window->labelText(), QStringLiteral("Остановка…"));
            QVERIFY(!cancel->isEnabled());
        }
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 10000);
        QVERIFY(!CommandWindow());
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        QVERIFY(MainForm->findChildren<TPropertiesFrm *>().isEmpty());
        QCOMPARE(Pane(0).Folder(), url);
        QVERIFY(Row(PaneList(0), "a.txt") >= 0);
        QCOMPARE(Row(PaneList(0), "b.txt"), -1);
    }

    void aCopyStoppedDuringAnOutageEndsAsAStop_data()
    {
        QTest::addColumn<bool>("os"); // the system's copy window, else the program's own
        QTest::addColumn<bool>("toShare");
        QTest::addColumn<bool>("many"); // a folder of small files, else one big file
        QTest::newRow("to the share, own window") << false << true << false;
        QTest::newRow("from the share, own window") << false << false << false;
        QTest::newRow("to the share, system's window") << true << true << false;
        QTest::newRow("from the share, system's window") << true << false << false;
        QTest::newRow("small files to the share, own window") << false << true << true;
        QTest::newRow("small files from the share, system's window") << true << false << true;
    }
    void aCopyStoppedDuringAnOutageEndsAsAStop()
    {
        QFETCH(bool, os);
        QFETCH(bool, toShare);
        QFETCH(bool, many);
        QString url;
        const QString shareDir = FreshOnGuest(m_share, m_case, url);
        TTestDir local;
        const QString from = toShare ? local.Path() : shareDir;
        const QString to = toShare ? shareDir : local.Path();
        // Enough to be mid-way when the host stops: 2000 small files, or a sparse file of 3 GiB
        // that costs no disk to make.
        const QString name = many ? QStringLiteral("tree") : QStringLiteral("big.bin");
        if (many) {
            OpenUp(from + name);
            for (int i = 0; i < 2000; ++i)
                MakeFile(from + name + QStringLiteral("/f%1.txt").arg(i), "small");
        } else {
            QFile big(from + "big.bin");
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(3) << 30));
            big.setPermissions(big.permissions() | QFile::ReadOther | QFile::WriteOther);
        }
        TAppFixture app;
        SetUpForm->CheckBox1->setChecked(os);
        Pane(1).GetFileList(toShare ? url : local.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), toShare ? local.Path() : url, {name}));
        app.dialogs.messageAnswers = {Mb::IdYes};

        // Once data flows the host stops answering, and the stop is asked for in the window.
        QString stopText;
        bool stopDisabled = false, clicked = false, timedOut = false;
        QTimer timeOut;
        timeOut.setSingleShot(true);
        connect(&timeOut, &QTimer::timeout, this, [&] { timedOut = true; });
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (clicked)
                return;
            if (m_stopped.isEmpty()) {
                QDirIterator written(to, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                int files = 0;
                bool flowing = false;
                while (written.hasNext()) {
                    if (written.nextFileInfo().size() > 0)
                        flowing = true;
                    ++files;
                }
                if (many ? files < 100 : !flowing)
                    return;
                m_stopped = ServerProcesses(*m_server);
                for (const pid_t pid : m_stopped)
                    ::kill(pid, SIGSTOP);
            }
            if (os) {
                QProgressDialog *window =
                    MainForm->findChild<QProgressDialog *>(QStringLiteral("ShellCopyProgress"));
                if (!window || !window->isVisible())
                    return;
                QPushButton *cancel = window->findChild<QPushButton *>();
                cancel->click();
                stopText = window->labelText();
                stopDisabled = !cancel->isEnabled();
            } else {
                TCopyForm *form = Find<TCopier>()->Form();
                form->CloseBtn->click();
                stopText = form->FCNameLab->text();
                stopDisabled = !form->CloseBtn->isEnabled();
            }
            clicked = true;
            // Past a share call's time-out (5 s) and its retry.
            timeOut.start(10000);
        });
        poll.start(2);
        Find<QToolButton>("CopyBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        poll.stop();
        const bool endedFirst = !timedOut;
        Resume();

        QVERIFY(clicked);
        QCOMPARE(stopText, QStringLiteral("Остановка…"));
        QVERIFY(stopDisabled);
        // Ended as a stop, while the host was still silent and before a call could time out.
        QVERIFY2(endedFirst, qPrintable(app.dialogs.Messages().join('\n')));
        if (!os)
            QCOMPARE(Find<TCopier>()->Form()->result(), int(TCopyForm::mrCancel));
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        // Past the question before the copy, at most the note of what a stopped folder copy left.
        for (const TShownDialog &box : app.dialogs.shown.mid(1)) {
            QVERIFY2(!(box.flags & Mb::IconError), qPrintable(box.text));
            QVERIFY2(!box.text.contains(SystemErrorText(ETIMEDOUT)), qPrintable(box.text));
        }
        if (many) {
            QCOMPARE(QDir(from + name).entryList(QDir::Files).size(), 2000);
        } else {
            QVERIFY(!QFileInfo::exists(to + name));
            QCOMPARE(QFileInfo(from + name).size(), qint64(3) << 30);
        }
    }

    void aStopBetweenTwoExchangesOfACallEndsIt()
    {
        // The login question comes between the refused exchange and the next try: a stop asked
        // for there must end the call, not wait for the next exchange to pass or time out.
        ForgetSmbLogins();
        TSmbClient client;
        int asked = 0;
        SetSmbAskLogin([&](const QString &, const QString &, QString &user, QString &password) {
            ++asked;
            client.Abort();
            user = QString::fromLatin1(TSmbServer::UserName);
            password = QString::fromLatin1(TSmbServer::Password);
            return true;
        });
        const auto reset = qScopeGuard([] { SetSmbAskLogin({}); });
        int error = 0;
        try {
            client.List(QStringLiteral("smb://alpha/user/"));
        } catch (const ESmbError &e) {
            error = e.ErrorNumber();
        }
        QCOMPARE(error, ECANCELED);
        QCOMPARE(asked, 1);
        // The stop was for that call alone.
        SetSmbAskLogin({});
        QCOMPARE(client.List(QStringLiteral("smb://alpha/guest/")).isEmpty(), false);
    }

    void attributesOnAStoppedHostWaitInTheirWindowUntilStopped()
    {
        QString url;
        MakeFile(FreshOnGuest(m_share, m_case, url) + "a.txt", "a");
        TAppFixture app;
        QVERIFY(ShowAndSelect(PaneList(0), url, {"a.txt"}));
        const QString before = PaneList(0)->Model()->Entry(Row(PaneList(0), "a.txt")).SubText(3);
        m_stopped = ServerProcesses(*m_server);
        QCOMPARE(::kill(m_stopped.first(), SIGSTOP), 0);
        for (const pid_t pid : m_stopped.mid(1))
            QVERIFY(::kill(pid, SIGSTOP) == 0 || errno == ESRCH);

        // The attribute window is a question of its own; while the share does not answer it
        // stays, its buttons still, and its "Отмена" window comes over it.
        bool applied = false, waited = false, stopped = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!AttribFrm->isVisible())
                return;
            if (!applied) {
                applied = true;
                AttribFrm->CheckBox2->setChecked(true);
                AttribFrm->SpeedButton1->click();
                return;
            }
            QProgressDialog *window = CommandWindow(AttribFrm);
            if (!window || stopped)
                return;
            waited = !AttribFrm->SpeedButton1->isEnabled();
            stopped = true;
            window->findChild<QPushButton *>()->click();
        });
        poll.start(10);
        Find<QToolButton>("AttrBtn")->click();
        poll.stop();
        QVERIFY(applied);
        QVERIFY(stopped);
        QVERIFY(waited);
        QCOMPARE(AttribFrm->result(), 2);
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        QCOMPARE(PaneList(0)->Model()->Entry(Row(PaneList(0), "a.txt")).SubText(3), before);
        QTRY_COMPARE(RunningFileJobs(), 0);
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QApplication, TestGuiShareStop>(argc, argv, "guistop");
}

#include "tst_gui_sharestop.moc"
