// The FTP client over explicit TLS against pyftpdlib's TLS handler with certificates the test
// makes: the host box's forms, the certificate cases, encrypted transfers and the clear-text
// fallback.

#include "CoreSupport.h"
#include "ftp/FtpAddress.h"
#include "ftp/FtpKnownHosts.h"
#include "ftp/FtpTestServer.h"
#include "ftp/TFtpClient.h"
#include "platform/Errors.h"

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Lets a test read an expected failure as text. An empty result means the call returned without an
// ETavrixError, which is how the success branches read it; an exception of another type passes
// straight through to the caller.
QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ETavrixError &e) {
        return e.Message();
    }
    return {};
}

// Runs openssl inside the given folder, so the bare file names in the arguments land there. It
// reports failure through the return value, so that the QVERIFY around the call ends initTestCase
// itself and not just this helper.
bool Run(const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not be started or is still running
    // after 60 seconds; the exit code is looked at only once the process has ended. Merged
    // channels let readAll show openssl's error text as well.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(' ') << p.readAll();
        return false;
    }
    return true;
}

// Hashes the DER form of the first certificate in the file, the same function the client's
// known-hosts entries are compared with below. A missing or unreadable file gives an empty string,
// which certificateCases rules out before using the value.
QString FingerprintOf(const QString &pemFile)
{
    const auto certs = QSslCertificate::fromPath(pemFile);
    return certs.isEmpty() ? QString() : FtpKnownHosts::Fingerprint(certs.first().toDer());
}
} // namespace

class TstCoreFtps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void hostForms_data();
    void hostForms();
    void certificateCases_data();
    void certificateCases();
    void transfersEncrypted_data();
    void transfersEncrypted();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void vsftpdDemandsSessionReuse_data();
    void vsftpdDemandsSessionReuse();
    void handshakeThatCannotAgree_data();
    void handshakeThatCannotAgree();

private:
    QString Path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    void Prepare(TFtpClient &client, int port, QStringList *security = nullptr);

    // Declared ahead of the servers and therefore destroyed after them: their root folder and logs
    // live in here. The XXXXXX is replaced by random characters, so parallel runs do not share a
    // folder.
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/core-ftps-XXXXXX")};
    // Started once and shared by the tests. m_signed presents the certificate signed by the test's
    // authority, m_self the self-signed one, and m_plain is given no certificate.
    std::unique_ptr<TPyFtpServer> m_signed, m_self, m_plain;
    // The test authority alone, handed to clients as ExtraCaCertificates. It vouches for
    // signed.pem but not for self.pem.
    QList<QSslCertificate> m_ca;
};

void TstCoreFtps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(Path(QStringLiteral("root")));
    QDir().mkpath(Path(QStringLiteral("local")));
    // init() deletes FtpKnownHosts::File() before each row, so the configuration folder is moved
    // into the temporary directory before the first row runs.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
    const QString dir = m_dir.path();
    // Shared by the three key requests. -nodes leaves the private keys without a passphrase, since
    // nobody is there to type one for openssl or for the servers.
    const QStringList ec = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // A certificate authority of the test's own, a server certificate it signed, and one the
    // server signed itself; both name 127.0.0.1.
    QVERIFY(Run(dir, QStringList{"req", "-x509"} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                     "/CN=Tavrix test CA"}));
    // Without -x509 this yields a signing request, not a certificate; the authority turns it into
    // signed.pem two steps further on. ca.key and ca.pem must exist by then.
    QVERIFY(Run(dir, QStringList{"req"} + ec +
                         QStringList{"-keyout", "signed.key", "-out", "signed.csr", "-subj",
                                     "/CN=127.0.0.1"}));
    // x509 -req does not carry extensions over from a request by default, so the address is
    // supplied through a separate extension file. The self-signed certificate gets the same entry
    // directly through -addext.
    CoreSupport::MakeFile(Path(QStringLiteral("san.ext")), "subjectAltName=IP:127.0.0.1\n");
    QVERIFY(
        Run(dir, {"x509", "-req", "-in", "signed.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-CAcreateserial", "-out", "signed.pem", "-days", "2", "-extfile", "san.ext"}));
    QVERIFY(
        Run(dir, QStringList{"req", "-x509"} + ec +
                     QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj",
                                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}));
    // Joins certificate and key into one PEM file, because TPyFtpServer takes a single path for
    // both. For "signed" this makes signed.both out of signed.pem followed by signed.key.
    for (const QString &name : {QStringLiteral("signed"), QStringLiteral("self")})
        CoreSupport::MakeFile(Path(name + QStringLiteral(".both")),
                              CoreSupport::ReadAll(Path(name + QStringLiteral(".pem"))) +
                                  CoreSupport::ReadAll(Path(name + QStringLiteral(".key"))));
    // fromPath returns an empty list for a file it cannot read, so the size check stops the run
    // here instead of letting later certificate checks fail for a misleading reason.
    m_ca = QSslCertificate::fromPath(Path(QStringLiteral("ca.pem")));
    QCOMPARE(m_ca.size(), 1);

    const QString root = Path(QStringLiteral("root"));
    // The three servers serve the same root, so files left by one test are visible through the
    // others. Their logs are separate, which lets a test search for USER in the log of its own
    // server.
    m_signed = std::make_unique<TPyFtpServer>(root, Path(QStringLiteral("signed.log")),
                                              Path(QStringLiteral("signed.both")));
    m_self = std::make_unique<TPyFtpServer>(root, Path(QStringLiteral("self.log")),
                                            Path(QStringLiteral("self.both")));
    m_plain = std::make_unique<TPyFtpServer>(root, Path(QStringLiteral("plain.log")));
    QVERIFY2(m_signed->IsRunning() && m_self->IsRunning() && m_plain->IsRunning(),
             "pyftpdlib did not start");
}

