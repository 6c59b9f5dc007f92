// The FTP client against a real pyftpdlib server and a scripted one, the listing parser, the
// picture table and the protection of saved passwords.

#include "CoreSupport.h"
#include "components/TMyList.h"
#include "ftp/FtpKeyring.h"
#include "ftp/FtpListing.h"
#include "ftp/FtpLogins.h"
#include "ftp/FtpNetns.h"
#include "ftp/FtpTestServer.h"
#include "ftp/TFtpClient.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/TextFile.h"

#include <QHostInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <sodium.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
using CoreSupport::Noise;
using CoreSupport::ReadOrMissing;

// Makes the file or empties an old one, whose permissions stay. The QVERIFY leaves only this
// helper: the test is marked as failed, but its caller runs on. The data is flushed when f goes
// out of scope, so the file can be read as soon as this returns.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Turns the program's exception into its text, so a test can compare it. An empty result means
// that nothing was thrown; an exception of another type is not caught here and reaches Qt Test.
QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ETavrixError &e) {
        return e.Message();
    }
    return {};
}
} // namespace

// Qt Test runs the private slots in the order of their declaration, each _data slot feeding the
// one of the same name. The tests share one temporary folder and one pyftpdlib server, so files
// made by one test are still there for the next. The scripted tests start a server of their own,
// whose replies they set before the client asks for them.
class TstCoreFtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void connectListDisconnect();
    void wrongPasswordNeverShown();
    void refusedConnection();
    void transferByteForByte_data();
    void transferByteForByte();
    void failedDownloadKeepsOldFile();
    void uploadTakesItsNameWhenWhole();
    void cyrillicRoundTrip();
    void localNamesThatAreNotUtf8_data();
    void localNamesThatAreNotUtf8();
    void folderCommands();
    void busyConnectionRefusesSecondCommand();
    void pwdUndoesDoubledQuotes_data();
    void pwdUndoesDoubledQuotes();
    void leadingSpacesOnARealServer();
    void downloadTargets_data();
    void downloadTargets();
    void cancelDuringNameLookup();
    void everyAddressOfANameIsTried_data();
    void everyAddressOfANameIsTried();

    void scriptedDosListing();
    void scriptedWindows1251Names();
    void scriptedUtf8RefusedStillUtf8();
    void scriptedMultiLineGreeting();
    void scriptedLongReplyLine();
    void scriptedBinaryJunkListing();
    void scriptedSilentServerAborts();
    void scriptedDataClosedHalfWay();
    void scriptedDataConnectionRefused();
    void scriptedDownloadToAFullDisk();
    void scriptedUploadInPlaceWithoutRename_data();
    void scriptedUploadInPlaceWithoutRename();
    void scriptedSilenceTimesOut_data();
    void scriptedSilenceTimesOut();
    void scriptedHostileNames();
    void scriptedPerNameBytes_data();
    void scriptedPerNameBytes();
    void scriptedEndlessListing();
    void scriptedEndlessReply();
    void unsafeLocalNames_data();
    void unsafeLocalNames();

    void parseList_data();
    void parseList();
    void parseListSkipsShortLinesAndSorts();
    void ftpImageIndex_data();
    void ftpImageIndex();

    void passwordProtection();
    void plainLoginFileWrittenProtected();
    void foreignKeyGivesEmptyPassword();
    void failedSaveKeepsRecord();
    void keyFileFaults_data();
    void keyFileFaults();
    void loginFileOwnerOnly_data();
    void loginFileOwnerOnly();
    void passwordLengthHidden();
    void secretServiceKeepsTheKey();

private:
    void Login(TFtpClient &client,
               int port,
               const QString &user = QStringLiteral("user"),
               const QString &password = QStringLiteral("secret"));
    // Root is the top folder the pyftpdlib server gives out, Local the client's side. Both end in
    // a slash, so names are appended to them directly.
    QString Root() const { return m_dir.path() + QStringLiteral("/root/"); }
    QString Local() const { return m_dir.path() + QStringLiteral("/local/"); }

    // Declared before the server, so it is destroyed after it: the folder outlives the process
    // that serves it and logs into it.
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/core-ftp-XXXXXX")};
    std::unique_ptr<TPyFtpServer> m_server;
};

void TstCoreFtp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(Root());
    QDir().mkpath(Local());
    // Set before the first use of a password or a setting. The key file is looked for under
    // XDG_CONFIG_HOME, so the tests make and damage keys inside the temporary folder and leave the
    // user's own alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("TAVRIX_DIR", QFile::encodeName(m_dir.path()));
    // No session bus: the desktop's keyring, if the test runs on one, is never touched; the one
    // test of the Secret Service starts its own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/run")));
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    // The XDG base directory specification wants a runtime folder that its owner alone can enter,
    // which is mode 0700.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::make_unique<TPyFtpServer>(Root(), m_dir.path() + QStringLiteral("/ftp.log"));
    // A failed check in initTestCase keeps Qt Test from running the other slots, so without the
    // server there is one clear message instead of a row of failed logins.
    QVERIFY2(m_server->IsRunning(), "pyftpdlib did not start");
}

void TstCoreFtp::cleanupTestCase()
{
    // Ended here, while the folder it serves and its log still exist.
    m_server.reset();
}

// Connects and logs in to a server on this machine. Connect reports a failure by an exception, so
// a test that expects one wraps this call in ErrorOf, and in the others the exception ends the
// test.
void TstCoreFtp::Login(TFtpClient &client, int port, const QString &user, const QString &password)
{
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.Username = user;
    client.Password = password;
    client.Connect();
}

void TstCoreFtp::connectListDisconnect()
{
    // The folder's name sorts after the file's, so finding zdir at the front shows that folders
    // come before files and not just that names are sorted.
    QDir().mkpath(Root() + QStringLiteral("zdir"));
    WriteFile(Root() + QStringLiteral("a.txt"), "hello");
    TFtpClient client;
    QStringList statuses;
    connect(&client, &TFtpClient::Status, this, [&](const QString &s) { statuses.append(s); });
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    QStringList trace;
    connect(&client, &TFtpClient::Trace, this, [&](const QString &s) { trace.append(s); });

    Login(client, m_server->Port());
    QVERIFY(client.Connected());
    client.ChangeDir(QStringLiteral("/"));
    client.SetTransferType(TFtpClient::ftASCII);
    QCOMPARE(client.RetrieveCurrentDir(), QStringLiteral("/"));
    // Only a minimum is checked, as the served folder is shared. The check of the first entry
    // relies on this test running early: later ones make folders such as cutoff there, which would
    // sort before zdir.
    const std::vector<TFtpEntry> entries = ParseList(client.List());
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.front().Caption, QStringLiteral("zdir"));
    QVERIFY(entries.front().IsFolder());

    // No transfer is under way, yet ABOR is sent all the same; the server's log is searched for it
    // below.
    client.Abort();
    // QUIT's answer is awaited for as long as a loaded machine needs to give it.
    client.QuitTimeout = 120000;
    client.Disconnect();
    QVERIFY(!client.Connected());
    QCOMPARE(closed.count(), 1);
    // The whole list is compared, so a status text that is missing, doubled or out of order fails
    // the test. Changing the folder, setting the type and asking for the current folder add no
    // line of their own.
    const QStringList expected = {
        QStringLiteral("Resolving hostname 127.0.0.1."),
        QStringLiteral("Connecting to 127.0.0.1."),
        QStringLiteral("Connected."),
        QStringLiteral("Connection established"),
        QStringLiteral("Starting FTP transfer"),
        QStringLiteral("Transfer complete"),
        QStringLiteral("Disconnecting."),
        QStringLiteral("Disconnected."),
    };
    QCOMPARE(statuses, expected);
    // QUIT got its own answer: the ABOR's reply was read and dropped before it.
    QVERIFY(trace.last().startsWith(QLatin1String(">> 221")) ||
            trace.at(trace.size() - 2).startsWith(QLatin1String(">> 221")));
    // The server is another process and writes its log in its own time, so the QUIT may show there
    // a little after the client is done. The log is read for the order only when it has arrived.
    QTRY_VERIFY(m_server->Log().contains(QLatin1String("<- QUIT")));
    const QString log = m_server->Log();
    // The search starts at the last LIST, so an ABOR or QUIT from before it does not count. A
    // command that is not found gives -1, which fails the comparison of positions.
    const qsizetype list = log.lastIndexOf(QLatin1String("<- LIST"));
    const qsizetype abor = log.indexOf(QLatin1String("<- ABOR"), list);
    const qsizetype quit = log.indexOf(QLatin1String("<- QUIT"), list);
    QVERIFY(list >= 0 && abor > list && quit > abor);
    QVERIFY(log.contains(QLatin1String("<- USER user")));
    QVERIFY(log.contains(QLatin1String("<- SYST")));
}

void TstCoreFtp::wrongPasswordNeverShown()
{
    TFtpClient client;
    // Trace and status lines go into one list, so the search for the password at the end covers
    // both.
    QStringList seen;
    connect(&client, &TFtpClient::Trace, this, [&](const QString &s) { seen.append(s); });
    connect(&client, &TFtpClient::Status, this, [&](const QString &s) { seen.append(s); });
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    const QString secret = QStringLiteral("Wr0ngSecret!");
    // The server's refusal becomes the text of the exception, reply code first, which is why it
    // can be told by its 530.
    const QString error = ErrorOf([&] { Login(client, m_server->Port(), "user", secret); });
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.startsWith(QLatin1String("530")), qPrintable(error));
    QVERIFY(!error.contains(secret));
    QVERIFY(!client.Connected());
    // The connection was made before the password was refused, so its end is announced, and once
    // only.
    QCOMPARE(closed.count(), 1);
    // In the trace "<<" marks what the client sent and ">>" what came back. The PASS line is
    // shown, but with stars for its argument.
    QVERIFY(seen.contains(QStringLiteral("<< PASS ***")));
    for (const QString &line : seen)
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TstCoreFtp::refusedConnection()
{
    // Port 0 lets the system choose a free port. Once the probe is closed nothing listens on that
    // number, so a connection to it is refused at once instead of running into a time-out.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    TFtpClient client;
    QStringList statuses;
    connect(&client, &TFtpClient::Status, this, [&](const QString &s) { statuses.append(s); });
    const QString error = ErrorOf([&] { Login(client, port); });
    QCOMPARE(error, QStringLiteral("Нет соединения с сервером: сервер отказал в соединении."));
    // The list stops at the attempt: a connection that was never made gives neither "Connected."
    // nor "Disconnected.".
    QCOMPARE(statuses, QStringList({QStringLiteral("Resolving hostname 127.0.0.1."),
                                    QStringLiteral("Connecting to 127.0.0.1.")}));
    QVERIFY(!client.Connected());
}

