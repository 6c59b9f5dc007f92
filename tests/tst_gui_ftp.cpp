// The FTP page on a plain window with a small host standing for the rest of the main window,
// against a real pyftpdlib server (and a scripted one for hostile names and silence).

#include "CoreSupport.h"
#include "TestSupport.h"
#include "Undeletable.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include "components/TMyList.h"
#include "ftp/FtpLogins.h"
#include "ftp/FtpTestServer.h"
#include "ftp/SshdFixture.h"
#include "ftp/TFtpClient.h"
#include "ftp/TFtpListModel.h"
#include "ftp/TFtpPage.h"
#include "ftp/TSftpClient.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// The rest of the window as the page sees it.
class TTestHost : public TFtpHost
{
public:
    // The tests join file names to this with a plain +, so the value has to end in a slash. An
    // empty string stands for a left pane that has no folder, as in noLeftFolderNoDownload.
    QString folder;
    bool leftShown = true;
    // Counts the calls instead of listing anything, which lets a test tell the two download ways
    // apart: the copy command adds one even when the download fails, the double click leaves the
    // count as it was.
    int listedAgain = 0;
    int closed = 0;
    // Tests fill this by position. {true, true, "send me.txt", false} is a file to upload, the
    // same with true at the end is a folder, and {true, false, QString(), false} has no entry to
    // offer. Left at its default, the copy command takes the file from the focused FTP list
    // instead.
    TLeftSelection selection;

    QString LeftFolder() const override { return folder; }
    bool LeftPaneShown() const override { return leftShown; }
    void ListLeftAgain() override { ++listedAgain; }
    TLeftSelection LeftFocusedSelection() const override { return selection; }
    void CloseFtpPage() override { ++closed; }
};

/// A folder nobody can write: immutable when running as root, read-only otherwise.
class TUnwritableDir
{
public:
    // Permission bits do not stop root, so mode 0555 would prove nothing in a run as root; there
    // the folder gets the immutable flag. Some file systems do not support that flag, so the
    // outcome is kept for IsValid() and the caller skips its test when it is false.
    explicit TUnwritableDir(const QString &path)
        : m_path(path)
    {
        QDir().mkpath(path);
        m_ok = geteuid() == 0 ? SetImmutable(true)
                              : chmod(QFile::encodeName(path).constData(), 0555) == 0;
    }
    // Undoes the same step the constructor took, chosen again by the user id. An immutable folder
    // can be neither filled nor deleted, even by root, so leaving the flag on would block the
    // later removal of the test's folders.
    ~TUnwritableDir()
    {
        if (geteuid() == 0)
            SetImmutable(false);
        else
            chmod(QFile::encodeName(m_path).constData(), 0755);
    }
    bool IsValid() const { return m_ok; }

private:
    bool SetImmutable(bool on) { return SetImmutableFlag(m_path, on); }
    QString m_path;
    bool m_ok = false;
};

/// Closes \a window once \a server got RETR, looking every 10 ms on \a watch; \a
/// connectedAfterClose tells whether \a page was still connected right after the close.
void CloseOnRetr(QTimer &watch,
                 const TScriptedFtpServer &server,
                 QWidget *window,
                 TFtpPage *page,
                 bool &connectedAfterClose)
{
    // The timer is also the context object, so the lambda goes away with it. It holds references
    // to the server and to the result, so both must live as long as the timer runs. It fires while
    // the download is still waiting further up the stack, which works because that wait keeps the
    // event loop turning.
    QObject::connect(&watch, &QTimer::timeout, &watch,
                     [&watch, &server, window, page, &connectedAfterClose] {
                         if (!server.Received("RETR"))
                             return;
                         // Stopped before the close, so that a further tick cannot close the
                         // window a second time and overwrite the result.
                         watch.stop();
                         window->close();
                         // Read straight after close() returns, with no trip through the event
                         // loop between them. A false here therefore means the close itself ended
                         // the connection, not something that came later.
                         connectedAfterClose = page->IdFTP1->Connected();
                         // Without the abort the wait would last for ever; end it so the test can
                         // report.
                         if (connectedAfterClose)
                             page->IdFTP1->Disconnect();
                     });
    watch.start(10);
}

using CoreSupport::ReadOrMissing;

// Creates the missing parent folders first, since QFile creates files but not folders. WriteOnly
// truncates, so a file that is already there is replaced as a whole.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}
} // namespace

class TstGuiFtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void controlsAndDefaults();
    void badPortIsConversionError_data();
    void badPortIsConversionError();
    void refusedConnection();
    void connectBrowseDisconnect();
    void firstListingFailsStaysConnected();
    void doubleClickDownload();
    void doubleClickOutsideFilePaneDoesNothing();
    void doubleClickOnLinks();
    void downloadIntoUnwritableFolder();
    void copyCommandDownload();
    void copyCommandUpload();
    void copyCommandUploadSkipsFolders();
    void dropTwoFilesAndAFolder();
    void dropWhileDisconnectedDoesNothing();
    void deleteFileAndNonEmptyFolder();
    void newFolderAndCancel();
    void hostileNamesAreNotWritten();
    void noLeftFolderNoDownload();
    void bigListing();
    void silentServerDisconnectButton();
    void silentServerTimesOutAsSet();
    void busyConnectionRefusesCommands();
    void savedLogins();
    void plainLoginFileProtectedAfterChange();
    void loadedLoginsComeBeforeOneAddedLater();
    void failedLoginSaveKeepsRecord();
    void eachNameGoesBackAsListed();
    void typedNameInUtf8AfterA1251Greeting();
    void quotedFolderSurvivesRefresh();
    void controlCharacterNamesRefused_data();
    void controlCharacterNamesRefused();
    void closingTheWindowAbortsTheTransfer();
    void disconnectDuringNameLookup();
    void damagedKeyOffersNewKey();
    void hostFormsOnThePage();
    void savedLoginKeepsFormAndPort();
    void sftpOnThePage();

private:
    void Connect(int port,
                 const QString &user = QStringLiteral("user"),
                 const QString &password = QStringLiteral("secret"));
    // Returns -1 when no entry has the caption, so the tests can use it both to find a row and to
    // check that an entry is gone.
    int Row(const QString &caption) const;
    void Select(const QString &caption);
    QStringList Captions() const;
    QString Root() const { return m_root.Path(); }

    // The folder the FTP server shows as "/". It is declared before m_server, so it is destroyed
    // after it and the server does not outlive what it serves.
    TTestDir m_root;
    // Holds the local side: the program folder, the settings, the logs and the left folders of all
    // tests.
    TTestDir m_local;
    std::unique_ptr<TPyFtpServer> m_server;
    // Takes the place of the message boxes. A test puts its replies in messageAnswers or inputs
    // before the step that asks, then reads what was asked from shown, in the order of asking.
    TScriptedDialogs m_dialogs;
    std::unique_ptr<QWidget> m_window;
    TTestHost m_host;
    // Belongs to the page made by the latest init() and is replaced by the next one. A pointer to
    // one of its controls must not be kept across an init() call inside a test.
    TFtpPage *m_page = nullptr;
    // Ends in a slash like the other folders from MakeDir; Tavrix.ini and lpmem.lst are written
    // right behind it.
    QString m_program;
    // Counts the init() calls, not the tests: a test that calls init() again to imitate a new
    // start also gets a new left folder.
    int m_leftCount = 0;
};

// The environment has to be set before the first page is built, because the page finds its program
// folder, its settings and the key of the saved logins through it. If a check here fails, Qt Test
// runs none of the test functions.
void TstGuiFtp::initTestCase()
{
    InitTestApplication();
    m_program = m_local.MakeDir(QStringLiteral("program"));
    // Points the program folder at a temporary one, so the tests neither read nor change the saved
    // logins and settings of the user who runs them.
    qputenv("TAVRIX_DIR", QFile::encodeName(m_program));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_local.MakeDir(QStringLiteral("config"))));
    // No session bus: the saved logins' key stays in the test's own key file.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_local.MakeDir(QStringLiteral("run"))));
    // The XDG rules ask that the runtime folder be open to its owner alone, so the mode is set by
    // hand rather than left to the umask.
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::make_unique<TPyFtpServer>(Root(), m_local.File(QStringLiteral("ftp.log")));
    QVERIFY2(m_server->IsRunning(), "pyftpdlib did not start");
}

// Stops the server here rather than in the destructor of the test object, while the served folder
// and the log folder still exist.
void TstGuiFtp::cleanupTestCase()
{
    m_server.reset();
}

// Runs before each test, and some tests also call it themselves to imitate a new start of the
// program. In that case no cleanup() comes first: assigning m_window destroys the old window, and
// the dialog script and the host are reset, so anything a test has put there must be set again.
void TstGuiFtp::init()
{
    SetDialogs(&m_dialogs);
    // Replaces the content of the object, not the object itself, so the pointer given to
    // SetDialogs stays good.
    m_dialogs = TScriptedDialogs();
    m_host = TTestHost();
    // A fresh left folder for each test, so no download of an earlier one is seen.
    m_host.folder = m_local.MakeDir(QStringLiteral("left%1").arg(++m_leftCount));
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 400);
    auto *layout = new QVBoxLayout(m_window.get());
    auto *page = new QWidget(m_window.get());
    page->setObjectName(QStringLiteral("ftptab"));
    layout->addWidget(page);
    m_page = new TFtpPage(page, m_host);
    m_page->SetDefaults(QStringLiteral("tavrix@localhost"));
    // Reads lpmem.lst at this moment. A test that wants certain logins must write the file first
    // and then call init(), since a file written later is not seen by this page.
    m_page->LoadSavedLogins();
    m_window->show();
    // Focus and positions of the controls mean something only once the window is really on screen,
    // so the test does not start before that.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Ends the connection while the page and its window still exist, then destroys them. The dialog
// script is taken away last, so a box raised while the page goes down still reaches the script and
// does not stop the run.
void TstGuiFtp::cleanup()
{
    if (m_page->IdFTP1->Connected())
        m_page->IdFTP1->Disconnect();
    m_window.reset();
    SetDialogs(nullptr);
}

// Set ftpdir before calling this, because the click also lists that folder. With FTP the click
// returns only after the login and the first listing have ended or failed, so the tests compare
// right after it with no waiting. The event loop turns in the meantime, which is how timers can
// press buttons during the call.
void TstGuiFtp::Connect(int port, const QString &user, const QString &password)
{
    m_page->ftphost->setText(QStringLiteral("127.0.0.1"));
    m_page->ftpport->setText(QString::number(port));
    m_page->FtpUN->setEditText(user);
    m_page->ftpPWD->setEditText(password);
    m_page->ftpconbtn->click();
}

int TstGuiFtp::Row(const QString &caption) const
{
    for (int i = 0; i < m_page->FTPLVModel->Count(); ++i)
        if (m_page->FTPLVModel->Entry(i).Caption == caption)
            return i;
    return -1;
}

