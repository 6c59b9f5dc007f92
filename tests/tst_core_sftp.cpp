// The SFTP client against a real OpenSSH sshd of the test's own on 127.0.0.1 (its config, host
// key and user keys made here): the server key cases, the logins, the handshakes that cannot
// agree, browsing and transfers, abort and disconnect, all without blocking the caller's thread.

#include "CoreSupport.h"
#include "ftp/SshdFixture.h"
#include "ftp/TSftpClient.h"
#include "platform/Errors.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using SshdFixture::TSshAgent;
using SshdFixture::TSshd;

namespace {
// Only a bound for a client that never reports, so that the test fails instead of hanging.
constexpr int kNoEnd = 120000;

/// What one connection attempt showed.
struct TOutcome
{
    // The text that came with Finished(), empty on success.
    QString error;
    // Lines of the Security signal, collected by the handler that Prepare connects.
    QStringList security;
    // Host key questions in the order asked; oneOperationAtATime stores the refusal texts here
    // instead.
    QStringList questions;
};
} // namespace

// Most cases share the one sshd that initTestCase starts, along with its log, its authorized keys
// and its files, which pile up from case to case. So a test looks only at the part of the log
// written since it began, and makes the files it needs itself. The client's side is the opposite:
// init() clears it before every case. Tests that need another configuration, or that stop the
// server, start a TSshd of their own.
class TstCoreSftp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void hostKeyCases_data();
    void hostKeyCases();
    void loginCases_data();
    void loginCases();
    void handshakeThatCannotAgree_data();
    void handshakeThatCannotAgree();
    void browseAndTransfer();
    void localTargetRules();
    void abortAndDisconnect();
    void oneOperationAtATime();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void endlessListing();

private:
    QString Path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Lies under the HOME that initTestCase sets, and is gone at the start of every case.
    QString KnownHosts() const { return Path(QStringLiteral("home/.ssh/known_hosts")); }
    // Without an outcome nothing is recorded; with trust left true an unknown host key is
    // accepted, so tests about other things are not held up by it.
    void Prepare(TSftpClient &client,
                 const TSshd &server,
                 TOutcome *outcome = nullptr,
                 bool trust = true);
    /// Starts an operation by \a start and waits for its Finished(); its error.
    static QString Finish(TSftpClient &client, const std::function<void()> &start);
    /// The entries of the listing that \a start asks for.
    static std::vector<TFtpEntry>
    ListOf(TSftpClient &client, const TFtpName &folder, QString *error = nullptr);
    void Trust(const TSshd &server);

    // Declared before m_server, so it is destroyed after it and the server never outlives its
    // folder.
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/core-sftp-XXXXXX")};
    std::unique_ptr<TSshd> m_server;
    // Path of the private key; the public half beside it, in .pub, is what the server is told to
    // accept.
    QString m_userKey;
};