void TstCoreFtp::transferByteForByte_data()
{
    // With PORT the client listens and the server connects to it for the data; with EPSV the
    // server listens. Both ways have to carry the same bytes.
    QTest::addColumn<bool>("passive");
    QTest::newRow("active (PORT)") << false;
    QTest::newRow("passive (EPSV)") << true;
}

void TstCoreFtp::transferByteForByte()
{
    QFETCH(bool, passive);
    // That is 3145745 bytes, an odd number, so the last block is a partial one for any even block
    // size, and a tail that is lost or padded shows in the comparison.
    const QByteArray data = Noise(3 * 1024 * 1024 + 17, 42);
    // Each row has a file name of its own, so it cannot pass on a file that the other row left
    // behind.
    const QString name = passive ? QStringLiteral("p.bin") : QStringLiteral("a.bin");
    WriteFile(Local() + QStringLiteral("up-") + name, data);
    TFtpClient client;
    client.Passive = passive;
    Login(client, m_server->Port());
    client.SetTransferType(TFtpClient::ftBinary);
    QSignalSpy begin(&client, &TFtpClient::WorkBegin);
    QSignalSpy work(&client, &TFtpClient::Work);
    QSignalSpy end(&client, &TFtpClient::WorkEnd);
    QSignalSpy got(&client, &TFtpClient::AfterGet);
    client.Put(Local() + QStringLiteral("up-") + name, name);
    QCOMPARE(ReadOrMissing(Root() + name), data);
    // Work carries a running total as its second argument, not the size of a step, so the last
    // signal has to show the whole file.
    QCOMPARE(work.last().at(1).toLongLong(), qint64(data.size()));
    QCOMPARE(got.count(), 0);

    // The spy on WorkEnd is not cleared: its count of 2 below covers the upload and the download,
    // while begin and work speak of the download alone.
    begin.clear();
    work.clear();
    // The size given here is the total that WorkBegin has to announce, which a progress bar needs
    // before the first byte comes.
    client.Get(name, Local() + QStringLiteral("down-") + name, data.size());
    QCOMPARE(ReadOrMissing(Local() + QStringLiteral("down-") + name), data);
    QCOMPARE(begin.last().at(0).toInt(), int(TFtpClient::wmRead));
    QCOMPARE(begin.last().at(1).toLongLong(), qint64(data.size()));
    QCOMPARE(work.last().at(1).toLongLong(), qint64(data.size()));
    QCOMPARE(end.count(), 2);
    QCOMPARE(got.count(), 1);
    if (passive)
        QVERIFY(m_server->Log().contains(QLatin1String("<- EPSV")));
    else
        QVERIFY(m_server->Log().contains(QLatin1String("<- PORT 127,0,0,1,")));
    client.Disconnect();
}

void TstCoreFtp::failedDownloadKeepsOldFile()
{
    const QString target = Local() + QStringLiteral("kept.txt");
    WriteFile(target, "old content");
    TFtpClient client;
    Login(client, m_server->Port());
    // The server refuses the file with 550 before any data. The local file must not have been
    // emptied by then, and the connection stays usable, as the next download shows.
    const QString error = ErrorOf([&] { client.Get(QStringLiteral("no-such-file"), target); });
    QVERIFY2(error.startsWith(QLatin1String("550")), qPrintable(error));
    QCOMPARE(ReadOrMissing(target), QByteArray("old content"));
    QVERIFY(client.Connected());
    // A temporary left behind would be a hidden file beside the target, and entryList shows names
    // with a leading dot only when QDir::Hidden is given.
    const QStringList parts = {QStringLiteral(".kept.txt.part-*")};
    QVERIFY(QDir(Local()).entryList(parts, QDir::Files | QDir::Hidden).isEmpty());
    // A good download replaces the old file and keeps its permissions.
    WriteFile(Root() + QStringLiteral("kept-new.txt"), "new content");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    // Read back instead of comparing with the two flags set above, since QFile::permissions can
    // also report the ReadUser and WriteUser flags.
    const QFile::Permissions before = QFile::permissions(target);
    client.Get(QStringLiteral("kept-new.txt"), target);
    QCOMPARE(ReadOrMissing(target), QByteArray("new content"));
    QCOMPARE(QFile::permissions(target), before);
    QVERIFY(QDir(Local()).entryList(parts, QDir::Files | QDir::Hidden).isEmpty());
    // A local folder that does not exist: the file cannot be made, nothing is asked of the server.
    const QString bad = ErrorOf(
        [&] { client.Get(QStringLiteral("a.txt"), Local() + QStringLiteral("none/x.txt")); });
    QVERIFY2(bad.startsWith(QLatin1String("Cannot create file")), qPrintable(bad));
    client.Disconnect();
}

// An upload goes to a temporary name and is renamed after the server's 226: one cut off by a
// server killed half-way leaves the old file on the server whole.
void TstCoreFtp::uploadTakesItsNameWhenWhole()
{
    QDir().mkpath(Root() + QStringLiteral("cutoff"));
    const QString remote = Root() + QStringLiteral("cutoff/keep.bin");
    WriteFile(remote, "old content");
    const QString source = Local() + QStringLiteral("keep.bin");
    WriteFile(source, "new content");
    const QStringList parts = {QStringLiteral(".keep.bin.part-*")};
    {
        TFtpClient client;
        Login(client, m_server->Port());
        client.ChangeDir(QStringLiteral("cutoff"));
        client.Put(source, QStringLiteral("keep.bin"));
        QCOMPARE(ReadOrMissing(remote), QByteArray("new content"));
        QVERIFY(QDir(Root() + QStringLiteral("cutoff"))
                    .entryList(parts, QDir::Files | QDir::Hidden)
                    .isEmpty());
        // The right content alone would also be there after an upload in place. The RNTO in the
        // log shows that the file took its name by a rename.
        QVERIFY(m_server->Log().contains(QLatin1String("<- RNTO keep.bin")));
        client.Disconnect();
    }
    WriteFile(remote, "old content");
    {
        // A sparse file: big enough to be cut well before its end, costing no disk here.
        QFile big(source);
        QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 512 << 20 is 536870912 bytes. The server is killed after about the first 1048576 of
        // them, so the cut falls far from the end.
        QVERIFY(big.resize(qint64(512) << 20));
    }
    // A second server over the same folder, because this one is killed; the shared one is needed
    // by the tests that follow.
    TPyFtpServer server(Root(), m_dir.path() + QStringLiteral("/ftp-cut.log"));
    QVERIFY2(server.IsRunning(), "pyftpdlib did not start");
    TFtpClient client;
    Login(client, server.Port());
    client.ChangeDir(QStringLiteral("cutoff"));
    client.SetTransferType(TFtpClient::ftBinary);
    qint64 sentAtKill = -1;
    connect(&client, &TFtpClient::Work, this, [&](int, qint64 count) {
        // Work is signalled from inside Put. The value -1 stands for "not killed yet", so the
        // signal is sent once, and SIGKILL gives the server no chance to finish the file or tidy
        // up.
        if (sentAtKill < 0 && count >= (1 << 20)) {
            sentAtKill = count;
            ::kill(static_cast<pid_t>(server.Pid()), SIGKILL);
        }
    });
    const QString error = ErrorOf([&] { client.Put(source, QStringLiteral("keep.bin")); });
    QFile::remove(source);
    // Makes sure that the kill fell in the middle of the transfer. Without it an upload that
    // failed before its first byte would leave the old file whole too, and prove nothing.
    QVERIFY2(sentAtKill > 0 && sentAtKill < (qint64(512) << 20), qPrintable(error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadOrMissing(remote), QByteArray("old content"));
    // The killed server can leave the unfinished temporary on its disk, and with the connection
    // gone the client cannot delete it, so the test does.
    for (const QString &part :
         QDir(Root() + QStringLiteral("cutoff")).entryList(parts, QDir::Files | QDir::Hidden))
        QFile::remove(Root() + QStringLiteral("cutoff/") + part);
}

void TstCoreFtp::cyrillicRoundTrip()
{
    const QString name = QStringLiteral("Привет мир.txt");
    WriteFile(Local() + QStringLiteral("cyr.txt"), "кириллица");
    TFtpClient client;
    Login(client, m_server->Port());
    // pyftpdlib offers UTF8 among its features, so the name goes out in UTF-8 and appears on the
    // server's disk under the same letters.
    QVERIFY(client.Utf8Enabled());
    client.SetTransferType(TFtpClient::ftBinary);
    client.Put(Local() + QStringLiteral("cyr.txt"), name);
    QVERIFY(QFileInfo::exists(Root() + name));
    client.SetTransferType(TFtpClient::ftASCII);
    bool listed = false;
    // The served folder holds the files of earlier tests as well, so the name is searched for and
    // not expected at a certain place.
    for (const TFtpEntry &e : ParseList(client.List()))
        listed = listed || e.Caption == name;
    QVERIFY(listed);
    QVERIFY(!client.LastListingWas1251());
    client.SetTransferType(TFtpClient::ftBinary);
    client.Get(name, Local() + name);
    QCOMPARE(ReadOrMissing(Local() + name), QByteArray("кириллица"));
    client.Disconnect();
}

void TstCoreFtp::localNamesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("folder"); // under the local folder, with its look-alike
    QTest::addColumn<QByteArray>("file");
    // The byte FF occurs in no UTF-8 text, so these names cannot be decoded and encoded again by
    // the ordinary way without loss. One row has it in the file's name, the other in the folder's.
    QTest::newRow("such a file") << QByteArray("plain") << QByteArray("up\xff.bin");
    QTest::newRow("in such a folder") << QByteArray("dir\xff") << QByteArray("up.bin");
}