// Replaces the selection with the one row. A missing caption fails the test, but QVERIFY2 returns
// only from this helper, so the caller goes on with the selection it had.
void TstGuiFtp::Select(const QString &caption)
{
    const int row = Row(caption);
    QVERIFY2(row >= 0, qPrintable(caption));
    m_page->FTPLV->selectionModel()->select(m_page->FTPLVModel->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

// Gives the names in the order of the model, not of the server, so comparing the whole list also
// checks the sorting: folders first, then files.
QStringList TstGuiFtp::Captions() const
{
    QStringList names;
    for (const TFtpEntry &e : m_page->FTPLVModel->Entries())
        names.append(e.Caption);
    return names;
}

void TstGuiFtp::controlsAndDefaults()
{
    QCOMPARE(m_page->Label7->text(), QStringLiteral("user"));
    QCOMPARE(m_page->Label8->text(), QStringLiteral("pass"));
    QCOMPARE(m_page->Label9->text(), QStringLiteral("host"));
    QCOMPARE(m_page->Label10->text(), QStringLiteral("dir"));
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("anonymous"));
    // This is the text init() passed to SetDefaults. It stands in the password box as the
    // anonymous login's password, hidden like a real one.
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("tavrix@localhost"));
    QCOMPARE(m_page->ftpPWD->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(m_page->ftphost->text(), QString());
    QCOMPARE(m_page->ftpport->text(), QStringLiteral("21"));
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/"));
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(m_page->ftpconbtn->isCheckable() && !m_page->ftpconbtn->isChecked());
    QCOMPARE(m_page->ftpupbtn->toolTip(), QStringLiteral("Назад"));
    QCOMPARE(m_page->ftprembtn->toolTip(), QStringLiteral("Запомнить логин и пароль"));
    QCOMPARE(m_page->ftpgetrembtn->toolTip(), QStringLiteral("Логины и пароли"));
    QCOMPARE(m_page->FTPLVModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Name"));
    QCOMPARE(m_page->FTPLVModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Size"));
    QCOMPARE(m_page->FTPLV->columnWidth(0), 250);
    QCOMPARE(m_page->FTPLV->columnWidth(1), 110);
    QCOMPARE(m_page->FTPLV->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(m_page->ImageList1.size(), 13);
    for (const QIcon &icon : m_page->ImageList1)
        QVERIFY(!icon.isNull());
    QCOMPARE(m_page->N36->text(), QStringLiteral("Создать папку"));
    QVERIFY(m_page->N35->isSeparator());
    QCOMPARE(m_page->Delete1->text(), QStringLiteral("Delete"));
    QVERIFY(!m_page->Delete1->icon().isNull());
    QCOMPARE(m_page->ftppb->maximum(), 100);
    QCOMPARE(m_page->ftppb->value(), 0);
    QCOMPARE(m_page->ftplb->count(), 0);
    // The progress bar runs along the bottom, the log above it, the list above the log.
    QVERIFY(m_page->ftppb->y() > m_page->ftplb->y());
    QVERIFY(m_page->ftplb->y() > m_page->FTPLV->y());
    // Looks the controls up from the window, so each must keep its object name and stay somewhere
    // below the window in the widget tree.
    for (const char *name :
         {"FtpUN", "ftpPWD", "ftphost", "ftpport", "ftpdir", "ftpconbtn", "ftpupbtn", "ftprembtn",
          "ftpgetrembtn", "BitBtn2", "FTPLV", "ftplb", "ftppb"})
        QVERIFY2(m_window->findChild<QWidget *>(QLatin1String(name)), name);
    // The page does not hide itself: it asks its host to close it, and here the host only counts
    // the request.
    m_page->BitBtn2->click();
    QCOMPARE(m_host.closed, 1);
}

// The rows fail for different reasons: "abc" is no number at all, 70000 is above the highest port,
// 65535, and 0 is a number that no server can be reached at. All three must end in the same
// message.
void TstGuiFtp::badPortIsConversionError_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("letters") << "abc";
    QTest::newRow("too large") << "70000";
    QTest::newRow("zero") << "0";
}

// The order of the page's steps shows in the log. "Try connect to" is written with the port as
// typed, then the port is converted and fails, so this one line is all there is and the button
// springs back to "connect".
void TstGuiFtp::badPortIsConversionError()
{
    QFETCH(QString, port);
    TScriptedFtpServer server; // would see a connection if one were tried
    m_page->ftphost->setText(QStringLiteral("127.0.0.1"));
    m_page->ftpport->setText(port);
    m_page->ftpconbtn->click();
    QCOMPARE(m_dialogs.Errors(),
             QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(port)});
    QCOMPARE(m_page->ftplb->item(0)->text(), QStringLiteral("Try connect to 127.0.0.1:") + port);
    QCOMPARE(m_page->ftplb->count(), 1);
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
}

void TstGuiFtp::refusedConnection()
{
    // Port 0 makes the system pick a free port. Closing the socket at once leaves a number that
    // nobody listens on, so the connection is refused quickly instead of timing out.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    Connect(port);
    QCOMPARE(m_dialogs.Errors().size(), 1);
    // The window loads Qt's own translations, so the socket's reason comes in Russian.
    // In Russian whether or not Qt's translations are loaded, with no English reason inside.
    QCOMPARE(m_dialogs.Errors().at(0),
             QStringLiteral("Нет соединения с сервером: сервер отказал в соединении."));
    QCOMPARE(m_page->ftplb->item(0)->text(),
             QStringLiteral("Try connect to 127.0.0.1:%1").arg(port));
    QCOMPARE(m_page->ftplb->item(1)->text(), QStringLiteral("Resolving hostname 127.0.0.1."));
    QCOMPARE(m_page->ftplb->item(2)->text(), QStringLiteral("Connecting to 127.0.0.1."));
    // The newest log line is made the current one, which keeps the end of the log in view as lines
    // are added.
    QCOMPARE(m_page->ftplb->currentRow(), m_page->ftplb->count() - 1);
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
}

// Goes through one whole session against the real server: connect in a given folder, enter a
// folder, go up, type a path, leave the page and disconnect. It then checks what the server saw.
void TstGuiFtp::connectBrowseDisconnect()
{
    m_root.MakeDir(QStringLiteral("browse/sub"));
    m_root.MakeFile(QStringLiteral("browse/a.txt"), "a");
    // The names are chosen for the order: by name alone 0first.zip would come first, so finding
    // "sub" before it shows that folders are sorted ahead of files.
    m_root.MakeFile(QStringLiteral("browse/0first.zip"), "z");
    m_root.MakeFile(QStringLiteral("browse/sub/inner.txt"), "i");
    m_page->ftpdir->setText(QStringLiteral("/browse"));
    Connect(m_server->Port());
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QVERIFY(m_page->ftpconbtn->isChecked());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("disconnect"));
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/browse"));
    QCOMPARE(Captions(), QStringList({"sub", "0first.zip", "a.txt"}));
    QCOMPARE(m_page->FTPLVModel->Entry(0).ImageIndex, 1);
    QCOMPARE(m_page->FTPLVModel->Entry(1).ImageIndex, 2);
    QCOMPARE(m_page->FTPLVModel->Entry(2).Size, QStringLiteral("1"));
    // Set once the first listing has been asked for and the session is in use.
    QVERIFY(m_page->FtpWorkStarted);
    QVERIFY(m_page->ftplb->findItems(QStringLiteral("Connection established"), Qt::MatchExactly)
                .size() == 1);

    Select(QStringLiteral("sub"));
    // Slots that are not reached through a button are called inside Guard, and a failure in them
    // is then read from m_dialogs.Errors().
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/browse/sub"));
    QCOMPARE(Captions(), QStringList{"inner.txt"});
    m_page->ftpupbtn->click();
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/browse"));
    m_page->ftpdir->setText(QStringLiteral("/browse/sub"));
    // Return in the folder box lists the typed path directly, with no need to connect again.
    QTest::keyClick(m_page->ftpdir, Qt::Key_Return);
    QCOMPARE(Captions(), QStringList{"inner.txt"});

    // Leaving the page keeps the connection.
    Guard([&] { m_page->BitBtn2Click(); });
    QVERIFY(m_page->IdFTP1->Connected());

    m_page->ftpconbtn->click();
    QVERIFY(!m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
    // After the disconnect the folder box goes back to "/" and the list is emptied, so nothing of
    // the old session is shown as if it could still be used.
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/"));
    QCOMPARE(m_page->FTPLVModel->Count(), 0);
    // The log is written by another process, so the last command may turn up a little after the
    // client has finished. It is waited for before the order is checked.
    QTRY_VERIFY(m_server->Log().contains(QLatin1String("<- QUIT")));
    const QString log = m_server->Log();
    // Searches forward from the last LIST, so that an ABOR or QUIT of an earlier session in the
    // shared log cannot satisfy the check. The order wanted is LIST, then ABOR, then QUIT.
    const qsizetype list = log.lastIndexOf(QLatin1String("<- LIST"));
    const qsizetype abor = log.indexOf(QLatin1String("<- ABOR"), list);
    QVERIFY(abor > list);
    QVERIFY(log.indexOf(QLatin1String("<- QUIT"), abor) > abor);
    QVERIFY(!log.contains(QLatin1String("secret")));
    QCOMPARE(m_page->ftplb->item(m_page->ftplb->count() - 1)->text(),
             QStringLiteral("Disconnected."));
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    // Double click while not connected does nothing.
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY(m_dialogs.shown.isEmpty());
}

// The login and the first listing are separate steps. When the listing gets a 550 the session is
// kept and the typed path stays in the box, so the user can correct it without logging in again.
void TstGuiFtp::firstListingFailsStaysConnected()
{
    m_page->ftpdir->setText(QStringLiteral("/no/such/folder"));
    Connect(m_server->Port());
    QCOMPARE(m_dialogs.Errors().size(), 1);
    QVERIFY(m_dialogs.Errors().at(0).startsWith(QLatin1String("550")));
    QVERIFY(m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("disconnect"));
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/no/such/folder"));
}

void TstGuiFtp::doubleClickDownload()
{
    // The bytes run through all 256 values, because 7 is odd: 0, 7, 14 and so on, with index 37
    // giving 259, cut to 3. CR and LF are among them, so a transfer in text mode or a mistake at a
    // block border would change the content.
    QByteArray data(300000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    m_root.MakeFile(QStringLiteral("dl/file one.bin"), data);
    m_root.MakeFile(QStringLiteral("dl/Файл.txt"), "кириллица");
    // A file of the same name is already there. The answer No must leave it as it is, the answer
    // Yes must replace it, so the test sees which of the two happened from the content.
    WriteFile(m_host.folder + QStringLiteral("file one.bin"), "old");
    m_page->ftpdir->setText(QStringLiteral("/dl"));
    Connect(m_server->Port());
    Select(QStringLiteral("file one.bin"));
    m_dialogs.messageAnswers = {Mb::IdNo};
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("file one.bin")), QByteArray("old"));

    m_dialogs.messageAnswers = {Mb::IdYes};
    // Clears the first question, so that index 0 below is the question of the second try and index
    // 1 the "received" box after it.
    m_dialogs.shown.clear();
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_dialogs.shown.at(0).text,
             QStringLiteral("Загрузить файл в папку ") + m_host.folder + QStringLiteral("?"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Загрузка файла"));
    QCOMPARE(m_dialogs.shown.at(0).flags, int(Mb::YesNo));
    QCOMPARE(m_dialogs.shown.at(1).text, QStringLiteral("received"));
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("file one.bin")), data);
    QCOMPARE(m_host.listedAgain, 0);
    QCOMPARE(m_page->ftppb->value(), 0);
    // After the download the bar goes back to 0 but keeps its range, which is the size of the
    // file, 300000. The range is counted in bytes, not in percent as at the start.
    QCOMPARE(m_page->ftppb->maximum(), data.size());
    QCOMPARE(m_page->IdFTP1->TransferType(), TFtpClient::ftBinary);

    Select(QStringLiteral("Файл.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("Файл.txt")), QByteArray("кириллица"));
}

// A listing marks an entry as a link without telling what kind of thing it leads to. The page
// therefore tries to enter it first and offers a download when the server refuses, and the test
// follows both ways.
void TstGuiFtp::doubleClickOnLinks()
{
    m_root.MakeFile(QStringLiteral("ln/realdir/inner.txt"), "i");
    m_root.MakeFile(QStringLiteral("ln/real.txt"), "the target");
    // The targets are relative, so they are resolved from the folder of the link and hold inside
    // the part of the disk the server shows.
    QVERIFY(QFile::link(QStringLiteral("realdir"), Root() + QStringLiteral("ln/todir")));
    QVERIFY(QFile::link(QStringLiteral("real.txt"), Root() + QStringLiteral("ln/tofile")));
    m_page->ftpdir->setText(QStringLiteral("/ln"));
    Connect(m_server->Port());
    QVERIFY(Row(QStringLiteral("todir")) >= 0 && Row(QStringLiteral("tofile")) >= 0);
    QVERIFY(m_page->FTPLVModel->Entry(Row(QStringLiteral("tofile"))).Link);
    // The link to a file has the same picture as a folder, since its target is not known at
    // listing time.
    QCOMPARE(m_page->FTPLVModel->Entry(Row(QStringLiteral("tofile"))).ImageIndex, 1);

    // A link to a folder is entered.
    Select(QStringLiteral("todir"));
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(Captions(), QStringList{"inner.txt"});
    QVERIFY(m_dialogs.shown.isEmpty());
    m_page->ftpupbtn->click();
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/ln"));

    // A link to a file: the server refuses CWD, so it is offered as a download.
    Select(QStringLiteral("tofile"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Загрузка файла"));
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("tofile")), QByteArray("the target"));
    // The refused CWD must not change the folder shown, or the next refresh would list a wrong
    // path.
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/ln"));
}

// With the left half showing something other than files there is no visible target folder, so the
// double click is dropped before any question, even though LeftFolder() would still give a path.
void TstGuiFtp::doubleClickOutsideFilePaneDoesNothing()
{
    m_root.MakeFile(QStringLiteral("dl2/x.txt"), "x");
    m_page->ftpdir->setText(QStringLiteral("/dl2"));
    Connect(m_server->Port());
    m_host.leftShown = false;
    Select(QStringLiteral("x.txt"));
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(m_host.folder + QStringLiteral("x.txt")));
}

void TstGuiFtp::downloadIntoUnwritableFolder()
{
    m_root.MakeFile(QStringLiteral("dl3/x.txt"), "x");
    const QString folder = m_local.Path() + QStringLiteral("locked/");
    // Has to live until the end of the test: its destructor makes the folder writable again, so a
    // narrower scope would let the download succeed.
    TUnwritableDir locked(folder);
    if (!locked.IsValid())
        QSKIP("this file system cannot make a folder unwritable");
    m_host.folder = folder;
    m_page->ftpdir->setText(QStringLiteral("/dl3"));
    Connect(m_server->Port());
    Select(QStringLiteral("x.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(m_dialogs.Errors().size(), 1);
    QVERIFY2(m_dialogs.Errors().at(0).startsWith(QLatin1String("Cannot create file")),
             qPrintable(m_dialogs.Errors().at(0)));
    // The failure comes when the local file is created, so nothing may be left in the folder, no
    // "received" may be shown, and the session must still be usable.
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(!m_dialogs.Messages().contains(QStringLiteral("received")));
    QVERIFY(m_page->IdFTP1->Connected());
}

void TstGuiFtp::copyCommandDownload()
{
    m_root.MakeFile(QStringLiteral("cp/get.txt"), "got it");
    m_page->ftpdir->setText(QStringLiteral("/cp"));
    Connect(m_server->Port());
    Select(QStringLiteral("get.txt"));
    // The copy command works in either direction, and here the focus makes the FTP list the
    // source. The focus arrives through the event loop, so it is waited for.
    m_page->FTPLV->setFocus();
    QTRY_VERIFY(m_page->FTPLV->hasFocus());
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpCopy(); });
    QCOMPARE(m_dialogs.shown.at(0).text, QStringLiteral("Загрузить файл get.txt в папку ") +
                                             m_host.folder + QStringLiteral("?"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Загрузка файла"));
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("get.txt")), QByteArray("got it"));
    QCOMPARE(m_host.listedAgain, 1);

    // A failed download lists the left pane again all the same.
    m_root.MakeFile(QStringLiteral("cp/gone.txt"), "soon gone");
    // Lists the folder while gone.txt exists and deletes the file afterwards behind the page's
    // back. The row is then stale, and the server refuses the download although the page still
    // shows the name.
    Guard([&] { m_page->GetFtpList(QStringLiteral("/cp")); });
    QFile::remove(Root() + QStringLiteral("cp/gone.txt"));
    Select(QStringLiteral("gone.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpCopy(); });
    QCOMPARE(m_dialogs.Errors().size(), 1);
    QCOMPARE(m_host.listedAgain, 2);
}

void TstGuiFtp::copyCommandUpload()
{
    m_root.MakeDir(QStringLiteral("up"));
    WriteFile(m_host.folder + QStringLiteral("send me.txt"), "uploaded bytes");
    m_page->ftpdir->setText(QStringLiteral("/up"));
    Connect(m_server->Port());
    // A selected file in the left pane makes the same command an upload. The first run is answered
    // No and must send nothing, the second is answered Yes.
    m_host.selection = {true, true, QStringLiteral("send me.txt"), false};
    m_dialogs.messageAnswers = {Mb::IdNo};
    Guard([&] { m_page->FtpCopy(); });
    QCOMPARE(m_dialogs.shown.at(0).text,
             QStringLiteral("Копировать файл send me.txt на фтп 127.0.0.1/up ?"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Копирование файла на ФТП сервер"));
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("up/send me.txt")));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpCopy(); });
    QCOMPARE(ReadOrMissing(Root() + QStringLiteral("up/send me.txt")),
             QByteArray("uploaded bytes"));
    // The upload ends with a new listing of the server folder, so the sent file is seen in the
    // list without a further command.
    QCOMPARE(Captions(), QStringList{"send me.txt"});
    QVERIFY(m_dialogs.Errors().isEmpty());
}

void TstGuiFtp::copyCommandUploadSkipsFolders()
{
    m_root.MakeDir(QStringLiteral("up2"));
    m_page->ftpdir->setText(QStringLiteral("/up2"));
    Connect(m_server->Port());
    // "[..]" is the row that leads up in the left pane. It counts as a folder like "folder"
    // itself, and for both the command ends without asking anything.
    for (const QString &name : {QStringLiteral("[..]"), QStringLiteral("folder")}) {
        m_host.selection = {true, true, name, true};
        Guard([&] { m_page->FtpCopy(); });
    }
    m_host.selection = {true, false, QString(), false};
    Guard([&] { m_page->FtpCopy(); });
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TstGuiFtp::dropTwoFilesAndAFolder()
{
    m_root.MakeDir(QStringLiteral("drop"));
    const QString a = m_local.MakeFile(QStringLiteral("dropsrc/one.txt"), "1");
    const QString b = m_local.MakeFile(QStringLiteral("dropsrc/two.txt"), "22");
    const QString folder = m_local.MakeDir(QStringLiteral("dropsrc/folder"));
    m_page->ftpdir->setText(QStringLiteral("/drop"));
    Connect(m_server->Port());
    // FtpDrop takes the point in coordinates of the window and decides by it whether the drop hit
    // the list, so the middle of the list is converted from the list's own coordinates.
    const QPoint inside = m_page->FTPLV->mapTo(m_window.get(), m_page->FTPLV->rect().center());
    // Outside the list: nothing.
    Guard([&] { m_page->FtpDrop({a}, m_page->ftplb->mapTo(m_window.get(), QPoint(2, 2))); });
    QVERIFY(m_dialogs.shown.isEmpty());
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpDrop({a, folder, b}, inside); });
    QCOMPARE(m_dialogs.shown.size(), 1);
    // The question names each file on a line of its own, ending in CR LF, and leaves the folder
    // out. For {a, folder, b} it is a, line end, b, line end; dropping the folder alone gives an
    // empty text.
    QCOMPARE(m_dialogs.shown.at(0).text, a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Копировать файлы на фтп?"));
    QCOMPARE(ReadOrMissing(Root() + QStringLiteral("drop/one.txt")), QByteArray("1"));
    QCOMPARE(ReadOrMissing(Root() + QStringLiteral("drop/two.txt")), QByteArray("22"));
    QCOMPARE(Captions(), QStringList({"one.txt", "two.txt"}));
    // Only folders: the question all the same, with nothing in it.
    m_dialogs.messageAnswers = {Mb::IdNo};
    Guard([&] { m_page->FtpDrop({folder}, inside); });
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(1).text, QString());
}

