/*
 * Checks that DOS attributes are exchanged with Samba through the binary values it keeps in
 * "user.DOSATTRIB". Blob and Body build such values for versions 1 to 5, and the table tests parse
 * them or change them on a file and compare the bytes. The last test starts a private smbd on the
 * test folder and lets Samba and the program read each other's writes. It is skipped without root
 * or when smbd does not come up.
 */
#include "platform/Attributes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// A missing attribute, an empty value and one longer than the buffer come back alike, as an empty
// array.
QByteArray Stored(const QString &path)
{
    char buffer[1024];
    const ssize_t n =
        getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The flags value 0 lets setxattr create the attribute or replace one that is there.
bool Store(const QString &path, const QByteArray &value)
{
    return setxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value.constData(),
                    value.size(), 0) == 0;
}

// Lowest byte first, whatever the machine's own order: 0x126 becomes 26 01 00 00.
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// A blob as Samba's NDR layout has it: text, zero, pad to 2, version twice, pad to 4, body.
QByteArray Blob(const QByteArray &hex, quint16 version, const QByteArray &body)
{
    // With the text "0x20" the sizes run 5, padded to 6, 10 after the two versions, padded to 12,
    // so the body starts at 12. With no text they run 1, 2, 6, 8 and it starts at 8.
    QByteArray b = hex + '\0';
    if (b.size() % 2)
        b += '\0';
    // Just the low byte of the version is written, with a zero above it, so the number has to stay
    // below 256.
    b += char(version);
    b += '\0';
    b += char(version);
    b += '\0';
    while (b.size() % 4)
        b += '\0';
    return b + body;
}

// Fills the time fields with recognisable bytes, so that a write which strays out of the attribute
// word shows in a comparison.
const QByteArray kTime = QByteArray::fromHex("a80df265e891dd01");

// The bodies of versions 1-5 with attribute \a a, every other field filled with marks.
QByteArray Body(int version, quint32 a, quint32 valid = 0x11)
{
    // The attribute word stands at the start of the body in version 1 and four bytes in, after a
    // flags word, in the others. The parameter valid has no effect on versions 1 and 2.
    switch (version) {
    case 1: // attrib, ea_size, size, alloc_size, create, change
        return Le32(a) + Le32(7) + QByteArray(16, '\x5a') + kTime + kTime;
    case 2: // flags, attrib, ea_size, size, alloc, create, change, write, name
        // The explicit length 5 keeps the zero that ends the name.
        return Le32(0x3) + Le32(a) + Le32(7) + QByteArray(16, '\x5a') + kTime + kTime + kTime +
               QByteArray("name\0", 5);
    case 3: // valid_flags, attrib, ea_size, size, alloc, create, change
        return Le32(valid) + Le32(a) + Le32(7) + QByteArray(16, '\x5a') + kTime + kTime;
    case 4: // valid_flags, attrib, itime, create
        return Le32(valid) + Le32(a) + QByteArray(8, '\x33') + kTime;
    default: // valid_flags, attrib, create
        return Le32(valid) + Le32(a) + kTime;
    }
}