// Uploads read, and downloads write, the local file of those bytes, never its look-alike (the
// name with U+FFFD in place of each foreign byte).
void TstCoreFtp::localNamesThatAreNotUtf8()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, file);
    // The first letter of the row's name, "s" or "i", gives each row a folder of its own.
    const QByteArray local = QFile::encodeName(Local()) + QTest::currentDataTag()[0];
    // EF BF BD is U+FFFD in UTF-8: "up\xff.bin" has the look-alike "up\xef\xbf\xbd.bin", the file
    // a lossy conversion would open.
    auto lookAlike = [](QByteArray s) { return s.replace("\xff", "\xef\xbf\xbd"); };
    // mkdir makes one level at a time, so the parent comes first. EEXIST is accepted because
    // "plain" holds no foreign byte: there the folder and its look-alike are the same one.
    for (const QByteArray &dir : {local, local + '/' + folder, local + '/' + lookAlike(folder)})
        QVERIFY(::mkdir(dir.constData(), 0755) == 0 || errno == EEXIST);
    const QByteArray path = local + '/' + folder + '/' + file;
    const QByteArray decoy = local + '/' + lookAlike(folder) + '/' + lookAlike(file);
    // Plain system calls take the bytes of the name as they are, so the test's own files do not
    // depend on the conversion that is being tested.
    auto write = [](const QByteArray &p, const QByteArray &data) {
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
        ::close(fd);
    };
    auto read = [](const QByteArray &p) { return CoreSupport::ReadRaw(p, "<missing>"); };
    // The two files differ in content, so the upload tells by its bytes which of them was opened.
    write(path, "the right one");
    write(decoy, "the look-alike");
    const QString remote = QStringLiteral("foreign-%1.bin").arg(QTest::currentDataTag()[0]);
    TFtpClient client;
    Login(client, m_server->Port());
    client.SetTransferType(TFtpClient::ftBinary);
    // The client takes a QString. NameFromNative gives one for these bytes, and Put has to get
    // from it to the very same bytes again.
    client.Put(NameFromNative(path), remote);
    QCOMPARE(ReadOrMissing(Root() + remote), QByteArray("the right one"));

    // Down into such a folder, over a file whose permissions stay.
    const QByteArray target = local + '/' + folder + "/down\xff";
    // The test does not make this file. If it exists after the download, the client wrote to the
    // look-alike's name.
    const QByteArray decoyTarget = local + '/' + lookAlike(folder) + "/down" + "\xef\xbf\xbd";
    write(target, "old");
    // 0600 is narrower than the 0644 the file was made with, so a file put in its place with
    // ordinary new-file permissions would be noticed.
    QVERIFY(::chmod(target.constData(), 0600) == 0);
    WriteFile(Root() + remote, "fresh");
    client.Get(remote, NameFromNative(target));
    QCOMPARE(read(target), QByteArray("fresh"));
    struct stat st
    {
    };
    QVERIFY(::stat(target.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    QCOMPARE(read(decoyTarget), QByteArray("<missing>"));
    QCOMPARE(read(decoy), QByteArray("the look-alike"));
    // No part file is left in either folder.
    for (const QByteArray &dir : {local + '/' + folder, local + '/' + lookAlike(folder)}) {
        // readdir gives each name as raw bytes, hidden ones included, so a part file is found
        // whatever else is in its name.
        DIR *d = ::opendir(dir.constData());
        QVERIFY(d);
        while (const dirent *e = ::readdir(d))
            QVERIFY2(!QByteArray(e->d_name).contains(".part-"), e->d_name);
        ::closedir(d);
    }
    client.Disconnect();
}

void TstCoreFtp::folderCommands()
{
    TFtpClient client;
    Login(client, m_server->Port());
    client.MakeDir(QStringLiteral("made"));
    QVERIFY(QFileInfo(Root() + QStringLiteral("made")).isDir());
    WriteFile(Root() + QStringLiteral("made/inner.txt"), "x");
    // The server removes only an empty folder. Its 550 has to reach the caller as an error, and
    // the folder is still there afterwards.
    const QString error = ErrorOf([&] { client.RemoveDir(QStringLiteral("made")); });
    QVERIFY2(error.startsWith(QLatin1String("550")), qPrintable(error));
    QVERIFY(QFileInfo(Root() + QStringLiteral("made")).isDir());
    client.ChangeDir(QStringLiteral("made"));
    QCOMPARE(client.RetrieveCurrentDir(), QStringLiteral("/made"));
    client.Delete(QStringLiteral("inner.txt"));
    // The client leaves the folder before removing it, because "made" is a name relative to the
    // folder above.
    client.ChangeDir(QStringLiteral(".."));
    client.RemoveDir(QStringLiteral("made"));
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("made")));
    QVERIFY(!ErrorOf([&] { client.ChangeDir(QStringLiteral("nowhere")); }).isEmpty());
    client.Disconnect();
}

void TstCoreFtp::busyConnectionRefusesSecondCommand()
{
    TScriptedFtpServer server;
    server.replies["PWD"] = QByteArray(); // never answers
    TFtpClient client;
    Login(client, server.Port());
    QString inner;
    // The shot fires while RetrieveCurrentDir below still waits, since that wait handles events.
    // ChangeDir is therefore called in the middle of another command; Abort and Disconnect then
    // end the outer wait.
    QTimer::singleShot(100, this, [&] {
        inner = ErrorOf([&] { client.ChangeDir(QStringLiteral("x")); });
        client.Abort();
        client.Disconnect();
    });
    const QString outer = ErrorOf([&] { client.RetrieveCurrentDir(); });
    QCOMPARE(inner, QStringLiteral("The FTP connection is busy."));
    QVERIFY(!outer.isEmpty());
    QVERIFY(!client.Connected());
    // The second command was refused before a byte of it was sent. On the wire it would have mixed
    // its reply with the one PWD is waiting for.
    QVERIFY(!server.Received("CWD"));
}

void TstCoreFtp::pwdUndoesDoubledQuotes_data()
{
    QTest::addColumn<QString>("folder");
    // For this row the reply holds "/quotes/say ""hi""": the outer pair encloses the path and each
    // inner pair stands for one quote.
    QTest::newRow("quotes inside") << QStringLiteral("say \"hi\"");
    QTest::newRow("quotes around") << QStringLiteral("\"quoted\"");
    // Two quotes come doubled as four and have to become two again. Joining pairs repeatedly would
    // leave one.
    QTest::newRow("two quotes together") << QStringLiteral("a\"\"b");
}

// The PWD reply doubles each quote of the folder; a refresh goes back to the same folder.
void TstCoreFtp::pwdUndoesDoubledQuotes()
{
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath(Root() + QStringLiteral("quotes/") + folder));
    WriteFile(Root() + QStringLiteral("quotes/") + folder + QStringLiteral("/in.txt"), "in");
    TFtpClient client;
    Login(client, m_server->Port());
    client.ChangeDir(QStringLiteral("/quotes/") + folder);
    QCOMPARE(client.RetrieveCurrentDir(), QStringLiteral("/quotes/") + folder);
    // The name the server gave is sent back as it was read. The listing that follows proves that
    // it leads to the same folder, for in.txt is only there.
    client.ChangeDir(client.RetrieveCurrentDir());
    QStringList names;
    for (const TFtpEntry &e : ParseList(client.List()))
        names.append(e.Caption);
    QCOMPARE(names, QStringList{QStringLiteral("in.txt")});
    client.Disconnect();
}

// pyftpdlib writes one space before the name; what follows is the name, spaces and all.
void TstCoreFtp::leadingSpacesOnARealServer()
{
    QDir().mkpath(Root() + QStringLiteral("lead/  sub"));
    WriteFile(Root() + QStringLiteral("lead/ lead.txt"), "leading");
    WriteFile(Root() + QStringLiteral("lead/  sub/x"), "x");
    TFtpClient client;
    Login(client, m_server->Port());
    client.ChangeDir(QStringLiteral("/lead"));
    QStringList names;
    for (const TFtpEntry &e : ParseList(client.List()))
        names.append(e.Caption);
    // The folder comes first as in every listing, and both names keep their spaces. Trimming one
    // would make the commands below ask for a name the server does not have.
    QCOMPARE(names, QStringList({QStringLiteral("  sub"), QStringLiteral(" lead.txt")}));
    client.SetTransferType(TFtpClient::ftBinary);
    client.Get(QStringLiteral(" lead.txt"), Local() + QStringLiteral("lead.txt"));
    QCOMPARE(ReadOrMissing(Local() + QStringLiteral("lead.txt")), QByteArray("leading"));
    client.ChangeDir(QStringLiteral("  sub"));
    QCOMPARE(client.RetrieveCurrentDir(), QStringLiteral("/lead/  sub"));
    client.ChangeDir(QStringLiteral(".."));
    client.Delete(QStringLiteral(" lead.txt"));
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("lead/ lead.txt")));
    client.Disconnect();
}

void TstCoreFtp::downloadTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("link to a file, written through") << QStringLiteral("link") << true;
    QTest::newRow("link to a folder") << QStringLiteral("dirlink") << false;
    QTest::newRow("pipe") << QStringLiteral("fifo") << false;
    QTest::newRow("read-only file of another user") << QStringLiteral("readonly") << false;
}

// A download replaces only what the program's own file writer would replace.
void TstCoreFtp::downloadTargets()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    WriteFile(Root() + QStringLiteral("fresh.txt"), "fresh");
    const QString folder = Local() + QStringLiteral("targets-") + kind + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("t");
    const QByteArray nativeTarget = QFile::encodeName(target);
    if (kind == QLatin1String("link")) {
        WriteFile(folder + QStringLiteral("real.txt"), "old");
        // The link holds a relative name, which is resolved from the link's own folder, so it
        // points to the real.txt next to it.
        QVERIFY(QFile::link(QStringLiteral("real.txt"), target));
    } else if (kind == QLatin1String("dirlink")) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("realdir")));
        QVERIFY(QFile::link(QStringLiteral("realdir"), target));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe for writing in the ordinary way waits until somebody reads it. Nobody
        // does here, so a client that merely tried would hang.
        QCOMPARE(::mkfifo(nativeTarget.constData(), 0644), 0);
    } else {
        WriteFile(target, "old");
        QCOMPARE(::chmod(nativeTarget.constData(), 0444), 0);
    }
    // As root every file is writable: the read-only file is tried as another user, who may
    // write the folder.
    const bool asOther = kind == QLatin1String("readonly") && ::geteuid() == 0;
    if (asOther) {
        // QTemporaryDir makes its folder for the owner alone, so the other user needs the way down
        // opened. The target's folder gets 0777, which leaves the file's own mode as the reason to
        // refuse.
        for (const QString &dir : {m_dir.path(), Local()})
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    TFtpClient client;
    Login(client, m_server->Port());
    client.SetTransferType(TFtpClient::ftBinary);
    // setfsuid changes only the identity this thread's file access is checked with, and root's
    // power over file permissions goes with it. The effective user stays root, so setfsuid(0) can
    // undo it.
    if (asOther) {
        ::setfsuid(65534);
        // A folder higher up may still be closed to that user. The download would then fail for
        // another reason than the one tested, so the row is skipped, after the identity is set
        // back.
        const bool reachable = ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(),
                                           W_OK | X_OK, AT_EACCESS) == 0;
        if (!reachable) {
            ::setfsuid(0);
            QSKIP("another user cannot reach the test folder");
        }
    }
    // The identity is set back before any check, since a failed check returns from the function
    // and would leave the later tests running as the other user.
    const QString error = ErrorOf([&] { client.Get(QStringLiteral("fresh.txt"), target, 5); });
    if (asOther)
        ::setfsuid(0);
    struct stat st
    {
    };
    // lstat looks at the link itself. stat would follow it and could not tell a link from a file
    // that had replaced it.
    QCOMPARE(::lstat(nativeTarget.constData(), &st), 0);
    if (written) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(ReadOrMissing(folder + QStringLiteral("real.txt")), QByteArray("fresh"));
    } else {
        QVERIFY2(error.startsWith(QLatin1String("Cannot create file")), qPrintable(error));
        if (kind == QLatin1String("dirlink"))
            QVERIFY(S_ISLNK(st.st_mode) && QFileInfo(folder + QStringLiteral("realdir")).isDir());
        else if (kind == QLatin1String("fifo"))
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(ReadOrMissing(target), QByteArray("old"));
    }
    // QDir::System is needed as well, because pipes are listed only with it.
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
        QVERIFY2(!name.contains(QLatin1String(".part-")), qPrintable(name));
    // A target refused on this side is no fault of the connection, which stays open for the next
    // command.
    QVERIFY(client.Connected());
    client.Disconnect();
}