// The point lies inside the list, so the missing connection is the one reason for the drop to be
// ignored.
void TstGuiFtp::dropWhileDisconnectedDoesNothing()
{
    const QString a = m_local.MakeFile(QStringLiteral("dropsrc2/one.txt"), "1");
    Guard([&] {
        m_page->FtpDrop({a}, m_page->FTPLV->mapTo(m_window.get(), m_page->FTPLV->rect().center()));
    });
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TstGuiFtp::deleteFileAndNonEmptyFolder()
{
    // The file inside makes the folder impossible to remove, as the server deletes only empty
    // folders. That gives the refusal wanted further down.
    m_root.MakeFile(QStringLiteral("del/full/inside.txt"), "i");
    m_root.MakeFile(QStringLiteral("del/f1.txt"), "1");
    m_root.MakeFile(QStringLiteral("del/f2.txt"), "2");
    m_page->ftpdir->setText(QStringLiteral("/del"));
    Connect(m_server->Port());
    // Two selected: only the first goes.
    Select(QStringLiteral("f1.txt"));
    // Select without Clear adds a second row to the one already chosen. The order matters: f1.txt
    // was selected first and is the one to go.
    m_page->FTPLV->selectionModel()->select(m_page->FTPLVModel->index(Row("f2.txt"), 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    m_dialogs.messageAnswers = {Mb::IdYes};
    m_page->Delete1->trigger();
    QCOMPARE(m_dialogs.shown.at(0).text, QStringLiteral("Удалить файл ?"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Внимание удаление"));
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("del/f1.txt")));
    QVERIFY(QFileInfo::exists(Root() + QStringLiteral("del/f2.txt")));
    QCOMPARE(Captions(), QStringList({"full", "f2.txt"}));

    Select(QStringLiteral("full"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    m_page->Delete1->trigger();
    QCOMPARE(m_dialogs.shown.at(1).text, QStringLiteral("Удалить папку ?"));
    QCOMPARE(m_dialogs.Errors().size(), 1);
    // The refusal is the server's own 550 text. The list must still show the folder, because
    // nothing was deleted.
    QVERIFY(m_dialogs.Errors().at(0).startsWith(QLatin1String("550")));
    QCOMPARE(Captions(), QStringList({"full", "f2.txt"}));
    QVERIFY(QFileInfo(Root() + QStringLiteral("del/full")).isDir());
}

void TstGuiFtp::newFolderAndCancel()
{
    m_root.MakeDir(QStringLiteral("mk"));
    m_page->ftpdir->setText(QStringLiteral("/mk"));
    Connect(m_server->Port());
    // No value stands for the cancelled input box, the empty string below for one confirmed with
    // nothing typed. Neither may reach the server, which the missing MKD in its log shows.
    m_dialogs.inputs = {std::nullopt};
    m_page->N36->trigger();
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Введите название папки"));
    QCOMPARE(m_dialogs.shown.at(0).text, QString());
    QCOMPARE(m_dialogs.shown.at(0).initial, QString());
    m_dialogs.inputs = {QString()};
    m_page->N36->trigger();
    QVERIFY(!m_server->Log().contains(QLatin1String("<- MKD")));
    m_dialogs.inputs = {QStringLiteral("новая папка")};
    m_page->N36->trigger();
    QVERIFY(QFileInfo(Root() + QStringLiteral("mk/новая папка")).isDir());
    QCOMPARE(Captions(), QStringList{"новая папка"});
    QVERIFY(m_page->FTPLVModel->Entry(0).IsFolder());
}

// A real server does not list names like these, so the scripted one sends them. Each name is
// refused with one box and no RETR, whatever the answer set for a question would have been.
void TstGuiFtp::hostileNamesAreNotWritten()
{
    TScriptedFtpServer server;
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 ../evil\r\n"
                     "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 a/b\r\n";
    server.files["../evil"] = "evil";
    server.files["a/b"] = "evil";
    Connect(server.Port());
    QCOMPARE(Captions().size(), 2);
    for (const QString &name : {QStringLiteral("../evil"), QStringLiteral("a/b")}) {
        Select(name);
        m_dialogs.messageAnswers = {Mb::IdYes};
        Guard([&] { m_page->FTPLVDblClick(); });
    }
    QCOMPARE(m_dialogs.Messages().size(), 2);
    QVERIFY(m_dialogs.Messages().at(0).contains(QLatin1String("../evil")));
    QVERIFY(!server.Received("RETR"));
    // The left folder lies directly inside m_local, so "left folder" plus "../evil" would end up
    // exactly here. The entry is looked for at this place as well as in the left folder itself.
    QVERIFY(!QFileInfo::exists(m_local.Path() + QStringLiteral("evil")));
    QVERIFY(QDir(m_host.folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TstGuiFtp::noLeftFolderNoDownload()
{
    m_root.MakeFile(QStringLiteral("nf/x.txt"), "x");
    m_page->ftpdir->setText(QStringLiteral("/nf"));
    Connect(m_server->Port());
    // With an empty folder the target path would be just "x.txt", which the system takes from the
    // current folder of the program. That is why the test looks there afterwards.
    m_host.folder.clear();
    // The log belongs to the whole run and holds the RETR commands of earlier tests. Only the part
    // after this length is searched.
    const qsizetype logged = m_server->Log().size();
    Select(QStringLiteral("x.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(m_dialogs.Messages().size(), 1);
    QVERIFY(m_dialogs.Messages().at(0).startsWith(QStringLiteral("Левая панель")));
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x.txt")));
    QVERIFY(!m_server->Log().mid(logged).contains(QLatin1String("<- RETR")));
}

void TstGuiFtp::bigListing()
{
    TScriptedFtpServer server;
    QByteArray listing;
    // Every tenth entry is a folder: of the numbers 0 to 19999 that is 2000 folders and 18000
    // files. Folders are sorted first, so rows 0 to 1999 are folders and row 2000 is the first
    // file, which the checks at the border use.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray n = QByteArray::number(i);
        listing += (i % 10 == 0 ? "drwxr-xr-x 5 ftp ftp 0 Jan 01 12:00 dir " + n
                                : "-rw-r--r-- 2 ftp ftp " + n + " Jan 01 12:00 file " + n) +
                   "\r\n";
    }
    server.listing = listing;
    Connect(server.Port());
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_page->FTPLVModel->Count(), 20000);
    QVERIFY(m_page->FTPLVModel->Entry(1999).IsFolder());
    QVERIFY(!m_page->FTPLVModel->Entry(2000).IsFolder());
    QVERIFY(Row(QStringLiteral("file 19999")) >= 2000);
}

void TstGuiFtp::silentServerDisconnectButton()
{
    TScriptedFtpServer server;
    // The server accepts the connection but does not send the 220 line, so the client stays in its
    // wait for the greeting.
    server.greeting.clear();
    // Shortens the wait for the reply to QUIT, which this server would not answer either.
    m_page->IdFTP1->QuitTimeout = 1000;
    // Shows that the window stays alive during the wait. In 400 ms a 20 ms timer can fire about 20
    // times; asking for 10 leaves room for a busy machine, while a blocked event loop would give
    // next to none.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    // Started before Connect, because Connect does not return until the wait is over. The second
    // click on the pressed button then means "disconnect".
    QTimer::singleShot(400, this, [&] { m_page->ftpconbtn->click(); });
    Connect(server.Port());
    QVERIFY(ticks >= 10);
    QVERIFY(!m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/"));
    QCOMPARE(m_dialogs.Errors().size(), 1);
}

// [FTP] Timeout of Tavrix.ini gives the seconds of silence the page waits for a server.
void TstGuiFtp::silentServerTimesOutAsSet()
{
    const QString ini = m_program + QStringLiteral("Tavrix.ini");
    // Written after init() has built the page, so the timeout is taken up when the connection is
    // made. The file gives seconds and the client counts milliseconds: 1 becomes the 1000 checked
    // below.
    WriteFile(ini, "[FTP]\r\nTimeout=1\r\n");
    TScriptedFtpServer server;
    server.greeting.clear();
    // Only so that a page that never times out fails here instead of hanging the run.
    QTimer::singleShot(60000, m_page, [this] {
        if (m_page->IdFTP1->Busy())
            m_page->ftpconbtn->click();
    });
    Connect(server.Port());
    // Removed before the checks, because a failed check returns at once and would leave the short
    // timeout to the tests that follow.
    QFile::remove(ini);
    QCOMPARE(m_dialogs.Errors(), QStringList{QStringLiteral("Сервер не отвечает.")});
    QCOMPARE(m_page->IdFTP1->ReadTimeout, 1000);
    QVERIFY(!m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
}

void TstGuiFtp::busyConnectionRefusesCommands()
{
    TScriptedFtpServer server;
    server.listing = "drwxr-xr-x 2 ftp ftp 0 Jan 01 12:00 d\r\n";
    Connect(server.Port());
    QCOMPARE(Captions(), QStringList{"d"});
    // An empty reply makes the scripted server say nothing to CWD. The click on the up button
    // further down then hangs in its wait, which is the busy state the test needs.
    server.replies["CWD"] = QByteArray(); // the server stops answering
    // Runs inside that wait. Both commands must be turned away with a message instead of sending a
    // second command on the same connection; the click on "disconnect" then ends the wait and lets
    // the outer click return.
    QTimer::singleShot(300, this, [&] {
        // A name is ready for the input box, so if the busy check were missing an MKD would really
        // go out and the check below would see it.
        m_dialogs.inputs = {QStringLiteral("x")};
        Guard([&] { m_page->N36Click(); });
        Guard([&] { m_page->ftpupbtnClick(); });
        m_page->ftpconbtn->click();
    });
    m_page->ftpupbtn->click();
    QCOMPARE(m_dialogs.Messages().size(), 2);
    QVERIFY(m_dialogs.Messages().at(0).contains(QStringLiteral("занято")));
    QVERIFY(!server.Received("MKD"));
    QVERIFY(!m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
}

void TstGuiFtp::savedLogins()
{
    const QString file = m_program + QStringLiteral("lpmem.lst");
    QFile::remove(file);
    m_page->FtpUN->setEditText(QStringLiteral("alice"));
    m_page->ftpPWD->setEditText(QStringLiteral("first-pass"));
    m_page->ftprembtn->click();
    QCOMPARE(m_page->LoginMenu()->actions().size(), 1);
    QCOMPARE(m_page->LoginMenu()->actions().at(0)->text(), QStringLiteral("alice"));
    // The password box holds the text as typed, but the file must not contain it in readable form.
    QVERIFY(!ReadOrMissing(file).contains("first-pass"));

    // The same user: one question, one record, the menu item stays.
    m_page->ftpPWD->setEditText(QStringLiteral("second-pass"));
    m_dialogs.messageAnswers = {Mb::IdNo};
    m_page->ftprembtn->click();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.at(0).text, QStringLiteral("Заменить пароль?"));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Такой пользователь уже есть"));
    // Taken after the answer No, as the state to compare with. After the answer Yes the record
    // count and the menu stay at one while the file has to differ, so the record was changed in
    // place.
    const QByteArray before = ReadOrMissing(file);
    QCOMPARE(m_page->FtpPWDList->Count(), 1);
    m_dialogs.messageAnswers = {Mb::IdYes};
    m_page->ftprembtn->click();
    QCOMPARE(m_page->FtpPWDList->Count(), 1);
    QCOMPARE(m_page->LoginMenu()->actions().size(), 1);
    QVERIFY(ReadOrMissing(file) != before);

    // Another case is another user.
    m_page->FtpUN->setEditText(QStringLiteral("Alice"));
    m_page->ftpPWD->setEditText(QStringLiteral("upper"));
    m_page->ftprembtn->click();
    QCOMPARE(m_page->LoginMenu()->actions().size(), 2);
    // The count is still two, so saving "Alice" next to "alice" raised no question: user names are
    // compared with their case.
    QCOMPARE(m_dialogs.shown.size(), 2);

    m_page->FtpUN->setEditText(QString());
    m_page->ftpPWD->setEditText(QString());
    m_page->LoginMenu()->actions().at(0)->trigger();
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("alice"));
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("second-pass"));
    QCOMPARE(m_page->ftpPWD->lineEdit()->echoMode(), QLineEdit::Password);

    // The menu pops up on the release of any button.
    QTest::mouseRelease(m_page->ftpgetrembtn, Qt::RightButton);
    QTRY_VERIFY(m_page->ftppwdpm->isVisible());
    m_page->ftppwdpm->hide();

    // A new start reads the file back.
    init();
    QCOMPARE(m_page->LoginMenu()->actions().size(), 2);
    m_page->LoginMenu()->actions().at(1)->trigger();
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("Alice"));
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("upper"));
}

void TstGuiFtp::plainLoginFileProtectedAfterChange()
{
    const QString file = m_program + QStringLiteral("lpmem.lst");
    // Character 5 ends each field of a record, and CR LF ends the record. The first one here is
    // "old", 5, "plain-secret", 5, line end, with the password in readable form.
    const QChar f5(5);
    WriteFile(file, (QStringLiteral("old") + f5 + QStringLiteral("plain-secret") + f5 +
                     QStringLiteral("\r\n"))
                        .toUtf8());
    init();
    QCOMPARE(m_page->LoginMenu()->actions().size(), 1);
    m_page->LoginMenu()->actions().at(0)->trigger();
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("plain-secret"));
    m_page->FtpUN->setEditText(QStringLiteral("new"));
    m_page->ftpPWD->setEditText(QStringLiteral("new-secret"));
    m_page->ftprembtn->click();
    // Adding one login rewrites the whole file, so the record that was loaded in readable form is
    // protected along with the new one. Each protected password starts with "s1:", hence the count
    // of two.
    const QByteArray written = ReadOrMissing(file);
    QVERIFY(!written.contains("plain-secret"));
    QVERIFY(!written.contains("new-secret"));
    QCOMPARE(written.count("s1:"), 2);
    QFile::remove(file);
}

// The loaded logins' items are made when the menu is first needed: a login saved before that
// still comes after them, and each item fills in its own record.
void TstGuiFtp::loadedLoginsComeBeforeOneAddedLater()
{
    const QString file = m_program + QStringLiteral("lpmem.lst");
    // A hex escape in C++ takes in as many hex digits as follow it. "\x05pw1" works because p is
    // not one; a password starting with a digit or a letter from a to f would need the literal to
    // be split.
    WriteFile(file, QByteArray("first\x05pw1\x05\r\nsecond\x05pw2\x05\r\n"));
    init();
    m_page->FtpUN->setEditText(QStringLiteral("third"));
    m_page->ftpPWD->setEditText(QStringLiteral("pw3"));
    m_page->ftprembtn->click();
    QTest::mouseRelease(m_page->ftpgetrembtn, Qt::LeftButton);
    QTRY_VERIFY(m_page->ftppwdpm->isVisible());
    m_page->ftppwdpm->hide();
    const QList<QAction *> items = m_page->ftppwdpm->actions();
    QStringList users;
    for (const QAction *item : items)
        users << item->text();
    QCOMPARE(users, (QStringList{"first", "second", "third"}));
    // Triggers the items one by one and compares both boxes. Item 0 must give "first" and "pw1",
    // item 2 "third" and "pw3", so a shift between menu positions and records would show.
    for (int i = 0; i < items.size(); ++i) {
        items.at(i)->trigger();
        QCOMPARE(m_page->FtpUN->currentText(), users.at(i));
        QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("pw%1").arg(i + 1));
    }
    QFile::remove(file);
}

void TstGuiFtp::failedLoginSaveKeepsRecord()
{
    const QString file = m_program + QStringLiteral("lpmem.lst");
    QFile::remove(file);
    QDir().mkpath(file); // a folder where the file should be: it cannot be written
    m_page->FtpUN->setEditText(QStringLiteral("bob"));
    m_page->ftpPWD->setEditText(QStringLiteral("pw"));
    m_page->ftprembtn->click();
    QCOMPARE(m_dialogs.Errors().size(), 1);
    // The login stays in memory and in the menu although the file could not be written, so it can
    // be used until the program ends.
    QCOMPARE(m_page->FtpPWDList->Count(), 1);
    QCOMPARE(m_page->LoginMenu()->actions().size(), 1);
    QDir(file).removeRecursively();
}

// One Windows-1251 name among UTF-8 ones: each entry is fetched and entered by its own bytes.
void TstGuiFtp::eachNameGoesBackAsListed()
{
    TScriptedFtpServer server;
    const QByteArray cp1251 = TFtpClient::ToCp1251(QStringLiteral("Отчёт.txt"));
    const QByteArray utf8 = QStringLiteral("Иван.txt").toUtf8();
    const QByteArray folder = QStringLiteral("Папка").toUtf8();
    // The bytes of the names are put in as they are, two in UTF-8 and one in Windows-1251. The
    // listing as a whole is thus valid in neither sense, and each line has to be decoded by
    // itself.
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 " + cp1251 + "\r\n" +
                     "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 " + utf8 + "\r\n" +
                     "drwxr-xr-x 2 ftp ftp 0 Jan 01 12:00 " + folder + "\r\n";
    // The server looks its files up by the exact bytes. If the client encoded the shown name anew,
    // one of the two names would not be found.
    server.files[cp1251] = "1251";
    server.files[utf8] = "utf8";
    Connect(server.Port());
    QCOMPARE(Captions(), QStringList({QStringLiteral("Папка"), QStringLiteral("Иван.txt"),
                                      QStringLiteral("Отчёт.txt")}));
    for (const QString &name : {QStringLiteral("Иван.txt"), QStringLiteral("Отчёт.txt")}) {
        Select(name);
        m_dialogs.messageAnswers = {Mb::IdYes};
        Guard([&] { m_page->FTPLVDblClick(); });
    }
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QVERIFY(server.commands.contains("RETR " + utf8));
    QVERIFY(server.commands.contains("RETR " + cp1251));
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("Иван.txt")), QByteArray("utf8"));
    QCOMPARE(ReadOrMissing(m_host.folder + QStringLiteral("Отчёт.txt")), QByteArray("1251"));
    Select(QStringLiteral("Папка"));
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY(server.commands.contains("CWD " + folder));
}

// FEAT said UTF8: a greeting in Windows-1251 does not make the typed names 1251.
void TstGuiFtp::typedNameInUtf8AfterA1251Greeting()
{
    TScriptedFtpServer server;
    server.greeting = "220 " + TFtpClient::ToCp1251(QStringLiteral("Добро пожаловать")) + "\r\n";
    // The scripted reply to FEAT offers UTF8, which must outweigh the encoding of the greeting. A
    // typed name has no listed bytes to go back to, so its encoding can come only from what the
    // server has said.
    server.replies["FEAT"] = "211-Features:\r\n UTF8\r\n211 End\r\n";
    Connect(server.Port());
    m_dialogs.inputs = {QStringLiteral("Новая")};
    Guard([&] { m_page->N36Click(); });
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QVERIFY(server.commands.contains("MKD " + QStringLiteral("Новая").toUtf8()));
}

// The PWD reply doubles the quotes of `say "hi"`; a refresh stays in that folder.
void TstGuiFtp::quotedFolderSurvivesRefresh()
{
    // The file server really has a folder with quotes in its name, so its PWD reply shows the
    // doubling in practice: "/q/say ""hi""" has to be read as /q/say "hi".
    m_root.MakeFile(QStringLiteral("q/say \"hi\"/in.txt"), "in");
    m_page->ftpdir->setText(QStringLiteral("/q"));
    Connect(m_server->Port());
    Select(QStringLiteral("say \"hi\""));
    Guard([&] { m_page->FTPLVDblClick(); });
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/q/say \"hi\""));
    m_dialogs.inputs = {QStringLiteral("new")};
    // Making a folder is followed by a new listing. If the doubled quotes had been kept in the
    // path, that listing would ask for a folder that does not exist.
    Guard([&] { m_page->N36Click(); });
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/q/say \"hi\""));
    QCOMPARE(Captions(), QStringList({QStringLiteral("new"), QStringLiteral("in.txt")}));
    QVERIFY(QFileInfo(Root() + QStringLiteral("q/say \"hi\"/new")).isDir());
}

