// The copy engine from and to a real smbd in the test's own network namespace: files and trees
// byte for byte both ways and from share to share, the replace question, auto-resume, and a
// connection lost mid-copy.
#include "fileops/TCopyJob.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"
#include "smb/TSmbClient.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SmbFixture;

namespace {

/// Names of our temporaries left in a folder.
QStringList Leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".tavrix-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System);
}

/// Stops (SIGSTOP) every process of the test's smbd, whose configuration is \a conf: a host
/// that accepted the connection and went silent. Their ids, for SIGCONT.
QList<pid_t> Silence(const QString &conf)
{
    QList<pid_t> held;
    for (const pid_t pid : ProcessesOf(conf))
        if (::kill(pid, SIGSTOP) == 0)
            held << pid;
    return held;
}

} // namespace

class TestCoreSmbCopy : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_server;
    QString m_share; // local folder of smb://alpha/guest/
    std::unique_ptr<QTemporaryDir> m_local;
    int m_case = 0;

    /// A fresh pair of folders: one on the share, one local.
    void Fresh(QString &shareDir, QString &localDir, QString &url)
    {
        const QString name = QStringLiteral("case%1").arg(++m_case);
        shareDir = m_share + name + QLatin1Char('/');
        OpenUp(shareDir);
        localDir = m_local->path() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(localDir);
        url = QStringLiteral("smb://alpha/guest/") + name + QLatin1Char('/');
    }

    /// A fresh case's folders for a copy to the share or from it: \a from and \a to on disk,
    /// the target folder made; the share's side is named by \a url in the job.
    struct TSides
    {
        QString shareDir, localDir, url, from, to;
    };
    TSides Sides(bool toShare)
    {
        TSides s;
        Fresh(s.shareDir, s.localDir, s.url);
        s.from = toShare ? s.localDir : s.shareDir;
        s.to = toShare ? s.shareDir : s.localDir + QStringLiteral("out/");
        OpenUp(s.to);
        return s;
    }

    /// Starts \a job, makes the test's smbd silent once the first chunk is written, stops the
    /// job and lets the server go on: the stop ends the copy as a stop, with no error.
    void StopWhileSilent(TCopyJob &job)
    {
        const QString conf = QFileInfo(m_share.chopped(1)).path() + "/smb.conf";
        // Shared with the job's callback, which may outlive this call when a check fails.
        auto silent = std::make_shared<std::atomic<bool>>(false);
        auto held = std::make_shared<QList<pid_t>>();
        job.OnChunk = [silent, held, conf](qint64) {
            if (!silent->exchange(true))
                *held = Silence(conf);
        };
        QSignalSpy finished(&job, &TCopyJob::Finished);
        job.Start();
        QTRY_VERIFY_WITH_TIMEOUT(*silent, 30000);
        job.Cancel();
        const bool ended = finished.count() > 0 || finished.wait(60000);
        for (const pid_t pid : *held)
            ::kill(pid, SIGCONT);
        QVERIFY(!held->isEmpty());
        QVERIFY(ended);
        QVERIFY(job.WasCancelled());
        QVERIFY2(job.Errors().isEmpty(), qPrintable(job.Errors().join('\n')));
    }