// Disconnect while the name is looked up: nothing is connected afterwards.
void TstCoreFtp::cancelDuringNameLookup()
{
    TScriptedFtpServer server;
    TFtpClient client;
    // A name and not an address, so that there is something to look up.
    client.Host = QStringLiteral("localhost");
    client.Port = server.Port();
    client.Username = QStringLiteral("user");
    client.Password = QStringLiteral("secret");
    // Disconnect is called from inside Connect, through the signal it sends before the lookup.
    // Connect has to notice this when it goes on, and give up instead of opening a socket.
    connect(&client, &TFtpClient::Status, this, [&](const QString &text) {
        if (text.startsWith(QLatin1String("Resolving")))
            client.Disconnect();
    });
    const QString error = ErrorOf([&] { client.Connect(); });
    QCOMPARE(error, QStringLiteral("Operation aborted."));
    QVERIFY(!client.Connected());
    QVERIFY(!client.Busy());
    // Counted on the server's side: not even a connection that was closed at once has arrived.
    QCOMPARE(server.accepted, 0);
    QVERIFY(server.commands.isEmpty());
}

void TstCoreFtp::everyAddressOfANameIsTried_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("localhost, IPv6 and IPv4") << QStringLiteral("localhost");
    QTest::newRow("two IPv4 addresses") << QStringLiteral("twohomes");
}

// The server listens on the name's last address only: the ones before it refuse.
void TstCoreFtp::everyAddressOfANameIsTried()
{
    // Outside the prepared network a name may have a single address, and there would be no refused
    // one to pass over, so the test is skipped instead of failing.
    if (const QString why = FtpNetns::SkipReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QFETCH(QString, name);
    const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
    QVERIFY2(addresses.size() >= 2, qPrintable(name));
    TScriptedFtpServer server(addresses.last());
    QVERIFY(server.Port() > 0);
    // Checks the ground the test stands on: every address but the last refuses this port. If one
    // of them accepted, the client could succeed at its first attempt and prove nothing.
    for (qsizetype i = 0; i + 1 < addresses.size(); ++i) {
        QTcpSocket probe;
        probe.connectToHost(addresses.at(i), server.Port());
        QVERIFY(!probe.waitForConnected(5000));
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
    }
    TFtpClient client;
    client.Host = name;
    client.Port = server.Port();
    client.Username = QStringLiteral("user");
    client.Password = QStringLiteral("secret");
    client.Connect();
    QVERIFY(client.Connected());
    // The attempts at the other addresses did not reach the server, and the login used a single
    // connection.
    QCOMPARE(server.accepted, 1);
    client.Disconnect();
}

void TstCoreFtp::scriptedDosListing()
{
    TScriptedFtpServer server;
    // The columns are padded with runs of spaces, while the two spaces inside "my  file.doc"
    // belong to the name. Only those before the name may be skipped.
    server.listing = "01-15-21  10:30AM       <DIR>          docs\r\n"
                     "01-15-21  10:30AM                 1234 a.txt\r\n"
                     "01-16-21  11:00PM                   10 my  file.doc\r\n";
    TFtpClient client;
    Login(client, server.Port());
    const std::vector<TFtpEntry> e = ParseList(client.List());
    QCOMPARE(e.size(), size_t(3));
    QCOMPARE(e[0].Caption, QStringLiteral("docs"));
    QVERIFY(e[0].IsFolder());
    QCOMPARE(e[1].Caption, QStringLiteral("a.txt"));
    QCOMPARE(e[1].Size, QStringLiteral("1234"));
    QCOMPARE(e[2].Caption, QStringLiteral("my  file.doc"));
    // The same picture as for ".d" in the table of extensions further down.
    QCOMPARE(e[2].ImageIndex, 5);
    client.Disconnect();
}

void TstCoreFtp::scriptedWindows1251Names()
{
    TScriptedFtpServer server;
    const QString name = QStringLiteral("Отчёт за май.txt");
    const QByteArray wire = TFtpClient::ToCp1251(name);
    // Only bytes that are not valid UTF-8 can show that a listing is in Windows-1251, so a name
    // that happened to pass as UTF-8 would make this test empty.
    QVERIFY(!IsValidUtf8(wire));
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 " + wire + "\r\n";
    // The server keeps its files by the bytes of their names: a RETR in UTF-8 would ask for a file
    // it does not have.
    server.files[wire] = "data";
    TFtpClient client;
    Login(client, server.Port());
    QVERIFY(!client.Utf8Enabled());
    const std::vector<TFtpEntry> e = ParseList(client.List());
    QCOMPARE(e.size(), size_t(1));
    QCOMPARE(e[0].Caption, name);
    QVERIFY(client.LastListingWas1251());
    client.Get(e[0].Caption, Local() + QStringLiteral("1251.txt"));
    QVERIFY(server.commands.contains("RETR " + wire));
    QCOMPARE(ReadOrMissing(Local() + QStringLiteral("1251.txt")), QByteArray("data"));
    client.Disconnect();
}

void TstCoreFtp::scriptedUtf8RefusedStillUtf8()
{
    TScriptedFtpServer server;
    server.replies["FEAT"] = "211-Features:\r\n UTF8\r\n SIZE\r\n211 End\r\n";
    // Some servers speak UTF-8 without knowing this command. What FEAT announced counts, and the
    // refused OPTS neither ends the login nor switches to another encoding.
    server.replies["OPTS"] = "501 Not understood.\r\n";
    TFtpClient client;
    Login(client, server.Port());
    QVERIFY(client.Connected());
    QVERIFY(client.Utf8Enabled());
    QVERIFY(server.commands.contains("OPTS UTF8 ON"));
    QCOMPARE(client.EncodeName(QStringLiteral("папка")), QStringLiteral("папка").toUtf8());
    client.Disconnect();
}

void TstCoreFtp::scriptedMultiLineGreeting()
{
    TScriptedFtpServer server;
    // A reply of several lines ends at the line with its code and a space. The "220-" line and the
    // indented one in the middle do not end it; a client that stopped early would take "220 ready"
    // for the answer to USER.
    server.greeting = "220-Welcome\r\n220-second line\r\n   indented\r\n220 ready\r\n";
    TFtpClient client;
    Login(client, server.Port());
    QVERIFY(client.Connected());
    QVERIFY(server.Received("USER user"));
    client.Disconnect();
}

void TstCoreFtp::scriptedLongReplyLine()
{
    TScriptedFtpServer server;
    // The line is 20004 characters long without its end and is refused; the one of 16004 below is
    // accepted. The limit lies between the two.
    server.greeting = "220 " + QByteArray(20000, 'x') + "\r\n";
    TFtpClient client;
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    const QString error = ErrorOf([&] { Login(client, server.Port()); });
    QVERIFY2(error.contains(QLatin1String("too long")), qPrintable(error));
    QVERIFY(!client.Connected());
    // A reply that is too long ends the connection, and its end is announced once.
    QCOMPARE(closed.count(), 1);
    // A line just under the limit is a reply like any other.
    TScriptedFtpServer fine;
    fine.greeting = "220 " + QByteArray(16000, 'y') + "\r\n";
    TFtpClient other;
    Login(other, fine.Port());
    QVERIFY(other.Connected());
    other.Disconnect();
}

void TstCoreFtp::scriptedBinaryJunkListing()
{
    TScriptedFtpServer server;
    // The noise can hold any byte, line breaks too, so the number of lines is not known. The test
    // asks for a minimum and then for the one good entry, which the junk after it must not spoil.
    QByteArray junk = Noise(4096, 42);
    server.listing = "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 ok.txt\r\n" + junk + "\r\n" +
                     "-rw-r--r--\t1 ftp ftp 3 Jan 01 12:00 tab\tname\r\n";
    TFtpClient client;
    Login(client, server.Port());
    const QStringList lines = client.List();
    QVERIFY(lines.size() >= 2);
    const std::vector<TFtpEntry> e = ParseList(lines);
    bool ok = false;
    for (const TFtpEntry &entry : e)
        ok = ok || entry.Caption == QStringLiteral("ok.txt");
    QVERIFY(ok);
    QVERIFY(client.Connected());
    client.Disconnect();
}

void TstCoreFtp::scriptedSilentServerAborts()
{
    TScriptedFtpServer server;
    server.greeting.clear();
    TFtpClient client;
    // The wait for an answer to QUIT is kept short, as this server has not even greeted.
    client.QuitTimeout = 1000;
    // The abort comes on the tenth tick of the event loop, however long a loaded machine takes
    // to get there: the ticks turn only while the client's wait handles events, and without
    // them only the silence time-out would end the wait, with its own message.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Equality and not "at least": the timer may go on ticking while the client closes, and
        // the abort is to be given once.
        if (++ticks == 10) {
            client.Abort();
            client.Disconnect();
        }
    });
    ticker.start(20);
    const QString error = ErrorOf([&] { Login(client, server.Port()); });
    QCOMPARE(error, QStringLiteral("Operation aborted."));
    // The event loop kept turning while the client waited.
    QVERIFY(ticks >= 10);
    QVERIFY(!client.Connected());
    // The client is free again after the abort. A busy mark left behind would refuse each later
    // command.
    QVERIFY(!client.Busy());
}