void TstGuiFtp::controlCharacterNamesRefused_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("escape") << QByteArray("esc\x1b[31m.txt");
    // A single CR stands inside the name while CR LF ends the line. The test expects one entry, so
    // the listing must not be split at the lone CR.
    QTest::newRow("carriage return") << QByteArray("cr\rname.txt");
    QTest::newRow("tab") << QByteArray("tab\t.txt");
    // The U+202E character makes what follows run from right to left, so the name looks like
    // "photoexe.jpg" on screen while it really ends in .exe.
    QTest::newRow("right-to-left override") << QStringLiteral("photo\u202egpj.exe").toUtf8();
    QTest::newRow("parent, as before") << QByteArray("..");
}

// Such names never become local files: the same box as for "/" and "..", and no RETR.
void TstGuiFtp::controlCharacterNamesRefused()
{
    QFETCH(QByteArray, wire);
    TScriptedFtpServer server;
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 " + wire + "\r\n";
    server.files[wire] = "evil";
    Connect(server.Port());
    // The caption is the decoded form of the bytes, so the same decoding is used here to find the
    // row and to build the expected message.
    const QString name = DecodeText(wire);
    QCOMPARE(Captions(), QStringList{name});
    Select(name);
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    // One box in all: the refusal takes the place of the download question, and the Yes prepared
    // above is not asked for.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(
        m_dialogs.shown.at(0).text,
        QStringLiteral("Имя файла на сервере не годится для локального файла: \"%1\"").arg(name));
    QCOMPARE(m_dialogs.shown.at(0).caption, QStringLiteral("Загрузка файла"));
    QVERIFY(!server.Received("RETR"));
    QVERIFY(QDir(m_host.folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A server that never sends the file: closing the window ends the wait at once.
void TstGuiFtp::closingTheWindowAbortsTheTransfer()
{
    TScriptedFtpServer server;
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 slow.bin\r\n";
    // Announces the file but sends neither data nor the closing reply, so without the close the
    // download would go on waiting.
    server.replies["RETR"] = "150 Opening data connection.\r\n";
    Connect(server.Port());
    Select(QStringLiteral("slow.bin"));
    bool connectedAfterClose = false;
    QTimer watch;
    CloseOnRetr(watch, server, m_window.get(), m_page, connectedAfterClose);
    m_dialogs.messageAnswers = {Mb::IdYes};
    // Returns only when the wait has ended, so the checks below already see the state after the
    // close.
    Guard([&] { m_page->FTPLVDblClick(); });
    QVERIFY(server.Received("RETR"));
    QVERIFY(!connectedAfterClose);
    QVERIFY(!m_page->IdFTP1->Busy());
    QVERIFY(!m_page->IdFTP1->Connected());
    QVERIFY(!m_dialogs.Messages().contains(QStringLiteral("received")));
    // Hidden entries are included, so a partly written file under a name starting with a dot would
    // be noticed too.
    QVERIFY(QDir(m_host.folder)
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                .isEmpty());
}

// "disconnect" while the host name is looked up: the page does not connect afterwards.
void TstGuiFtp::disconnectDuringNameLookup()
{
    TScriptedFtpServer server;
    // The signal arrives in the same thread, so the click happens in the middle of the connect
    // call, before its next step. The client must notice afterwards that it was told to stop.
    connect(m_page->IdFTP1, &TFtpClient::Status, this, [&](const QString &text) {
        if (text.startsWith(QLatin1String("Resolving")))
            m_page->ftpconbtn->click();
    });
    m_page->ftphost->setText(QStringLiteral("localhost"));
    m_page->ftpport->setText(QString::number(server.Port()));
    m_page->ftpconbtn->click();
    QVERIFY(!m_page->IdFTP1->Connected());
    QVERIFY(!m_page->IdFTP1->Busy());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!m_page->ftpconbtn->isChecked());
    QCOMPARE(server.accepted, 0);
}

// A damaged key says which file and offers a new key, which loses the old passwords.
void TstGuiFtp::damagedKeyOffersNewKey()
{
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // Uses a settings folder of its own, so the key that gets damaged is not the one the other
    // tests protect their logins with. The old value is put back at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_local.MakeDir(QStringLiteral("damaged-key"))));
    const QString file = m_program + QStringLiteral("lpmem.lst");
    QFile::remove(file);
    m_page->FtpUN->setEditText(QStringLiteral("carol"));
    m_page->ftpPWD->setEditText(QStringLiteral("old-pass"));
    m_page->ftprembtn->click();
    const QString key = FtpPasswords::KeyFile();
    const QByteArray native = QFile::encodeName(key);
    // Cuts the key from its 32 bytes to 16. The size then serves as a sign: still 16 after the
    // answer No, 32 again once a new key was made.
    QCOMPARE(::truncate(native.constData(), 16), 0);

    m_page->FtpUN->setEditText(QString());
    m_page->ftpPWD->setEditText(QString());
    m_dialogs.messageAnswers = {Mb::IdNo};
    m_page->LoginMenu()->actions().at(0)->trigger();
    QCOMPARE(m_dialogs.shown.size(), 1);
    const QString question = m_dialogs.shown.at(0).text;
    QVERIFY2(question.contains(key) && question.contains(QStringLiteral("повреждён")) &&
                 question.contains(QStringLiteral("Создать новый ключ?")) &&
                 question.contains(QStringLiteral("пароли будут потеряны")),
             qPrintable(question));
    QCOMPARE(m_dialogs.shown.at(0).flags, int(Mb::YesNo));
    QCOMPARE(QFileInfo(key).size(), 16);
    // Refusing leaves the boxes untouched, the user name included, so the form never shows half a
    // login.
    QCOMPARE(m_page->FtpUN->currentText(), QString());

    m_dialogs.messageAnswers = {Mb::IdYes};
    m_page->LoginMenu()->actions().at(0)->trigger();
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(QFileInfo(key).size(), 32);
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("carol"));
    // The new key cannot open the old password, so the record gives its user name and an empty
    // password box.
    QCOMPARE(m_page->ftpPWD->currentText(), QString());
    // Saving works again with the new key.
    m_page->FtpUN->setEditText(QStringLiteral("dave"));
    m_page->ftpPWD->setEditText(QStringLiteral("new-pass"));
    m_page->ftprembtn->click();
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    m_page->LoginMenu()->actions().at(1)->trigger();
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("new-pass"));
    QFile::remove(file);
    qputenv("XDG_CONFIG_HOME", home);
}