// Runs before each data row, not just once per test function. The servers keep their ports for the
// whole run, so an entry left by "self-signed, trusted" would match in "self-signed, refused" and
// turn its expected one question into none.
void TstCoreFtps::init()
{
    QFile::remove(FtpKnownHosts::File());
}

// Stops the servers while their root and log folder still exists.
void TstCoreFtps::cleanupTestCase()
{
    m_signed.reset();
    m_self.reset();
    m_plain.reset();
}

// Sets only what the tests have in common. TlsMode, Passive and the extra authorities stay at the
// client's defaults until the caller changes them, which has to happen before Connect(). When a
// list is passed, Security lines are appended through the raw pointer, so the list must exist
// whenever the client emits.
void TstCoreFtps::Prepare(TFtpClient &client, int port, QStringList *security)
{
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.Username = QStringLiteral("user");
    client.Password = QStringLiteral("secret");
    if (security)
        connect(&client, &TFtpClient::Security, this,
                [security](const QString &line) { security->append(line); });
}

void TstCoreFtps::hostForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("portBox");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("bare host") << "ftp.example.org" << 21 << int(TFtpAddress::fsFtp)
                               << "ftp.example.org" << 21;
    // Covers several tolerances at once: surrounding spaces, an upper-case scheme and a trailing
    // folder all disappear from the host, while the port box's 2121 is kept.
    QTest::newRow("ftp:// with a folder") << " FTP://ftp.example.org/pub/ " << 2121
                                          << int(TFtpAddress::fsFtp) << "ftp.example.org" << 2121;
    QTest::newRow("ftps://") << "ftps://10.0.0.1" << 21 << int(TFtpAddress::fsFtps) << "10.0.0.1"
                             << 21;
    QTest::newRow("sftp:// takes 22 for 21")
        << "sftp://box" << 21 << int(TFtpAddress::fsSftp) << "box" << 22;
    QTest::newRow("sftp:// keeps another port")
        << "SFTP://box" << 2222 << int(TFtpAddress::fsSftp) << "box" << 2222;
}

void TstCoreFtps::hostForms()
{
    QFETCH(QString, text);
    QFETCH(int, portBox);
    const TFtpAddress address = ParseFtpAddress(text, portBox);
    QTEST(int(address.Scheme), "scheme");
    QTEST(address.Host, "host");
    QTEST(address.Port, "port");
}