void TstCoreFtp::scriptedDataClosedHalfWay()
{
    TScriptedFtpServer server;
    server.files["big.bin"] = Noise(200000, 42);
    server.cutHalfWay = true;
    TFtpClient client;
    Login(client, server.Port());
    const QString target = Local() + QStringLiteral("half.bin");
    // A file from an earlier run of the client would make the check for a missing target fail for
    // the wrong reason.
    QFile::remove(target);
    QSignalSpy got(&client, &TFtpClient::AfterGet);
    const QString error = ErrorOf([&] { client.Get(QStringLiteral("big.bin"), target); });
    QVERIFY2(error.startsWith(QLatin1String("426")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(target));
    // AfterGet stands for a file that arrived whole, so a transfer that was cut gives none.
    QCOMPARE(got.count(), 0);
    // The size the server announced also tells a cut that the server calls complete.
    server.cutReplyOk = true;
    const QString quiet = ErrorOf([&] { client.Get(QStringLiteral("big.bin"), target); });
    QVERIFY2(quiet.startsWith(QLatin1String("Transfer incomplete")), qPrintable(quiet));
    QVERIFY(!QFileInfo::exists(target));
    // Only the data connection was cut. The one for commands has had its reply and can be used
    // again.
    QVERIFY(client.Connected());
    client.Disconnect();
}

// The reason of a failed data connection comes in Russian too.
void TstCoreFtp::scriptedDataConnectionRefused()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QByteArray closedPort = QByteArray::number(probe.serverPort());
    probe.close();
    TScriptedFtpServer server;
    // EPSV's reply names only a port, between the bars; the address is that of the command
    // connection. So the client logs in well and then meets a closed port for its data.
    server.replies["EPSV"] = "229 Entering extended passive mode (|||" + closedPort + "|)\r\n";
    TFtpClient client;
    client.Passive = true;
    Login(client, server.Port());
    const QString error = ErrorOf([&] { client.List(); });
    QCOMPARE(error,
             QStringLiteral("Нет соединения для передачи данных: сервер отказал в соединении."));
    client.Disconnect();
}

// Where the server will not take the temporary name or rename it, the file goes up under its
// own name as it always did, and the log says so.
void TstCoreFtp::scriptedUploadInPlaceWithoutRename_data()
{
    QTest::addColumn<QByteArray>("rnfr");
    QTest::addColumn<QByteArray>("rnto");
    QTest::addColumn<bool>("refuseHidden");
    QTest::addColumn<bool>("askedAgain");
    // Empty bytes leave the scripted server's own answer in place. Without RNFR the client
    // remembers for the connection that no rename is possible, so the second upload goes in place
    // without another message.
    QTest::newRow("no RNFR") << QByteArray() << QByteArray() << false << false;
    // Here RNFR is accepted and only the last step fails. The client tries the temporary name anew
    // with each upload, and so the message comes twice.
    QTest::newRow("RNTO refused") << QByteArray("350 Ready.\r\n")
                                  << QByteArray("550 Rename not allowed.\r\n") << false << true;
    QTest::newRow("hidden name refused") << QByteArray() << QByteArray() << true << true;
}

void TstCoreFtp::scriptedUploadInPlaceWithoutRename()
{
    QFETCH(QByteArray, rnfr);
    QFETCH(QByteArray, rnto);
    QFETCH(bool, refuseHidden);
    QFETCH(bool, askedAgain);
    TScriptedFtpServer server;
    if (!rnfr.isEmpty())
        server.replies["RNFR"] = rnfr;
    if (!rnto.isEmpty())
        server.replies["RNTO"] = rnto;
    server.refuseHiddenStor = refuseHidden;
    const QString source = Local() + QStringLiteral("inplace.txt");
    WriteFile(source, "the whole file");
    TFtpClient client;
    QStringList statuses;
    connect(&client, &TFtpClient::Status, this, [&](const QString &s) { statuses.append(s); });
    Login(client, server.Port());
    client.Put(source, QStringLiteral("inplace.txt"));
    QCOMPARE(server.stored["inplace.txt"], QByteArray("the whole file"));
    // The status line is the only sign to the user that the file was written over the old one
    // directly, so it has to come once for the upload that fell back.
    QCOMPARE(statuses.filter(QStringLiteral("загружается прямо под своим именем")).size(), 1);
    // A temporary that was written is removed again.
    for (const auto &[name, bytes] : server.stored)
        if (name != "inplace.txt")
            QVERIFY(server.commands.contains("DELE " + name));
    // A server without RNFR is not asked again on this connection.
    client.Put(source, QStringLiteral("inplace.txt"));
    QCOMPARE(server.stored["inplace.txt"], QByteArray("the whole file"));
    // The list runs on from the first upload: 2 means one message for each upload, 1 that the
    // second one gave none.
    QCOMPARE(statuses.filter(QStringLiteral("загружается прямо под своим именем")).size(),
             askedAgain ? 2 : 1);
    client.Disconnect();
}