/// The FTP page in the real main window: the left pane, the page switches, the copy button and
/// drops reach it through the window.
class TstGuiFtpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startUpLoadsSettingsAndLogins();
    void doubleClickDownloadsIntoLeftPane();
    void copyButtonBothWays();
    void dropOnTheFtpList();
    void dropOfANameThatIsNotUtf8SendsThatFile();
    void closingTheMainWindowAbortsTheTransfer();

private:
    void ShowAndConnect(const QString &folder);
    bool FocusOn(QWidget *widget);
    void Select(const QString &caption);
    // Looks the page up again on each call, because every test builds its own main window in a
    // TAppFixture. A reference from one test must not be used after that fixture is gone.
    TFtpPage &Page() const
    {
        Halves().Page(TRightPage::Ftp); // built when first reached
        return *Find<TFtpPage>();
    }

    TTestDir m_root;
    TTestDir m_config;
    std::unique_ptr<TPyFtpServer> m_server;
    // Made anew for each test, so the left pane starts with a folder that holds only what the test
    // puts there.
    std::unique_ptr<TTestDir> m_local;
};

// Sets the environment again, since in a full run the page tests come first in the same process
// and their temporary folders are already gone. The program folder is not set here: TAppFixture
// hands it to the tests that need it.
void TstGuiFtpWindow::initTestCase()
{
    InitTestApplication();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.MakeDir(QStringLiteral("config"))));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_config.MakeDir(QStringLiteral("run"))));
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::make_unique<TPyFtpServer>(m_root.Path(), m_config.File(QStringLiteral("log")));
    QVERIFY2(m_server->IsRunning(), "pyftpdlib did not start");
}