void TstCoreSftp::initTestCase()
{
    // QSKIP in initTestCase skips all the tests of the class, so none of them has to check for
    // sshd itself.
    if (const QString why = SshdFixture::SkipReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(m_dir.isValid());
    // ~/.ssh of the test's own: its keys and known_hosts, never the user's.
    qputenv("HOME", QFile::encodeName(Path(QStringLiteral("home"))));
    QDir().mkpath(Path(QStringLiteral("home")));
    QDir().mkpath(Path(QStringLiteral("local")));
    m_userKey = Path(QStringLiteral("keys/user"));
    QVERIFY(SshdFixture::MakeKey(m_userKey));
    // The server is started once and kept, since its start-up is needed by nearly every test.
    m_server = std::make_unique<TSshd>(m_dir.path(), QStringLiteral("main"));
    QVERIFY2(m_server->IsRunning(), qPrintable(m_server->Log()));
    // From here on the server accepts this key in every case. Whether a login by key succeeds then
    // depends on whether the client can find the private half, which loginCases offers as a file,
    // through the agent or through the config.
    m_server->Authorize(m_userKey + QStringLiteral(".pub"));
}

// Qt calls this before each test function and each data row, so rows cannot pass keys or trusted
// hosts on to one another.
void TstCoreSftp::init()
{
    // Each case says which keys, agent and known hosts it has.
    QDir(Path(QStringLiteral("home/.ssh"))).removeRecursively();
    // With no socket named there is no agent to offer keys; an agent of whoever runs the tests
    // could otherwise change which login succeeds.
    qunsetenv("SSH_AUTH_SOCK");
}

void TstCoreSftp::cleanupTestCase()
{
    // There is no server when initTestCase skipped, yet this slot still runs.
    if (m_server) {
        // Qt's removal of the folder cannot name a file whose name is not UTF-8.
        ::unlink((QFile::encodeName(m_server->Root()) + "/\xf4\xe0\xe9\xeb").constData());
    }
    // Ended here by hand, while the folder with its files is still in place.
    m_server.reset();
}

// Sets up a login that works on any TSshd here and sends nothing: a test can still change fields
// such as Password or ReadTimeout before it calls Connect. The handlers keep the outcome by
// pointer, so it has to stay alive as long as operations run.
void TstCoreSftp::Prepare(TSftpClient &client, const TSshd &server, TOutcome *outcome, bool trust)
{
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.Port();
    client.Username = QStringLiteral("root");
    client.Password = QString::fromLatin1(SshdFixture::kPassword);
    // The answer is fixed beforehand and the question is only noted, so a test can count the
    // questions and check their wording afterwards.
    client.TrustHostKey = [outcome, trust](const QString &question) {
        if (outcome)
            outcome->questions.append(question);
        return trust;
    };
    if (outcome)
        connect(&client, &TSftpClient::Security, this,
                [outcome](const QString &line) { outcome->security.append(line); });
}

// Turns a signal-driven operation into a call that returns its error. It relies on Finished()
// being emitted after start() has returned, because wait() counts only signals that arrive while
// it runs. Handlers for progress or host key questions run inside that wait, which is how the
// abort tests step in.
QString TstCoreSftp::Finish(TSftpClient &client, const std::function<void()> &start)
{
    QSignalSpy finished(&client, &TSftpClient::Finished);
    start();
    // The text is not empty, so a caller that expects success fails, and one that expects a
    // certain error does not find it.
    if (!finished.wait(kNoEnd))
        return QStringLiteral("<no end>");
    // The second argument is the error text, empty when the operation succeeded.
    return finished.first().at(1).toString();
}

std::vector<TFtpEntry>
TstCoreSftp::ListOf(TSftpClient &client, const TFtpName &folder, QString *error)
{
    // Filled by the Listed handler while Finish waits; stays empty if the listing fails before
    // that signal.
    std::vector<TFtpEntry> entries;
    QMetaObject::Connection c =
        connect(&client, &TSftpClient::Listed,
                [&](const QString &, const std::vector<TFtpEntry> &listed) { entries = listed; });
    const QString e = Finish(client, [&] { client.List(folder); });
    // The handler refers to the local entries, so it must be gone before this function returns, or
    // the next listing would write into a dead variable.
    disconnect(c);
    if (error)
        *error = e;
    else if (!e.isEmpty())
        qWarning().noquote() << e;
    return entries;
}

// Makes the server known in advance, so that no question is asked. A failed QVERIFY in here
// returns from this helper only, and the calling test runs on, though it is marked as failed.
void TstCoreSftp::Trust(const TSshd &server)
{
    // init() has removed the whole .ssh folder. Tests that put keys into it count on this call to
    // bring it back.
    QDir().mkpath(QFileInfo(KnownHosts()).absolutePath());
    QFile f(KnownHosts());
    // Appending keeps the lines of other servers that were trusted earlier in the same case.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(server.KnownName().toUtf8() + ' ' + server.PublicKey() + '\n');
}

void TstCoreSftp::hostKeyCases_data()
{
    QTest::addColumn<QString>("known"); // "" none, "own" the server's key, "other" another key
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("outcome"); // in the Security line, or the error's start
    // The answer is false although none should be needed: if the client asked after all, it would
    // be refused and the row would fail.
    QTest::newRow("known") << "own" << false << 0 << "известен";
    QTest::newRow("unknown, trusted") << "" << true << 1 << "принят и записан";
    // %1 stands for the server's known name, which the test fills in because the port is not fixed
    // in the table.
    QTest::newRow("unknown, refused") << "" << false << 1 << "Ключ сервера %1 не принят";
    // Here the answer would be yes, but a changed key must be refused without asking, so a user
    // cannot wave it through.
    QTest::newRow("changed") << "other" << true << 0 << "ВНИМАНИЕ: ключ сервера %1 изменился!";
}

void TstCoreSftp::hostKeyCases()
{
    QFETCH(QString, known);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(QString, outcome);
    TSshd &server = *m_server;
    outcome.replace(QLatin1String("%1"), server.KnownName());
    if (known == QLatin1String("own"))
        Trust(server);
    QByteArray otherKey;
    if (known == QLatin1String("other")) {
        // The same name with another ed25519 key: what a replaced (or intercepted) server shows.
        QVERIFY(SshdFixture::MakeKey(Path(QStringLiteral("keys/other"))));
        // A .pub file holds the type, the key and a comment; known_hosts needs only the first two.
        otherKey = CoreSupport::ReadAll(Path(QStringLiteral("keys/other.pub")))
                       .split(' ')
                       .mid(0, 2)
                       .join(' ');
        QDir().mkpath(Path(QStringLiteral("home/.ssh")));
        CoreSupport::MakeFile(KnownHosts(), server.KnownName().toUtf8() + ' ' + otherKey + '\n');
    }
    // Kept to show afterwards that known_hosts either only grew or did not change at all.
    const QByteArray before = CoreSupport::ReadAll(KnownHosts());
    // The log goes on growing over all the cases; only what comes after this offset belongs to
    // this connection.
    const qsizetype logBefore = server.Log().size();

    TSftpClient client;
    TOutcome seen;
    Prepare(client, server, &seen, answer);
    seen.error = Finish(client, [&] { client.Connect(); });
    QCOMPARE(seen.questions.size(), questions);
    if (questions > 0) {
        const QString &q = seen.questions.first();
        // To decide, the user needs the server's name, the key type and the fingerprint, so the
        // question must open with all three.
        QVERIFY2(q.startsWith(QStringLiteral("Ключ сервера %1 не известен: ssh-ed25519, SHA-256 "
                                             "отпечаток SHA256:")
                                  .arg(server.KnownName())),
                 qPrintable(q));
        QVERIFY2(q.endsWith(QStringLiteral("; доверять и записать его в %1?").arg(KnownHosts())),
                 qPrintable(q));
    }
    // The expected text also tells which way the row goes: the two error messages begin with these
    // words, while the pieces of a Security line, such as "известен", do not.
    const bool connects = !outcome.startsWith(QStringLiteral("Ключ")) &&
                          !outcome.startsWith(QStringLiteral("ВНИМАНИЕ"));
    if (connects) {
        QVERIFY2(seen.error.isEmpty(), qPrintable(seen.error));
        QVERIFY(client.Connected());
        // One login gives exactly one Security line, not one for each step of the handshake.
        QCOMPARE(seen.security.size(), 1);
        QVERIFY2(seen.security.first().startsWith(QStringLiteral("SSH, ключ сервера ssh-ed25519 "
                                                                 "SHA256:")) &&
                     seen.security.first().contains(outcome),
                 qPrintable(seen.security.first()));
        QVERIFY(seen.security.first().contains(QStringLiteral("; шифр ")));
    } else {
        QVERIFY2(seen.error.startsWith(outcome), qPrintable(seen.error));
        QVERIFY(!client.Connected());
        QVERIFY(seen.security.isEmpty());
        // Refused before the login: the server saw no password and no key.
        QTRY_VERIFY2(server.Log().mid(logBefore).contains(QLatin1String("[preauth]")),
                     qPrintable(server.Log().mid(logBefore)));
        // Read again after the wait above: sshd writes its log in its own time, and the check that
        // something is absent means little until the end of this connection has been logged.
        const QString log = server.Log().mid(logBefore);
        QVERIFY2(!log.contains(QLatin1String("password")) &&
                     !log.contains(QLatin1String("publickey")),
                 qPrintable(log));
    }
    if (known == QLatin1String("other")) {
        // The refusal names the file to look in and the fingerprint of the key, so that the user
        // can compare them.
        QVERIFY(seen.error.contains(KnownHosts()));
        QVERIFY(seen.error.contains(QStringLiteral("ssh-ed25519 SHA256:")));
    }
    // known_hosts afterwards: the trusted key added, else as it was.
    const QByteArray after = CoreSupport::ReadAll(KnownHosts());
    // The old content must still stand at the front, so the new key was appended and the file not
    // rewritten. In all other rows it stays the same byte for byte.
    if (questions > 0 && answer) {
        QVERIFY(after.startsWith(before));
        QVERIFY2(after.contains(server.PublicKey()), after.constData());
    } else {
        QCOMPARE(after, before);
    }

    if (questions > 0 && answer) {
        // Asked once: the next login goes without a question.
        client.Disconnect();
        TSftpClient again;
        TOutcome second;
        // This client would refuse any question, so an empty error also proves that the key was
        // found in known_hosts.
        Prepare(again, server, &second, false);
        QCOMPARE(Finish(again, [&] { again.Connect(); }), QString());
        QCOMPARE(second.questions.size(), 0);
        QVERIFY(second.security.first().contains(QStringLiteral("известен")));
    }
}

void TstCoreSftp::loginCases_data()
{
    QTest::addColumn<QString>(
        "keys"); // "" none, "file", "encrypted", "agent", "config", "stranger"
    // Goes into the client's Password field; in the row with the encrypted key it opens that key
    // instead of logging in by itself.
    QTest::addColumn<QString>("password"); // the password box
    QTest::addColumn<QString>("outcome");  // in the Security line, or the error's start
    // Text that must turn up in sshd's log; left empty, the log is not looked at.
    QTest::addColumn<QString>("serverSaw");
    QTest::newRow("password") << ""
                              << "secret"
                              << "вход по паролю"
                              << "Accepted password";
    QTest::newRow("wrong password") << ""
                                    << "wrong"
                                    << "Сервер %1 не принял вход пользователя root: неверный пароль"
                                    << "Failed password";
    QTest::newRow("no password, no key")
        << ""
        << ""
        << "Сервер %1 не принял вход пользователя root: ни один ключ не подошёл, "
        << "";
    QTest::newRow("key file ~/.ssh/id_ed25519") << "file"
                                                << ""
                                                << "вход по ключу"
                                                << "Accepted publickey";
    // The server's own words, "Accepted publickey", tell this login apart from one where the
    // phrase was sent as a password.
    QTest::newRow("encrypted key opened by the password box") << "encrypted"
                                                              << "phrase"
                                                              << "вход по ключу"
                                                              << "Accepted publickey";
    QTest::newRow("ssh-agent") << "agent"
                               << ""
                               << "вход по ключу"
                               << "Accepted publickey";
    QTest::newRow("IdentityFile of ~/.ssh/config") << "config"
                                                   << ""
                                                   << "вход по ключу"
                                                   << "Accepted publickey";
    // The key has a default name, so the client finds it, but its public half was never given to
    // the server.
    QTest::newRow("a key the server does not know")
        << "stranger"
        << ""
        << "Сервер %1 не принял вход пользователя root: ни один ключ"
        << "";
}

void TstCoreSftp::loginCases()
{
    QFETCH(QString, keys);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(QString, serverSaw);
    TSshd &server = *m_server;
    const QString sshDir = Path(QStringLiteral("home/.ssh"));
    outcome.replace(QLatin1String("%1"), server.KnownName());
    // Comes before the branches below because it also creates the .ssh folder they put their files
    // into.
    Trust(server);
    // Declared outside the branch so that the agent lives through the login, and before the client
    // so that it is destroyed after it.
    std::unique_ptr<TSshAgent> agent;
    if (keys == QLatin1String("file")) {
        // QFile::copy does not overwrite; it succeeds here because init() has emptied the folder.
        QVERIFY(QFile::copy(m_userKey, sshDir + QStringLiteral("/id_ed25519")));
    } else if (keys == QLatin1String("encrypted")) {
        // Another key type and file name than in the row before, so a second default name is tried
        // as well.
        const QString key = sshDir + QStringLiteral("/id_ecdsa");
        QVERIFY(SshdFixture::MakeKey(key, QStringLiteral("ecdsa"), QStringLiteral("phrase")));
        server.Authorize(key + QStringLiteral(".pub"));
    } else if (keys == QLatin1String("agent")) {
        // No key file lies in .ssh in this row, so the key can only come from the agent.
        agent = std::make_unique<TSshAgent>(m_dir.path());
        QVERIFY(agent->IsRunning());
        QVERIFY(agent->Add(m_userKey));
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(agent->Socket()));
    } else if (keys == QLatin1String("config")) {
        // A key under a name ssh would not try by itself, named by ~/.ssh/config.
        const QString key = Path(QStringLiteral("keys/named-in-config"));
        // The keys folder is not cleared by init(), so a copy may already be there, and
        // QFile::copy would then return false.
        QVERIFY(QFile::exists(key) || QFile::copy(m_userKey, key));
        // Only the owner may read it: OpenSSH ignores private keys that others can open.
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
        CoreSupport::MakeFile(sshDir + QStringLiteral("/config"),
                              "Host 127.0.0.1\n    IdentityFile " + QFile::encodeName(key) + "\n");
    } else if (keys == QLatin1String("stranger")) {
        // A fresh key in place of m_userKey, and deliberately no Authorize for it.
        QVERIFY(SshdFixture::MakeKey(sshDir + QStringLiteral("/id_ed25519")));
    }
    const qsizetype logBefore = server.Log().size();
    TSftpClient client;
    TOutcome seen;
    Prepare(client, server, &seen);
    // Replaces the right password that Prepare has set; an empty one leaves only the keys to log
    // in with.
    client.Password = password;
    seen.error = Finish(client, [&] { client.Connect(); });
    // As in hostKeyCases, the beginning of the expected text decides whether the login should
    // fail.
    if (outcome.startsWith(QStringLiteral("Сервер"))) {
        QVERIFY2(seen.error.startsWith(outcome), qPrintable(seen.error));
        QVERIFY(!client.Connected());
    } else {
        QVERIFY2(seen.error.isEmpty(), qPrintable(seen.error));
        QVERIFY(client.Connected());
        QVERIFY2(seen.security.size() == 1 && seen.security.first().contains(outcome),
                 qPrintable(seen.security.join('\n')));
        QString listError;
        // A login alone does not show that SFTP started; a listing does.
        ListOf(client, QStringLiteral("/"), &listError);
        QVERIFY2(listError.isEmpty(), qPrintable(listError));
    }
    // The log line may come after the client has already finished, hence the retries.
    if (!serverSaw.isEmpty())
        QTRY_VERIFY2(server.Log().mid(logBefore).contains(serverSaw),
                     qPrintable(server.Log().mid(logBefore)));
    // The password is in no text the client gave.
    for (const QString &text : seen.security + seen.questions + QStringList{seen.error})
        QVERIFY2(password.isEmpty() || !text.contains(password), qPrintable(text));
    client.Disconnect();
}