// The system's reason of a failed write comes in the words of the rest of the program.
void TstCoreFtp::scriptedDownloadToAFullDisk()
{
    if (::geteuid() != 0)
        QSKIP("not root: no small file system of the test's own");
    const QString small = Local() + QStringLiteral("full");
    QDir().mkpath(small);
    // The file system takes 64 KiB and the file has 1 << 20 = 1048576 bytes, so the disk is full
    // long before the end.
    if (::mount("tavrix-test", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    // Made only after the mount has succeeded, so nothing else is unmounted. It also runs when a
    // check fails, and MNT_DETACH works even while a file there is still open.
    auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
    TScriptedFtpServer server;
    server.files["big.bin"] = Noise(1 << 20, 42);
    TFtpClient client;
    Login(client, server.Port());
    const QString error =
        ErrorOf([&] { client.Get(QStringLiteral("big.bin"), small + QStringLiteral("/big.bin")); });
    QCOMPARE(error, QStringLiteral("Cannot write the file: ") + SystemErrorText(ENOSPC));
    // The unfinished file is removed as well, or it would go on filling the disk.
    QVERIFY(QDir(small).entryList(QDir::Files | QDir::Hidden).isEmpty());
    client.Disconnect();
}

void TstCoreFtp::scriptedSilenceTimesOut_data()
{
    QTest::addColumn<QString>("silence");
    QTest::newRow("never greets") << QStringLiteral("greeting");
    QTest::newRow("download stops half-way") << QStringLiteral("download");
    QTest::newRow("upload no longer read") << QStringLiteral("upload");
}

void TstCoreFtp::scriptedSilenceTimesOut()
{
    QFETCH(QString, silence);
    TScriptedFtpServer server;
    // Every row starts with a server that says nothing. The two transfer rows put the greeting
    // back before they log in, so that only the data stalls.
    server.greeting.clear();
    server.files["big.bin"] = Noise(200000, 42);
    server.stallHalfWay = true;
    server.stallReceive = true;
    TFtpClient client;
    // Far below the 60000 of the timer that guards the test. Should that timer end the wait after
    // all, the text would be that of an abort, and the comparison below fails.
    client.ReadTimeout = 1000;
    // Only so that a client that never times out fails here instead of hanging the run.
    QTimer::singleShot(60000, &client, [&] {
        client.Abort();
        client.Disconnect();
    });
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    const QString target = Local() + QStringLiteral("stalled.bin");
    const QString source = Local() + QStringLiteral("stalled-up.bin");
    QString error;
    if (silence == QLatin1String("greeting")) {
        error = ErrorOf([&] { Login(client, server.Port()); });
    } else {
        server.greeting = "220 scripted server\r\n";
        Login(client, server.Port());
        client.SetTransferType(TFtpClient::ftBinary);
        if (silence == QLatin1String("download")) {
            error = ErrorOf([&] { client.Get(QStringLiteral("big.bin"), target); });
            QVERIFY(!QFileInfo::exists(target));
        } else {
            // More than the system and the socket buffer between the two ends.
            WriteFile(source, Noise(48 << 20, 42));
            // An upload reads nothing while it sends, so the silence has to be noticed by bytes
            // that no longer leave. 48 << 20 is 50331648 bytes, of which the server stops taking
            // any.
            error = ErrorOf([&] { client.Put(source, QStringLiteral("up.bin")); });
            QFile::remove(source);
        }
    }
    QCOMPARE(error, QStringLiteral("Сервер не отвечает"));
    // After a time-out the state of the command connection is unknown, for a late reply could be
    // taken for the next command's. It is closed, and the close is announced once.
    QVERIFY(!client.Connected());
    QVERIFY(!client.Busy());
    QCOMPARE(closed.count(), 1);
}

void TstCoreFtp::scriptedHostileNames()
{
    TScriptedFtpServer server;
    server.listing = "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 ../evil\r\n"
                     "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 a/b\r\n"
                     "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 good\r\n";
    TFtpClient client;
    Login(client, server.Port());
    const std::vector<TFtpEntry> e = ParseList(client.List());
    // The parser keeps such names as they are, since the server may really have them. The refusal
    // comes from IsSafeFtpLocalName, which has to be asked before a caption becomes part of a
    // local path.
    QCOMPARE(e.size(), size_t(3));
    QStringList unsafe;
    for (const TFtpEntry &entry : e)
        if (!IsSafeFtpLocalName(entry.Caption))
            unsafe.append(entry.Caption);
    // Sorted here, so that the comparison does not depend on the order of the listing.
    unsafe.sort();
    QCOMPARE(unsafe, QStringList({QStringLiteral("../evil"), QStringLiteral("a/b")}));
    QVERIFY(!IsSafeFtpLocalName(QStringLiteral("a\\b")));
    QVERIFY(!IsSafeFtpLocalName(QStringLiteral("..")));
    // An empty name would stand for the target folder itself, so it is refused too.
    QVERIFY(!IsSafeFtpLocalName(QString()));
    client.Disconnect();
}

void TstCoreFtp::scriptedPerNameBytes_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("featUtf8");
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<bool>("typedIn1251");
    const QByteArray cp1251Line = "-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 " +
                                  TFtpClient::ToCp1251(QStringLiteral("Отчёт.txt")) + "\r\n";
    const QByteArray utf8Line =
        "-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 " + QStringLiteral("Иван.txt").toUtf8() + "\r\n";
    const QByteArray greeting1251 =
        "220 " + TFtpClient::ToCp1251(QStringLiteral("Привет")) + "\r\n";
    // The greeting alone points to Windows-1251, but the server announces UTF8 and lists a name in
    // it, so typed names go in UTF-8.
    QTest::newRow("1251 greeting, FEAT says UTF8") << greeting1251 << true << utf8Line << false;
    // One listing with both encodings: each name is read by its own bytes, and a single UTF-8 name
    // is enough to send typed names in UTF-8.
    QTest::newRow("1251 and UTF-8 names listed")
        << QByteArray("220 ready\r\n") << false << cp1251Line + utf8Line << false;
    QTest::newRow("only 1251 shown") << greeting1251 << false << cp1251Line << true;
    // ASCII is the same in both encodings and shows neither, so the default of UTF-8 stays.
    QTest::newRow("nothing but ASCII")
        << QByteArray("220 ready\r\n") << false
        << QByteArray("-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 a\r\n") << false;
}

// Typed names go in UTF-8 unless the server has shown Windows-1251 and never UTF-8; listed
// names go back as the bytes they were listed with.
void TstCoreFtp::scriptedPerNameBytes()
{
    QFETCH(QByteArray, greeting);
    QFETCH(bool, featUtf8);
    QFETCH(QByteArray, listing);
    QFETCH(bool, typedIn1251);
    TScriptedFtpServer server;
    server.greeting = greeting;
    if (featUtf8)
        server.replies["FEAT"] = "211-Features:\r\n UTF8\r\n211 End\r\n";
    server.listing = listing;
    TFtpClient client;
    Login(client, server.Port());
    // The listing comes before the typed name is encoded, because the client learns the server's
    // encoding from it. ParseListBytes keeps the bytes of each name in Wire, next to the Caption
    // that is shown.
    const std::vector<TFtpEntry> entries = ParseListBytes(client.ListBytes());
    QVERIFY(!entries.empty());
    for (const TFtpEntry &e : entries) {
        // The bytes are looked for with the space before and the line end after them, so a name
        // cut short at either end is not found.
        QVERIFY(listing.contains(" " + e.Wire + "\r\n"));
        server.files[e.Wire] = "x";
        // TFtpName carries the caption and its bytes together. RETR has to send those bytes, even
        // for a Windows-1251 name on a server whose typed names go in UTF-8.
        client.Get(TFtpName(e.Caption, e.Wire), Local() + QStringLiteral("bytes.txt"));
        QVERIFY(server.commands.contains("RETR " + e.Wire));
    }
    const QString typed = QStringLiteral("Иван.txt");
    QCOMPARE(client.EncodeName(typed), typedIn1251 ? TFtpClient::ToCp1251(typed) : typed.toUtf8());
    client.Disconnect();
}

void TstCoreFtp::scriptedEndlessListing()
{
    TScriptedFtpServer server;
    // 32 << 20 is 33554432 bytes beyond the limit, so the client has to stop by itself while the
    // data still comes and not wait for the end of the listing.
    server.streamedListing = TFtpClient::MaxListingSize + (32 << 20);
    TFtpClient client;
    Login(client, server.Port());
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    const QString error = ErrorOf([&] { client.List(); });
    QVERIFY2(error.startsWith(QLatin1String("Listing too long")), qPrintable(error));
    // Passing the limit ends the whole connection and not just the transfer.
    QVERIFY(!client.Connected());
    QCOMPARE(closed.count(), 1);
}

void TstCoreFtp::scriptedEndlessReply()
{
    TScriptedFtpServer server;
    server.streamedReplyVerb = "CWD";
    // Each line is short, so the limit on a line's length does not help here; it is the number of
    // lines that ends the reply. With MaxReplyLines streamed, as below, the reply is still
    // accepted.
    server.streamedReplyLines = 2 * TFtpClient::MaxReplyLines;
    TFtpClient client;
    Login(client, server.Port());
    QSignalSpy closed(&client, &TFtpClient::Disconnected);
    const QString error = ErrorOf([&] { client.ChangeDir(QStringLiteral("x")); });
    QVERIFY2(error.startsWith(QLatin1String("Reply too long")), qPrintable(error));
    QVERIFY(!client.Connected());
    QCOMPARE(closed.count(), 1);
    // A long reply under the limit is a reply like any other.
    TScriptedFtpServer fine;
    fine.streamedReplyVerb = "CWD";
    fine.streamedReplyLines = TFtpClient::MaxReplyLines;
    TFtpClient other;
    Login(other, fine.Port());
    other.ChangeDir(QStringLiteral("x"));
    QVERIFY(other.Connected());
    other.Disconnect();
}

void TstCoreFtp::unsafeLocalNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QStringLiteral("photo.jpg") << true;
    // Letters outside ASCII and a space in front are ordinary names, as the listing tests show,
    // and must not be refused with the control characters.
    QTest::newRow("cyrillic with spaces") << QStringLiteral(" Отчёт за май.txt") << true;
    // Printed to a terminal, this name would change the colour of the text after it.
    QTest::newRow("escape") << QStringLiteral("a\x1b[31mred") << false;
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << false;
    QTest::newRow("tab") << QStringLiteral("a\tb") << false;
    QTest::newRow("delete") << QStringLiteral("a\x7f") << false;
    QTest::newRow("C1 control") << QString(QStringLiteral("a") + QChar(0x85)) << false;
    // U+202E shows what follows from right to left: the name ends in "gpj.exe" but is displayed as
    // "photoexe.jpg", which hides that it is a program.
    QTest::newRow("right-to-left override")
        << QString(QStringLiteral("photo") + QChar(0x202E) + QStringLiteral("gpj.exe")) << false;
    QTest::newRow("left-to-right embedding")
        << QString(QChar(0x202A) + QStringLiteral("a")) << false;
    // The isolates are a later group of direction marks, apart from the embeddings and overrides
    // at U+202A to U+202E, and have to be refused as well.
    QTest::newRow("first strong isolate") << QString(QStringLiteral("a") + QChar(0x2068)) << false;
    QTest::newRow("parent") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
}

void TstCoreFtp::unsafeLocalNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(IsSafeFtpLocalName(name), safe);
}

void TstCoreFtp::parseList_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("link");

    QTest::newRow("unix file, name keeps its space")
        << "-rw-r--r-- 1 ftp ftp 1234 Jan 01 12:00 my file.txt"
        << "my file.txt"
        << "1234" << false << false;
    // The 4096 in the line is dropped: a folder is shown with no size.
    QTest::newRow("unix folder with 5 links") << "drwxr-xr-x 5 ftp ftp 4096 Jan 01 12:00 src"
                                              << "src"
                                              << "" << true << false;
    // A link count of 2 does not make an entry a folder, and a year may stand where the time does.
    QTest::newRow("unix file with 2 links") << "-rw-r--r-- 2 ftp ftp 77 Jan 01 2020 two.txt"
                                            << "two.txt"
                                            << "77" << false << false;
    QTest::newRow("unix folder with 2 links") << "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 d2"
                                              << "d2"
                                              << "" << true << false;
    // The caption ends before " -> ", so commands get the link's own name. A link is treated as a
    // folder, which its target may be, and yet keeps the size from the line.
    QTest::newRow("link") << "lrwxrwxrwx 1 ftp ftp 11 Jan 01 12:00 www -> /var/www"
                          << "www"
                          << "11" << true << true;
    QTest::newRow("runs of spaces between fields")
        << "-rw-r--r--    1 ftp      ftp          5 Feb  3 09:15 b.bin"
        << "b.bin"
        << "5" << false << false;
    QTest::newRow("dos folder") << "01-15-21 10:30AM <DIR> docs"
                                << "docs"
                                << "" << true << false;
    QTest::newRow("dos file") << "01-15-21 10:30AM 1234 a.txt"
                              << "a.txt"
                              << "1234" << false << false;
    QTest::newRow("dos name with many spaces") << "01-15-21 10:30AM 9 a b c d e f g.txt"
                                               << "a b c d e f g.txt"
                                               << "9" << false << false;
    // Fields end at spaces only, so a tab belongs to the name.
    QTest::newRow("tabs are no separators") << "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 tab\there"
                                            << "tab\there"
                                            << "3" << false << false;
    QTest::newRow("cyrillic") << "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 Файл.txt"
                              << "Файл.txt"
                              << "3" << false << false;
    // One space ends the time; the second one is already the name's first character.
    QTest::newRow("unix name with a leading space")
        << "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00  lead.txt"
        << " lead.txt"
        << "3" << false << false;
    // The two spaces before the year are padding. Of the three after it the first is the
    // separator, and two are left for the name.
    QTest::newRow("unix folder with two leading spaces after a year")
        << "drwxr-xr-x 2 ftp ftp 4096 Jan 01  2020   two"
        << "  two"
        << "" << true << false;
    QTest::newRow("unix link with a leading space")
        << "lrwxrwxrwx 1 ftp ftp 4 Jan 01 12:00  ln -> /tmp"
        << " ln"
        << "4" << true << true;
    QTest::newRow("dos file with a leading space")
        << "01-15-21  10:30AM                 1234  lead.txt"
        << " lead.txt"
        << "1234" << false << false;
    // IIS puts ten spaces after <DIR>. Eleven stand here, so one belongs to the name; the row
    // below has exactly ten and a name without a space.
    QTest::newRow("iis folder with a leading space")
        << "01-15-21  10:30AM       <DIR>           lead"
        << " lead"
        << "" << true << false;
    QTest::newRow("iis folder") << "01-15-21  10:30AM       <DIR>          docs"
                                << "docs"
                                << "" << true << false;
}

void TstCoreFtp::parseList()
{
    QFETCH(QString, line);
    QFETCH(QString, caption);
    QFETCH(QString, size);
    QFETCH(bool, folder);
    QFETCH(bool, link);
    const std::vector<TFtpEntry> e = ::ParseList({line});
    QCOMPARE(e.size(), size_t(1));
    QCOMPARE(e[0].Caption, caption);
    QCOMPARE(e[0].Size, size);
    QCOMPARE(e[0].IsFolder(), folder);
    QCOMPARE(e[0].Link, link);
    // The digit in front puts all folders before all files when the keys are sorted as text:
    // "1src" comes before "2a.txt".
    QCOMPARE(e[0].SortKey, (folder ? QStringLiteral("1") : QStringLiteral("2")) + caption);
    if (folder)
        QCOMPARE(e[0].ImageIndex, FtpFolderImage);
}