private slots:
    void initTestCase()
    {
        QString why;
        m_server = StartServer(why);
        if (!m_server)
            QSKIP(qPrintable(why));
        m_share = m_server->Folder(0);
        m_local =
            std::make_unique<QTemporaryDir>(QStringLiteral(TAVRIX_TEST_TMP "/smbcopy-XXXXXX"));
    }
    void cleanupTestCase() { m_server.reset(); }

    void copiesFilesAndTreesByteForByteBothWays_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void copiesFilesAndTreesByteForByteBothWays()
    {
        QFETCH(bool, toShare);
        QString shareDir, localDir, url;
        Fresh(shareDir, localDir, url);
        const QString from = toShare ? localDir : shareDir;
        const QString fromText = toShare ? localDir : url;
        MakeFile(from + "src/Отчёт 100% итог.txt", Noise(123457, 1), 1'300'000'000);
        MakeFile(from + "src/empty.bin", QByteArray(), 1'300'000'100);
        MakeFile(from + "src/Папка с пробелом/глубже/big.bin", Noise(9 << 20 | 77, 2));
        MakeFile(from + "src/Папка с пробелом/a.txt", "a");
        OpenUp(from + "src/пустая");
        if (toShare) {
            // A link goes to a share as the content of the file it names.
            QFile::link(from + "src/Папка с пробелом/a.txt", from + "src/link.txt");
        }
        for (const QString &d : {QString("src"), QString("src/Папка с пробелом"),
                                 QString("src/Папка с пробелом/глубже")})
            OpenUp(from + d);
        MakeFile(from + "single.bin", Noise(5 << 20, 3), 1'250'000'000);

        const QString to = toShare ? shareDir + "out/" : localDir + "out/";
        OpenUp(to);
        const QString toText = toShare ? url + "out" : localDir + "out";
        qint64 chunks = 0;
        TCopyJob job({fromText + "src", fromText + "single.bin"}, toText);
        job.OnChunk = [&](qint64 n) { chunks += n; };
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));

        QMap<QString, QByteArray> expected = Tree(from + "src");
        if (toShare)
            expected.insert("link.txt", "a");
        QCOMPARE(Tree(to + "src"), expected);
        QVERIFY(QFileInfo(to + "src/пустая").isDir());
        QCOMPARE(ReadOrMissing(to + "single.bin"), ReadOrMissing(from + "single.bin"));
        QCOMPARE(QFileInfo(to + "single.bin").lastModified().toSecsSinceEpoch(), 1'250'000'000);
        QCOMPARE(QFileInfo(to + "src/Отчёт 100% итог.txt").lastModified().toSecsSinceEpoch(),
                 1'300'000'000);
        const TCopyProgress p = job.Progress();
        QCOMPARE(p.doneFiles, p.totalFiles);
        QCOMPARE(p.totalFiles, toShare ? 6 : 5);
        QCOMPARE(p.doneBytes, p.totalBytes);
        QCOMPARE(chunks, p.totalBytes);
        QVERIFY(Leftovers(to).isEmpty());
        QVERIFY(Leftovers(to + "src").isEmpty());
    }

    void theReplaceQuestionDecides_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("to share, replace") << true << int(TOverwrite::Replace) << true;
        QTest::newRow("to share, skip") << true << int(TOverwrite::Skip) << false;
        QTest::newRow("to share, cancel") << true << int(TOverwrite::Cancel) << false;
        QTest::newRow("from share, replace all") << false << int(TOverwrite::ReplaceAll) << true;
        QTest::newRow("from share, skip all") << false << int(TOverwrite::SkipAll) << false;
    }
    void theReplaceQuestionDecides()
    {
        QFETCH(bool, toShare);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        QString shareDir, localDir, url;
        Fresh(shareDir, localDir, url);
        const QString from = toShare ? localDir : shareDir;
        const QString to = toShare ? shareDir + "out/" : localDir + "out/";
        OpenUp(to);
        MakeFile(from + "a.txt", "new content", 1'400'000'000);
        MakeFile(from + "b.txt", "new b");
        MakeFile(to + "a.txt", "old", 1'100'000'000);
        MakeFile(to + "b.txt", "old b");
        QList<TCopyConflict> asked;
        TCopyJob job({(toShare ? localDir : url) + "a.txt", (toShare ? localDir : url) + "b.txt"},
                     toShare ? url + "out/" : to);
        job.AskOverwrite = [&](const TCopyConflict &c) {
            asked << c;
            return TOverwrite(answer);
        };
        job.Run();
        // "All" answers and cancel ask once; the others ask for each file.
        const bool once = answer != int(TOverwrite::Replace) && answer != int(TOverwrite::Skip);
        QCOMPARE(asked.size(), once ? 1 : 2);
        QCOMPARE(asked[0].sourceSize, 11);
        QCOMPARE(asked[0].targetSize, 3);
        QCOMPARE(asked[0].sourceTime.toSecsSinceEpoch(), 1'400'000'000);
        QCOMPARE(asked[0].targetTime.toSecsSinceEpoch(), 1'100'000'000);
        QVERIFY(asked[0].target.endsWith("out/a.txt"));
        QCOMPARE(ReadOrMissing(to + "a.txt"),
                 replaced ? QByteArray("new content") : QByteArray("old"));
        QCOMPARE(ReadOrMissing(to + "b.txt"), replaced ? QByteArray("new b") : QByteArray("old b"));
        QCOMPARE(job.WasCancelled(), answer == int(TOverwrite::Cancel));
        QVERIFY(Leftovers(to).isEmpty());
        QCOMPARE(ReadOrMissing(from + "a.txt"), QByteArray("new content"));
    }

    void aStoppedCopyResumesWithAutoResume_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void aStoppedCopyResumesWithAutoResume()
    {
        QFETCH(bool, toShare);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        const QByteArray data = Noise(24 << 20, 9);
        MakeFile(from + "r.bin", data, 1'350'000'000);
        const QString source = (toShare ? localDir : url) + "r.bin";
        const QString target = toShare ? url : to;

        TCopyJob first({source}, target);
        first.AutoResume = true;
        qint64 firstBytes = 0;
        first.OnChunk = [&](qint64 n) {
            firstBytes += n;
            if (firstBytes >= (8 << 20))
                first.Cancel();
        };
        first.Run();
        QVERIFY(first.WasCancelled());
        const qint64 kept = QFileInfo(to + "r.bin").size();
        QVERIFY2(kept >= (8 << 20) && kept < data.size(), qPrintable(QString::number(kept)));

        // A copy without auto-resume asks about that file like any other.
        {
            TCopyJob asking({source}, target);
            int questions = 0;
            asking.AskOverwrite = [&](const TCopyConflict &) {
                ++questions;
                return TOverwrite::Skip;
            };
            asking.Run();
            QCOMPARE(questions, 1);
        }

        TCopyJob second({source}, target);
        second.AutoResume = true;
        qint64 secondBytes = 0;
        second.OnChunk = [&](qint64 n) { secondBytes += n; };
        second.AskOverwrite = [](const TCopyConflict &) {
            return TOverwrite::Cancel; // a resumed file is never asked about
        };
        second.Run();
        QVERIFY2(second.Succeeded(), qPrintable(second.Errors().join('\n')));
        QCOMPARE(secondBytes, data.size() - kept);
        QCOMPARE(ReadOrMissing(to + "r.bin"), data);
        QCOMPARE(QFileInfo(to + "r.bin").lastModified().toSecsSinceEpoch(), 1'350'000'000);
    }

    void aSourceThatChangesDuringTheCopyIsReported_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::addColumn<int>("size");
        QTest::newRow("to the share, small") << true << 100000;
        QTest::newRow("to the share, large") << true << (9 << 20);
        QTest::newRow("from the share, small") << false << 100000;
        QTest::newRow("from the share, large") << false << (9 << 20);
    }
    void aSourceThatChangesDuringTheCopyIsReported()
    {
        QFETCH(bool, toShare);
        QFETCH(int, size);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        MakeFile(from + "grows.bin", Noise(size, 8), 1'300'000'000);
        TCopyJob job({(toShare ? localDir : url) + "grows.bin"}, toShare ? url : to);
        bool grown = false;
        job.OnChunk = [&, from = from](qint64) {
            if (grown)
                return;
            grown = true;
            QFile f(from + "grows.bin");
            QVERIFY(f.open(QIODevice::Append));
            f.write("more");
        };
        job.Run();
        QVERIFY(grown);
        QVERIFY(!job.Succeeded());
        QVERIFY2(job.Errors().join('\n').contains("изменился во время копирования"),
                 qPrintable(job.Errors().join('\n')));
        QVERIFY(!QFileInfo::exists(to + "grows.bin"));
        QVERIFY(Leftovers(to).isEmpty());
        QCOMPARE(QFileInfo(from + "grows.bin").size(), qint64(size) + 4);
    }

    void aStopWithoutAutoResumeLeavesNothing_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void aStopWithoutAutoResumeLeavesNothing()
    {
        QFETCH(bool, toShare);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        MakeFile(from + "s.bin", Noise(16 << 20, 4));
        TCopyJob job({(toShare ? localDir : url) + "s.bin"}, toShare ? url : to);
        job.OnChunk = [&](qint64) { job.Cancel(); };
        job.Run();
        QVERIFY(job.WasCancelled());
        QVERIFY(!QFileInfo::exists(to + "s.bin"));
        QVERIFY(Leftovers(to).isEmpty());
    }

    void aStopFromAnotherThreadLeavesNothing_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void aStopFromAnotherThreadLeavesNothing()
    {
        // The window stops the copy while a share call is under way (as it mostly is): the call
        // ends, and the share, which answers, keeps nothing of the copy.
        QFETCH(bool, toShare);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        const QByteArray data = Noise(64 << 20, 15);
        MakeFile(from + "w.bin", data);
        TCopyJob job({(toShare ? localDir : url) + "w.bin"}, toShare ? url : to);
        // Woken by the first chunk, the stop comes while most of the file is still to go.
        std::mutex mutex;
        std::condition_variable wake;
        bool going = false;
        job.OnChunk = [&](qint64) {
            {
                std::lock_guard lock(mutex);
                going = true;
            }
            wake.notify_all();
        };
        QSignalSpy finished(&job, &TCopyJob::Finished);
        job.Start();
        {
            std::unique_lock lock(mutex);
            QVERIFY(wake.wait_for(lock, std::chrono::seconds(30), [&] { return going; }));
        }
        job.Cancel();
        QVERIFY(finished.count() > 0 || finished.wait(60000));
        if (QFileInfo::exists(to + "w.bin")) {
            // The last bytes were on their way when the stop came: the file is whole then.
            QCOMPARE(ReadOrMissing(to + "w.bin"), data);
            QSKIP("the copy was over before the stop");
        }
        QVERIFY(job.WasCancelled());
        QVERIFY2(job.Errors().isEmpty(), qPrintable(job.Errors().join('\n')));
        QVERIFY2(Leftovers(to).isEmpty(), qPrintable(Leftovers(to).join(' ')));
    }

    void aLostConnectionIsReportedAndLeavesNoPartialFile_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::addColumn<bool>("autoResume");
        QTest::newRow("to the share") << true << false;
        QTest::newRow("from the share") << false << false;
        QTest::newRow("from the share, auto-resume") << false << true;
    }
    void aLostConnectionIsReportedAndLeavesNoPartialFile()
    {
        QFETCH(bool, toShare);
        QFETCH(bool, autoResume);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        const QByteArray data = Noise(32 << 20, 6);
        MakeFile(from + "lost.bin", data, 1'330'000'000);
        TCopyJob job({(toShare ? localDir : url) + "lost.bin"}, toShare ? url : to);
        job.AutoResume = autoResume;
        int dropped = -1;
        job.OnChunk = [&](qint64) {
            if (dropped < 0)
                dropped = m_server->DropConnections();
        };
        job.Run();
        QVERIFY(dropped > 0);
        QVERIFY(!job.Succeeded());
        QVERIFY(!job.WasCancelled());
        QCOMPARE(job.Errors().size(), 1);
        const QString error = job.Errors().first();
        QVERIFY2(error.contains("lost.bin") && error.contains("smb://alpha/guest/"),
                 qPrintable(error));
        // Named by the file the user copies, not by the hidden temporary it was written to.
        QVERIFY2(!error.contains(".tavrix-"), qPrintable(error));
        // The reason is the network's, as the system words it.
        bool reason = false;
        for (int e : {ECONNABORTED, ENETRESET, ECONNRESET, EPIPE, EIO, ETIMEDOUT, ENOTCONN})
            reason = reason || error.endsWith(SystemErrorText(e));
        QVERIFY2(reason, qPrintable(error));
        QCOMPARE(ReadOrMissing(from + "lost.bin"), data);
        QCOMPARE(QFileInfo(from + "lost.bin").lastModified().toSecsSinceEpoch(), 1'330'000'000);
        if (autoResume) {
            const qint64 kept = QFileInfo(to + "lost.bin").size();
            QVERIFY(kept > 0 && kept < data.size());
            QCOMPARE(ReadOrMissing(to + "lost.bin"), data.left(kept));
        } else {
            QVERIFY(!QFileInfo::exists(to + "lost.bin"));
        }
        if (!toShare)
            QVERIFY(Leftovers(to).isEmpty());
        // A share that dropped us mid-write keeps the temporary under its own name only.
        if (toShare)
            for (const QString &left : Leftovers(to))
                QVERIFY2(left.startsWith(".tavrix-part-"), qPrintable(left));
    }

    void staleTemporariesOfOursOnTheShareAreRemoved()
    {
        // What a copy cut off from the share left there goes with the next copy into that
        // folder, once its process is gone and nothing wrote to it for a while.
        const auto [shareDir, localDir, url, from, to] = Sides(true);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        const QString dead = QString::number(child);
        MakeFile(to + ".tavrix-part-" + dead + "-0123456789abcdef", Noise(1 << 20, 16),
                 1'300'000'000);
        MakeFile(to + ".tavrix-part-" + dead + "-7", "older form", 1'300'000'000);
        MakeFile(to + ".tavrix-dir-" + dead + "-1a/inner.bin", "in a folder", 1'300'000'000);
        OpenUp(to + ".tavrix-dir-" + dead + "-1a");
        const struct timespec old[2] = {{1'300'000'000, 0}, {1'300'000'000, 0}};
        QCOMPARE(
            ::utimensat(AT_FDCWD, QFile::encodeName(to + ".tavrix-dir-" + dead + "-1a"), old, 0),
            0);
        // A live process's, and one written just now (by a copy on another computer, maybe).
        MakeFile(to + ".tavrix-part-1-0123456789abcdef", "in use", 1'300'000'000);
        MakeFile(to + ".tavrix-part-" + dead + "-fe", "just written");
        MakeFile(from + "new.txt", "new");
        TCopyJob job({localDir + "new.txt"}, url);
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        QStringList kept{".tavrix-part-" + dead + "-fe", ".tavrix-part-1-0123456789abcdef"};
        kept.sort();
        QStringList left = Leftovers(to);
        left.sort();
        QCOMPARE(left, kept);
        QCOMPARE(ReadOrMissing(to + "new.txt"), QByteArray("new"));
    }

    void aStoppedFolderCopyToTheShareIsUndatedAndCounted()
    {
        // Stopped in its second file: the folder keeps its name on the share without the
        // source's date, and the notice says what is missing.
        const auto [shareDir, localDir, url, from, to] = Sides(true);
        MakeFile(from + "tree/a.txt", "a");
        MakeFile(from + "tree/b.bin", Noise(16 << 20, 17));
        MakeFile(from + "tree/c.txt", "c");
        const struct timespec old[2] = {{1'200'000'000, 0}, {1'200'000'000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(from + "tree"), old, 0), 0);
        TCopyJob job({localDir + "tree"}, url);
        int chunks = 0;
        job.OnChunk = [&](qint64) {
            if (++chunks == 2)
                job.Cancel();
        };
        job.Run();
        QVERIFY(job.WasCancelled());
        QCOMPARE(QFileInfo(to + "tree/a.txt").size(), 1);
        QVERIFY(QFileInfo(to + "tree").lastModified().toSecsSinceEpoch() != 1'200'000'000);
        QCOMPARE(job.Notices().size(), 1);
        QVERIFY2(job.Notices().first().contains("не скопировано элементов: 2"),
                 qPrintable(job.Notices().first()));
        QVERIFY2(job.Notices().first().contains(url + "tree"), qPrintable(job.Notices().first()));
    }

    void copiesFromShareToShare()
    {
        QString shareDir, localDir, url;
        Fresh(shareDir, localDir, url);
        // Large enough to be read ahead: one share file read while another is written.
        MakeFile(shareDir + "src/big.bin", Noise(9 << 20 | 5, 11), 1'310'000'000);
        MakeFile(shareDir + "src/Папка/a.txt", "a", 1'320'000'000);
        OpenUp(shareDir + "src");
        OpenUp(shareDir + "src/Папка");
        OpenUp(shareDir + "out");
        const struct timespec folderTime[2] = {{1'330'000'000, 0}, {1'330'000'000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(shareDir + "src/Папка").constData(),
                             folderTime, 0),
                 0);
        TCopyJob job({url + "src"}, url + "out");
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        QCOMPARE(Tree(shareDir + "out/src"), Tree(shareDir + "src"));
        QCOMPARE(QFileInfo(shareDir + "out/src/big.bin").lastModified().toSecsSinceEpoch(),
                 1'310'000'000);
        QCOMPARE(QFileInfo(shareDir + "out/src/Папка/a.txt").lastModified().toSecsSinceEpoch(),
                 1'320'000'000);
        // Folders keep their times too, set after what was written into them.
        QCOMPARE(QFileInfo(shareDir + "out/src/Папка").lastModified().toSecsSinceEpoch(),
                 1'330'000'000);
        const TCopyProgress p = job.Progress();
        QCOMPARE(p.totalFiles, 2);
        QCOMPARE(p.doneBytes, p.totalBytes);
        QVERIFY(Leftovers(shareDir + "out").isEmpty());

        // A file onto itself on the share is left as it is, and said so.
        TCopyJob self({url + "src/Папка/a.txt"}, url + "src/Папка/");
        self.Run();
        QVERIFY2(self.Errors().isEmpty(), qPrintable(self.Errors().join('\n')));
        QCOMPARE(self.Notices().size(), 1);
        QVERIFY2(self.Notices().first().contains("сам в себя"), qPrintable(self.Notices().first()));
        QCOMPARE(ReadOrMissing(shareDir + "src/Папка/a.txt"), QByteArray("a"));
        QVERIFY(Leftovers(shareDir + "src/Папка").isEmpty());

        // A stop while the source is being read ends that read; the target share still answers
        // and keeps nothing of the stopped copy.
        MakeFile(shareDir + "src/stopped.bin", Noise(32 << 20, 13));
        TCopyJob stopped({url + "src/stopped.bin"}, url + "out");
        stopped.OnChunk = [&stopped](qint64) { stopped.Cancel(); };
        stopped.Run();
        QVERIFY(stopped.WasCancelled());
        QVERIFY2(stopped.Errors().isEmpty(), qPrintable(stopped.Errors().join('\n')));
        QVERIFY(!QFileInfo::exists(shareDir + "out/stopped.bin"));
        QVERIFY(Leftovers(shareDir + "out").isEmpty());
    }

    void aStopWhileTheServerIsSilentIsAStop_data()
    {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("from the share") << false;
        QTest::newRow("to the share") << true;
    }
    void aStopWhileTheServerIsSilentIsAStop()
    {
        // The server stops answering mid-copy: the stop ends the call that waits for it, and the
        // copy reports a stop, not a time-out.
        QFETCH(bool, toShare);
        const auto [shareDir, localDir, url, from, to] = Sides(toShare);
        MakeFile(from + "held.bin", Noise(32 << 20, 12));
        TCopyJob job({(toShare ? localDir : url) + "held.bin"}, toShare ? url : to);
        StopWhileSilent(job);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists(to + "held.bin"));
        QCOMPARE(ReadOrMissing(from + "held.bin").size(), 32 << 20);
        // A share that went silent mid-write may keep the temporary under its own name only.
        for (const QString &left : Leftovers(to))
            QVERIFY2(toShare && left.startsWith(".tavrix-part-"), qPrintable(left));
    }

    void aStopWhileTheSourceHostIsSilentCleansUpOnTheTarget()
    {
        // From a host that goes silent to another one that answers: the stop ends the read
        // that waits, and the target host, which still answers, keeps nothing of the copy.
        TSmbServer other(QStringLiteral("127.0.0.3"), QList<TShare>{{QStringLiteral("guest")}});
        if (!other.Ready())
            QSKIP(qPrintable(QStringLiteral("a second smbd did not start: ") + other.Log()));
        QString shareDir, localDir, url;
        Fresh(shareDir, localDir, url);
        MakeFile(shareDir + "held.bin", Noise(32 << 20, 14));
        const QString to = other.Folder(0);
        TCopyJob job({url + "held.bin"}, QStringLiteral("smb://127.0.0.3/guest/"));
        StopWhileSilent(job);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists(to + "held.bin"));
        QVERIFY2(Leftovers(to).isEmpty(), qPrintable(Leftovers(to).join(' ')));
    }

    void aMissingTargetOrSourceFails()
    {
        QString shareDir, localDir, url;
        Fresh(shareDir, localDir, url);
        MakeFile(localDir + "x.txt", "x");
        TCopyJob noTarget({localDir + "x.txt"}, url + "nosuch/");
        noTarget.Run();
        QVERIFY(!noTarget.Succeeded());
        QVERIFY2(noTarget.Errors().value(0).contains(url + "nosuch"),
                 qPrintable(noTarget.Errors().join('\n')));
        TCopyJob noSource({url + "nosuch.txt"}, localDir);
        noSource.Run();
        QVERIFY(!noSource.Succeeded());
        QVERIFY(!QFileInfo::exists(localDir + "nosuch.txt"));
        // A share folder into itself.
        OpenUp(shareDir + "self");
        TCopyJob self({url + "self"}, url + "self/");
        self.Run();
        QVERIFY(!self.Succeeded());
        QVERIFY2(self.Errors().value(0).contains("сама в себя"),
                 qPrintable(self.Errors().join('\n')));
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QCoreApplication, TestCoreSmbCopy>(argc, argv, "smbcopy");
}

#include "tst_core_smb_copy.moc"
