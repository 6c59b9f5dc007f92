// The smb:// layer against real smbd servers in the test's own network namespace: listings,
// files byte for byte, folders, renames, deletes, attributes, logins, a big folder and a host
// that never answers.
#include "panes/FolderReader.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"
#include "search/TFinder.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/TShareFolder.h"
#include "smb/TSmbClient.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace SmbFixture;

namespace {

// Reads until Read returns 0, which is how the end of the file shows here, so an empty file gives
// an empty array. A failure leaves as an ESmbError, and the bytes gathered so far are dropped with
// it.
QByteArray ReadSmb(TSmbClient &c, const QString &url)
{
    auto f = c.OpenRead(url);
    QByteArray all;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    while (const qint64 n = f->Read(buf.data(), buf.size()))
        all.append(buf.constData(), n);
    f->Close();
    return all;
}

// Hands the data over in pieces of at most 1 MiB, then closes. 1,234,567 bytes go as one piece of
// 1,048,576 and one of 185,991. With empty data the loop does not run, and the open and the close
// alone have to create the file.
void WriteSmb(TSmbClient &c, const QString &url, const QByteArray &data, bool append = false)
{
    auto f = c.OpenWrite(url, append);
    for (qint64 at = 0; at < data.size(); at += 1 << 20)
        f->Write(data.constData() + at, qMin<qint64>(1 << 20, data.size() - at));
    f->Close();
}

/// An answering queue for the login question.
struct TLoginAnswers
{
    struct Answer
    {
        bool ok;
        QString user, password;
    };
    // Taken from the front, one for each question. Once the list is empty a question is refused,
    // the same as a cancel, so a client that asks too often ends instead of looping.
    QList<Answer> answers;
    QStringList asked; // host/share of each question
    // The returned function holds this object's address, so the object must stay where it is while
    // the function is installed. init() replaces the function before the next test, whose own
    // answers live elsewhere.
    TSmbAskLogin Ask()
    {
        return [this](const QString &host, const QString &share, QString &user, QString &pw) {
            // Noted before an answer is looked for, so refused questions count too. The login test
            // relies on that when it compares the number of questions after a cancel.
            asked << host + QLatin1Char('/') + share;
            if (answers.isEmpty())
                return false;
            const Answer a = answers.takeFirst();
            user = a.user;
            pw = a.password;
            return a.ok;
        };
    }
};

// Gives the error number of the ESmbError that the call ended with, or 0 when it returned
// normally. An exception of another type passes through and fails the test that made the call.
int ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ESmbError &e) {
        return e.ErrorNumber();
    }
    return 0;
}

/// The failure's text of \a call, empty when it succeeded.
QString MessageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ESmbError &e) {
        return e.Message();
    }
    return {};
}

/// Whether process \a pid has a TCP connection to \a remote (as /proc/net/tcp writes it).
bool ConnectedToSmb(qint64 pid, const QByteArray &remote)
{
    QSet<QByteArray> sockets;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The links of sockets point to no real file, and QDir lists such dangling links only with the
    // System filter.
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        // Qt makes the link's target an absolute path, so it reads like
        // "/proc/1234/fd/socket:[5678]" and is searched with contains. The part after "[" is
        // "5678]", and dropping its last character leaves the inode.
        if (target.contains(QLatin1String("socket:[")))
            sockets.insert(target.section(QLatin1Char('['), 1).chopped(1).toLatin1());
    }
    QFile tcp(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && f[2] == remote && f[3] == "01" && sockets.contains(f[9]))
            return true;
    }
    return false;
}

/// A share call on a thread of its own, with what it ended with.
struct TCallAside
{
    // Set last, after error and message. A test that has seen it true may therefore read those two
    // plain fields, and whatever the call itself stored, without a lock.
    std::atomic<bool> done{false};
    // Stays -1 while the call runs, so an unfinished call can be taken neither for a success,
    // which is 0, nor for a failure with a system error number.
    int error = -1;
    QString message;
    // Declared after the other fields because the thread starts in the initializer list and writes
    // to them; they must be initialized by then.
    std::thread thread;
    explicit TCallAside(std::function<void()> call)
        : thread([this, call = std::move(call)] {
            try {
                call();
                error = 0;
            } catch (const ESmbError &e) {
                error = e.ErrorNumber();
                message = e.Message();
            }
            done = true;
        })
    {}
    // Waits for the call to end, also when a failed check leaves the test early. Clients and
    // results that the call uses by reference must therefore be declared before this object, so
    // that they are destroyed after it.
    ~TCallAside() { thread.join(); }
};

/// A server on 127.0.0.5:445 that takes each connection and answers it with \a reply (nothing
/// at all, garbage, or at once a close), on a thread of its own until destroyed.
class TBadServer
{
public:
    enum Reply { Silent, Garbage, Close };
    explicit TBadServer(Reply reply)
    {
        // SOCK_CLOEXEC keeps the listening socket out of programs started meanwhile. A copy
        // inherited by one of them would keep the port taken after this server is gone.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(445);
        sa.sin_addr.s_addr = htonl(0x7f000005);
        // A failure is kept for Ready() and not thrown. The thread starts all the same, but accept
        // then fails at once and ends it, so the destructor's join still works.
        m_ready = ::bind(m_socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
                  ::listen(m_socket, 16) == 0;
        m_thread = std::thread([this, reply] {
            for (;;) {
                const int c = ::accept(m_socket, nullptr, nullptr);
                // The way out of the loop: the destructor shuts the listening socket down, which
                // makes a waiting accept fail.
                if (c < 0)
                    return;
                if (reply == Garbage) {
                    // The request is awaited first, so the noise arrives as an answer to it. The
                    // array is built with an explicit length of 4 because its first byte is zero
                    // and a plain C string would end there. MSG_NOSIGNAL turns a connection the
                    // client has already closed into an error return; SIGPIPE would end the whole
                    // test program.
                    char junk[4096];
                    ::recv(c, junk, sizeof junk, 0);
                    // A length that promises a packet, then noise and the end.
                    const QByteArray noise = QByteArray("\x00\x00\x00\x40", 4) + Noise(64, 7);
                    ::send(c, noise.constData(), size_t(noise.size()), MSG_NOSIGNAL);
                }
                if (reply == Silent)
                    m_silent.push_back(c);
                else
                    ::close(c);
            }
        });
    }
    // The order matters. The shutdown wakes a thread blocked in accept, which a close alone does
    // not do on Linux. The list of kept connections is touched only after the join, because until
    // then the thread may still add to it.
    ~TBadServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
        for (const int c : m_silent)
            ::close(c);
    }
    bool Ready() const { return m_ready; }

private:
    int m_socket = -1;
    bool m_ready = false;
    std::vector<int> m_silent;
    std::thread m_thread;
};

} // namespace