void TstCoreFtp::parseListSkipsShortLinesAndSorts()
{
    // "total 12", the empty line and "x y" have too few fields for an entry and are passed over
    // without an error. The others come in mixed order, folders between files.
    const std::vector<TFtpEntry> e = ::ParseList({
        QStringLiteral("total 12"),
        QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 b.txt"),
        QStringLiteral("drwxr-xr-x 3 ftp ftp 0 Jan 01 12:00 zeta"),
        QStringLiteral(""),
        QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 a.txt"),
        QStringLiteral("drwxr-xr-x 3 ftp ftp 0 Jan 01 12:00 alpha"),
        QStringLiteral("x y"),
    });
    QStringList captions;
    for (const TFtpEntry &entry : e)
        captions.append(entry.Caption);
    QCOMPARE(captions, QStringList({"alpha", "zeta", "a.txt", "b.txt"}));
    QStringList fields = SplitListingFields(QStringLiteral(" a  b"));
    // A run of spaces is one break, so the two between a and b give no empty field; the space in
    // front gives one, and that is the empty first element.
    QCOMPARE(fields, QStringList({"", "a", "b"}));
}

void TstCoreFtp::ftpImageIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow(".mp") << "x.mp" << 3;
    QTest::newRow(".t") << "x.t" << 9;
    QTest::newRow(".d") << "x.d" << 5;
    // It begins with the letter of "x.t" above but has no picture of its own. It gets 0, as does a
    // name without a dot.
    QTest::newRow("archive.tar") << "archive.tar" << 0;
    // The case of the extension does not matter, here or for "setup.EXE".
    QTest::newRow("photo.JPG") << "photo.JPG" << 7;
    QTest::newRow("no dot") << "README" << 0;
    // Only what follows the last dot is the extension: "a.b.zip" is a zip and not a "b.zip".
    QTest::newRow("zip") << "a.b.zip" << 2;
    QTest::newRow("exe") << "setup.EXE" << 6;
    QTest::newRow("txt") << "notes.txt" << 10;
    QTest::newRow("xls") << "t.xls" << 12;
    QTest::newRow("upx") << "t.upx" << 11;
    QTest::newRow("bmp") << "t.bmp" << 4;
    QTest::newRow("log") << "t.log" << 8;
}

void TstCoreFtp::ftpImageIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(FtpImageIndex(FtpExtension(name)), index);
    // The same name once more through a whole listing line, so that the parser is shown to pick
    // the same picture.
    const std::vector<TFtpEntry> e =
        ::ParseList({QStringLiteral("-rw-r--r-- 1 u g 1 Jan 01 12:00 ") + name});
    QCOMPARE(e.at(0).ImageIndex, index);
}

void TstCoreFtp::passwordProtection()
{
    const QString field = FtpPasswords::Protect(QStringLiteral("пароль secret"));
    QVERIFY(field.startsWith(QLatin1String("s1:")));
    // In the login file character 5 ends a field and CR LF ends a record. A protected password
    // with one of them inside would break its record in two.
    QVERIFY(!field.contains(QChar(5)) && !field.contains(QChar(13)) && !field.contains(QChar(10)));
    QVERIFY(!field.contains(QLatin1String("secret")));
    QCOMPARE(FtpPasswords::Unprotect(field), QStringLiteral("пароль secret"));
    // A fresh nonce every time.
    QVERIFY(FtpPasswords::Protect(QStringLiteral("x")) != FtpPasswords::Protect("x"));
    // Text without the "s1:" mark counts as a password from an old file and comes back unchanged,
    // which is how such files can still be read.
    QCOMPARE(FtpPasswords::Unprotect(QStringLiteral("plain")), QStringLiteral("plain"));
    // With the mark but without readable content the result is empty and nothing is thrown. An
    // error is kept for a key that cannot be used.
    QCOMPARE(FtpPasswords::Unprotect(QStringLiteral("s1:###")), QString());
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(FtpPasswords::KeyFile()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // 32 bytes is the key length of libsodium's crypto_secretbox; the file holds the bare key and
    // nothing else.
    QCOMPARE(st.st_size, off_t(32));
    QVERIFY(FtpPasswords::KeyFile().startsWith(m_dir.path() + QStringLiteral("/config/tavrix/")));
}

void TstCoreFtp::plainLoginFileWrittenProtected()
{
    const QString file = m_dir.path() + QStringLiteral("/lpmem-plain.lst");
    // A record is the user name, this character, the password, this character again, then CR LF.
    const QChar f5(5);
    WriteFile(file,
              (QStringLiteral("bob") + f5 + QStringLiteral("hunter22") + f5 +
               QStringLiteral("\r\nann") + f5 + QStringLiteral("pw2") + f5 + QStringLiteral("\r\n"))
                  .toUtf8());
    TMyList list;
    TFtpLogins logins(&list, file);
    logins.Load();
    QCOMPARE(list.Count(), 2);
    QCOMPARE(logins.Password(0), QStringLiteral("hunter22"));
    QCOMPARE(logins.Find(QStringLiteral("ann")), 1);
    // Names are compared with their case, so "ANN" is another user than "ann" and can be added
    // beside her.
    QCOMPARE(logins.Find(QStringLiteral("ANN")), -1);
    // Add writes the whole list and not just the new record. That is the moment when the plain
    // passwords read above are replaced by protected ones on disk.
    logins.Add(QStringLiteral("ANN"), QStringLiteral("other"));
    const QByteArray written = ReadOrMissing(file);
    QVERIFY(!written.contains("hunter22"));
    QVERIFY(!written.contains("pw2"));
    QVERIFY(!written.contains("other"));
    // A second list and reader, so that the checks see what the file holds and not what the first
    // list still has in memory.
    TMyList again;
    TFtpLogins reread(&again, file);
    reread.Load();
    QCOMPARE(again.Count(), 3);
    QCOMPARE(reread.Password(0), QStringLiteral("hunter22"));
    QCOMPARE(reread.Password(1), QStringLiteral("pw2"));
    QCOMPARE(reread.Password(2), QStringLiteral("other"));
    // A changed password is saved at once too: the third reader finds it without a further call.
    reread.SetPassword(1, QStringLiteral("new"));
    TMyList third;
    TFtpLogins last(&third, file);
    last.Load();
    QCOMPARE(last.Password(1), QStringLiteral("new"));
}

void TstCoreFtp::foreignKeyGivesEmptyPassword()
{
    const QString field = FtpPasswords::Protect(QStringLiteral("mine"));
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // Another config folder stands for another user, who has no key yet. The field cannot be
    // opened there and reads as an empty password, not as the protected text.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/other-user")));
    QCOMPARE(FtpPasswords::Unprotect(field), QString());
    // Another key made there does not open it either.
    FtpPasswords::Protect(QStringLiteral("theirs"));
    QCOMPARE(FtpPasswords::Unprotect(field), QString());
    // Back to the first folder, which the later tests expect. The last check shows that its key
    // was not touched by what happened in the other.
    qputenv("XDG_CONFIG_HOME", home);
    QCOMPARE(FtpPasswords::Unprotect(field), QStringLiteral("mine"));
}

void TstCoreFtp::failedSaveKeepsRecord()
{
    // The list file's path is a folder, so it cannot be written.
    const QString file = m_dir.path() + QStringLiteral("/lpmem-as-folder.lst");
    QDir().mkpath(file);
    TMyList list;
    TFtpLogins logins(&list, file);
    // The failed save is reported, but the new record is not taken back: it stays in the list in
    // memory, with its password, and can be used until the program ends.
    QVERIFY(!ErrorOf([&] { logins.Add(QStringLiteral("u"), QStringLiteral("p")); }).isEmpty());
    QCOMPARE(list.Count(), 1);
    QCOMPARE(logins.Password(0), QStringLiteral("p"));
}

void TstCoreFtp::keyFileFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("cut to 16 bytes") << QStringLiteral("short") << true;
    QTest::newRow("empty") << QStringLiteral("empty") << true;
    QTest::newRow("a folder") << QStringLiteral("folder") << true;
    QTest::newRow("a pipe") << QStringLiteral("fifo") << true;
    // The key itself is whole here and only its permissions are too wide. It therefore does not
    // count as damaged, and no new key is offered in its place.
    QTest::newRow("readable by the group") << QStringLiteral("0640") << false;
    QTest::newRow("readable by others") << QStringLiteral("0604") << false;
}