// A free TCP port on the loopback: bound by the system, then released for smbd.
int FreePort()
{
    // The zeroed address asks for port 0, which makes the system choose a free one; getsockname
    // then tells which. The result is -1 when either call fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// smbd of the test's own, in a process group of its own (it signals its group when it stops), on
// 127.0.0.1 and a free port, sharing one folder as "t" to a guest who writes as root; all its state
// in a temporary folder.
class TSmbServer
{
public:
    // Returns false instead of failing the test when smbd is absent or does not answer, so that
    // the caller can skip.
    bool Start(const QString &share)
    {
        if (!m_state.isValid() || FindProgram(QStringLiteral("smbd")).isEmpty())
            return false;
        m_port = FreePort();
        const QString s = m_state.path();
        for (const char *d : {"priv", "lock", "state", "cache", "pid", "ncalrpc"})
            QDir().mkpath(s + QLatin1Char('/') + QLatin1String(d));
        m_conf = s + QStringLiteral("/smb.conf");
        QFile conf(m_conf);
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // The first arg call fills %1, and the two-argument one then fills %2 and %3 in a single
        // pass. The %m in the log file name is no place marker for arg and reaches smbd as
        // written.
        conf.write(QStringLiteral("[global]\n"
                                  "server role = standalone server\n"
                                  "interfaces = 127.0.0.1\nbind interfaces only = yes\n"
                                  "smb ports = %1\n"
                                  "private dir = %2/priv\nlock directory = %2/lock\n"
                                  "state directory = %2/state\ncache directory = %2/cache\n"
                                  "pid directory = %2/pid\nncalrpc dir = %2/ncalrpc\n"
                                  "passdb backend = tdbsam:%2/priv/passdb.tdb\n"
                                  "log file = %2/log.%m\n"
                                  "load printers = no\nprinting = bsd\nprintcap name = /dev/null\n"
                                  "disable spoolss = yes\nmap to guest = Bad User\n"
                                  "guest account = root\nstore dos attributes = yes\n"
                                  "[t]\npath = %3\nread only = no\nguest ok = yes\n"
                                  "force user = root\n")
                       .arg(m_port)
                       .arg(s, share)
                       .toUtf8());
        conf.close();
        m_smbd.setProgram(QStringLiteral("smbd"));
        m_smbd.setArguments({QStringLiteral("--foreground"), QStringLiteral("-s"), m_conf});
        m_smbd.setProcessChannelMode(QProcess::MergedChannels);
        // The output goes to a file because nothing here reads the server's pipe while it runs.
        m_smbd.setStandardOutputFile(s + QStringLiteral("/smbd.out"));
        m_smbd.start();
        if (!m_smbd.waitForStarted(5000))
            return false;
        // A started process does not listen yet, so the port is tried up to 100 times, 0.1 s
        // apart, or about ten seconds.
        for (int i = 0; i < 100 && m_smbd.state() == QProcess::Running; ++i) {
            if (Accepts(m_port))
                return true;
            usleep(100000);
        }
        return false;
    }
    ~TSmbServer()
    {
        // SIGTERM gives smbd five seconds to stop its children and leave; SIGKILL follows if it
        // does not. Waiting here also keeps it from outliving its state folder.
        if (m_smbd.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_smbd.processId()), SIGTERM);
            if (!m_smbd.waitForFinished(5000)) {
                ::kill(pid_t(m_smbd.processId()), SIGKILL);
                m_smbd.waitForFinished(2000);
            }
        }
    }
    /// Runs smbclient's commands on the share; its output, or a null array when it failed.
    QByteArray Client(const QString &commands)
    {
        QProcess c;
        c.start(QStringLiteral("smbclient"),
                {QStringLiteral("-N"), QStringLiteral("-p"), QString::number(m_port),
                 QStringLiteral("-s"), m_conf, QStringLiteral("//127.0.0.1/t"),
                 QStringLiteral("-c"), commands});
        if (!c.waitForFinished(30000) || c.exitCode() != 0)
            return QByteArray();
        // The added space makes the result of a successful command with no output differ from the
        // null array of a failed one.
        return c.readAllStandardOutput() + " ";
    }

private:
    static QString FindProgram(const QString &name)
    {
        for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/"})
            if (QFile::exists(QLatin1String(dir) + name))
                return QLatin1String(dir) + name;
        return QString();
    }

    // Declared before the process, so it is destroyed after it and the folder is not removed while
    // smbd may still write there.
    QTemporaryDir m_state{QStringLiteral(TAVRIX_TEST_TMP "/smbd-XXXXXX")};
    QString m_conf;
    int m_port = -1;
    QProcess m_smbd;
};
} // namespace

class TestSambaAttributes : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_tree = nullptr;
    QString m_file;