// Where no question is expected, the answer column is set against the outcome: "remembered"
// connects although the answer would be no, and "changed" is refused although it would be yes. A
// client that consulted the callback there would fail on the result as well as on the count.
void TstCoreFtps::certificateCases_data()
{
    QTest::addColumn<bool>("selfSigned");
    QTest::addColumn<QString>("remembered"); // "" none, "own" the server's, "other" another's
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("outcome"); // the Security line, or the error's start
    QTest::newRow("signed by a known authority")
        << false << "" << false << 0 << "сертификат проверен";
    QTest::newRow("self-signed, trusted") << true << "" << true << 1 << "сертификат принят";
    // The %1 stands for the server's port, which is known only at run time; the test fills it in.
    QTest::newRow("self-signed, refused")
        << true << "" << false << 1 << "Сертификат сервера [127.0.0.1]:%1 не принят";
    QTest::newRow("self-signed, remembered")
        << true << "own" << false << 0 << "сертификат известен";
    QTest::newRow("self-signed, changed")
        << true << "other" << true << 0 << "ВНИМАНИЕ: сертификат сервера [127.0.0.1]:%1 изменился";
}

void TstCoreFtps::certificateCases()
{
    QFETCH(bool, selfSigned);
    QFETCH(QString, remembered);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(QString, outcome);
    TPyFtpServer &server = selfSigned ? *m_self : *m_signed;
    // Known certificates are filed by host and port together, so m_self and m_signed on the same
    // address have separate entries.
    const QString name = FtpKnownHosts::Name(QStringLiteral("127.0.0.1"), server.Port());
    const QString own = FingerprintOf(Path(QStringLiteral("self.pem")));
    // The "other" fingerprint belongs to a real certificate, just not the one m_self presents. The
    // check that the two differ keeps the "changed" row from quietly becoming a second
    // "remembered" row.
    const QString other = FingerprintOf(Path(QStringLiteral("signed.pem")));
    QVERIFY(!own.isEmpty() && own != other);
    if (!remembered.isEmpty())
        FtpKnownHosts::Remember(name, remembered == QLatin1String("own") ? own : other);
    // QString::arg prints a warning when the text has no place marker, and the success texts have
    // none.
    if (outcome.contains(QLatin1String("%1")))
        outcome = outcome.arg(server.Port());

    // The server's log grows across rows. Only what comes after this offset belongs to the login
    // below; a USER from an earlier successful row would otherwise spoil the check for a refused
    // one.
    const qsizetype logBefore = server.Log().size();
    TFtpClient client;
    QStringList security, asked;
    Prepare(client, server.Port(), &security);
    client.ExtraCaCertificates = m_ca;
    client.TlsMode = TFtpClient::tmRequired;
    // Records the question before answering, so both the number of questions and the wording can
    // be checked after Connect() has returned or thrown.
    client.TrustCertificate = [&](const QString &question) {
        asked.append(question);
        return answer;
    };
    const QString error = ErrorOf([&] { client.Connect(); });
    QCOMPARE(asked.size(), questions);
    if (questions > 0) {
        QVERIFY2(asked.first().startsWith(QStringLiteral("Сертификат сервера %1 не проверен: "
                                                         "сертификат подписан самим сервером")
                                              .arg(name)),
                 qPrintable(asked.first()));
        QVERIFY(asked.first().contains(QStringLiteral("SHA-256 отпечаток ") + own));
        QVERIFY(asked.first().endsWith(QStringLiteral("; доверять?")));
    }
    // Derived from the outcome text, and the comparison is case-sensitive: error messages start
    // with a capital "Сертификат" or "ВНИМАНИЕ", while the fragments of a successful Security line
    // are lower-case. Thus "сертификат принят" means a connection and "Сертификат сервера … не
    // принят" a refusal. A new row has to follow this convention.
    const bool connects = !outcome.startsWith(QStringLiteral("Сертификат")) &&
                          !outcome.startsWith(QStringLiteral("ВНИМАНИЕ"));
    if (connects) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(client.Encrypted() && client.DataEncrypted());
        QCOMPARE(security.size(), 1);
        QVERIFY2(security.first().startsWith(QLatin1String("TLS 1.")) &&
                     security.first().contains(outcome),
                 qPrintable(security.first()));
        // The shared root may still be empty at this point, so any size passes; what counts is
        // that the listing over the encrypted data connection completes without an exception.
        QVERIFY(client.List().size() >= 0);
        client.Disconnect();
    } else {
        QVERIFY2(error.startsWith(outcome), qPrintable(error));
        QVERIFY(!client.Connected());
        // Refused before the login: the server never saw the user, let alone the password.
        QTest::qWait(0);
        QVERIFY(!server.Log().mid(logBefore).contains(QLatin1String("USER")));
    }
    // A changed certificate is refused without a question, so the message itself has to give the
    // user both fingerprints and the file holding the old one.
    if (remembered == QLatin1String("other"))
        QVERIFY(error.contains(own) && error.contains(other) &&
                error.contains(FtpKnownHosts::File()));
    // What is remembered afterwards: the trusted certificate, or what was there before.
    const QString kept = FtpKnownHosts::Lookup(name);
    // Only a question answered with yes may alter the store. In the "changed" row the answer is
    // yes but no question was asked, so the old fingerprint must still be there and not the one
    // just presented.
    if (questions > 0 && answer)
        QCOMPARE(kept, own);
    else if (remembered.isEmpty())
        QCOMPARE(kept, QString());
    else
        QCOMPARE(kept, remembered == QLatin1String("own") ? own : other);
    // Rows that neither seeded nor accepted a certificate may leave no file at all. The mask
    // strips the file type from st_mode, leaving the permission bits: read and write for the
    // owner, nothing for anyone else.
    if (QFileInfo::exists(FtpKnownHosts::File())) {
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(FtpKnownHosts::File()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    if (questions > 0 && answer) {
        // Asked once: the next login goes without a question.
        TFtpClient again;
        QStringList againSecurity;
        // This client gets neither the extra authority nor a TLS mode, and its callback would
        // refuse. The login can therefore succeed only through the fingerprint stored by the first
        // one.
        Prepare(again, server.Port(), &againSecurity);
        again.TrustCertificate = [&](const QString &question) {
            asked.append(question);
            return false;
        };
        again.Connect();
        // Still the single question from the first client, since both callbacks append to the same
        // list.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(againSecurity.size(), 1);
        QVERIFY(
            againSecurity.first().contains(QStringLiteral("сертификат известен, SHA-256 ") + own));
        again.Disconnect();
    }
}

void TstCoreFtps::transfersEncrypted_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("active (PORT)") << false;
    QTest::newRow("passive (EPSV)") << true;
}

