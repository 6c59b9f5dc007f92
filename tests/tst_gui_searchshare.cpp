// F5 on a search result while the right pane lists a share, in the real main window against a
// real smbd in the test's own network namespace: the result is copied onto the share by the
// copy engine, as the panes' copy does.
#include "TestSupport.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "search/TSearchModel.h"
#include "search/TSearchPage.h"
#include "settings/TSetUpForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace SmbFixture;

// One server is started in initTestCase and kept for the whole run, while each row makes its own
// main window and its own local folder. The members carry what the rows share: the server, the
// name of its first folder and the case counter handed to FreshOnGuest.
class TestGuiSearchShare : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_server;
    QString m_share;
    int m_case = 0;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        QString why;
        m_server = StartServer(why);
        // No server means the test cannot run on this machine. QSKIP in initTestCase skips the
        // rows too, and the reason from StartServer is what the log shows.
        if (!m_server)
            QSKIP(qPrintable(why));
        m_share = m_server->Folder(0);
    }
    void cleanupTestCase() { m_server.reset(); }

    void f5CopiesAResultOntoTheShare_data()
    {
        // The value goes into CheckBox1 of the settings window, so the same result must come out
        // with the system's copy and with the program's own.
        QTest::addColumn<bool>("os");
        QTest::newRow("system copy") << true;
        QTest::newRow("own copy") << false;
    }
    void f5CopiesAResultOntoTheShare()
    {
        QFETCH(bool, os);
        QString url;
        // The same folder comes back in two forms: url is what the pane lists, and folder is the
        // path on the disk behind the share. The copy is checked through folder, so the pane's own
        // view cannot vouch for it.
        const QString folder = FreshOnGuest(m_share, m_case, url);
        TTestDir local;
        MakeFile(local.Path() + QStringLiteral("found.txt"), "found on the disk");
        // The mask *.txt leaves this file out of the results; its absence from the share at the
        // end shows that F5 took the result and not the whole folder.
        MakeFile(local.Path() + QStringLiteral("other.dat"), "not found");

        TAppFixture app;
        SetUpForm->CheckBox1->setChecked(os);
        Pane(1).GetFileList(url, QStringLiteral("*.*"));
        // The listing must have ended before the search page is used, because the folder of the
        // right pane is where F5 copies to.
        QVERIFY(ListingDone(PaneList(1)));
        QCOMPARE(Pane(1).Folder(), url);

        Find<QToolButton>("SFbtn")->click();
        TSearchPage &page = *Find<TSearchPage>();
        page.ComboBox1->setEditText(local.Path());
        page.ComboBox2->setEditText(QStringLiteral("*.txt"));
        page.StartSFBtn->click();
        QTRY_VERIFY(page.StartSFBtn->isEnabled());
        // The button is enabled again when the search ends, but index(0, 0) below is valid only
        // once the view's model holds the row, so the row is waited for separately.
        QTRY_COMPARE(page.SearchLV->model()->rowCount(), 1);
        page.SearchLV->setCurrentIndex(page.SearchLV->model()->index(0, 0));
        QVERIFY(FocusOn(page.SearchLV));

        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(page.SearchLV, Qt::Key_F5);
        // The copy runs as a job after the key press returns. Errors and the copied file are
        // looked at once no job is left, with a minute allowed for the server.
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        QCOMPARE(app.dialogs.Messages().size(), 1); // the question
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        QFile copy(folder + QStringLiteral("found.txt"));
        QTRY_VERIFY(copy.exists());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("found on the disk"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("other.dat")));
        // The right pane shows the copy.
        QVERIFY(ListingDone(PaneList(1)));
        QTRY_VERIFY(Captions(PaneList(1)).contains(QStringLiteral("found.txt")));
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QApplication, TestGuiSearchShare>(argc, argv, "guisearchshare");
}

#include "tst_gui_searchshare.moc"