// Each row leaves sshd a single choice, one that the client does not accept, for one part of the
// handshake; the message has to name that very part.
void TstCoreSftp::handshakeThatCannotAgree_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("hostKeyType");
    QTest::addColumn<QString>("what");
    QTest::newRow("cipher") << "Ciphers aes128-cbc\n"
                            << "ed25519"
                            << "о шифре";
    // The cipher is fixed to a CTR one because modern ciphers such as AES-GCM check integrity
    // themselves and need no MAC, in which case nothing would be left to disagree about.
    QTest::newRow("integrity (MAC)") << "Ciphers aes128-ctr\nMACs hmac-md5\n"
                                     << "ed25519"
                                     << "об алгоритме проверки целостности";
    QTest::newRow("key exchange") << "KexAlgorithms diffie-hellman-group1-sha1\n"
                                  << "ed25519"
                                  << "о способе обмена ключами";
}

void TstCoreSftp::handshakeThatCannotAgree()
{
    QFETCH(QString, config);
    QFETCH(QString, hostKeyType);
    QFETCH(QString, what);
    // Every row needs its own configuration and so its own server. The row's name becomes part of
    // the server's name with blanks turned into dashes, as in "strict-key-exchange".
    TSshd server(m_dir.path(),
                 QStringLiteral("strict-%1").arg(QTest::currentDataTag()).replace(' ', '-'), config,
                 hostKeyType);
    QVERIFY2(server.IsRunning(), qPrintable(server.Log()));
    TSftpClient client;
    TOutcome seen;
    Prepare(client, server, &seen);
    seen.error = Finish(client, [&] { client.Connect(); });
    QVERIFY2(seen.error.startsWith(QStringLiteral("SSH: Tavrix и сервер не договорились ") + what),
             qPrintable(seen.error));
    // The server is not in known_hosts here, so a question would be due; none comes because the
    // handshake breaks off before the host key matters.
    QVERIFY(seen.questions.isEmpty());
    QVERIFY(!client.Connected());
}