private slots:
    void init()
    {
        // QTemporaryDir makes just the last folder of its path, so the parent has to exist. The
        // server's state folder depends on this too.
        QDir().mkpath(QStringLiteral(TAVRIX_TEST_TMP));
        m_tree = new QTemporaryDir(QStringLiteral(TAVRIX_TEST_TMP "/sattr-XXXXXX"));
        QVERIFY(m_tree->isValid());
        m_file = m_tree->path() + QStringLiteral("/f.txt");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hi");
        f.close();
        // This is a trial write. The attribute is removed again below, so a test starts with a
        // file that stores nothing.
        if (!Store(m_file, "0x20"))
            QSKIP("the build tree's file system has no user extended attributes");
        removexattr(QFile::encodeName(m_file).constData(), "user.DOSATTRIB");
    }
    void cleanup()
    {
        delete m_tree;
        m_tree = nullptr;
    }

    void readsEveryForm_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("found");
        QTest::addColumn<unsigned>("bits");
        QTest::newRow("text") << QByteArray("0x22\0", 5) << true << 0x22u;
        QTest::newRow("text without zero") << QByteArray("0x6") << true << 0x6u;
        for (int v = 1; v <= 5; ++v) {
            QTest::addRow("version %d", v) << Blob("", quint16(v), Body(v, 0x26)) << true << 0x26u;
            // An old text in front is not what Samba reads when the binary form follows.
            QTest::addRow("version %d after a stale text", v)
                << Blob("0x20", quint16(v), Body(v, 0x06)) << true << 0x06u;
        }
        // 0x10 lacks the lowest bit of the usual 0x11. The word 0x02 is present but must not be
        // taken, and there is no text to fall back on.
        QTest::newRow("attribute marked not valid")
            << Blob("", 5, Body(5, 0x02, 0x10)) << false << 0u;
        // The text says 0x2 and the body 0x20, so the result shows which of them was read.
        QTest::newRow("unknown version, text used")
            << Blob("0x2", 9, Body(5, 0x20)) << true << 0x2u;
        // The value ends after the first word of the body, where the attribute word should begin.
        QTest::newRow("cut short") << Blob("", 5, Le32(0x11)) << false << 0u;
        QTest::newRow("nothing") << QByteArray() << false << 0u;
    }
    void readsEveryForm()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, found);
        QFETCH(unsigned, bits);
        unsigned got = 0;
        QCOMPARE(ParseDosAttrib(value, got), found);
        if (found)
            QCOMPARE(got, bits);
    }

    void writesTheFieldInPlace_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("hex");
        for (int v = 1; v <= 5; ++v) {
            QTest::addRow("version %d", v) << v << QByteArray();
            QTest::addRow("version %d with text", v) << v << QByteArray("0x20");
        }
    }
    void writesTheFieldInPlace()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, hex);
        QVERIFY(Store(m_file, Blob(hex, quint16(version), Body(version, 0x20))));
        QVERIFY(SetEntryAttributes(m_file, faHidden | faSystem));
        // Hidden 0x2 and system 0x4 make 0x6. Where there was a text it is rewritten too: "0x6" is
        // one character shorter than "0x20", so the body moves from offset 12 to 8. An empty text
        // stays empty.
        const QByteArray expected =
            Blob(hex.isEmpty() ? hex : QByteArray("0x6"), quint16(version), Body(version, 0x6));
        QCOMPARE(Stored(m_file).toHex(), expected.toHex());
        // Archive is in the mask to prove that the old 0x20 is gone, not merely joined by the new
        // bits.
        QCOMPARE(ReadEntryAttributes(m_file) & (faHidden | faSystem | faArchive),
                 unsigned(faHidden | faSystem));
    }

    void aTextValueStaysText()
    {
        // The file has no stored value here, so the plain text form is written, with its ending
        // zero.
        QVERIFY(SetEntryAttributes(m_file, faArchive | faHidden));
        QCOMPARE(Stored(m_file), QByteArray("0x22\0", 5));
    }

    // Samba's own writes are read, and ours are read by Samba, times kept.
    void roundTripsThroughARealSmbd()
    {
        if (geteuid() != 0)
            QSKIP("the test's smbd serves files as root");
        // A local object, so smbd is stopped on the way out of the test, also when a check fails
        // half way.
        TSmbServer server;
        if (!server.Start(m_tree->path()))
            QSKIP("smbd could not be started here");
        QVERIFY(!server.Client(QStringLiteral("setmode f.txt +hs")).isNull());
        const QByteArray fromSamba = Stored(m_file);
        // A plain text such as "0x26" with its zero takes 5 bytes, so more than 8 shows that Samba
        // wrote its binary form.
        QVERIFY2(fromSamba.size() > 8, fromSamba.toHex().constData());
        QCOMPARE(ReadEntryAttributes(m_file) & (faHidden | faSystem),
                 unsigned(faHidden | faSystem));

        QVERIFY(SetEntryAttributes(m_file, faArchive | faHidden));
        const QByteArray ours = Stored(m_file);
        QCOMPARE(ours.size(), fromSamba.size());
        // Only the attribute word changed: the creation time Samba keeps there is whole.
        int differing = 0;
        for (qsizetype i = 0; i < ours.size(); ++i)
            differing += ours[i] != fromSamba[i];
        // The attribute word is four bytes long, so more differences would mean that a
        // neighbouring field was touched.
        QVERIFY(differing >= 1 && differing <= 4);
        const QByteArray info = server.Client(QStringLiteral("allinfo f.txt"));
        // Samba itself must read our value as hidden 0x2 plus archive 0x20, hexadecimal 22.
        QVERIFY2(info.contains("attributes: HA (22)"), info.constData());
        // Samba now changes the value we wrote. Archive has to survive, which shows that it works
        // on from our bits.
        QVERIFY(!server.Client(QStringLiteral("setmode f.txt -h")).isNull());
        QCOMPARE(ReadEntryAttributes(m_file) & (faHidden | faSystem | faArchive),
                 unsigned(faArchive));
    }
};

QTEST_GUILESS_MAIN(TestSambaAttributes)
#include "tst_core_attributes_samba.moc"