// A key that cannot be used says which file and why, never a silent empty password; a damaged
// one can be replaced by a new key, a key others may read is refused as it is.
void TstCoreFtp::keyFileFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, damaged);
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // A folder for each fault, such as "keys-short", so the damaged key is not the one other rows
    // and tests use.
    const QString config = m_dir.path() + QStringLiteral("/keys-") + fault;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // There is no key in this folder yet, so this call makes one. The field is kept to show later
    // whether it can still be opened.
    const QString field = FtpPasswords::Protect(QStringLiteral("before"));
    const QString key = FtpPasswords::KeyFile();
    const QByteArray native = QFile::encodeName(key);
    const QByteArray good = ReadOrMissing(key);
    QCOMPARE(good.size(), 32);
    if (fault == QLatin1String("short")) {
        QCOMPARE(::truncate(native.constData(), 16), 0);
    } else if (fault == QLatin1String("empty")) {
        QCOMPARE(::truncate(native.constData(), 0), 0);
    } else if (fault == QLatin1String("folder")) {
        // The name stays and only its kind changes. For a folder or a pipe, looking at the size
        // alone is not enough; opening a pipe to read would also wait for a writer that never
        // comes.
        QCOMPARE(::unlink(native.constData()), 0);
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
    } else if (fault == QLatin1String("fifo")) {
        QCOMPARE(::unlink(native.constData()), 0);
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        // The row's text is the mode itself, read as octal: "0640" gives the owner read and write,
        // the group read.
        QCOMPARE(::chmod(native.constData(), fault.toUInt(nullptr, 8)), 0);
    }
    // Saving needs the key too. It has to fail with the path in its text, and not make a new key
    // silently, which would cost the passwords protected by the old one.
    const QString saveError = ErrorOf([&] { FtpPasswords::Protect(QStringLiteral("p")); });
    QVERIFY2(saveError.contains(key), qPrintable(saveError));
    QString readError;
    // ErrorOf would lose the kind of the exception, which matters here. Handlers are tried in
    // order, so the damaged key stands before the general one. If nothing is thrown, readError
    // stays empty and the check after it fails.
    try {
        FtpPasswords::Unprotect(field);
    } catch (const EFtpKeyDamaged &e) {
        QVERIFY(damaged);
        QCOMPARE(e.KeyFile(), key);
        readError = e.Message();
    } catch (const ETavrixError &e) {
        QVERIFY(!damaged);
        readError = e.Message();
    }
    QVERIFY2(readError.contains(key), qPrintable(readError));
    if (damaged) {
        QVERIFY2(readError.contains(QStringLiteral("повреждён")), qPrintable(readError));
        // Replaces whatever stands under the key's name, a folder or a pipe included, by an
        // ordinary file of 32 bytes for the owner alone.
        FtpPasswords::MakeNewKey();
        struct stat st
        {
        };
        QCOMPARE(::stat(native.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(st.st_size, off_t(32));
        QCOMPARE(FtpPasswords::Unprotect(FtpPasswords::Protect(QStringLiteral("after"))),
                 QStringLiteral("after"));
        // The old passwords are lost, as the question said.
        QCOMPARE(FtpPasswords::Unprotect(field), QString());
    } else {
        QVERIFY2(readError.contains(QStringLiteral("chmod 600")), qPrintable(readError));
        // The refused key is left byte for byte, and with its mode: the text asks the user for
        // "chmod 600", after which the old passwords open again.
        QCOMPARE(ReadOrMissing(key), good);
        struct stat st
        {
        };
        QCOMPARE(::stat(native.constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(fault.toUInt(nullptr, 8)));
    }
    // The later tests look for their key under the first folder.
    qputenv("XDG_CONFIG_HOME", home);
}

void TstCoreFtp::loginFileOwnerOnly_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("oldMode"); // 0: no file before
    QTest::newRow("umask 022, new file") << 022 << 0;
    // With umask 000 nothing is taken off the mode a program asks for, so the file is private only
    // if 0600 itself was asked for.
    QTest::newRow("umask 000, new file") << 0 << 0;
    // A file that is already there keeps its mode when it is merely written over, so the old 0644
    // has to be narrowed on purpose.
    QTest::newRow("umask 022, file of before 0644") << 022 << 0644;
    QTest::newRow("umask 077, file of before 0666") << 077 << 0666;
}

// User names and the passwords' fields are for the user alone, whatever the umask says.
void TstCoreFtp::loginFileOwnerOnly()
{
    QFETCH(int, mask);
    QFETCH(int, oldMode);
    const QString file = m_dir.path() + QStringLiteral("/lpmem-mode.lst");
    QFile::remove(file);
    if (oldMode) {
        WriteFile(file, "old\x05pw\x05\r\n");
        // The mode is set by chmod, because the mode of a file just made depends on the umask the
        // test itself was started with.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)) == 0);
    }
    // The umask belongs to the whole process. It is changed only around loading and saving and put
    // back before the first check, which could leave the function.
    const mode_t before = ::umask(mode_t(mask));
    TMyList list;
    TFtpLogins logins(&list, file);
    logins.Load();
    const QString error = ErrorOf([&] { logins.Add(QStringLiteral("u"), QStringLiteral("p")); });
    ::umask(before);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Compared with all the mode bits, so a file that is too narrow fails as well as one that is
    // too wide.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

// Each password is padded to a multiple of 32 bytes before it is protected, so the file does
// not tell its length; fields written before the padding read as they did.
void TstCoreFtp::passwordLengthHidden()
{
    // These take 0, 1, 12 and 32 bytes in UTF-8, the Cyrillic letters two each. All must give
    // fields of one length, so exactly 32 bytes still fit into the first block.
    const QStringList passwords = {QString(), QStringLiteral("a"), QStringLiteral("пароль"),
                                   QString(32, QLatin1Char('x'))};
    QSet<qsizetype> lengths;
    for (const QString &password : passwords) {
        const QString field = FtpPasswords::Protect(password);
        lengths.insert(field.size());
        QCOMPARE(FtpPasswords::Unprotect(field), password);
    }
    QCOMPARE(lengths.size(), 1);
    // One byte more falls into the next block of 32, so the field grows. The length of a password
    // shows only in such steps.
    const QString longer = QString(33, QLatin1Char('y'));
    const QString longField = FtpPasswords::Protect(longer);
    QVERIFY(longField.size() > *lengths.begin());
    QCOMPARE(FtpPasswords::Unprotect(longField), longer);

    // A field as it was written before: the password's bytes alone under the key file's key.
    QFile keyFile(FtpPasswords::KeyFile());
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    QCOMPARE(key.size(), qsizetype(crypto_secretbox_KEYBYTES));
    const QByteArray plain = "old-pass";
    // The nonce, 24 bytes, then the 16 of the authentication tag and the 8 of the password: 48
    // bytes, which base64 turns into 64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), 0);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // The nonce stands in front of the sealed bytes and is stored in the clear, as it is needed to
    // open them. crypto_secretbox_easy writes the tag and the encrypted text right after it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    const QChar f5(5);
    const QString file = m_dir.path() + QStringLiteral("/lpmem-before.lst");
    WriteFile(file, (QStringLiteral("old") + f5 + QStringLiteral("s1:") +
                     QString::fromLatin1(box.toBase64()) + f5 + QStringLiteral("\r\n"))
                        .toUtf8());
    TMyList list;
    TFtpLogins logins(&list, file);
    logins.Load();
    // This field has no padding, and its password must come back whole, with nothing cut off as if
    // it were padding.
    QCOMPARE(logins.Password(0), QStringLiteral("old-pass"));
    // The record keeps its layout: the user name, then the protected field.
    logins.Add(QStringLiteral("new"), QStringLiteral("new-pass"));
    // Two records that each end in CR LF give three pieces, the last one empty. The split at the
    // line feed leaves the CR at the end of each record.
    const QList<QByteArray> lines = ReadOrMissing(file).split('\n');
    QCOMPARE(lines.size(), 3);
    const QList<QByteArray> fields = lines.at(1).split('\x05');
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0), QByteArray("new"));
    QVERIFY(fields.at(1).startsWith("s1:"));
    QCOMPARE(fields.at(2), QByteArray("\r"));
}

// Where the desktop has a Secret Service the key is kept there and not in lpmem.key: a test
// bus of its own with gnome-keyring on it, the key file of before moving in.
void TstCoreFtp::secretServiceKeepsTheKey()
{
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbusDaemon.isEmpty() || keyring.isEmpty())
        QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
    // No bus is set at this point, so the key is in its file. This field is the one that has to
    // open later with the key from the keyring.
    const QString before = FtpPasswords::Protect(QStringLiteral("before"));
    QVERIFY(QFileInfo::exists(FtpPasswords::KeyFile()));

    const QString home = m_dir.path() + QStringLiteral("/keyring");
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = home + QStringLiteral("/run/bus");
    // A bus that starts no service by itself: only the keyring started here answers.
    WriteFile(home + QStringLiteral("/bus.conf"),
              ("<busconfig><type>session</type><listen>unix:path=" + QFile::encodeName(socket) +
               "</listen><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
               "</busconfig>\n"));
    QProcess bus;
    // Without a fork the process started here is the bus itself, and its id serves to stop it at
    // the end. The address is printed to standard output, which the next lines wait for.
    bus.start(dbusDaemon, {QStringLiteral("--config-file=") + home + QStringLiteral("/bus.conf"),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 20000);
    const QByteArray address = bus.readLine().trimmed();
    // A copy of the environment for the keyring daemon alone. Its home, data and runtime folders
    // lie in the temporary folder, so the user's own keyrings are not opened.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                           QStringLiteral("--foreground")});
    QVERIFY(daemon.waitForStarted());
    // The password reaches the daemon before anything waits on it.
    daemon.write("test-keyring-password");
    QVERIFY(daemon.waitForBytesWritten());
    // With --unlock the daemon reads the password from its standard input up to the end of it, so
    // the channel has to be closed before the keyring opens.
    daemon.closeWriteChannel();
    // Runs also when a check below fails. The address is taken away first, so that later code does
    // not look for a bus that is gone; the keyring is stopped before the bus it sits on.
    auto stop = qScopeGuard([&] {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (QProcess *p : {&daemon, &bus}) {
            ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
            if (!p->waitForFinished(5000)) {
                ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
                p->waitForFinished(5000);
            }
        }
    });
    // Set for the test itself only now, once both processes have been started.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QByteArray key;
    // The daemon takes its name on the bus some time after its start, so the lookup is repeated
    // until a service answers. The key itself is not expected there yet.
    QTRY_VERIFY_WITH_TIMEOUT(FtpKeyring::Lookup(key) != FtpKeyring::TLookup::Unavailable, 20000);

    // The first use moves the key file's key into the keyring.
    QCOMPARE(FtpPasswords::Unprotect(before), QStringLiteral("before"));
    // Moved and not copied: a key left in the file would still open the passwords for whoever
    // reads it.
    QVERIFY(!QFileInfo::exists(FtpPasswords::KeyFile()));
    QCOMPARE(FtpKeyring::Lookup(key), FtpKeyring::TLookup::Found);
    const QString kept = FtpPasswords::Protect(QStringLiteral("kept there"));
    QVERIFY(!QFileInfo::exists(FtpPasswords::KeyFile()));
    // The earlier field still opens, so the keyring holds the key that was in the file and not a
    // new one.
    QCOMPARE(FtpPasswords::Unprotect(before), QStringLiteral("before"));
    QCOMPARE(FtpPasswords::Unprotect(kept), QStringLiteral("kept there"));
    // Without the bus neither field opens: the key is nowhere but in the keyring.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCOMPARE(FtpKeyring::Lookup(key), FtpKeyring::TLookup::Unavailable);
    // With the service out of reach and no key file the result is an empty password, as it is for
    // a key of another user, and not an exception.
    QCOMPARE(FtpPasswords::Unprotect(before), QString());
    QCOMPARE(FtpPasswords::Unprotect(kept), QString());
}

// Written out instead of using a QTEST macro, because the move into the namespace has to come
// before the application object. A result of 0 or more is the exit code of a run that is already
// done; a negative one means that the tests are to run in this process.
int main(int argc, char *argv[])
{
    // The whole test runs in a network namespace of its own, where names have several
    // loopback addresses.
    if (const int code = FtpNetns::RunInNetns(argc, argv); code >= 0)
        return code;
    // The application object has to exist before the test object: the sockets and timers of the
    // client and the scripted server need its event handling. QCoreApplication is enough, so no
    // display is needed.
    QTEST_QAPP_SETUP(QCoreApplication)
    TstCoreFtp tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_core_ftp.moc"