void TstGuiFtpWindow::cleanupTestCase()
{
    m_server.reset();
}

void TstGuiFtpWindow::init()
{
    m_local = std::make_unique<TTestDir>();
}

void TstGuiFtpWindow::cleanup()
{
    m_local.reset();
}

// A widget gets the keyboard focus only in an active window, so the window is brought forward
// first. Returns false if either step does not happen in time, and the caller turns that into a
// failure.
bool TstGuiFtpWindow::FocusOn(QWidget *widget)
{
    MainForm->activateWindow();
    if (!QTest::qWaitForWindowActive(MainForm))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

// If two rows had the same caption the last one would be taken, while TstGuiFtp::Row stops at the
// first.
void TstGuiFtpWindow::Select(const QString &caption)
{
    int row = -1;
    for (int i = 0; i < Page().FTPLVModel->Count(); ++i)
        if (Page().FTPLVModel->Entry(i).Caption == caption)
            row = i;
    QVERIFY2(row >= 0, qPrintable(caption));
    Page().FTPLV->selectionModel()->select(Page().FTPLVModel->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
}

// Needs a TAppFixture and the folder as the server will report it, absolute and without a slash at
// the end, because the box is compared with it after the connect. A failed check returns from here
// only, and the test goes on.
void TstGuiFtpWindow::ShowAndConnect(const QString &folder)
{
    Find<QToolButton>("ftpbtn")->click();
    QCOMPARE(Halves().Right(), TRightPage::Ftp);
    Page().ftphost->setText(QStringLiteral("127.0.0.1"));
    Page().ftpport->setText(QString::number(m_server->Port()));
    Page().FtpUN->setEditText(QStringLiteral("user"));
    Page().ftpPWD->setEditText(QStringLiteral("secret"));
    Page().ftpdir->setText(folder);
    Page().ftpconbtn->click();
    QCOMPARE(Page().ftpconbtn->text(), QStringLiteral("disconnect"));
    QCOMPARE(Page().ftpdir->text(), folder);
}

void TstGuiFtpWindow::startUpLoadsSettingsAndLogins()
{
    // The function runs with the program folder before the main window is built, so the settings
    // and the logins are there when the program starts.
    TAppFixture app([](const QString &program) {
        WriteFile(program + QStringLiteral("Tavrix.ini"),
                  "[FTP]\r\nAnonymousPassword=guest@example.org\r\n");
        WriteFile(program + QStringLiteral("lpmem.lst"),
                  QByteArray("first\x05pw1\x05\r\nsecond\x05pw2\x05\r\n"));
    });
    QCOMPARE(Page().FtpUN->currentText(), QStringLiteral("anonymous"));
    QCOMPARE(Page().ftpPWD->currentText(), QStringLiteral("guest@example.org"));
    const QList<QAction *> items = Page().LoginMenu()->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(1)->text(), QStringLiteral("second"));
    items.at(1)->trigger();
    QCOMPARE(Page().FtpUN->currentText(), QStringLiteral("second"));
    QCOMPARE(Page().ftpPWD->currentText(), QStringLiteral("pw2"));
    QVERIFY(app.dialogs.Errors().isEmpty());

    // The page's close button goes back to the right pane, and the connection stays.
    m_root.MakeDir(QStringLiteral("w0"));
    ShowAndConnect(QStringLiteral("/w0"));
    Page().BitBtn2->click();
    QCOMPARE(Halves().Right(), TRightPage::Files);
    // Closing the page only switches the right half. The session goes on behind it, and the button
    // still says "disconnect" when the page is shown again.
    QVERIFY(Page().IdFTP1->Connected());
    Find<QToolButton>("ftpbtn")->click();
    QCOMPARE(Page().ftpconbtn->text(), QStringLiteral("disconnect"));
}

void TstGuiFtpWindow::doubleClickDownloadsIntoLeftPane()
{
    TAppFixture app;
    const QByteArray data = QByteArray(100000, 'd') + "end";
    m_root.MakeFile(QStringLiteral("w1/data file.bin"), data);
    // Opens the test's own folder in the left pane, which makes it the target of the download.
    Pane(0).GetFileList(m_local->Path(), QStringLiteral("*.*"));
    ShowAndConnect(QStringLiteral("/w1"));
    Select(QStringLiteral("data file.bin"));

    // Only while the left half shows the file pane.
    Find<QToolButton>("SFbtn")->click();
    Guard([&] { Page().FTPLVDblClick(); });
    QVERIFY(app.dialogs.shown.isEmpty());
    Halves().Show(TLeftPage::Files);

    app.dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { Page().FTPLVDblClick(); });
    QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
    QCOMPARE(app.dialogs.shown.at(0).text,
             QStringLiteral("Загрузить файл в папку ") + m_local->Path() + QStringLiteral("?"));
    QCOMPARE(ReadOrMissing(m_local->Path() + QStringLiteral("data file.bin")), data);
    // The double click does not list the left pane again.
    QVERIFY(!Captions(PaneList(0)).contains(QStringLiteral("data file.bin")));
}

// The main window's close reaches the page: a transfer from a server that sends nothing ends at
// once, so the window's event loop can end and the program with it.
void TstGuiFtpWindow::closingTheMainWindowAbortsTheTransfer()
{
    TAppFixture app;
    TScriptedFtpServer server;
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 slow.bin\r\n";
    server.replies["RETR"] = "150 Opening data connection.\r\n";
    Pane(0).GetFileList(m_local->Path(), QStringLiteral("*.*"));
    Find<QToolButton>("ftpbtn")->click();
    Page().ftphost->setText(QStringLiteral("127.0.0.1"));
    Page().ftpport->setText(QString::number(server.Port()));
    Page().ftpconbtn->click();
    QVERIFY(Page().IdFTP1->Connected());
    Select(QStringLiteral("slow.bin"));
    bool connectedAfterClose = false;
    QTimer watch;
    // Hands over the main window instead of the page's own parent, so the close has to find its
    // way from there to the client. The download further down is the wait it must break.
    CloseOnRetr(watch, server, MainForm, &Page(), connectedAfterClose);
    app.dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { Page().FTPLVDblClick(); });
    QVERIFY(server.Received("RETR"));
    QVERIFY(!MainForm->isVisible());
    QVERIFY(!connectedAfterClose);
    QVERIFY(!Page().IdFTP1->Busy());
    QVERIFY(!QFileInfo::exists(m_local->Path() + QStringLiteral("slow.bin")));
}