// One connection goes through a whole session, and the steps build on each other: the current
// folder, the files uploaded and the signal counts all carry over from step to step. Results are
// checked on both sides, in what the client reports and in the server's folder on disk.
void TstCoreSftp::browseAndTransfer()
{
    TSshd &server = *m_server;
    Trust(server);
    const QString root = server.Root();
    // 3 << 20 is 3 MiB, or 3145728 bytes, enough for a transfer in several pieces.
    const QByteArray data = CoreSupport::Noise(3 << 20, 25);
    // Other tests leave files in the shared server's folder, and the listing below is checked from
    // its first entry.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/sub/deeper"));
    CoreSupport::MakeFile(root + QStringLiteral("/data.bin"), data);
    CoreSupport::MakeFile(root + QStringLiteral("/empty"), QByteArray());
    CoreSupport::MakeFile(root + QStringLiteral("/sub/inner.txt"), "inner");
    CoreSupport::MakeFile(root + QStringLiteral("/old.txt"), "old content");
    // Relative targets, so the links also hold if the server shows this folder as its root.
    QVERIFY(QFile::link(QStringLiteral("sub"), root + QStringLiteral("/tosub")));
    QVERIFY(QFile::link(QStringLiteral("data.bin"), root + QStringLiteral("/todata")));
    // A name that is not UTF-8 (Windows-1251 "файл") goes back by its bytes.
    const QByteArray cp1251 = "\xf4\xe0\xe9\xeb";
    {
        const QByteArray name = QFile::encodeName(root) + '/' + cp1251;
        // Opened with the system call because Qt would encode the name as UTF-8 and could not
        // produce these bytes.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "1251", 4), ssize_t(4));
        ::close(fd);
    }
    const QString local = Path(QStringLiteral("local"));

    TSftpClient client;
    Prepare(client, server);
    QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());

    // The listing: folders and links first, files with their sizes.
    std::vector<TFtpEntry> entries = ListOf(client, QStringLiteral("/"));
    QCOMPARE(client.CurrentDir(), QStringLiteral("/"));
    QStringList captions, sizes;
    QVERIFY(!entries.empty());
    // Starts as a copy of the first entry, just to have a value; if no entry carries the bytes
    // looked for, the comparison of Wire below fails.
    TFtpEntry odd(entries.front());
    for (const TFtpEntry &e : entries) {
        captions << e.Caption;
        sizes << e.Size;
        // Found by its raw bytes; the caption is the readable form, and the two differ for this
        // name.
        if (e.Wire == cp1251)
            odd = e;
    }
    // "todata" points to a file but is sorted among the links, ahead of "data.bin".
    QCOMPARE(captions.mid(0, 3), (QStringList{"sub", "todata", "tosub"}));
    QVERIFY(entries[0].IsFolder() && !entries[0].Link && entries[1].Link && entries[2].Link);
    QVERIFY(captions.contains(QStringLiteral("файл")));
    QCOMPARE(odd.Wire, cp1251);
    // The two lists were filled in step, so the index of a caption is also that of its size.
    QCOMPARE(sizes[captions.indexOf(QStringLiteral("data.bin"))], QString::number(data.size()));
    QCOMPARE(sizes[captions.indexOf(QStringLiteral("empty"))], QStringLiteral("0"));

    // Enter, deeper through a link, and up again.
    entries = ListOf(client, QStringLiteral("sub"));
    // A name without a slash is taken from the current folder, and a successful listing moves that
    // folder.
    QCOMPARE(client.CurrentDir(), QStringLiteral("/sub"));
    // These are "deeper" and "inner.txt"; the listing gives no entries for "." and "..".
    QCOMPARE(entries.size(), size_t(2));
    entries = ListOf(client, QStringLiteral(".."));
    QCOMPARE(client.CurrentDir(), QStringLiteral("/"));
    ListOf(client, QStringLiteral("tosub"));
    // The current folder is the one the link leads to, not "/tosub", so going up from it works as
    // from the real folder.
    QCOMPARE(client.CurrentDir(), QStringLiteral("/sub"));
    ListOf(client, QStringLiteral("/"));
    // A link to a file is told as a file.
    QSignalSpy isFile(&client, &TSftpClient::IsFile);
    // The second argument asks for this case: a file ends in the IsFile signal without an error,
    // and the current folder stays where it was.
    QCOMPARE(Finish(client, [&] { client.List(QStringLiteral("todata"), true); }), QString());
    QCOMPARE(isFile.size(), 1);
    QCOMPARE(client.CurrentDir(), QStringLiteral("/"));
    QString error;
    // The message must show the full path although only a relative name was given.
    ListOf(client, QStringLiteral("missing"), &error);
    QVERIFY2(error.startsWith(QStringLiteral("Папка «/missing» не открылась: нет такого")),
             qPrintable(error));

    // Download with its progress: the bar's maximum is the size, its last step the whole file.
    QSignalSpy begin(&client, &TSftpClient::WorkBegin);
    QSignalSpy work(&client, &TSftpClient::Work);
    QSignalSpy end(&client, &TSftpClient::WorkEnd);
    QCOMPARE(Finish(client, [&] { client.Get(QStringLiteral("data.bin"), local + "/data.bin"); }),
             QString());
    QVERIFY(CoreSupport::ReadAll(local + "/data.bin") == data);
    QCOMPARE(begin.size(), 1);
    QCOMPARE(begin.first().at(1).toLongLong(), qint64(data.size()));
    QVERIFY(!work.isEmpty());
    QCOMPARE(work.last().at(1).toLongLong(), qint64(data.size()));
    QCOMPARE(end.size(), 1);
    // A file of no bytes brings no data, yet it must still be created locally.
    QCOMPARE(Finish(client, [&] { client.Get(QStringLiteral("empty"), local + "/empty"); }),
             QString());
    QVERIFY(QFileInfo::exists(local + "/empty"));
    QCOMPARE(QFileInfo(local + "/empty").size(), 0);
    // Given both forms of the name, the client can ask the server by the original bytes; the
    // caption in UTF-8 would name a file that does not exist.
    QCOMPARE(Finish(client, [&] { client.Get(TFtpName(odd.Caption, odd.Wire), local + "/odd"); }),
             QString());
    QCOMPARE(CoreSupport::ReadAll(local + "/odd"), QByteArray("1251"));

    // Upload: new, over an old file, empty; no temporary left beside them.
    CoreSupport::MakeFile(local + "/up.bin", data);
    CoreSupport::MakeFile(local + "/nothing", QByteArray());
    QCOMPARE(Finish(client, [&] { client.Put(local + "/up.bin", QStringLiteral("up.bin")); }),
             QString());
    QVERIFY(CoreSupport::ReadAll(root + "/up.bin") == data);
    // Narrower than the usual mode of a new file, so an upload that puts a new file in place of
    // the old one without carrying the mode over would show. Qt reports the User flags as well,
    // for whoever runs the test.
    QFile::setPermissions(root + "/old.txt", QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(Finish(client, [&] { client.Put(local + "/up.bin", QStringLiteral("old.txt")); }),
             QString());
    QVERIFY(CoreSupport::ReadAll(root + "/old.txt") == data);
    // The replaced file keeps its permissions.
    QCOMPARE(QFile::permissions(root + "/old.txt"),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(Finish(client, [&] { client.Put(local + "/nothing", QStringLiteral("nothing")); }),
             QString());
    QVERIFY(QFileInfo::exists(root + "/nothing"));
    QCOMPARE(QFileInfo(root + "/nothing").size(), 0);
    // Temporary names begin with a dot, so they show only with QDir::Hidden. The check comes after
    // all three uploads and covers them together.
    QVERIFY(
        QDir(root).entryList({QStringLiteral(".*part-*")}, QDir::Hidden | QDir::Files).isEmpty());

    // New folder, delete a file, remove a folder; a folder with files is refused.
    QCOMPARE(Finish(client, [&] { client.MakeDir(QStringLiteral("made")); }), QString());
    QVERIFY(QFileInfo(root + "/made").isDir());
    QCOMPARE(Finish(client, [&] { client.Delete(QStringLiteral("up.bin")); }), QString());
    QVERIFY(!QFileInfo::exists(root + "/up.bin"));
    QCOMPARE(Finish(client, [&] { client.RemoveDir(QStringLiteral("made")); }), QString());
    QVERIFY(!QFileInfo::exists(root + "/made"));
    // "sub" still has content; the file inside is checked next, because a removal that worked
    // through the contents first could fail late and still have destroyed it.
    error = Finish(client, [&] { client.RemoveDir(QStringLiteral("sub")); });
    QVERIFY2(error.startsWith(QStringLiteral("Папка «sub» не удалена: ")), qPrintable(error));
    QVERIFY(QFileInfo(root + "/sub/inner.txt").exists());
    // The name is already taken by a folder.
    error = Finish(client, [&] { client.MakeDir(QStringLiteral("sub")); });
    QVERIFY2(error.startsWith(QStringLiteral("Папка «sub» не создана: ")), qPrintable(error));
    // An operation the server refuses is an error of that operation alone and does not cost the
    // connection.
    QVERIFY(client.Connected());
    client.Disconnect();
    QVERIFY(!client.Connected());
}

void TstCoreSftp::localTargetRules()
{
    // A download never replaces a folder or a file the user may not write, and leaves no part.
    TSshd &server = *m_server;
    Trust(server);
    CoreSupport::MakeFile(server.Root() + QStringLiteral("/file"), "new");
    const QString local = Path(QStringLiteral("rules"));
    // A local folder bearing the very name the download is to be saved under.
    QDir().mkpath(local + QStringLiteral("/file"));
    TSftpClient client;
    Prepare(client, server);
    QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());
    ListOf(client, QStringLiteral("/"));
    const QString error =
        Finish(client, [&] { client.Get(QStringLiteral("file"), local + "/file"); });
    QVERIFY2(error.startsWith(QStringLiteral("Cannot create file")), qPrintable(error));
    QVERIFY(QFileInfo(local + "/file").isDir());
    // Hidden names are included, so a part file left behind would turn up here.
    QCOMPARE(QDir(local).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"file"});
    // And through a link the file it names is replaced, as on FTP.
    CoreSupport::MakeFile(local + QStringLiteral("/real"), "old");
    QVERIFY(QFile::link(local + QStringLiteral("/real"), local + QStringLiteral("/link")));
    QCOMPARE(Finish(client, [&] { client.Get(QStringLiteral("file"), local + "/link"); }),
             QString());
    QCOMPARE(CoreSupport::ReadAll(local + QStringLiteral("/real")), QByteArray("new"));
    // The link itself must survive; replacing it with a plain file would cut it off from "real".
    QVERIFY(QFileInfo(local + QStringLiteral("/link")).isSymLink());
}