// The tests share two servers and their folders and run in the order they are declared. Most work
// through a URL on one side and the same folder on the local disk on the other, so what the client
// claims is checked against what the server really stored. Files stay behind between tests, so a
// new test should pick names that no other one uses.
class TestCoreSmb : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_alpha;
    std::unique_ptr<TSmbServer> m_beta; // "hidonly", a second host
    // Local paths of the folders behind alpha's shares. They end in a slash, since the tests
    // append file names to them directly.
    QString m_guest, m_user, m_adm, m_cyr, m_big;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no later test has to check whether the
        // servers exist. cleanupTestCase still copes, because resetting an empty pointer does
        // nothing.
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        m_alpha = std::make_unique<TSmbServer>(
            QStringLiteral("127.0.0.2"), QList<TShare>{{QStringLiteral("guest")},
                                                       {QStringLiteral("user"),
                                                        {},
                                                        false,
                                                        true,
                                                        QString::fromLatin1(TSmbServer::UserName)},
                                                       {QStringLiteral("adm$")},
                                                       {QStringLiteral("Общие файлы")},
                                                       {QStringLiteral("big")}});
        if (!m_alpha->Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + m_alpha->Log()));
        // The indices follow the order of the list given to the server above. Adding or moving a
        // share changes these numbers and also the expected names in the tests that list the host.
        m_guest = m_alpha->Folder(0);
        m_user = m_alpha->Folder(1);
        m_adm = m_alpha->Folder(2);
        m_cyr = m_alpha->Folder(3);
        m_big = m_alpha->Folder(4);
        // The numbers are padded to five digits, from f00000.txt to f09999.txt. Several tests
        // compare with exactly 10000 entries, so nothing else may be put into this folder.
        for (int i = 0; i < 10000; ++i)
            MakeFile(m_big + QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')), "x");
        m_beta = std::make_unique<TSmbServer>(QStringLiteral("127.0.0.3"),
                                              QList<TShare>{{QStringLiteral("data")}});
        if (!m_beta->Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + m_beta->Log()));
    }
    void cleanupTestCase()
    {
        StopSmbWorkers();
        m_alpha.reset();
        m_beta.reset();
        SetSmbAskLogin({});
    }
    void init()
    {
        // Logins are remembered for the whole process. Without this a test that logged in would
        // open the user share for the tests after it, and a question installed earlier would call
        // into an object that no longer exists.
        ForgetSmbLogins();
        SetSmbAskLogin({});
    }

    void hostListsItsSharesInOrderAsFolders()
    {
        TSmbClient c;
        const QList<TSmbEntry> shares = c.List(QStringLiteral("smb://alpha/"));
        QStringList names;
        for (const TSmbEntry &e : shares) {
            names << e.name;
            QVERIFY(e.isFolder);
        }
        // The order is that of the server's configuration and not alphabetical. IPC$ is not in the
        // list given to the server: smbd adds it by itself, and here it comes last.
        QCOMPARE(names, (QStringList{"guest", "user", "adm$", "Общие файлы", "big", "IPC$"}));
        QCOMPARE(c.Shares(QStringLiteral("smb://alpha")), names);
    }

    void listsNamesSizesTimesAndDosBits()
    {
        // The third argument is the modification time in seconds since 1970, which the listing has
        // to report unchanged.
        MakeFile(m_guest + "list-a.txt", "hello", 1'200'000'000);
        MakeFile(m_guest + "list-b.bin", Noise(70000, 3), 1'300'000'000);
        QDir().mkpath(m_guest + "list-dir");
        // Qt keeps a hexadecimal digit each for owner, user, group and other, so 0x7777 gives full
        // access to everyone. The server may then change things in the folder whatever account it
        // acts as.
        QFile::setPermissions(m_guest + "list-dir", QFileDevice::Permissions(0x7777));
        TSmbClient c;
        c.SetAttributes(QStringLiteral("smb://alpha/guest/list-b.bin"), 0x02 | 0x20);
        QHash<QString, TSmbEntry> byName;
        for (const TSmbEntry &e : c.List(QStringLiteral("smb://alpha/guest/")))
            byName.insert(e.name, e);
        QVERIFY(!byName.contains(".") && !byName.contains(".."));
        // value() returns a default entry for a name that was not listed, so a missing file shows
        // as a wrong size or time here and not as a crash.
        QCOMPARE(byName.value("list-a.txt").size, 5);
        QCOMPARE(byName.value("list-a.txt").modified.toSecsSinceEpoch(), 1'200'000'000);
        QVERIFY(!byName.value("list-a.txt").isFolder);
        QCOMPARE(byName.value("list-b.bin").size, 70000);
        // 0x27 picks the four bits that can be set: read-only 0x01, hidden 0x02, system 0x04 and
        // archive 0x20. Other bits the server may report are left out of the comparison. Hidden
        // and archive together give 0x22.
        QCOMPARE(byName.value("list-b.bin").attributes & 0x27, 0x22u);
        QVERIFY(byName.value("list-dir").isFolder);
        QVERIFY(byName.value("list-dir").attributes & 0x10);
    }

    void paneListingOfAShareFolderAndAHost()
    {
        MakeFile(m_guest + "pane-a.txt", "hello", 1'200'000'000);
        MakeFile(m_guest + "pane-b.bin", "xy");
        QDir().mkpath(m_guest + "pane-dir.bin");
        QFile::setPermissions(m_guest + "pane-dir.bin", QFileDevice::Permissions(0x7777));
        TSmbClient(5000, false)
            .SetAttributes(QStringLiteral("smb://alpha/guest/pane-a.txt"), 0x02 | 0x20);
        TShellIconList icons;
        const TDateTexts dates;
        // As the pane builds it: the share's entries, then its own filter, icons and "[..]".
        auto paneListing = [&icons](const QString &folder, const QString &mask) {
            TShareFolder share(5000, false);
            // The last argument decides whether "[..]" is added: the share folder has a parent and
            // gets it, the host has none and does not. The 7 is the icon index for that entry,
            // checked below.
            return PaneListing(share.List(folder), mask, icons, 7, !share.Parent(folder).isEmpty());
        };
        const TFolderListing folder =
            paneListing(QStringLiteral("smb://alpha/guest/"), QStringLiteral("*.txt"));
        QVERIFY(folder.exists && folder.readable);
        const std::vector<TPaneEntry> &e = folder.entries;
        QVERIFY(!e.empty());
        QVERIFY(e.front().IsParent());
        QCOMPARE(e.front().imageIndex, 7);
        QHash<QString, TPaneEntry> byName;
        for (const TPaneEntry &x : e)
            byName.insert(x.caption, x);
        QVERIFY(byName.contains("pane-a.txt"));
        QVERIFY(!byName.contains("pane-b.bin"));          // the mask filters files
        QVERIFY(byName.value("pane-dir.bin").IsFolder()); // but never folders
        QCOMPARE(byName.value("pane-a.txt").SubText(0), SizeText(5));
        QCOMPARE(byName.value("pane-a.txt").SubText(2), dates.Text(1'200'000'000));
        QCOMPARE(byName.value("pane-a.txt").SubText(3), AttrLetters(0x02 | 0x20));

        // The same mask as above, though no share name ends in .txt: shares count as folders, so
        // all of them have to remain.
        const TFolderListing host =
            paneListing(QStringLiteral("smb://alpha/"), QStringLiteral("*.txt"));
        QStringList names;
        for (const TPaneEntry &x : host.entries) {
            QVERIFY(x.IsFolder() && !x.IsParent());
            names << x.caption;
        }
        QCOMPARE(names, (QStringList{"guest", "user", "adm$", "Общие файлы", "big", "IPC$"}));

        // At this level a failure arrives as EFolderError, while TSmbClient throws ESmbError.
        try {
            paneListing(QStringLiteral("smb://alpha/guest/nosuch/"), QStringLiteral("*.*"));
            QFAIL("a folder that is not there must not list");
        } catch (const EFolderError &gone) {
            QVERIFY2(gone.Message().contains("smb://alpha/guest/nosuch"),
                     qPrintable(gone.Message()));
        }
    }

    void existsAndIsFolder()
    {
        MakeFile(m_guest + "here.txt", "1");
        TSmbClient c;
        QVERIFY(c.Exists(QStringLiteral("smb://alpha/guest/here.txt")));
        QVERIFY(!c.IsFolder(QStringLiteral("smb://alpha/guest/here.txt")));
        QVERIFY(c.IsFolder(QStringLiteral("smb://alpha/guest/")));
        QVERIFY(!c.Exists(QStringLiteral("smb://alpha/guest/not-here.txt")));
        // Missing folders on the way must give a plain false as well. An exception here would end
        // the test as a failure.
        QVERIFY(!c.Exists(QStringLiteral("smb://alpha/guest/no/such/path")));
    }

    void readsAndWritesByteForByte_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << "guest"
                               << "empty.bin" << qint64(0);
        QTest::newRow("odd size") << "guest"
                                  << "odd.bin" << qint64(1'234'567);
        QTest::newRow("9 MiB") << "guest"
                               << "nine.bin" << qint64(9 << 20);
        // The URL is put together from plain text without any escaping, so the percent sign, the
        // spaces and the Cyrillic letters must reach the server as they stand.
        QTest::newRow("cyrillic, space, percent") << "Общие файлы"
                                                  << "Отчёт 100% итог.txt" << qint64(4096);
    }
    void readsAndWritesByteForByte()
    {
        QFETCH(QString, share);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        // Rows name one of two shares, and anything but "guest" is taken for the Cyrillic one. A
        // row with a third share needs its folder added here.
        const QString local = (share == "guest" ? m_guest : m_cyr);
        const QByteArray data = Noise(size, quint32(size));
        const QString url = QStringLiteral("smb://alpha/") + share + "/" + name;
        TSmbClient c;
        WriteSmb(c, url, data);
        // Writing is checked on the disk, and reading below is checked with a file made on the
        // disk. A mistake made alike in both directions would cancel out if the client only read
        // back its own writes.
        QCOMPARE(ReadOrMissing(local + name), data);
        // Another seed than above, so for a non-empty file the bytes differ from those just
        // written.
        const QByteArray other = Noise(size, 99);
        MakeFile(local + "r-" + name, other);
        QCOMPARE(ReadSmb(c, QStringLiteral("smb://alpha/") + share + "/r-" + name), other);
    }

    void appendResumesAtTheEnd()
    {
        const QByteArray data = Noise(3 << 20, 5);
        TSmbClient c;
        const QString url = QStringLiteral("smb://alpha/guest/resume.bin");
        WriteSmb(c, url, data.left(1'000'001));
        // The appended part starts at the odd offset 1,000,001 and has 2,145,727 bytes, which go
        // as two pieces of 1 MiB and one of 48,575. An append that started at the beginning, or at
        // a rounded offset, would break the comparison.
        WriteSmb(c, url, data.mid(1'000'001), true);
        QCOMPARE(ReadOrMissing(m_guest + "resume.bin"), data);
    }

    void aBigFileGoesThroughTwoConnectionsByteForByte()
    {
        // Past the size where the second worker takes every other piece; odd sizes and a
        // resume that starts inside a piece.
        const QByteArray data = Noise((37 << 20) + 12345, 21);
        TSmbClient c;
        const QString url = QStringLiteral("smb://alpha/guest/two-lanes.bin");
        {
            auto f = c.OpenWrite(url);
            // Writes 20,000,001 bytes as six pieces of 3,000,017 and a last one of 1,999,899. The
            // piece size is no multiple of a power of two, so the borders of these writes keep
            // moving against any such block size inside the client.
            for (qint64 at = 0; at < 20'000'001; at += 3'000'017)
                f->Write(data.constData() + at, qMin<qint64>(3'000'017, 20'000'001 - at));
            f->Close();
        }
        QCOMPARE(ReadOrMissing(m_guest + "two-lanes.bin"), data.left(20'000'001));
        {
            auto f = c.OpenWrite(url, true);
            // The remaining 18,809,656 bytes go in a single call, so splitting them up is left to
            // the client.
            f->Write(data.constData() + 20'000'001, data.size() - 20'000'001);
            // Asked before the close: the size must already include the old content and everything
            // handed over so far.
            QCOMPARE(f->Size(), data.size());
            f->Close();
        }
        QCOMPARE(ReadOrMissing(m_guest + "two-lanes.bin"), data);
        QCOMPARE(ReadSmb(c, url), data);
        QVERIFY(SmbWorkerPid(QStringLiteral("alpha")) > 0);
    }

    void theTimeOfANewFileIsSetWhileTheNextIsWritten()
    {
        TSmbClient c;
        c.MakeFolder(QStringLiteral("smb://alpha/guest/timed-new"));
        for (int i = 0; i < 50; ++i) {
            const QString url = QStringLiteral("smb://alpha/guest/timed-new/f%1.txt").arg(i);
            // Each round opens, writes, closes and asks for the time, then goes straight on
            // without looking at the result. The third argument goes together with
            // SetModifiedOfNew, which takes a file just created this way.
            auto f = c.OpenWrite(url, false, true);
            f->Write("new", 3);
            f->Close();
            c.SetModifiedOfNew(url, QDateTime::fromSecsSinceEpoch(1'100'000'000 + i));
        }
        // What looks at the entries next sees every time, through any client.
        TSmbClient other;
        const QList<TSmbEntry> listed = other.List(QStringLiteral("smb://alpha/guest/timed-new/"));
        QCOMPARE(listed.size(), 50);
        // The number in the name gives the expected time, whatever the order of the listing:
        // "f7.txt" without its first letter and ending is 7, so 1,100,000,007 is expected.
        for (const TSmbEntry &e : listed)
            QCOMPARE(e.modified.toSecsSinceEpoch(),
                     1'100'000'000 + e.name.mid(1).section(QLatin1Char('.'), 0, 0).toInt());
        const QString last = QStringLiteral("smb://alpha/guest/timed-new/last.txt");
        // An empty file, with nothing between open and close. The Stat right after it goes through
        // the same client and must see the new time, and the local disk must show it too.
        c.OpenWrite(last, false, true)->Close();
        c.SetModifiedOfNew(last, QDateTime::fromSecsSinceEpoch(1'200'000'000));
        QCOMPARE(c.Stat(last)->modified.toSecsSinceEpoch(), 1'200'000'000);
        QCOMPARE(QFileInfo(m_guest + "timed-new/last.txt").lastModified().toSecsSinceEpoch(),
                 1'200'000'000);
        c.DeleteTree(QStringLiteral("smb://alpha/guest/timed-new"));
    }

    void makeFolderRenameDelete()
    {
        TSmbClient c;
        c.MakeFolder(QStringLiteral("smb://alpha/guest/Новая папка"));
        QVERIFY(QFileInfo(m_guest + "Новая папка").isDir());
        QCOMPARE(ErrorOf([&] { c.MakeFolder(QStringLiteral("smb://alpha/guest/Новая папка")); }),
                 EEXIST);

        MakeFile(m_guest + "old.txt", "old");
        MakeFile(m_guest + "taken.txt", "keep me");
        c.Rename(QStringLiteral("smb://alpha/guest/old.txt"),
                 QStringLiteral("smb://alpha/guest/new.txt"));
        QVERIFY(!QFile::exists(m_guest + "old.txt"));
        QCOMPARE(ReadOrMissing(m_guest + "new.txt"), QByteArray("old"));
        // An existing target is never replaced.
        QCOMPARE(ErrorOf([&] {
                     // Both names exist here. The two checks that follow make sure that the
                     // refused rename neither overwrote the target nor lost the source.
                     c.Rename(QStringLiteral("smb://alpha/guest/new.txt"),
                              QStringLiteral("smb://alpha/guest/taken.txt"));
                 }),
                 EEXIST);
        QCOMPARE(ReadOrMissing(m_guest + "taken.txt"), QByteArray("keep me"));
        QCOMPARE(ReadOrMissing(m_guest + "new.txt"), QByteArray("old"));

        c.Delete(QStringLiteral("smb://alpha/guest/new.txt"));
        QVERIFY(!QFile::exists(m_guest + "new.txt"));
        // Delete takes an empty folder as well as a file. One with something in it is refused
        // further down, and only DeleteTree removes it.
        c.Delete(QStringLiteral("smb://alpha/guest/Новая папка"));
        QVERIFY(!QFileInfo::exists(m_guest + "Новая папка"));

        QDir().mkpath(m_guest + "tree/a/b");
        // mkpath creates several levels at once but the permissions apply to one folder only, so
        // each level gets its own call.
        for (const char *d : {"tree", "tree/a", "tree/a/b"})
            QFile::setPermissions(m_guest + d, QFileDevice::Permissions(0x7777));
        MakeFile(m_guest + "tree/a/b/c.txt", "c");
        MakeFile(m_guest + "tree/top.txt", "t");
        QVERIFY(ErrorOf([&] { c.Delete(QStringLiteral("smb://alpha/guest/tree")); }) != 0);
        QVERIFY(QFile::exists(m_guest + "tree/top.txt"));
        c.DeleteTree(QStringLiteral("smb://alpha/guest/tree"));
        QVERIFY(!QFileInfo::exists(m_guest + "tree"));
    }

    void deleteTreeTakesReadOnlyEntriesAndStopsWhenAsked()
    {
        TSmbClient c;
        QDir().mkpath(m_guest + "rotree/sub");
        for (const char *d : {"rotree", "rotree/sub"})
            QFile::setPermissions(m_guest + d, QFileDevice::Permissions(0x7777));
        MakeFile(m_guest + "rotree/sub/locked.txt", "l");
        MakeFile(m_guest + "rotree/one.txt", "1");
        MakeFile(m_guest + "rotree/two.txt", "2");
        c.SetAttributes(QStringLiteral("smb://alpha/guest/rotree/sub/locked.txt"), faReadOnly);
        // The share itself refuses a read-only file.
        QVERIFY(ErrorOf([&] {
                    c.Delete(QStringLiteral("smb://alpha/guest/rotree/sub/locked.txt"));
                }) != 0);
        QVERIFY(QFile::exists(m_guest + "rotree/sub/locked.txt"));

        // Asked to stop after the first entry: that one is gone, the rest stays.
        int steps = 0;
        QCOMPARE(ErrorOf([&] {
                     c.DeleteTree(QStringLiteral("smb://alpha/guest/rotree/"), [&] {
                         ++steps;
                         return false;
                     });
                 }),
                 ECANCELED);
        QCOMPARE(steps, 1);
        QVERIFY(QFileInfo::exists(m_guest + "rotree"));
        int left = 0;
        for (QDirIterator it(m_guest + "rotree", QDir::AllEntries | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++left;
        // Four entries lie below the folder: sub, locked.txt, one.txt and two.txt. One was deleted
        // before the callback said stop, so three remain.
        QCOMPARE(left, 3);

        steps = 0;
        c.DeleteTree(QStringLiteral("smb://alpha/guest/rotree/"), [&] {
            ++steps;
            return true;
        });
        QVERIFY(!QFileInfo::exists(m_guest + "rotree"));
        // Only a lower bound, because the exact number of callbacks is not what is tested. It
        // shows that returning true lets the deletion go on past the first one.
        QVERIFY(steps >= 2);
        // Something that is gone already counts as deleted.
        c.DeleteTree(QStringLiteral("smb://alpha/guest/rotree"));

        // A whole share or host is refused before anything in it goes.
        MakeFile(m_guest + "stays.txt", "s");
        // The share with and without its final slash and the bare host must all be recognized; a
        // spelling that slipped through would empty the share.
        for (const char *whole : {"smb://alpha/guest/", "smb://alpha/guest", "smb://alpha/"})
            QCOMPARE(ErrorOf([&] { c.DeleteTree(QString::fromLatin1(whole)); }), EPERM);
        QVERIFY(QFile::exists(m_guest + "stays.txt"));
    }

    void failuresCarryTheReason()
    {
        TSmbClient c;
        try {
            c.Delete(QStringLiteral("smb://alpha/guest/missing.txt"));
            QFAIL("deleting a missing file succeeded");
        } catch (const ESmbError &e) {
            QCOMPARE(e.ErrorNumber(), ENOENT);
            QVERIFY2(e.Message().contains("smb://alpha/guest/missing.txt"),
                     qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(SystemErrorText(ENOENT)), qPrintable(e.Message()));
        }
        // Only that these fail is checked, not with which number. The first is a share the server
        // lacks, the second a host that none of the servers here stands for.
        QVERIFY(ErrorOf([&] { c.List(QStringLiteral("smb://alpha/nosuchshare/")); }) != 0);
        QVERIFY(ErrorOf([&] { c.List(QStringLiteral("smb://noshare/")); }) != 0);
    }

    void setsDosAttributes_data()
    {
        QTest::addColumn<unsigned>("bits");
        QTest::newRow("read-only") << 0x01u;
        QTest::newRow("hidden and archive") << 0x22u;
        QTest::newRow("system") << 0x04u;
        QTest::newRow("all four") << 0x27u;
        QTest::newRow("none") << 0x00u;
    }
    void setsDosAttributes()
    {
        QFETCH(unsigned, bits);
        MakeFile(m_guest + "attr.txt", "a");
        TSmbClient c;
        const QString url = QStringLiteral("smb://alpha/guest/attr.txt");
        // All four bits are set first, so a row has to clear bits as well as set them. For 0x22
        // the read-only and system bits must go, and for "none" all four.
        c.SetAttributes(url, 0x27);
        c.SetAttributes(url, bits);
        QCOMPARE(c.Stat(url)->attributes & 0x27, bits);
        // A fresh connection sees what the server stored, not a cache.
        TSmbClient fresh;
        QCOMPARE(fresh.Stat(url)->attributes & 0x27, bits);
        // Leaves no read-only bit behind for the next row, which writes the same file again.
        c.SetAttributes(url, 0);
    }

    void settingTheTimeKeepsTheDosAttributes()
    {
        MakeFile(m_guest + "timed.txt", "t");
        TSmbClient c;
        const QString url = QStringLiteral("smb://alpha/guest/timed.txt");
        c.SetAttributes(url, 0x22);
        c.SetModified(url, QDateTime::fromSecsSinceEpoch(1'234'567'890));
        TSmbClient fresh;
        QCOMPARE(fresh.Stat(url)->modified.toSecsSinceEpoch(), 1'234'567'890);
        QCOMPARE(fresh.Stat(url)->attributes & 0x27, 0x22u);
        QCOMPARE(QFileInfo(m_guest + "timed.txt").lastModified().toSecsSinceEpoch(), 1'234'567'890);
    }

    void theFinderWalksAShareByMaskAndContent()
    {
        const QString root = m_guest + "finder/";
        QDir().mkpath(root + "Отчёты");
        // The text straddles the first megabyte, which the finder reads in one piece.
        QByteArray big(1 << 20, 'x');
        // The needle has 15 characters and starts at 1,048,571, so "Tavri" lies before the 1 MiB
        // border and the other ten after it. The replacement runs past the end and makes the array
        // ten bytes longer. A search that looked at each piece alone would miss it.
        big.replace((1 << 20) - 5, 15, "TavrixNeedle-42");
        MakeFile(root + "Отчёты/годовой отчёт.txt", big + QByteArray(5000, 'y'));
        MakeFile(root + "small.txt", "a tavrixneedle-42 in small letters");
        MakeFile(root + "nothing.txt", QByteArray(100000, 'z'));
        // Has the text but not the ending, so it must stay out of the results of "*.txt".
        MakeFile(root + "needle.bin", "TavrixNeedle-42");
        // A link to a folder above, which the server follows: the walk must still end.
        QVERIFY(QFile::link(root, root + "loop"));

        // Runs one search to its end and returns the results sorted, since the order of the walk
        // is not fixed, and the folders in the order they were visited. qWaitFor keeps the event
        // loop going meanwhile. After 30 seconds it gives up with a warning, and the comparison in
        // the test then fails.
        auto run = [](const QString &start, const QString &mask, const QString &text) {
            TFinder finder;
            finder.SetDirectoryes({start});
            finder.FileMask = mask;
            finder.ContainingText = text;
            QStringList found, dirs;
            int completed = 0;
            finder.OnFileFound = [&](QObject *, const QString &directory, const TSearchRec &r) {
                found.append(directory + r.Name);
                // The native folder and name, put together and converted back, must give the same
                // URL that is shown to the user.
                QCOMPARE(NameFromNative(r.NativeFolder + r.NativeName), directory + r.Name);
            };
            finder.OnChangeDirectory = [&](QObject *, const QString &d) { dirs.append(d); };
            finder.OnCompleted = [&](QObject *) { ++completed; };
            finder.Start();
            if (!QTest::qWaitFor([&] { return completed > 0; }, 30000))
                qWarning("the search did not end");
            found.sort();
            return std::pair{found, dirs};
        };

        const QString url = QStringLiteral("smb://alpha/guest/finder/");
        {
            // The share shows the link as the folder itself.
            TSmbClient c;
            const auto link = c.Stat(url + "loop"), self = c.Stat(url);
            QVERIFY(link && link->isFolder && self);
            // Checked first because two entries without an id would both have 0 and pass the
            // comparison that follows. An equal id is what tells that a link leads back to a
            // folder already known.
            QVERIFY(link->fileId != 0);
            QCOMPARE(link->fileId, self->fileId);
        }
        // The upper-case text has to find the mixed-case and the lower-case needle. nothing.txt
        // has the right ending but not the text.
        const auto [byText, dirs] = run(url, "*.txt", "TAVRIXNEEDLE-42");
        QCOMPARE(byText, (QStringList{url + "small.txt", url + "Отчёты/годовой отчёт.txt"}));
        QVERIFY(dirs.contains(url + "Отчёты/"));
        // The link itself may be entered once, but not a second time inside itself.
        QVERIFY2(!dirs.join('\n').contains("loop/loop/"), qPrintable(dirs.join('\n')));

        const auto [byMask, maskDirs] = run(url, "*отчёт*", QString());
        // Without a text, folders match the mask too.
        QCOMPARE(byMask, (QStringList{url + "Отчёты", url + "Отчёты/годовой отчёт.txt"}));

        // A share name with Cyrillic letters and a space, and a start folder without its "/".
        MakeFile(m_cyr + "найди меня.txt", "needle");
        const auto [onCyr, cyrDirs] = run("smb://alpha/Общие файлы", "*.TXT", "needle");
        QCOMPARE(onCyr, QStringList{"smb://alpha/Общие файлы/найди меня.txt"});
        // The start folder was given without its final slash, and the first folder reported must
        // have it.
        QCOMPARE(cyrDirs.first(), QStringLiteral("smb://alpha/Общие файлы/"));
        // Removes the link and not the folder it points to, so nothing after this meets the loop.
        QFile::remove(root + "loop");
    }

    void aShareSearchStopsWhenAsked()
    {
        TFinder finder;
        finder.SetDirectoryes({QStringLiteral("smb://alpha/big/")});
        finder.FileMask = QStringLiteral("*.txt");
        int found = 0, completed = 0;
        finder.OnFileFound = [&](QObject *, const QString &, const TSearchRec &) {
            // The first result stops the search.
            if (++found == 1)
                finder.Stop();
        };
        finder.OnCompleted = [&](QObject *) { ++completed; };
        finder.Start();
        QVERIFY(QTest::qWaitFor([&] { return found > 0; }, 30000));
        // Waits for the search thread to end after the stop. The qWait after it runs the event
        // loop, so a result or a completion still on its way would be delivered and counted.
        QVERIFY(finder.Worker()->wait(10000));
        QTest::qWait(50);
        QCOMPARE(found, 1);
        // A stopped search does not report completion.
        QCOMPARE(completed, 0);
    }

    void userShareAsksForALoginUntilCancelAndKeepsIt()
    {
        MakeFile(m_user + "secret.txt", "top");
        const QString url = QStringLiteral("smb://alpha/user/");
        {
            TSmbClient c;
            // No question is installed at this point, so the server's refusal is passed on
            // directly.
            QCOMPARE(ErrorOf([&] { c.List(url); }), EACCES);
        }
        TLoginAnswers answers;
        // A wrong password first, then the right one: the client must ask again after a failed
        // login, and the listing must then succeed within the same call.
        answers.answers = {{true, QString::fromLatin1(TSmbServer::UserName), "wrong"},
                           {true, QString::fromLatin1(TSmbServer::UserName),
                            QString::fromLatin1(TSmbServer::Password)}};
        SetSmbAskLogin(answers.Ask());
        {
            TSmbClient c;
            QStringList names;
            for (const TSmbEntry &e : c.List(url))
                names << e.name;
            QVERIFY(names.contains("secret.txt"));
            QCOMPARE(answers.asked, (QStringList{"alpha/user", "alpha/user"}));
        }
        {
            TSmbClient again; // the login is kept for the host for this run
            QCOMPARE(ReadSmb(again, url + "secret.txt"), QByteArray("top"));
            QCOMPARE(answers.asked.size(), 2);
        }
        // Without this the login kept from above would open the share and no question would come.
        ForgetSmbLogins();
        answers.answers = {{false, {}, {}}};
        {
            TSmbClient c;
            QCOMPARE(ErrorOf([&] { c.List(url); }), EACCES);
            // One question more than before: a cancel ends the call and is not asked again.
            QCOMPARE(answers.asked.size(), 3);
        }
        {
            TSmbClient scanner(5000, false); // a client that must never ask
            QCOMPARE(ErrorOf([&] { scanner.List(url); }), EACCES);
            QCOMPARE(answers.asked.size(), 3);
        }
    }

    void listsTenThousandEntries()
    {
        TSmbClient c;
        const QList<TSmbEntry> all = c.List(QStringLiteral("smb://alpha/big/"));
        QCOMPARE(all.size(), 10000);
        // A set, so an entry listed twice in place of another would show as a smaller count, which
        // the size of the list alone would not reveal.
        QSet<QString> names;
        for (const TSmbEntry &e : all)
            names.insert(e.name);
        QCOMPARE(names.size(), 10000);
        QVERIFY(names.contains("f09999.txt"));
    }

    void aHostThatNeverAnswersFailsWithinTheTimeout()
    {
        // Accepts the connection (the kernel does) and never says a word.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(445);
        sa.sin_addr.s_addr = htonl(0x7f000005);
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
        // Listening is enough for a client to connect; accept is never called, so no byte comes
        // back.
        QCOMPARE(::listen(s, 16), 0);
        QElapsedTimer t;
        // The time includes the end of the client, which is destroyed inside the block while the
        // server is still silent. Two calls with a limit of 1500 ms each have to fit well below 20
        // seconds.
        t.start();
        {
            TSmbClient c(1500, false);
            QVERIFY(ErrorOf([&] { c.List(QStringLiteral("smb://mute/")); }) != 0);
            QVERIFY(ErrorOf([&] { c.List(QStringLiteral("smb://mute/share/")); }) != 0);
        }
        ::close(s);
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    }

    void aStoppedHostHoldsNoOtherAndAbortEndsItsCall()
    {
        MakeFile(m_guest + "while-stopped.bin", Noise(3 << 20, 11));
        ::kill(pid_t(m_beta->Pid()), SIGSTOP);
        // The stopped server takes no new connection: this call waits for its long timeout.
        TSmbClient stuck(60000, false);
        TCallAside call([&] { stuck.List(QStringLiteral("smb://hidonly/data/")); });
        // Goes on only when the host has a worker, so the stopped host's call is really under way
        // while the other host is used.
        QTRY_VERIFY(SmbWorkerPid(QStringLiteral("hidonly")) != 0);
        QElapsedTimer t;
        t.start();
        {
            TSmbClient other(5000, false);
            QVERIFY(!other.List(QStringLiteral("smb://alpha/guest/")).isEmpty());
            // The same size and seed give the same bytes again, so the content need not be kept.
            QCOMPARE(ReadSmb(other, QStringLiteral("smb://alpha/guest/while-stopped.bin")),
                     Noise(3 << 20, 11));
        }
        // Done while the stopped host's call still waits, and well within its timeout.
        QVERIFY(!call.done);
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));

        stuck.Abort();
        QTRY_VERIFY_WITH_TIMEOUT(call.done, 20000);
        // An aborted call ends with ECANCELED, which tells it from a timeout or a lost connection.
        QCOMPARE(call.error, ECANCELED);
        QVERIFY2(call.message.contains("hidonly"), qPrintable(call.message));
        // Runs while the second host is still stopped: the abort must not have harmed work with
        // the first one.
        TSmbClient after(5000, false);
        QVERIFY(!after.List(QStringLiteral("smb://alpha/guest/")).isEmpty());
        ::kill(pid_t(m_beta->Pid()), SIGCONT);
        // The stopped host's next call starts a new worker and works once the server does.
        QVERIFY(after.Stat(QStringLiteral("smb://hidonly/data/")).has_value());
    }

    void aCallWaitingForItsTurnOnABusyHostIsAborted()
    {
        ::kill(pid_t(m_beta->Pid()), SIGSTOP);
        // Two clients for one host: the first call occupies the host's worker, and the second has
        // to wait for it. Both have a limit of 60 seconds, far above the waits below, so an early
        // end comes from Abort and not from the time running out.
        TSmbClient first(60000, false), second(60000, false);
        TCallAside busy([&] { first.List(QStringLiteral("smb://hidonly/data/")); });
        QTRY_VERIFY(SmbWorkerPid(QStringLiteral("hidonly")) != 0);
        // The check that follows repeats Abort on each poll and then looks at the flag. The inner
        // parentheses keep the comma expression together as one macro argument.
        TCallAside waiting([&] { second.Stat(QStringLiteral("smb://hidonly/data/")); });
        // An Abort before the call begins finds nothing to end: ask until it ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT((second.Abort(), waiting.done.load()), 20000);
        QCOMPARE(waiting.error, ECANCELED);
        // Only the waiting call ended: the one in flight still holds the host's worker.
        QVERIFY(!busy.done);
        first.Abort();
        QTRY_VERIFY_WITH_TIMEOUT(busy.done && waiting.done, 20000);
        QCOMPARE(busy.error, ECANCELED);
        ::kill(pid_t(m_beta->Pid()), SIGCONT);
    }

    void theShareFolderAbortsItsCallOnAStoppedHost()
    {
        ::kill(pid_t(m_beta->Pid()), SIGSTOP);
        TShareFolder folder(60000, false);
        // A plain thread with its own flag, because the failure comes as EFolderError and
        // TCallAside catches ESmbError. The number is stored before the flag is set and read after
        // the join.
        std::atomic<bool> done{false};
        int error = 0;
        std::thread call([&] {
            try {
                folder.List(QStringLiteral("smb://hidonly/data/"));
            } catch (const EFolderError &e) {
                error = e.ErrorNumber();
            }
            done = true;
        });
        QTRY_VERIFY(SmbWorkerPid(QStringLiteral("hidonly")) != 0);
        QVERIFY(!done);
        // Until the call runs, an Abort finds nothing to end.
        QTRY_VERIFY_WITH_TIMEOUT((folder.Abort(), done.load()), 20000);
        call.join();
        QCOMPARE(error, ECANCELED);
        ::kill(pid_t(m_beta->Pid()), SIGCONT);
        // The next call takes a new worker.
        QVERIFY(folder.Stat(QStringLiteral("smb://hidonly/data/")).has_value());
    }

    void aKilledWorkerIsReportedAndTheNextCallStartsANewOne()
    {
        MakeFile(m_guest + "killed.bin", Noise(5 << 20, 12));
        TSmbClient c;
        auto f = c.OpenRead(QStringLiteral("smb://alpha/guest/killed.bin"));
        QByteArray buf(1 << 20, Qt::Uninitialized);
        // The first of five MiB arrives, so the file is open in the worker and the next read needs
        // that worker again.
        QCOMPARE(f->Read(buf.data(), buf.size()), qint64(1 << 20));
        const qint64 pid = SmbWorkerPid(QStringLiteral("alpha"));
        // Must hold before the kill: with 0 as the process number the signal would go to the
        // test's own process group.
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        const QString lost = QStringLiteral("Соединение с компьютером alpha прервано");
        // The text is compared exactly, so a change to the wording the user sees has to be made
        // here too.
        QCOMPARE(MessageOf([&] { f->Read(buf.data(), buf.size()); }), lost);
        // The file lived in the dead worker: it stays gone, the client does not.
        QCOMPARE(MessageOf([&] { f->Read(buf.data(), buf.size()); }), lost);
        // Letting go of the file must work although the worker that held it is dead.
        f.reset();
        QCOMPARE(ReadSmb(c, QStringLiteral("smb://alpha/guest/killed.bin")), Noise(5 << 20, 12));
        QVERIFY(SmbWorkerPid(QStringLiteral("alpha")) != pid);

        // Killed between two calls: the next one is told, the one after works.
        QCOMPARE(::kill(pid_t(SmbWorkerPid(QStringLiteral("alpha"))), SIGKILL), 0);
        // The client does not quietly repeat a call after a loss: one call reports it, and the
        // next one starts afresh.
        QCOMPARE(MessageOf([&] { c.List(QStringLiteral("smb://alpha/guest/")); }), lost);
        QVERIFY(!c.List(QStringLiteral("smb://alpha/guest/")).isEmpty());
    }

    void aKilledSecondWorkerFailsTheBigWriteAndTheNextOneWorks()
    {
        const QByteArray data = Noise(40 << 20, 23);
        const QString url = QStringLiteral("smb://alpha/guest/second-killed.bin");
        const QString lost = QStringLiteral("Соединение с компьютером alpha прервано");
        TSmbClient c;
        {
            auto f = c.OpenWrite(url);
            // 24 MiB of the 40 go first, enough to have the second worker running. The remaining
            // 16 MiB are offered after it is killed.
            f->Write(data.constData(), 24 << 20);
            // The second argument picks the worker: 1 is the second one for the host, while the
            // calls without it get the first.
            const qint64 side = SmbWorkerPid(QStringLiteral("alpha"), 1);
            QVERIFY(side > 0);
            QCOMPARE(::kill(pid_t(side), SIGKILL), 0);
            // The next piece for it, or the close at the latest, finds it gone.
            const QString message = MessageOf([&] {
                f->Write(data.constData() + (24 << 20), data.size() - (24 << 20));
                f->Close();
            });
            QCOMPARE(message, lost);
        }
        // Writes the same file from the start, so what the failed attempt left behind must not
        // show in the result.
        WriteSmb(c, url, data);
        QCOMPARE(ReadOrMissing(m_guest + "second-killed.bin"), data);
    }

    void aListingCutOffByTheServerIsWholeOrFailsWithTheHostsName()
    {
        // When the cut lands depends on timing, so both outcomes are accepted and the count is
        // only printed. What must not happen is a short listing that passes as complete.
        int failed = 0;
        for (int round = 0; round < 5; ++round) {
            TSmbClient c(5000, false);
            QList<TSmbEntry> listed;
            // The list is filled on the other thread and read only after done is seen. It is
            // declared before the call object, so it outlives the thread.
            TCallAside call([&] { listed = c.List(QStringLiteral("smb://alpha/big/")); });
            // Cut once the worker talks to the server: within the listing, or just after it.
            QTRY_VERIFY(call.done ||
                        (SmbWorkerPid(QStringLiteral("alpha")) &&
                         ConnectedToSmb(SmbWorkerPid(QStringLiteral("alpha")), "0200007F:01BD")));
            m_alpha->DropConnections();
            QTRY_VERIFY_WITH_TIMEOUT(call.done, 20000);
            if (call.error) {
                ++failed;
                QVERIFY2(call.message.contains("alpha"), qPrintable(call.message));
            } else {
                QCOMPARE(listed.size(), 10000);
            }
        }
        qInfo("%d of 5 listings were cut off", failed);
        TSmbClient after(5000, false);
        QCOMPARE(after.List(QStringLiteral("smb://alpha/big/")).size(), 10000);
    }

    void aServerThatAnswersWrongFailsWithTheHostsName_data()
    {
        QTest::addColumn<int>("reply");
        QTest::newRow("garbage") << int(TBadServer::Garbage);
        QTest::newRow("closes at once") << int(TBadServer::Close);
    }
    void aServerThatAnswersWrongFailsWithTheHostsName()
    {
        QFETCH(int, reply);
        TBadServer bad{TBadServer::Reply(reply)};
        QVERIFY(bad.Ready());
        TSmbClient c(3000, false);
        // One address is the host itself and one a folder in a share, so both kinds of listing
        // meet the bad server.
        for (const char *url : {"smb://mute/", "smb://mute/share/dir/"}) {
            const QString message = MessageOf([&] { c.List(QString::fromLatin1(url)); });
            QVERIFY2(message.contains("mute"), qPrintable(message));
        }
        // The same client then works with another host: the failure has to stay with the host that
        // caused it.
        QVERIFY(!c.List(QStringLiteral("smb://alpha/guest/")).isEmpty());
    }

    void aWorkerEndsWithItsProgram()
    {
        // Its call waits for the stopped host's long timeout: only its program's end ends it.
        ::kill(pid_t(m_beta->Pid()), SIGSTOP);
        QProcess program;
        // Starts this same test program again; main() sees the first argument and runs that mode
        // in place of the tests.
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--list-and-die"), QStringLiteral("smb://hidonly/data/")});
        QVERIFY(program.waitForFinished(30000));
        // The program kills itself with SIGKILL, which QProcess reports as a crash. A normal exit
        // would mean that it never got that far.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        bool number = false;
        const qint64 pid = program.readAllStandardOutput().trimmed().toLongLong(&number);
        QVERIFY(number && pid > 0);
        // Gone, or a zombie that its new parent has yet to reap.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // No such file means the process is gone. Otherwise the state letter is looked up:
                // the line reads like "1234 (name) S ...", and as the name may contain parentheses
                // itself, the last ")" is taken and two characters are skipped.
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    return true;
                const QByteArray line = stat.readAll();
                return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
            }(),
            20000);
        ::kill(pid_t(m_beta->Pid()), SIGCONT);
    }

    void aMissingWorkerProgramIsToldWithTheHostsName()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only in the environment of the started program, so the workers of this process are
        // not affected.
        env.insert(QStringLiteral("TAVRIX_SMB_WORKER"), QStringLiteral("/nonexistent/tavrix-smb"));
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--list"), QStringLiteral("smb://alpha/guest/")});
        QVERIFY(program.waitForFinished(30000));
        const QString told = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
        QVERIFY2(told.contains("/nonexistent/tavrix-smb") && told.contains("alpha"),
                 qPrintable(told));
        // The same program with its worker lists the folder.
        QProcess normal;
        normal.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--list"), QStringLiteral("smb://alpha/big/")});
        QVERIFY(normal.waitForFinished(30000));
        // The plain run prints the number of entries and nothing else, which also shows that the
        // failure above came from the changed variable.
        QCOMPARE(normal.readAllStandardOutput().trimmed(), QByteArray("10000"));
    }

    void theProgramItselfNeverLoadsLibsmbclient()
    {
        TSmbClient c;
        // Makes sure that the library has been needed at least once; without a share call its
        // absence from this process would prove nothing.
        QVERIFY(!c.List(QStringLiteral("smb://alpha/")).isEmpty());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // The maps file shows the path of each mapped library, so one loaded late or through
        // another library would appear too.
        QVERIFY(!mapped.contains("libsmbclient"));
        QVERIFY(!mapped.contains("samba"));
        // The worker has it.
        QFile workerMaps(
            QStringLiteral("/proc/%1/maps").arg(SmbWorkerPid(QStringLiteral("alpha"))));
        QVERIFY(workerMaps.open(QIODevice::ReadOnly));
        QVERIFY(workerMaps.readAll().contains("libsmbclient"));
    }
};

int main(int argc, char **argv)
{
    // A result of 0 or more is the exit code of a run that is already finished. With a negative
    // one this process goes on, either with one of the two helper modes or with the tests.
    const int code = RunInNetns(argc, argv, "smb");
    if (code >= 0)
        return code;
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        // One listing in a program of its own: its failure's text, or the number of entries.
        QCoreApplication app(argc, argv);
        try {
            std::printf("%lld\n", qint64(TSmbClient(5000, false).List(argv[2]).size()));
        } catch (const ESmbError &e) {
            std::printf("%s\n", qPrintable(e.Message()));
        }
        // Returns 0 also after a failure, so whoever starts this mode has to judge by the printed
        // line.
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--list-and-die") == 0) {
        // A program killed while its worker waits on a host: the worker must not outlive it.
        QCoreApplication app(argc, argv);
        TSmbClient c(60000, false);
        const QString url = QString::fromUtf8(argv[2]);
        // Detached because nothing will join it: the process ends by a signal. The client and the
        // URL it refers to stay valid, since main() does not return from this branch.
        std::thread([&] {
            try {
                c.List(url);
            } catch (const ESmbError &) {
            }
        }).detach();
        const QString host = url.mid(6).section(QLatin1Char('/'), 0, 0);
        // Once connected to the server the worker is inside the call and reads nothing of ours
        // until it returns; before that it could end at the end of our socket.
        while (!SmbWorkerPid(host) || !ConnectedToSmb(SmbWorkerPid(host), "0300007F:01BD"))
            QThread::msleep(1);
        std::printf("%lld\n", SmbWorkerPid(host));
        // Output to a pipe is buffered, and SIGKILL ends the process without writing the buffer
        // out. Without the flush the number would be lost.
        std::fflush(stdout);
        ::raise(SIGKILL);
    }
    QCoreApplication app(argc, argv);
    TestCoreSmb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_core_smb.moc"