void TstGuiFtpWindow::copyButtonBothWays()
{
    TAppFixture app;
    m_root.MakeFile(QStringLiteral("w2/from server.txt"), "down");
    m_local->MakeFile(QStringLiteral("to server.txt"), "up");
    m_local->MakeDir(QStringLiteral("a folder"));
    Pane(0).GetFileList(m_local->Path(), QStringLiteral("*.*"));
    ShowAndConnect(QStringLiteral("/w2"));

    // The FTP list has the focus: a download, and the left pane lists the new file.
    Select(QStringLiteral("from server.txt"));
    // The focus decides the direction of the copy button. click() does not move the focus, so the
    // list focused just before is the one the window asks.
    QVERIFY(FocusOn(Page().FTPLV));
    app.dialogs.messageAnswers = {Mb::IdYes};
    Find<QToolButton>("CopyBtn")->click();
    QCOMPARE(app.dialogs.shown.at(0).text,
             QStringLiteral("Загрузить файл from server.txt в папку ") + m_local->Path() +
                 QStringLiteral("?"));
    QCOMPARE(ReadOrMissing(m_local->Path() + QStringLiteral("from server.txt")),
             QByteArray("down"));
    // Unlike the double click, the copy command lists the left pane again, so the new file is
    // already in it.
    QVERIFY(Captions(PaneList(0)).contains(QStringLiteral("from server.txt")));

    // The left list has the focus: a folder gives no question, a file goes up.
    TPaneView *left = PaneList(0);
    QVERIFY(FocusOn(left));
    // Tab leads from the left list to the FTP list.
    QTest::keyClick(left, Qt::Key_Tab);
    QTRY_VERIFY(Page().FTPLV->hasFocus());
    QVERIFY(FocusOn(left));
    // Forgets the download's question, so an empty list after the next click proves that the
    // folder raised none.
    app.dialogs.shown.clear();
    left->clearSelection();
    left->SetSelected(Row(left, QStringLiteral("a folder")), true);
    Find<QToolButton>("CopyBtn")->click();
    QVERIFY(app.dialogs.shown.isEmpty());
    left->clearSelection();
    left->SetSelected(Row(left, QStringLiteral("to server.txt")), true);
    app.dialogs.messageAnswers = {Mb::IdYes};
    Find<QToolButton>("CopyBtn")->click();
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown.at(0).text,
             QStringLiteral("Копировать файл to server.txt на фтп 127.0.0.1/w2 ?"));
    QCOMPARE(app.dialogs.shown.at(0).caption, QStringLiteral("Копирование файла на ФТП сервер"));
    QCOMPARE(ReadOrMissing(m_root.Path() + QStringLiteral("w2/to server.txt")), QByteArray("up"));
    // The one file that was on the server from the start plus the uploaded one; the list was read
    // again after the upload.
    QCOMPARE(Page().FTPLVModel->Count(), 2);
    QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));

    // With the right pane shown again the copy button copies between the panes, not to the server.
    Halves().Show(TRightPage::Files);
    app.dialogs.shown.clear();
    app.dialogs.messageAnswers = {Mb::IdNo};
    Find<QToolButton>("CopyBtn")->click();
    // The upload question has this word in its caption, so a box without it is the one for a copy
    // between the panes.
    for (const TShownDialog &d : app.dialogs.shown)
        QVERIFY(!d.caption.contains(QStringLiteral("ФТП")));
}

void TstGuiFtpWindow::dropOnTheFtpList()
{
    TAppFixture app;
    m_root.MakeDir(QStringLiteral("w3"));
    const QString a = m_local->MakeFile(QStringLiteral("one.txt"), "1");
    const QString b = m_local->MakeFile(QStringLiteral("two.txt"), "22");
    const QString folder = m_local->MakeDir(QStringLiteral("sub"));
    ShowAndConnect(QStringLiteral("/w3"));
    const QPoint inside = Page().FTPLV->mapTo(MainForm, Page().FTPLV->rect().center());
    app.dialogs.messageAnswers = {Mb::IdYes};
    // Sends the drop to the main window, not to the page, so the way from the window to the FTP
    // list is tested along with the upload.
    DropFiles({a, folder, b}, inside);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown.at(0).caption, QStringLiteral("Копировать файлы на фтп?"));
    QCOMPARE(app.dialogs.shown.at(0).text, a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n"));
    QCOMPARE(ReadOrMissing(m_root.Path() + QStringLiteral("w3/one.txt")), QByteArray("1"));
    QCOMPARE(ReadOrMissing(m_root.Path() + QStringLiteral("w3/two.txt")), QByteArray("22"));
    // The folder among the dropped names is skipped without an error, and the two files around it
    // are still sent.
    QVERIFY(!QFileInfo::exists(m_root.Path() + QStringLiteral("w3/sub")));
    QCOMPARE(Page().FTPLVModel->Count(), 2);
}

// The dropped name keeps its bytes: that file is sent, not its look-alike; the server gets the
// name as text.
void TstGuiFtpWindow::dropOfANameThatIsNotUtf8SendsThatFile()
{
    TAppFixture app;
    m_root.MakeDir(QStringLiteral("w4"));
    const QByteArray local = QFile::encodeName(m_local->Path());
    // The first name has the byte ff, which is not valid UTF-8 and shows as U+FFFD. The second
    // name holds the three bytes that really encode U+FFFD, so on screen both look the same and
    // only the bytes tell them apart.
    for (const auto &[name, data] : {std::pair<QByteArray, QByteArray>{"bad\xff.txt", "ff"},
                                     {"bad\xef\xbf\xbd.txt", "decoy"}}) {
        // Opened with the system call, because QFile takes its name as text and could not be given
        // these bytes directly.
        const int fd = ::open((local + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
        ::close(fd);
    }
    ShowAndConnect(QStringLiteral("/w4"));
    const QPoint inside = Page().FTPLV->mapTo(MainForm, Page().FTPLV->rect().center());
    app.dialogs.messageAnswers = {Mb::IdYes};
    // NameFromNative keeps the odd byte recoverable inside a QString, so the name can travel
    // through the drop as ordinary text and still lead back to the right file.
    DropFiles({NameFromNative(local + "bad\xff.txt")}, inside);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown.at(0).text,
             QString::fromUtf8(local) + QStringLiteral("bad\uFFFD.txt\r\n"));
    // The content decides: "ff" comes from the file that was dropped, "decoy" would mean its
    // look-alike was opened. The server side has the name as shown, with U+FFFD in it.
    QCOMPARE(ReadOrMissing(m_root.Path() + QStringLiteral("w4/bad\uFFFD.txt")), QByteArray("ff"));
    QCOMPARE(Page().FTPLVModel->Count(), 1);
}

namespace {
/// Runs \a test with the options of the command line and only those test functions named on it
/// that \a test has, so that one function of either class can be run by name.
int RunTests(QObject &test, const QStringList &args)
{
    // For these options the argument that follows is copied along. Without that, the file name
    // after "-o" would be taken for the name of a test function and neither class would run.
    static const QStringList withValue = {"-o",          "-maxwarnings", "-eventdelay", "-keydelay",
                                          "-mousedelay", "-platform",    "-vs",         "-vb"};
    // Qt Test expects the program name in front; value(0) gives an empty string instead of failing
    // if the list is empty.
    QStringList kept{args.value(0)};
    bool named = false, ours = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg.startsWith(QLatin1Char('-'))) {
            kept.append(arg);
            if (withValue.contains(arg) && i + 1 < args.size())
                kept.append(args.at(++i));
            continue;
        }
        // Noted even when the function belongs to the other class, because that is the case the
        // last line has to tell from a run with no names.
        named = true;
        // An argument may name a data row after a colon. "badPortIsConversionError:zero" is looked
        // up as "badPortIsConversionError()", the form the meta object uses, but is passed on
        // whole so that the row still counts.
        const QByteArray function = arg.section(QLatin1Char(':'), 0, 0).toLatin1() + "()";
        if (test.metaObject()->indexOfMethod(function.constData()) >= 0) {
            kept.append(arg);
            ours = true;
        }
    }
    // With names given but none of this class, the list would reach Qt Test without any name, and
    // that means "run everything". So the class is left out and counts as passed.
    return named && !ours ? 0 : QTest::qExec(&test, kept);
}
} // namespace

void TstGuiFtp::hostFormsOnThePage()
{
    // A server with a certificate it signed itself, demanding TLS.
    const QString both = m_local.File(QStringLiteral("self.both"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Makes a key without a passphrase and a certificate for the address 127.0.0.1. The name fits
    // the server, so what is left to ask about is that nobody but the certificate itself vouches
    // for it.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", both, "-out", both + ".pem", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    {
        // Puts the certificate behind the key in one file, the form the server is started with.
        // The block closes both files, so all bytes are on disk before the server reads them.
        QFile key(both);
        QVERIFY(key.open(QIODevice::Append));
        QFile cert(both + ".pem");
        QVERIFY(cert.open(QIODevice::ReadOnly));
        key.write(cert.readAll());
    }
    m_root.MakeFile(QStringLiteral("over-tls.txt"), "x");
    TPyFtpServer tls(Root(), m_local.File(QStringLiteral("tls.log")), both);
    QVERIFY2(tls.IsRunning(), "pyftpdlib with TLS did not start");
    auto logHas = [this](const QString &start) {
        for (int i = 0; i < m_page->ftplb->count(); ++i)
            if (m_page->ftplb->item(i)->text().startsWith(start))
                return true;
        return false;
    };
    // Empties the log first, so that logHas finds only lines of the connection just made.
    auto connectTo = [this](const QString &host, int port) {
        m_page->ftplb->clear();
        m_page->ftphost->setText(host);
        m_page->ftpport->setText(QString::number(port));
        m_page->FtpUN->setEditText(QStringLiteral("user"));
        m_page->ftpPWD->setEditText(QStringLiteral("secret"));
        m_page->ftpconbtn->click();
    };

    // Asked once, with the fingerprint; trusted, the login goes over TLS and the log says so.
    m_dialogs.messageAnswers = {Mb::IdYes};
    connectTo(QStringLiteral("ftps://127.0.0.1"), tls.Port());
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY2(m_dialogs.shown.first().text.startsWith(
                 QStringLiteral("Сертификат сервера [127.0.0.1]:%1 не проверен: ").arg(tls.Port())),
             qPrintable(m_dialogs.shown.first().text));
    QVERIFY(m_dialogs.shown.first().text.contains(QStringLiteral("SHA-256 отпечаток ")));
    QVERIFY(m_page->IdFTP1->Connected() && m_page->IdFTP1->DataEncrypted());
    QVERIFY(logHas(QStringLiteral("TLS 1.")));
    QVERIFY(Row(QStringLiteral("over-tls.txt")) >= 0);
    m_page->ftpconbtn->click();
    QVERIFY(!m_page->IdFTP1->Connected());

    // The plain form against the same server: no question now, the certificate is known.
    connectTo(QStringLiteral("127.0.0.1"), tls.Port());
    // The list of boxes is not cleared between the connections. A count that is still one
    // therefore means that no second question came.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY(m_page->IdFTP1->Encrypted());
    m_page->ftpconbtn->click();

    // A server without TLS: the plain form says the login goes in the clear.
    connectTo(QStringLiteral("ftp://127.0.0.1"), m_server->Port());
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QVERIFY(logHas(QStringLiteral("Сервер не предлагает TLS: имя и пароль передаются открытым "
                                  "текстом.")));
    m_page->ftpconbtn->click();

    // sftp:// goes to the SFTP client, not to FTP (a closed port: its own words for it).
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int closed = probe.serverPort();
    probe.close();
    connectTo(QStringLiteral("sftp://127.0.0.1"), closed);
    // The SFTP client works in the background and the click returns before the result is there, so
    // the error is waited for, unlike the FTP cases above.
    QTRY_COMPARE(m_dialogs.Errors().size(), 1);
    QVERIFY2(m_dialogs.Errors().first().startsWith(
                 QStringLiteral("Не удалось подключиться к 127.0.0.1:%1: ").arg(closed)),
             qPrintable(m_dialogs.Errors().first()));
    QVERIFY(!m_page->IdFTP1->Connected());
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
}

void TstGuiFtp::savedLoginKeepsFormAndPort()
{
    const QString file = m_program + QStringLiteral("lpmem.lst");
    // A record in the short form, with user and password only. It must stay readable next to the
    // longer ones and take the first place in the menu.
    WriteFile(file, QByteArray("old\x05pw\x05\r\n"));
    init();
    m_page->FtpUN->setEditText(QStringLiteral("bob"));
    m_page->ftpPWD->setEditText(QStringLiteral("bob-pass"));
    m_page->ftphost->setText(QStringLiteral("ftps://files.example"));
    m_page->ftpport->setText(QStringLiteral("2121"));
    m_page->ftprembtn->click();
    // The new fields follow the password: the record list reader of before still reads it.
    const QList<QByteArray> lines = ReadOrMissing(file).split('\n');
    QVERIFY(lines.size() >= 2);
    QVERIFY(lines.at(0).startsWith("old\x05"));
    // The line was split off at LF, so it still ends in CR. The five parts are the user, the
    // protected password, the host with its prefix, the port and that CR, which comes after the
    // last separator.
    const QList<QByteArray> fields = lines.at(1).split('\x05');
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(0), QByteArray("bob"));
    QVERIFY(fields.at(1).startsWith("s1:"));
    QCOMPARE(fields.at(2), QByteArray("ftps://files.example"));
    QCOMPARE(fields.at(3), QByteArray("2121"));
    QCOMPARE(fields.at(4), QByteArray("\r"));

    init();
    // Changes both boxes, so that the values seen after the menu item can have come only from the
    // record.
    m_page->ftphost->setText(QStringLiteral("other"));
    m_page->ftpport->setText(QStringLiteral("21"));
    m_page->LoginMenu()->actions().at(1)->trigger();
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("bob"));
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("bob-pass"));
    QCOMPARE(m_page->ftphost->text(), QStringLiteral("ftps://files.example"));
    QCOMPARE(m_page->ftpport->text(), QStringLiteral("2121"));
    // A login of before has no host: the boxes keep what they show.
    m_page->LoginMenu()->actions().at(0)->trigger();
    QCOMPARE(m_page->ftpPWD->currentText(), QStringLiteral("pw"));
    QCOMPARE(m_page->ftphost->text(), QStringLiteral("ftps://files.example"));
    QCOMPARE(m_page->ftpport->text(), QStringLiteral("2121"));
    QFile::remove(file);
}