void TstCoreFtps::transfersEncrypted()
{
    // The server demands TLS on every data connection: a listing or a file in the clear fails.
    QFETCH(bool, passive);
    // 3 << 20 is 3,145,728 bytes. A TLS record carries at most 16,384 bytes of data, so the
    // transfer needs at least 192 records and cannot pass on the first one alone.
    const QByteArray data = CoreSupport::Noise(3 << 20, 25);
    // Both rows write into the same folders. Without the suffix the passive row could find the
    // upload left by the active row and pass without having transferred anything.
    const QString tag = passive ? QStringLiteral("p") : QStringLiteral("a");
    CoreSupport::MakeFile(Path(QStringLiteral("root/down-") + tag), data);
    CoreSupport::MakeFile(Path(QStringLiteral("local/up-") + tag), data);
    CoreSupport::MakeFile(Path(QStringLiteral("local/empty-") + tag), QByteArray());

    TFtpClient client;
    QStringList trace;
    // TlsMode is left at its default here, so the test also shows that a client not told to
    // require TLS still encrypts both connections when the server offers it.
    Prepare(client, m_signed->Port());
    client.ExtraCaCertificates = m_ca;
    client.Passive = passive;
    connect(&client, &TFtpClient::Trace, this, [&](const QString &line) { trace.append(line); });
    client.Connect();
    QVERIFY(client.DataEncrypted());
    QVERIFY(trace.contains(QStringLiteral("<< PBSZ 0")));
    QVERIFY(trace.contains(QStringLiteral("<< PROT P")));
    // indexOf gives -1 for a missing line, and -1 would satisfy the "before USER" comparison that
    // follows. Checking for presence first closes that gap; a missing USER fails the comparison by
    // itself.
    QVERIFY(trace.indexOf(QStringLiteral("<< AUTH TLS")) >= 0);
    QVERIFY(trace.indexOf(QStringLiteral("<< AUTH TLS")) <
            trace.indexOf(QRegularExpression(QStringLiteral("<< USER .*"))));
    QVERIFY(client.List().join('\n').contains(QStringLiteral("down-") + tag));
    // The data is arbitrary bytes, and a text transfer may rewrite line endings, so binary has to
    // be selected before the first Get or Put for the contents to match.
    client.SetTransferType(TFtpClient::ftBinary);
    client.Get(QStringLiteral("down-") + tag, Path(QStringLiteral("local/got-") + tag));
    QVERIFY(CoreSupport::ReadAll(Path(QStringLiteral("local/got-") + tag)) == data);
    client.Put(Path(QStringLiteral("local/up-") + tag), QStringLiteral("up-") + tag);
    // The size is compared first because a truncated upload then reports both numbers, whereas the
    // content check only says that something differs.
    QCOMPARE(QFileInfo(Path(QStringLiteral("root/up-") + tag)).size(), data.size());
    QVERIFY(CoreSupport::ReadAll(Path(QStringLiteral("root/up-") + tag)) == data);
    client.Put(Path(QStringLiteral("local/empty-") + tag), QStringLiteral("empty-") + tag);
    // QFileInfo::size() is 0 for a missing file too, so existence is checked separately; otherwise
    // an empty upload that created nothing would pass.
    QVERIFY(QFileInfo(Path(QStringLiteral("root/empty-") + tag)).exists());
    QCOMPARE(QFileInfo(Path(QStringLiteral("root/empty-") + tag)).size(), 0);
    client.Disconnect();
    // "secret" is the password set in Prepare. The trace is meant for display, so the login must
    // not put it there in readable form.
    for (const QString &line : trace)
        QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
}

