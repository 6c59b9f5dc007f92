// The folder interface: the local back end on real files, the factory, and jobs off the
// calling thread.
#include "CoreSupport.h"

#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "platform/Attributes.h"
#include "platform/LocalFolder.h"
#include "platform/NativeName.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace CoreSupport;

// Checks the folder back ends in three groups. The local one is driven against real files in
// temporary directories, and failures are matched by errno value as well as by exception type. The
// path rules, such as parent, possible waiting and same system, are checked from tables with no
// server contacted. The job tests start work on another thread and wait for its Finished signal,
// sharing results through shared pointers so that work outliving a test still has valid memory. No
// test uses state left by another.
class TestCoreFolders : public QObject
{
    Q_OBJECT

private slots:
    void listsEntriesWithTheirFacts()
    {
        TDir dir;
        dir.Make(QStringLiteral("a.txt"), "hello");
        QDir().mkdir(dir.File(QStringLiteral("sub")));
        // The target is relative, so it resolves against the directory that holds the link and not
        // against the current directory of the test.
        QVERIFY(::symlink("sub",
                          QFile::encodeName(dir.File(QStringLiteral("toSub"))).constData()) == 0);
        QVERIFY(::symlink("none",
                          QFile::encodeName(dir.File(QStringLiteral(".dead"))).constData()) == 0);
        // The path is put together as raw bytes because 0xff cannot occur in UTF-8. The name is
        // appended directly, which relies on Path() ending in a slash.
        const QByteArray foreign = QFile::encodeName(dir.Path()) + "bad\xff";
        // One check covers both calls: if open fails it returns -1, and close(-1) fails too.
        QVERIFY(::close(::open(foreign.constData(), O_CREAT | O_WRONLY, 0644)) == 0);

        TLocalFolder local;
        // Keyed by name so that the checks do not depend on the order in which List returns
        // entries.
        QHash<QString, TFolderEntry> byName;
        for (const TFolderEntry &e : local.List(dir.Path()))
            byName.insert(e.name, e);
        // a.txt, sub, toSub, .dead and the foreign name make five, so "." and ".." must not be
        // listed.
        QCOMPARE(byName.size(), 5);
        QCOMPARE(byName[QStringLiteral("a.txt")].size, 5);
        QCOMPARE(byName[QStringLiteral("a.txt")].type, TFolderEntryType::File);
        QVERIFY(byName[QStringLiteral("sub")].IsFolder());
        QVERIFY(byName[QStringLiteral("sub")].attrs & faDirectory);
        QCOMPARE(byName[QStringLiteral("toSub")].type, TFolderEntryType::Link);
        // The link keeps its own type, and what it points at is told apart by this flag; for the
        // dangling .dead it has to be false.
        QVERIFY(byName[QStringLiteral("toSub")].linkToFolder);
        QCOMPARE(byName[QStringLiteral(".dead")].type, TFolderEntryType::Link);
        QVERIFY(!byName[QStringLiteral(".dead")].linkToFolder);
        QVERIFY(byName[QStringLiteral(".dead")].attrs & faHidden);
        // A name that is not UTF-8 keeps its bytes: the same entry opens by it.
        const QString foreignName = NameOf(foreign);
        QVERIFY2(byName.contains(foreignName), "the foreign name is listed by its bytes");
        QVERIFY(local.Stat(dir.Path() + foreignName).has_value());
        local.Delete(dir.Path() + foreignName);
        // Looks for the file by its original bytes, so a wrong name conversion cannot hide a
        // Delete that missed it.
        QVERIFY(::access(foreign.constData(), F_OK) != 0);

        // A missing path is an ordinary answer for Stat, an empty optional, while List below
        // throws for it.
        QVERIFY(!local.Stat(dir.File(QStringLiteral("missing"))).has_value());
        try {
            local.List(dir.File(QStringLiteral("missing/")));
            QFAIL("listing a missing folder must fail");
        } catch (const EFolderError &e) {
            QCOMPARE(e.ErrorNumber(), ENOENT);
            QVERIFY(e.Message().contains(QStringLiteral("missing")));
        }
    }

    void renameNeverReplacesUnlessTold()
    {
        TDir dir;
        const QString a = dir.Make(QStringLiteral("a"), "A");
        const QString b = dir.Make(QStringLiteral("b"), "B");
        TLocalFolder local;
        try {
            local.Rename(a, b);
            QFAIL("a rename onto an existing file must be refused");
        } catch (const EFolderError &e) {
            QCOMPARE(e.ErrorNumber(), EEXIST);
        }
        // The refused rename must also have left the target's content alone.
        QCOMPARE(ReadAll(b), QByteArray("B"));
        local.Rename(a, b, true);
        QCOMPARE(ReadAll(b), QByteArray("A"));
        QVERIFY(!QFile::exists(a));
    }