// sftp:// on the page against a real sshd: the key asked about once, browsing, both transfers,
// the local name rule, new folder and delete, and a download under way that keeps the page
// taking clicks (busy rule, progress) until the button ends it.
void TstGuiFtp::sftpOnThePage()
{
    // A machine without what the SSH server needs skips the test with the reason given, rather
    // than failing it.
    if (const QString why = SshdFixture::SkipReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // ~/.ssh/known_hosts of the test's own.
    const QByteArray home = qgetenv("HOME");
    // Puts the variable back however the test ends, since a failed check leaves the function at
    // once. The tests that follow must not see the temporary home folder.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(m_local.MakeDir(QStringLiteral("sshhome"))));
    SshdFixture::TSshd server(m_local.MakeDir(QStringLiteral("sshd")), QStringLiteral("page"));
    QVERIFY2(server.IsRunning(), qPrintable(server.Log()));
    const QString root = server.Root() + QLatin1Char('/');
    WriteFile(root + QStringLiteral("a.txt"), "over ssh");
    WriteFile(root + QStringLiteral("b.txt"), "by the copy command");
    WriteFile(root + QStringLiteral("dir/inner"), "in");
    const QString evil = QStringLiteral("photo\u202egpj.exe");
    WriteFile(root + evil, "evil");
    QFile(root + QStringLiteral("big")).open(QIODevice::WriteOnly);
    // Sets the length to 4 GiB without writing any data, so on most Linux file systems it takes
    // hardly any disk space. The size keeps the download running long enough to be looked at and
    // interrupted.
    QVERIFY(QFile(root + QStringLiteral("big")).resize(qint64(4) << 30));
    // The login is saved with the sftp:// form and the port, and brings them back.
    const QString logins = m_program + QStringLiteral("lpmem.lst");
    QFile::remove(logins);
    // Starts again after the login file was removed, so the menu holds exactly the one login saved
    // below.
    init();
    const auto removeLogins = qScopeGuard([&] { QFile::remove(logins); });
    m_page->ftphost->setText(QStringLiteral("sftp://127.0.0.1"));
    m_page->ftpport->setText(QString::number(server.Port()));
    m_page->FtpUN->setEditText(QStringLiteral("root"));
    m_page->ftpPWD->setEditText(QString::fromLatin1(SshdFixture::kPassword));
    m_page->ftprembtn->click();
    // Overwrites all four boxes, so that each value checked after the menu item must have come
    // from the saved login.
    m_page->ftphost->setText(QStringLiteral("elsewhere"));
    m_page->ftpport->setText(QStringLiteral("21"));
    m_page->FtpUN->setEditText(QStringLiteral("nobody"));
    m_page->ftpPWD->setEditText(QString());
    QCOMPARE(m_page->LoginMenu()->actions().size(), 1);
    m_page->LoginMenu()->actions().first()->trigger();
    QCOMPARE(m_page->ftphost->text(), QStringLiteral("sftp://127.0.0.1"));
    QCOMPARE(m_page->ftpport->text(), QString::number(server.Port()));
    QCOMPARE(m_page->FtpUN->currentText(), QStringLiteral("root"));
    auto *sftp = m_page->findChild<TSftpClient *>(QStringLiteral("Sftp"));
    QVERIFY(sftp);
    auto logHas = [this](const QString &start) {
        for (int i = 0; i < m_page->ftplb->count(); ++i)
            if (m_page->ftplb->item(i)->text().startsWith(start))
                return true;
        return false;
    };

    m_dialogs.messageAnswers = {Mb::IdYes};
    m_page->ftpconbtn->click();
    // With SFTP the click returns before the listing has arrived, so here and below the result of
    // each command is waited for before the next one is given. A command given too early would be
    // refused as busy.
    QTRY_VERIFY(Row(QStringLiteral("a.txt")) >= 0);
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY2(m_dialogs.shown.first().text.startsWith(
                 QStringLiteral("Ключ сервера %1 не известен: ").arg(server.KnownName())),
             qPrintable(m_dialogs.shown.first().text));
    QVERIFY(logHas(QStringLiteral("SSH, ключ сервера ssh-ed25519 SHA256:")));
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("disconnect"));
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/"));

    // Enter by a double click, up by the button.
    Select(QStringLiteral("dir"));
    Guard([&] { m_page->FTPLVDblClick(); });
    QTRY_COMPARE(m_page->ftpdir->text(), QStringLiteral("/dir"));
    QTRY_COMPARE(Captions(), QStringList{"inner"});
    m_page->ftpupbtn->click();
    QTRY_VERIFY(Row(QStringLiteral("a.txt")) >= 0);
    QCOMPARE(m_page->ftpdir->text(), QStringLiteral("/"));

    // Download by a double click: asked, then told; a name that would look like another one
    // locally is refused before anything is fetched.
    Select(QStringLiteral("a.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    QTRY_VERIFY(m_dialogs.Messages().contains(QStringLiteral("received")));
    QCOMPARE(CoreSupport::ReadAll(m_host.folder + QStringLiteral("a.txt")), QByteArray("over ssh"));
    // The copy command from the list downloads too, then lists the left pane again.
    Select(QStringLiteral("b.txt"));
    m_page->FTPLV->setFocus();
    QTRY_VERIFY(m_page->FTPLV->hasFocus());
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpCopy(); });
    QTRY_COMPARE(m_host.listedAgain, 1);
    QCOMPARE(CoreSupport::ReadAll(m_host.folder + QStringLiteral("b.txt")),
             QByteArray("by the copy command"));
    Select(evil);
    Guard([&] { m_page->FTPLVDblClick(); });
    // The refusal is there as soon as the call returns, and the client is not busy: the name was
    // checked before anything was asked of the server.
    QVERIFY(m_dialogs.Messages().last().startsWith(
        QStringLiteral("Имя файла на сервере не годится для локального файла")));
    QVERIFY(!sftp->Busy());

    // Upload by the copy command, new folder, delete.
    WriteFile(m_host.folder + QStringLiteral("up.txt"), "up over ssh");
    m_host.selection = {true, true, QStringLiteral("up.txt"), false};
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FtpCopy(); });
    QTRY_VERIFY(Row(QStringLiteral("up.txt")) >= 0);
    QCOMPARE(CoreSupport::ReadAll(root + QStringLiteral("up.txt")), QByteArray("up over ssh"));
    m_host.selection = {};
    m_dialogs.inputs = {QStringLiteral("made")};
    Guard([&] { m_page->N36Click(); });
    QTRY_VERIFY(Row(QStringLiteral("made")) >= 0);
    QVERIFY(QFileInfo(root + QStringLiteral("made")).isDir());
    Select(QStringLiteral("up.txt"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->Delete1Click(); });
    QTRY_VERIFY(Row(QStringLiteral("up.txt")) < 0);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("up.txt")));
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));

    // A long download: the bar moves, another command is refused, the button ends it at once
    // and leaves nothing in the left folder.
    Select(QStringLiteral("big"));
    m_dialogs.messageAnswers = {Mb::IdYes};
    Guard([&] { m_page->FTPLVDblClick(); });
    // A value above zero means that data is arriving, so the next command really meets a transfer
    // in progress.
    QTRY_VERIFY(m_page->ftppb->value() > 0);
    const qsizetype messages = m_dialogs.Messages().size();
    m_dialogs.inputs = {QStringLiteral("never")};
    Guard([&] { m_page->N36Click(); });
    QCOMPARE(m_dialogs.Messages().size(), messages + 1);
    QVERIFY(m_dialogs.Messages().last().contains(QStringLiteral("занято")));
    // The button and the connection change at once, while the work in the background needs a
    // moment to stop. That is why only Busy() is waited for.
    m_page->ftpconbtn->click();
    QCOMPARE(m_page->ftpconbtn->text(), QStringLiteral("connect"));
    QVERIFY(!sftp->Connected());
    QTRY_VERIFY(!sftp->Busy());
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("never")));
    // Two downloads and the file the test wrote for its upload. Any remainder of "big", hidden or
    // not, would make the list longer.
    QCOMPARE(QDir(m_host.folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{"a.txt", "b.txt", "up.txt"}));
    QVERIFY2(m_dialogs.Errors().isEmpty(), qPrintable(m_dialogs.Errors().join('\n')));
    QFile::remove(root + QStringLiteral("big"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    const QStringList args = app.arguments();
    // The results are joined with OR, so a failure in the first class is not lost when the second
    // passes: 2 and 0 give 2, 1 and 2 give 3.
    int status = 0;
    {
        // Each class lives in a block of its own, so the server and the folders of the first are
        // gone before the second sets up its environment.
        TstGuiFtp page;
        status |= RunTests(page, args);
    }
    {
        TstGuiFtpWindow window;
        status |= RunTests(window, args);
    }
    return status;
}

#include "tst_gui_ftp.moc"