void TstCoreFtps::serverWithoutTls_data()
{
    QTest::addColumn<bool>("required");
    QTest::newRow("plain host form: in the clear, said so") << false;
    QTest::newRow("ftps:// refuses") << true;
}

void TstCoreFtps::serverWithoutTls()
{
    QFETCH(bool, required);
    const qsizetype logBefore = m_plain->Log().size();
    TFtpClient client;
    QStringList security;
    Prepare(client, m_plain->Port(), &security);
    // The two modes differ only in what a refusal of AUTH TLS leads to: an error before the login,
    // or a login in the clear with a notice.
    client.TlsMode = required ? TFtpClient::tmRequired : TFtpClient::tmWhenOffered;
    const QString error = ErrorOf([&] { client.Connect(); });
    if (required) {
        // The pattern ends inside the reply code: any 5xx answer, FTP's class of permanent
        // refusals, is accepted, so the test does not depend on the exact code the server picks.
        QVERIFY2(error.startsWith(QStringLiteral("Сервер не поддерживает TLS (AUTH TLS: 5")),
                 qPrintable(error));
        QVERIFY(error.endsWith(QStringLiteral("вход по ftps:// невозможен, пароль не отправлен.")));
        QVERIFY(!client.Connected());
        QTest::qWait(0);
        QVERIFY(!m_plain->Log().mid(logBefore).contains(QLatin1String("USER")));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Compares the whole list, so the warning must be there and must be the only Security
        // line.
        QCOMPARE(security, QStringList{QStringLiteral(
                               "Сервер не предлагает TLS: имя и пароль передаются открытым "
                               "текстом.")});
        QVERIFY(!client.Encrypted());
        // transfersEncrypted is declared earlier and has left its files in the shared root, so
        // there is something to list.
        QVERIFY(!client.List().isEmpty());
        client.Disconnect();
    }
}

void TstCoreFtps::vsftpdDemandsSessionReuse_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("active (PORT)") << false;
    QTest::newRow("passive (EPSV)") << true;
}

