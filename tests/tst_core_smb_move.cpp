// The move with a real smbd in the test's own network namespace: to the share and from it by
// the copy (each source goes once its copy has its size and time, which the share keeps in
// steps of 100 ns), and within the share by one rename.
#include "fileops/TMoveJob.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SmbFixture;

namespace {

/// Dates \a path to a time with nanoseconds, finer than the share keeps.
void DateFinely(const QString &path)
{
    const struct timespec times[2] = {{1'300'000'000, 123'456'789}, {1'300'000'000, 123'456'789}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

ino_t Inode(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

class TestCoreSmbMove : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_server;
    QString m_share; // local folder of smb://alpha/guest/
    std::unique_ptr<QTemporaryDir> m_local;
    int m_case = 0;

private slots:
    void initTestCase()
    {
        QString why;
        m_server = StartServer(why);
        if (!m_server)
            QSKIP(qPrintable(why));
        m_share = m_server->Folder(0);
        m_local =
            std::make_unique<QTemporaryDir>(QStringLiteral(TAVRIX_TEST_TMP "/smbmove-XXXXXX"));
    }
    void cleanupTestCase() { m_server.reset(); }

    void acrossToAndFromTheShare_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void acrossToAndFromTheShare()
    {
        QFETCH(bool, toShare);
        QString url;
        const QString shareDir = FreshOnGuest(m_share, m_case, url);
        const QString localDir = m_local->path() + QStringLiteral("/case%1/").arg(m_case);
        OpenUp(localDir);
        const QString from = toShare ? localDir : shareDir;
        const QString fromText = toShare ? localDir : url;
        MakeFile(from + "src/Отчёт.txt", Noise(123457, 1));
        MakeFile(from + "src/глубже/big.bin", Noise(3 << 20, 2));
        MakeFile(from + "single.bin", Noise(70000, 3));
        for (const QString &d : {QString("src"), QString("src/глубже")})
            OpenUp(from + d);
        DateFinely(from + "single.bin");
        DateFinely(from + "src/Отчёт.txt");
        const QMap<QString, QByteArray> before = Tree(from);
        const QString to = toShare ? shareDir + "out/" : localDir + "out/";
        OpenUp(to);
        TMoveJob job({fromText + "src", fromText + "single.bin"},
                     toShare ? url + "out" : localDir + "out");
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        QVERIFY2(job.Notices().isEmpty(), qPrintable(job.Notices().join('\n')));
        QCOMPARE(Tree(to), before);
        QCOMPARE(Tree(from), (QMap<QString, QByteArray>{}));
        QCOMPARE(job.Moved().size(), 2);
    }

    // Within one share a move is a rename there: the server's file stays the same file.
    void withinTheShareARename()
    {
        QString url;
        const QString shareDir = FreshOnGuest(m_share, m_case, url);
        MakeFile(shareDir + "a.txt", "a");
        OpenUp(shareDir + "into");
        const ino_t was = Inode(shareDir + "a.txt");
        TMoveJob job({url + "a.txt"}, url + "into");
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        QCOMPARE(ReadOrMissing(shareDir + "into/a.txt"), QByteArray("a"));
        QCOMPARE(Inode(shareDir + "into/a.txt"), was);
        QVERIFY(!QFileInfo::exists(shareDir + "a.txt"));
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QCoreApplication, TestCoreSmbMove>(argc, argv, "smbmove");
}

#include "tst_core_smb_move.moc"