void TstCoreSftp::abortAndDisconnect()
{
    TSshd &server = *m_server;
    Trust(server);
    const QString root = server.Root();
    // Sparse: big enough that no transfer ends before its first progress step.
    const QString big = root + QStringLiteral("/big");
    QFile(big).open(QIODevice::WriteOnly);
    // 4 GiB by size only, with no data written. The cast matters, as 4 << 30 does not fit into an
    // int.
    QVERIFY(QFile(big).resize(qint64(4) << 30));
    const QString local = Path(QStringLiteral("abort"));
    QDir().mkpath(local);
    const QString localBig = local + QStringLiteral("/big-up");
    QFile(localBig).open(QIODevice::WriteOnly);
    QVERIFY(QFile(localBig).resize(qint64(4) << 30));
    CoreSupport::MakeFile(root + QStringLiteral("/kept"), "old server file");

    TSftpClient client;
    Prepare(client, server);
    QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());
    ListOf(client, QStringLiteral("/"));
    // Arms a single abort or disconnect for the next progress step, so it has to be called again
    // before each transfer. The handler must know its own connection to remove it, and that exists
    // only after connect() returns, so both share it through a pointer.
    auto abortOnFirstStep = [&client](bool disconnect) {
        auto c = std::make_shared<QMetaObject::Connection>();
        *c = QObject::connect(&client, &TSftpClient::Work, &client, [&client, c, disconnect] {
            // Removed before anything else, so that a later progress step, or the next transfer,
            // does not trigger it again.
            QObject::disconnect(*c);
            if (disconnect)
                client.Disconnect();
            else
                client.Abort();
        });
    };

    // Abort: the download ends with nothing in the local folder; the connection goes on.
    abortOnFirstStep(false);
    // The handler runs inside Finish's wait, on this thread, while the worker is still busy with
    // the transfer.
    QString error = Finish(client, [&] { client.Get(QStringLiteral("big"), local + "/big"); });
    QCOMPARE(error, TSftpClient::AbortedText());
    // "big-up" is the source for the upload below, so it is the only name that may be there.
    QCOMPARE(QDir(local).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"big-up"});
    QVERIFY(client.Connected());
    // An aborted upload leaves the server's old file and no temporary.
    abortOnFirstStep(false);
    // "kept" exists on the server already, so this abort hits a replacement and not a new file.
    error = Finish(client, [&] { client.Put(localBig, QStringLiteral("kept")); });
    QCOMPARE(error, TSftpClient::AbortedText());
    QCOMPARE(CoreSupport::ReadAll(root + QStringLiteral("/kept")), QByteArray("old server file"));
    QVERIFY(
        QDir(root).entryList({QStringLiteral(".*part-*")}, QDir::Hidden | QDir::Files).isEmpty());
    QVERIFY(client.Connected());
    // Being connected is not enough: a listing shows that no remains of the aborted transfer upset
    // the next answer.
    QVERIFY(!ListOf(client, QStringLiteral("/")).empty());

    // Disconnect mid-download: the operation ends, the connection is closed at once.
    QSignalSpy disconnected(&client, &TSftpClient::Disconnected);
    abortOnFirstStep(true);
    error = Finish(client, [&] { client.Get(QStringLiteral("big"), local + "/big"); });
    // Any text will do, since only the fact that the operation ended with an error is laid down
    // here.
    QVERIFY(!error.isEmpty());
    // The signal comes once, though both the call to Disconnect and the broken transfer could give
    // cause for it.
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!client.Connected() && !client.Busy());
    QCOMPARE(QDir(local).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"big-up"});
    // And the same client connects again.
    QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());
    QVERIFY(client.Connected());
    // The server and its folder are shared with other tests, so the huge file does not stay.
    QFile::remove(big);
}