void TstCoreFtps::vsftpdDemandsSessionReuse()
{
    // vsftpd refuses a data connection that does not resume the control connection's session,
    // ends its sessions with close_notify and waits for our close, and reads an upload's end
    // only when the connection is not reset.
    QFETCH(bool, passive);
    // A missing program or missing root rights says nothing about the client, so the row is
    // skipped and not failed.
    if (!QFileInfo(TVsftpd::Program()).isExecutable())
        QSKIP("vsftpd is not installed");
    if (::geteuid() != 0)
        QSKIP("vsftpd needs root");
    const QString tag = passive ? QStringLiteral("p") : QStringLiteral("a");
    const QString root = Path(QStringLiteral("vsroot-") + tag);
    // Only this subfolder is handed to the ftp user. The root itself stays with the user running
    // the test, as vsftpd refuses to confine a session to a root that the session can write to.
    QDir().mkpath(root + QStringLiteral("/up"));
    // The uploads are written by vsftpd's ftp user.
    QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                               {QStringLiteral("ftp"), root + QStringLiteral("/up")}),
             0);
    const QByteArray data = CoreSupport::Noise(3 << 20, 26);
    CoreSupport::MakeFile(root + QStringLiteral("/down"), data);
    CoreSupport::MakeFile(Path(QStringLiteral("local/vs-up-") + tag), data);

    // Takes certificate and key as two files, unlike TPyFtpServer. It is declared before the
    // client, so on an early return the client is destroyed first and the server after it.
    TVsftpd server(m_dir.path(), root, Path(QStringLiteral("signed.pem")),
                   Path(QStringLiteral("signed.key")));
    QVERIFY2(server.IsRunning(), server.Output().constData());
    TFtpClient client;
    QStringList security;
    Prepare(client, server.Port(), &security);
    // Replaces the user name set by Prepare, so this has to come after that call.
    client.Username = QStringLiteral("anonymous");
    client.ExtraCaCertificates = m_ca;
    client.TlsMode = TFtpClient::tmRequired;
    client.Passive = passive;
    // A failure ends this test alone, so that the server is stopped by its destructor.
    const QString error = ErrorOf([&] { client.Connect(); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(security.size() == 1 &&
                 security.first().contains(QStringLiteral("сертификат проверен")),
             qPrintable(security.join('\n')));
    QStringList listing;
    // The steps share one ErrorOf, so the first failure skips the rest and its message is the one
    // reported. Their order matters: "down" is relative to the root and is fetched before
    // ChangeDir, and "file" is stored after it, ending up as up/file.
    const QString transferError = ErrorOf([&] {
        listing = client.List();
        client.SetTransferType(TFtpClient::ftBinary);
        client.Get(QStringLiteral("down"), Path(QStringLiteral("local/vs-got-") + tag));
        client.ChangeDir(QStringLiteral("up"));
        client.Put(Path(QStringLiteral("local/vs-up-") + tag), QStringLiteral("file"));
    });
    QVERIFY2(transferError.isEmpty(), qPrintable(transferError));
    QVERIFY(listing.join('\n').contains(QStringLiteral("down")));
    QVERIFY(CoreSupport::ReadAll(Path(QStringLiteral("local/vs-got-") + tag)) == data);
    QCOMPARE(QFileInfo(root + QStringLiteral("/up/file")).size(), data.size());
    QVERIFY(CoreSupport::ReadAll(root + QStringLiteral("/up/file")) == data);
    client.Disconnect();
}

void TstCoreFtps::handshakeThatCannotAgree_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("detail"); // OpenSSL's alert, kept in the message
    QTest::newRow("TLS 1.0 alone") << "tls1.0"
                                   << "protocol version";
    QTest::newRow("a cipher that encrypts nothing alone") << "null-cipher"
                                                          << "handshake failure";
}

void TstCoreFtps::handshakeThatCannotAgree()
{
    // The server's TLS offers nothing we accept: the login stops before USER, and says why.
    QFETCH(QString, limit);
    QFETCH(QString, detail);
    // The row's limit is both the log's name and the server's restriction. The server is new for
    // each row and has seen no earlier login, which is why the USER check below can search the
    // whole log without an offset.
    TPyFtpServer server(Path(QStringLiteral("root")), Path(limit + QStringLiteral(".log")),
                        Path(QStringLiteral("signed.both")), limit);
    QVERIFY2(server.IsRunning(), "pyftpdlib with a narrowed TLS did not start");
    TFtpClient client;
    Prepare(client, server.Port());
    // With the authority known, the certificate is no reason to refuse, so the error can be put
    // down to the narrowed TLS.
    client.ExtraCaCertificates = m_ca;
    client.TlsMode = TFtpClient::tmRequired;
    const QString error = ErrorOf([&] { client.Connect(); });
    QVERIFY2(error.startsWith(QStringLiteral("Не удалось установить защищённое соединение: сервер "
                                             "и программа не договорились о версии TLS или шифре")),
             qPrintable(error));
    QVERIFY2(error.contains(detail), qPrintable(error));
    QVERIFY(!client.Connected());
    QTest::qWait(0);
    QVERIFY(!server.Log().contains(QLatin1String("USER")));
}

// Creates a QCoreApplication without any GUI, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstCoreFtps)
#include "tst_core_ftps.moc"
