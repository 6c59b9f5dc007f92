/*
 * Checks that a failed save leaves the old file byte for byte and throws an ETavrixError with the
 * path and the system's reason, and that a good save keeps the file's mode and goes through a
 * link. The failing saves run in a forked child, which can give up root for good while the parent
 * compares the file afterwards. When the process may mount, each test gets a fresh small tmpfs;
 * the full-disk rows skip without it. The last test puts a FIFO, a device link and a folder where
 * settings and lists are expected.
 */
#include "CoreSupport.h"
#include "components/TMyList.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"
#include "settings/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const uid_t kNobody = 65534;

using CoreSupport::OwnMountNamespace;
using CoreSupport::ReadAll;

// The flush brings a failed write to light here; without it the bytes could still sit in QFile's
// buffer when the result is returned.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Fills the file system of \a folder until it refuses another byte.
void Fill(const QString &folder)
{
    const int fd = open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // A short write still counts as progress, so the loop ends only when not a single byte of a
    // block fits.
    const QByteArray block(512, 'f');
    while (write(fd, block.constData(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    // errno still belongs to the last refused write; a call put between the loop and this check
    // could overwrite it.
    QCOMPARE(errno, ENOSPC);
    close(fd);
}

// Runs \a save in a child process, as an unprivileged user when we are root, so that folder
// permissions count as they do for a user. The child's ETavrixError text comes back.
bool SaveInChild(const std::function<void()> &save, QString &message)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // The group goes first: once setresuid has given up root, setresgid would be refused.
        // Setting real, effective and saved ids together leaves no way back to root.
        if (geteuid() == 0 && (setresgid(kNobody, kNobody, kNobody) != 0 ||
                               setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(3);
        // The exit code carries the outcome: 0 for a caught ETavrixError, 1 for a save that
        // returned normally, 3 for ids that could not be changed.
        int code = 1;
        QByteArray text;
        try {
            save();
        } catch (const ETavrixError &e) {
            text = e.Message().toUtf8();
            code = 0;
        }
        (void)!write(pipeFds[1], text.constData(), text.size());
        // _exit runs no destructors or exit handlers, so the child neither removes the parent's
        // temporary folder nor goes on with the remaining tests.
        _exit(code);
    }
    // The parent has to close its own copy of the write end, or read() would never see the end of
    // the data and the loop would wait forever.
    close(pipeFds[1]);
    QByteArray text;
    char buffer[1024];
    ssize_t n;
    // Read first, wait later: a child whose text overfills the pipe blocks in write() and could
    // not exit while the parent sat in waitpid().
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    message = QString::fromUtf8(text);
    // A child killed by a signal counts as false too, so a crash in the save is not taken for a
    // reported error.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

// m_dir lives for the whole run and is shared by the tests and their rows, so each of them works
// under a file or folder name of its own.
class TestTextFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/textfile-XXXXXX")};
    // Set once in initTestCase(); init() goes by it before each test.
    bool m_canMount = false;
    QString m_disk; ///< a small tmpfs of our own mount namespace, when we may mount

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The unprivileged child must reach the folders.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        // Our own mount namespace: the small disks vanish with the test, whatever happens.
        m_canMount = OwnMountNamespace();
    }

    // Runs before each data row, so a disk filled by one row is empty again for the next. An empty
    // m_disk means that nothing is mounted; the full-disk rows and cleanup() rely on that.
    void init()
    {
        m_disk.clear();
        if (!m_canMount)
            return;
        m_disk = m_dir.path() + QStringLiteral("/disk");
        QDir().mkpath(m_disk);
        // 16k is 16384 bytes, less than the 20000 characters saved later, so the new content could
        // not fit even on an empty disk.
        QVERIFY(mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0,
                      "size=16k,mode=0777") == 0);
    }

    // Called after failed and skipped tests as well. MNT_DETACH takes the mount away even if
    // something on it is still open.
    void cleanup()
    {
        if (!m_disk.isEmpty())
            umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
    }

    void failedSaveKeepsTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("readOnlyFile");
        for (const char *writer : {"Tavrix.ini", "FastRun.lst", "HistList.lst"}) {
            QTest::addRow("%s on a full disk", writer)
                << QString::fromLatin1(writer) << true << false << false;
            // The file itself stays writable here, so writing in place would work; the row demands
            // that the save fails instead.
            QTest::addRow("%s in a read-only folder", writer)
                << QString::fromLatin1(writer) << false << true << false;
            QTest::addRow("%s in a read-only folder on a full disk", writer)
                << QString::fromLatin1(writer) << true << true << false;
            // Replacing a file by rename needs rights on the folder only and would succeed here;
            // the row demands that the file's own mode is respected.
            QTest::addRow("%s read-only in a writable folder", writer)
                << QString::fromLatin1(writer) << false << false << true;
        }
    }
    void failedSaveKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(QString, writer);
        QFETCH(bool, full);
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, readOnlyFile);
        if (full && m_disk.isEmpty())
            QSKIP("a small full disk needs root to mount a tmpfs");
        const QString folder =
            (full ? m_disk : m_dir.path()) + QStringLiteral("/prog-") + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + writer;
        const QByteArray old = writer == QLatin1String("Tavrix.ini")
                                   ? QByteArray("[Exts]\r\nText=.txt\r\nVideo=.avi\r\n")
                                   : QByteArray("one\x05\r\ntwo\x05\r\nthree\x05\r\n");
        QVERIFY(WriteBytes(path, old));
        // The child runs as kNobody. If root kept the folder, the full-disk rows would fail for
        // lack of rights and not for lack of room.
        if (geteuid() == 0) {
            QCOMPARE(chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
            QCOMPARE(chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        }
        // Only now, with the old file in place: afterwards there is no room to write it.
        if (full)
            Fill(m_disk);
        if (readOnlyFolder)
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);
        if (readOnlyFile)
            QCOMPARE(chmod(QFile::encodeName(path).constData(), 0444), 0);

        // Far more than the old file: a write in place would run out of room midway.
        const QString value(20000, QLatin1Char('x'));
        QString message;
        // The lambda works on the child's copy of the memory; just the exit code and the message
        // come back, besides what is on disk.
        const bool threw = SaveInChild(
            [&] {
                if (writer == QLatin1String("Tavrix.ini")) {
                    TIniFile(path).WriteString(QStringLiteral("Exts"), QStringLiteral("Text"),
                                               value);
                } else if (writer == QLatin1String("FastRun.lst")) {
                    TMyList list(nullptr, QStringLiteral("FastRunLst"));
                    for (int i = 0; i < 100; ++i)
                        list.Items().Add()->Caption = value.left(200);
                    list.Items().SaveToFile(path);
                } else {
                    WriteTextLines(path, QStringList(100, value.left(200)));
                }
            },
            message);
        // Before the checks, because a failing one leaves the function at once, and a user without
        // root could not empty a read-only folder when m_dir is removed.
        chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY2(threw, "the save reported success");
        QCOMPARE(ReadAll(path), old);
        // With both a read-only folder and a full disk, EACCES is expected: the save is refused
        // before it runs out of room.
        const QString reason =
            SystemErrorText(readOnlyFolder || readOnlyFile ? EACCES : ENOSPC);
        QVERIFY2(message.contains(path) && message.endsWith(reason), qPrintable(message));
        if (writer == QLatin1String("Tavrix.ini"))
            QCOMPARE(message, QStringLiteral("Unable to write to %1: %2").arg(path, reason));
        // No temporary is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{writer});
    }

    void saveReplacesTheFileKeepingItsPermissions()
    {
        const QString path = m_dir.path() + QStringLiteral("/keep.lst");
        QVERIFY(WriteBytes(path, "old\r\n"));
        // With the usual umask of 022 a new file would get 0644, so 0640 shows whether the mode
        // was carried over.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0640), 0);
        const QString link = m_dir.path() + QStringLiteral("/link.lst");
        QVERIFY(QFile::link(path, link));
        WriteTextLines(link, {QStringLiteral("новая"), QStringLiteral("b")});
        // Each line ends in CR LF, the last one too, and the text is stored as UTF-8.
        QCOMPARE(ReadAll(path), QByteArray("новая\r\nb\r\n"));
        QVERIFY(QFileInfo(link).isSymLink()); // the link still names the saved file
        struct stat st
        {
        };
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    void specialFilesAreNeverWaitedOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
    }
    // A plain open of a FIFO for reading blocks until a writer comes, and /dev/zero never ends, so
    // a reader that does not check the file type first would hang the test.
    void specialFilesAreNeverWaitedOn()
    {
        QFETCH(QString, kind);
        const QString folder = m_dir.path() + QStringLiteral("/special-") + kind;
        QVERIFY(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/Tavrix.ini");
        const QString list = folder + QStringLiteral("/HistList.lst");
        for (const QString &path : {ini, list}) {
            const QByteArray native = QFile::encodeName(path);
            if (kind == QLatin1String("fifo"))
                QCOMPARE(mkfifo(native.constData(), 0644), 0);
            else if (kind == QLatin1String("zero"))
                QCOMPARE(symlink("/dev/zero", native.constData()), 0);
            else
                QVERIFY(QDir().mkdir(path));
        }
        // The settings read as missing: the defaults.
        TIniFile settings(ini);
        QCOMPARE(settings.ReadString(QStringLiteral("Exts"), QStringLiteral("Text"),
                                     QStringLiteral(".txt")),
                 QStringLiteral(".txt"));
        QCOMPARE(settings.ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), true),
                 true);
        // A list file is unreadable: the error names it.
        try {
            ReadTextLines(list);
            QFAIL("read as a list file");
        } catch (const ETavrixError &e) {
            QVERIFY2(e.Message().contains(list), qPrintable(e.Message()));
        }
        TMyList records(nullptr, QStringLiteral("FastRunLst"));
        QVERIFY_THROWS_EXCEPTION(ETavrixError, records.Items().LoadFromFile(list));
        // Saving never replaces the special file with one of ours.
        QVERIFY_THROWS_EXCEPTION(ETavrixError, settings.WriteString(QStringLiteral("Exts"),
                                                                    QStringLiteral("Text"),
                                                                    QStringLiteral(".log")));
        // Fails only if the save has put a plain file in the place of the special one. The link
        // passes by isSymLink(), whatever it leads to.
        QVERIFY(!QFileInfo(ini).isFile() || QFileInfo(ini).isSymLink());
        // QDir::System is needed for the FIFOs to be listed. The two entries are the ini and the
        // list, so a leftover temporary would make it three.
        QCOMPARE(
            QDir(folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            2);
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_core_textfile.moc"