void TstCoreSftp::oneOperationAtATime()
{
    // Connect returns at once: the caller's thread goes on while the worker talks to the server.
    TSshd &server = *m_server;
    TSftpClient client;
    TOutcome seen;
    Prepare(client, server, &seen, true);
    // Takes the place of the handler from Prepare. The question is certain to come, because init()
    // cleared known_hosts and Trust is not called, and at that moment Connect is still under way.
    client.TrustHostKey = [&](const QString &) {
        // Another operation while one is under way is refused.
        QString refused;
        try {
            client.List(QStringLiteral("/"));
        } catch (const ETavrixError &e) {
            refused = e.Message();
        }
        // Stays empty if List did not throw, and the comparison at the end then fails.
        seen.questions << refused;
        return true;
    };
    // Finish would hide the moment between the start and the end, which is what this test looks
    // at.
    QSignalSpy finished(&client, &TSftpClient::Finished);
    client.Connect();
    // Finished() cannot have arrived yet, since no event loop has run since Connect was called.
    QVERIFY(client.Busy() && !client.Connected() && finished.isEmpty());
    // The host key question comes while the worker waits for it, through the event loop.
    QVERIFY(finished.wait(kNoEnd));
    QCOMPARE(finished.first().at(1).toString(), QString());
    // One element means that there was one question, and its text that the second operation was
    // turned away; the login still succeeded, so the refusal did no harm to the first.
    QCOMPARE(seen.questions, QStringList{QStringLiteral("The FTP connection is busy.")});
    QVERIFY(!client.Busy() && client.Connected());
    // Destroyed while connected: no wait, no leftover.
}