    void writesReadsAndKeepsTimes()
    {
        TDir dir;
        TLocalFolder local;
        const QString path = dir.File(QStringLiteral("new.bin"));
        {
            auto out = local.OpenWrite(path, TWriteMode::Exclusive);
            out->Write("0123456789", 10);
            out->Close();
        }
        try {
            local.OpenWrite(path, TWriteMode::Exclusive);
            QFAIL("an exclusive create of a taken name must fail");
        } catch (const EFolderError &e) {
            QCOMPARE(e.ErrorNumber(), EEXIST);
        }
        {
            auto out = local.OpenWrite(path, TWriteMode::Append);
            out->Write("ab", 2);
            out->Close();
        }
        auto in = local.OpenRead(path);
        char buffer[32] = {};
        in->Seek(8);
        // The file holds 10 + 2 = 12 bytes, so from offset 8 only 4 remain. Read returns that
        // short count although 32 were asked for.
        QCOMPARE(in->Read(buffer, sizeof buffer), std::int64_t(4));
        QCOMPARE(QByteArray(buffer, 4), QByteArray("89ab"));
        QCOMPARE(in->Facts().size, std::int64_t(12));

        // Set after the last write, since writing would move the time again. The nanoseconds use
        // all nine digits, so a time cut to microseconds would come back as 123'456'000 and fail.
        local.SetModified(path, 1'000'000'000, 123'456'789);
        const auto e = local.Stat(path);
        QVERIFY(e);
        QCOMPARE(e->mtimeSec, std::int64_t(1'000'000'000));
        QCOMPARE(e->mtimeNsec, 123'456'789);

        local.SetAttributes(path, faReadOnly);
        QVERIFY(local.Stat(path)->attrs & faReadOnly);
        // The attributes given replace the old ones, so 0 clears read-only.
        local.SetAttributes(path, 0);
        QVERIFY(!(local.Stat(path)->attrs & faReadOnly));

        // A pipe named like a file is never read: it could wait forever.
        const QString fifo = dir.File(QStringLiteral("pipe.txt"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY_THROWS_EXCEPTION(EFolderError, local.OpenRead(fifo));
    }

    void deletesTreesWithoutFollowingLinks()
    {
        TDir dir;
        // A separate directory, reached from the tree only through a link; its file shows whether
        // the walk went through that link.
        TDir outside;
        const QString kept = outside.Make(QStringLiteral("kept.txt"), "keep");
        dir.Make(QStringLiteral("tree/a/b/c.txt"), "x");
        dir.Make(QStringLiteral("tree/d.txt"), "x");
        QVERIFY(::symlink(QFile::encodeName(outside.Path()).constData(),
                          QFile::encodeName(dir.File(QStringLiteral("tree/a/out"))).constData()) ==
                0);
        TLocalFolder local;
        int steps = 0;
        local.DeleteTree(dir.File(QStringLiteral("tree")), [&] { return ++steps > 0; });
        QVERIFY(!QFileInfo::exists(dir.File(QStringLiteral("tree"))));
        // One step per entry removed: tree, a, b, c.txt, the link out and d.txt. Following the
        // link would raise the count.
        QCOMPARE(steps, 6);
        QCOMPARE(ReadAll(kept), QByteArray("keep"));

        dir.Make(QStringLiteral("stop/1"), "x");
        dir.Make(QStringLiteral("stop/2"), "x");
        try {
            // Returning false from the callback stops the walk, which is reported as ECANCELED and
            // not as a quiet return.
            local.DeleteTree(dir.File(QStringLiteral("stop")), [] { return false; });
            QFAIL("a stopped walk must say so");
        } catch (const EFolderError &e) {
            QCOMPARE(e.ErrorNumber(), ECANCELED);
        }
        QVERIFY(QFileInfo::exists(dir.File(QStringLiteral("stop"))));
        QVERIFY_THROWS_EXCEPTION(EFolderError, local.DeleteTree(QStringLiteral("/")));
    }

    // Qt Test runs this first and then parentsAndKinds once per row; the column names must match
    // the QFETCH names there.
    void parentsAndKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("mayWait");
        QTest::addColumn<bool>("holdsFiles");
        QTest::newRow("local folder") << "/home/u/docs/"
                                      << "/home/u/" << false << true;
        // A root has an empty parent, which marks the top for code that walks upward.
        QTest::newRow("local root") << "/"
                                    << "" << false << true;
        QTest::newRow("share folder") << "smb://host/share/dir/"
                                      << "smb://host/share/" << true << true;
        QTest::newRow("share root") << "smb://host/share/"
                                    << "smb://host/" << true << true;
        // A host is the parent of its shares but holds no files itself, and it is the top on the
        // smb side.
        QTest::newRow("host list") << "smb://host/"
                                   << "" << true << false;
    }
    void parentsAndKinds()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(bool, mayWait);
        QFETCH(bool, holdsFiles);
        const auto system = FolderSystemFor(path);
        QCOMPARE(system->Parent(path), parent);
        QCOMPARE(system->MayWait(), mayWait);
        // The free function answers from the path alone and has to agree with the system chosen
        // for that path.
        QCOMPARE(PathMayWait(path), mayWait);
        QCOMPARE(system->HoldsFiles(path), holdsFiles);
    }

    void sameSystem_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("local") << "/a/x"
                               << "/b/y" << true;
        // Host and share compare without regard to case, and the folders below the share do not
        // matter.
        QTest::newRow("one share") << "smb://h/s/x"
                                   << "smb://H/S/d/y" << true;
        QTest::newRow("two shares") << "smb://h/s/x"
                                    << "smb://h/t/x" << false;
        // Both paths contain /s/x, so only the smb scheme sets them apart.
        QTest::newRow("share and local") << "smb://h/s/x"
                                         << "/s/x" << false;
    }
    void sameSystem()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(SameFolderSystem(a, b), same);
    }

    void aJobRunsOffTheCallingThreadAndReportsOnIt()
    {
        TDir dir;
        dir.Make(QStringLiteral("one"), "x");
        auto found = std::make_shared<std::vector<TFolderEntry>>();
        auto thread = std::make_shared<Qt::HANDLE>(nullptr);
        QObject owner;
        TFolderJob *job = TFolderJob::Start(
            dir.Path(),
            [found, thread](TFolderSystem &fs, const std::atomic<bool> &) {
                *thread = QThread::currentThreadId();
                *found = fs.List(QString());
            },
            &owner);
        // The path is the job's; the work above lists "" on purpose, to fail.
        QSignalSpy done(job, &TFolderJob::Finished);
        QVERIFY(done.wait());
        QVERIFY(*thread != QThread::currentThreadId());
        QVERIFY(!job->Error().isEmpty());
        QCOMPARE(job->ErrorNumber(), ENOENT);

        TFolderJob *good = TFolderJob::Start(
            dir.Path(),
            [found, path = dir.Path()](TFolderSystem &fs, const std::atomic<bool> &) {
                *found = fs.List(path);
            },
            &owner);
        QSignalSpy goodDone(good, &TFolderJob::Finished);
        QVERIFY(goodDone.wait());
        QVERIFY(good->Error().isEmpty());
        QVERIFY(!good->WasCancelled());
        QCOMPARE(found->size(), size_t(1));
    }

    // The empty work may already be over on its thread when Cancel is called. The job must still
    // report a stop, because Finished has not been delivered yet.
    void aJobCancelledAtOnceReportsAStop()
    {
        QObject owner;
        TFolderJob *job = TFolderJob::Start(
            QStringLiteral("/"), [](TFolderSystem &, const std::atomic<bool> &) {}, &owner);
        QSignalSpy done(job, &TFolderJob::Finished);
        job->Cancel();
        QVERIFY(done.wait());
        QVERIFY(job->WasCancelled());
        QCOMPARE(job->ErrorNumber(), ECANCELED);
    }

    void aCancelledJobIsLeftBehindAtOnce()
    {
        QObject owner;
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        TFolderJob *job = TFolderJob::Start(
            QStringLiteral("/"),
            [release, started, ended](TFolderSystem &, const std::atomic<bool> &) {
                started->store(true);
                // Blocked as on a silent server: only the test lets it go.
                while (!release->load())
                    QThread::msleep(5);
                ended->store(true);
            },
            &owner);
        QSignalSpy done(job, &TFolderJob::Finished);
        // Waits until the work is really running, so that Cancel meets a blocked job and not one
        // still to be started.
        QTRY_VERIFY(started->load());
        job->Cancel();
        QVERIFY(done.wait());
        QVERIFY(job->WasCancelled());
        // Finished has arrived while the work is still in its loop, which proves that the job did
        // not wait for it.
        QVERIFY(!ended->load());
        // Deleting an abandoned job while its work still runs is safe; the work ends later.
        delete job;
        // Released only after the job is deleted, so the work has to end without touching that
        // object. Its three flags live on through the captured shared pointers.
        release->store(true);
        QTRY_VERIFY(ended->load());
        // The late end of the work must not add a second Finished to the one sent on cancelling.
        QCOMPARE(done.count(), 1);
    }

private:
    // Takes the bytes after the last slash and converts them as a native name. Without a slash
    // lastIndexOf gives -1, so mid(0) keeps the whole input; a path ending in a slash gives an
    // empty name.
    static QString NameOf(const QByteArray &path)
    {
        return NameFromNative(path.mid(path.lastIndexOf('/') + 1));
    }
};

// Runs with a QCoreApplication, which supplies the event loop the job tests need without a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestCoreFolders)
#include "tst_core_folders.moc"