void TstCoreSftp::silentServerTimesOut_data()
{
    QTest::addColumn<bool>("midDownload");
    QTest::newRow("no greeting") << false;
    // By then the login is over and data is flowing, so the timeout has to work in a transfer and
    // not just in the handshake.
    QTest::newRow("a download stopped half-way") << true;
}

void TstCoreSftp::silentServerTimesOut()
{
    // A server that stops answering ends the operation after ReadTimeout of silence, and the
    // connection with it.
    QFETCH(bool, midDownload);
    // A server of its own, because stopping the shared one would stall other tests.
    TSshd server(m_dir.path(),
                 midDownload ? QStringLiteral("silent-mid") : QStringLiteral("silent-start"));
    QVERIFY2(server.IsRunning(), qPrintable(server.Log()));
    Trust(server);
    const QString big = server.Root() + QStringLiteral("/big");
    QFile(big).open(QIODevice::WriteOnly);
    // With 4 GiB to go, the download cannot finish before the signal stops the server.
    QVERIFY(QFile(big).resize(qint64(4) << 30));
    const QString local = Path(QStringLiteral("silent"));
    QDir().mkpath(local);
    TSftpClient client;
    Prepare(client, server);
    // Set before Connect, so the same limit holds for the handshake and for the download.
    client.ReadTimeout = 1000;
    QSignalSpy disconnected(&client, &TSftpClient::Disconnected);
    QString error;
    if (midDownload) {
        QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());
        // Fires on the first progress step and removes itself, so the server is stopped once and
        // certainly in the middle of the file.
        auto c = std::make_shared<QMetaObject::Connection>();
        *c = connect(&client, &TSftpClient::Work, this, [&server, c] {
            disconnect(*c);
            server.Signal(SIGSTOP, true);
        });
        error = Finish(client, [&] { client.Get(QStringLiteral("big"), local + "/big"); });
        QCOMPARE(disconnected.size(), 1);
    } else {
        // The port still listens while the process is stopped, and the kernel takes the connection
        // by itself; the client thus meets silence and not a refusal.
        server.Signal(SIGSTOP, false);
        error = Finish(client, [&] { client.Connect(); });
    }
    // Resumed ahead of the checks below: a failed one returns at once, and a stopped process does
    // not act on an ordinary request to end.
    server.Signal(SIGCONT, false);
    QCOMPARE(error, QStringLiteral("Сервер не отвечает."));
    QVERIFY(!client.Connected() && !client.Busy());
    // Holds for both rows: the first never got as far as a file, and the second must have removed
    // its part.
    QVERIFY(
        QDir(local).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QFile::remove(big);
}

void TstCoreSftp::endlessListing()
{
    // sshd runs a server gone wrong in place of its own SFTP: a folder whose listing never ends.
    // The listing stops at FTP's limit with FTP's words, and the connection with it.
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/ftp/endless_sftp.py");
    // ForceCommand makes sshd run the script whatever the client asks for, including its SFTP
    // subsystem. ChrootDirectory none keeps the session out of a changed root, where neither
    // python3 nor the script, which is found next to this source file, would be reachable.
    TSshd server(m_dir.path(), QStringLiteral("endless"),
                 QStringLiteral("Match User root\n"
                                "    ChrootDirectory none\n"
                                "    ForceCommand /usr/bin/python3 %1\n")
                     .arg(script));
    QVERIFY2(server.IsRunning(), qPrintable(server.Log()));
    Trust(server);
    TSftpClient client;
    Prepare(client, server);
    QCOMPARE(Finish(client, [&] { client.Connect(); }), QString());
    // Created after the login, so it counts only what the listing causes.
    QSignalSpy disconnected(&client, &TSftpClient::Disconnected);
    QString error;
    const std::vector<TFtpEntry> entries = ListOf(client, QStringLiteral("endless"), &error);
    // The limit comes from TFtpClient, so both clients keep to one value; the shift by 20 turns
    // bytes into MiB, as 3145728 >> 20 gives 3.
    QCOMPARE(
        error,
        QStringLiteral("Listing too long (over %1 MiB).").arg(TFtpClient::MaxListingSize >> 20));
    // What was read up to the limit is not handed over as if it were the whole folder.
    QVERIFY(entries.empty());
    // The server would go on sending, so the connection cannot be used again and is closed.
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!client.Connected() && !client.Busy());
}

// No display is needed, but the application object is: the signals waited for in Finish are
// delivered by its event loop.
QTEST_GUILESS_MAIN(TstCoreSftp)
#include "tst_core_sftp.moc"
