/*
 * Runs TMoveJob on real files and compares the source and target trees before and after. A test
 * builds its files under a temporary folder, records what matters as text or stat data, lets the
 * Move() helper run the job while this thread answers its questions, and then checks the job's
 * report against the disk. Small tmpfs mounts inside that folder stand for another file system, so
 * the rename path and the copy-then-remove path are both exercised. The kill test forks and runs
 * the job in the child instead, and the last test checks the progress text of TransferNumbersText.
 */
#include "CoreSupport.h"

#include "fileops/TMoveJob.h"
#include "fileops/TransferNumbers.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace CoreSupport;

namespace {

// Looks at the entry itself, not at what a link points to. The zeroed struct is what comes back
// when lstat fails, so a missing path yields inode 0 and time 0 instead of stack garbage.
struct stat Lstat(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// By lstat, so a link whose target is gone still counts as there. A check that follows links would
// report a moved relative link as missing whenever its target stayed behind.
bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

/// The names below \a folder (files with their content), sorted: what a tree holds.
QStringList Tree(const QString &folder)
{
    QStringList out;
    // Hidden and System bring in dot files and dangling links, so a leftover of either kind shows
    // up as a difference. Links are not followed: a link to a folder is one line and its contents
    // are not listed twice.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cuts the folder's own path off, which makes trees in different places comparable. A
        // folder given with its slash yields "a.txt", one without yields "/a.txt", so both sides
        // of a comparison must use the same form.
        const QString rel = path.mid(folder.size());
        // A file's line holds its first 8 bytes in hex and its size: "alpha" becomes
        // "a.txt=616c706861:5". The content beyond those bytes is not part of the comparison.
        const QFileInfo info(path);
        // Asked before isDir(), which follows links and would list a link to a folder as a folder.
        if (info.isSymLink()) {
            char target[4096];
            // readlink writes no terminating zero and returns -1 on failure, so the length comes
            // from n and a failure gives an empty target.
            const ssize_t n =
                ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            out.append(rel + QStringLiteral(" -> ") +
                       QString::fromUtf8(target, n > 0 ? int(n) : 0));
        } else if (info.isDir())
            out.append(rel + QLatin1Char('/'));
        else
            out.append(rel + QLatin1Char('=') +
                       QString::fromLatin1(ReadAll(path).toHex().left(16)) + QLatin1Char(':') +
                       QString::number(info.size()));
    }
    // The iterator promises no order, and the lists are compared element by element.
    out.sort();
    return out;
}

} // namespace

// Qt Test calls initTestCase once, and init and cleanup around each test function and each data
// row. The members below are therefore fresh for every row, and what a test puts into them before
// Move() steers the answers given during it.
class TestCoreMove : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDir> m_dir;
    TMounts m_mounts;
    // Taken from the front, one for each question. Once the list is empty the answer is Cancel, so
    // a question the test did not foresee stops the move.
    QList<TOverwrite> m_answers; // for the replace questions, in order
    // The target path of each question in the order asked. Tests compare the whole list, which
    // also shows that no further question came.
    QStringList m_asked;
    bool m_stopWhenAsked = false;

    /// Runs a move to its end on its own thread; the questions are answered here.
    std::unique_ptr<TMoveJob> Move(const QStringList &sources,
                                   const QString &target,
                                   const std::function<void(TMoveJob &)> &whileRunning = {})
    {
        auto job = std::make_unique<TMoveJob>(sources, target);
        // The lambda changes this object's members without a lock, which holds because it runs on
        // this object's thread and not on the job's. It takes the bare pointer since the
        // unique_ptr stays with Move() and goes to the caller; the job itself does not change its
        // address.
        job->AskOnThreadOf(this, [this, running = job.get()](const TCopyConflict &c) {
            m_asked.append(c.target);
            if (m_stopWhenAsked) {
                // The answer given with it is Skip, which by itself would let the move go on. A
                // cancelled job afterwards is thus the effect of Cancel() and not of the answer.
                running->Cancel(); // as the window's stop button does
                return TOverwrite::Skip;
            }
            return m_answers.isEmpty() ? TOverwrite::Cancel : m_answers.takeFirst();
        });
        // Connected before Start(), or a short job could finish before anybody counts the signal.
        QSignalSpy finished(job.get(), &TMoveJob::Finished);
        job->Start();
        if (whileRunning)
            whileRunning(*job);
        // If whileRunning let the signal in already, wait() would sit out its two minutes for a
        // second one. Otherwise wait() runs the event loop, which the questions need to be
        // answered on this thread; that is why it comes before the job's own Wait().
        if (finished.isEmpty())
            finished.wait(120000);
        job->Wait();
        return job;
    }

private slots:
    void initTestCase()
    {
        // Our own mount namespace: the test's file systems vanish with it, whatever happens.
        m_mounts.Enter();
    }
    void init()
    {
        m_dir = std::make_unique<TDir>(QStringLiteral("move"));
        // A failed check in init() makes Qt Test skip the test function, so nothing is written
        // below an unusable path.
        QVERIFY(m_dir->IsValid());
        m_answers.clear();
        m_asked.clear();
        m_stopWhenAsked = false;
    }
    void cleanup()
    {
        // The mounts lie inside the temporary folder. They have to go first, because a folder with
        // a file system mounted on it cannot be removed.
        m_mounts.Clear();
        m_dir.reset();
    }

    // Within one file system every entry is renamed: the same inode, its times and its link.
    void withinOneFileSystemEntriesAreRenamed()
    {
        const QString a = m_dir->Make(QStringLiteral("from/a.txt"), "alpha");
        m_dir->Make(QStringLiteral("from/tree/deep/b.txt"), "beta");
        // The link's text is relative. Tree() prints it as "link -> a.txt", so a move that
        // resolved or rewrote the link would differ from the tree before.
        QVERIFY(QFile::link(QStringLiteral("a.txt"), m_dir->File(QStringLiteral("from/link"))));
        const QString to = m_dir->MakeDir(QStringLiteral("to")) + QLatin1Char('/');
        const QStringList before = Tree(m_dir->File(QStringLiteral("from/")));
        // Taken now, since the source path is gone after the move.
        const struct stat was = Lstat(a);
        const auto job = Move(
            {a, m_dir->File(QStringLiteral("from/tree")), m_dir->File(QStringLiteral("from/link"))},
            to);
        QVERIFY2(job->Succeeded(), qPrintable(job->Errors().join(QLatin1Char('\n'))));
        QCOMPARE(Tree(to), before);
        QCOMPARE(Tree(m_dir->File(QStringLiteral("from/"))), QStringList());
        const struct stat now = Lstat(to + QStringLiteral("a.txt"));
        // The inode number tells a rename from a copy: a copy is made while the source still
        // exists and so gets another number on the same file system.
        QCOMPARE(now.st_ino, was.st_ino);
        QCOMPARE(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        // Counts the sources given, not the entries below them: the tree holds five entries here,
        // while the folder with its sub-folder and file counts as one.
        QCOMPARE(job->Moved().size(), 3);
        QVERIFY(m_asked.isEmpty());
    }

    // A name that is there: the copy's question for a file, a merge for a folder.
    void existingNames_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("fileThere"); // what to/x.txt holds after
        QTest::addColumn<bool>("sourceStays");
        QTest::newRow("replace") << int(TOverwrite::Replace) << "new" << false;
        QTest::newRow("skip") << int(TOverwrite::Skip) << "old" << true;
        QTest::newRow("cancel") << int(TOverwrite::Cancel) << "old" << true;
    }
    void existingNames()
    {
        QFETCH(int, answer);
        QFETCH(QString, fileThere);
        QFETCH(bool, sourceStays);
        const QString from = m_dir->MakeDir(QStringLiteral("from")) + QLatin1Char('/');
        m_dir->Make(QStringLiteral("from/x.txt"), "new");
        m_dir->Make(QStringLiteral("from/dir/inner.txt"), "inner");
        m_dir->Make(QStringLiteral("to/x.txt"), "old");
        m_dir->Make(QStringLiteral("to/dir/kept.txt"), "kept");
        // One answer for two sources. If the folder raised a question too, it would get Cancel and
        // the merge checks below would fail.
        m_answers = {TOverwrite(answer)};
        const auto job = Move({from + QStringLiteral("x.txt"), from + QStringLiteral("dir")},
                              m_dir->File(QStringLiteral("to")));
        // The question names the file at the target. The folder of the same name is not asked
        // about, it is merged.
        QCOMPARE(m_asked, QStringList{m_dir->File(QStringLiteral("to/x.txt"))});
        QCOMPARE(ReadAll(m_dir->File(QStringLiteral("to/x.txt"))), fileThere.toUtf8());
        QCOMPARE(Exists(from + QStringLiteral("x.txt")), sourceStays);
        QCOMPARE(job->WasCancelled(), answer == int(TOverwrite::Cancel));
        // Neither a skipped file nor a cancelled move is reported as an error.
        QVERIFY(job->Errors().isEmpty());
        // The folder that is there takes the moved one's entries, unless the move stopped.
        const bool merged = answer != int(TOverwrite::Cancel);
        QCOMPARE(ReadAll(m_dir->File(QStringLiteral("to/dir/kept.txt"))), QByteArray("kept"));
        // After Cancel the second source was not reached, so inner.txt is not at the target and
        // the read is expected to give nothing.
        QCOMPARE(ReadAll(m_dir->File(QStringLiteral("to/dir/inner.txt"))),
                 merged ? QByteArray("inner") : QByteArray());
        // A merged folder leaves no empty shell behind: once its entries have gone over, the
        // source folder goes too.
        QCOMPARE(Exists(from + QStringLiteral("dir")), !merged);
    }

    void ontoItselfOrIntoItselfIsRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // A fragment of the Russian message, looked for with contains(): the first means "onto
        // itself", the second "nested folder". The two kinds of refusal are told apart this way.
        QTest::addColumn<QString>("error");
        QTest::newRow("into its own folder") << "from/a.txt"
                                             << "from"
                                             << "сам в себя";
        // "linked" is a link to "from", so the two paths differ as text while the folder is the
        // same. A check that compares only path strings would miss this case.
        QTest::newRow("into its own folder by a link") << "from/a.txt"
                                                       << "linked"
                                                       << "сам в себя";
        QTest::newRow("a folder into itself") << "from/sub"
                                              << "from/sub"
                                              << "вложенную папку";
        QTest::newRow("a folder into its sub-folder") << "from/sub"
                                                      << "from/sub/deeper"
                                                      << "вложенную папку";
    }
    void ontoItselfOrIntoItselfIsRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, error);
        m_dir->Make(QStringLiteral("from/a.txt"), "a");
        m_dir->Make(QStringLiteral("from/sub/deeper/b.txt"), "b");
        QVERIFY(QFile::link(m_dir->File(QStringLiteral("from")),
                            m_dir->File(QStringLiteral("linked"))));
        // The whole temporary folder is recorded and not just the target, so a stray file anywhere
        // in it would be noticed. The link to "from" appears as a single line.
        const QStringList before = Tree(m_dir->Path());
        const auto job = Move({m_dir->File(source)}, m_dir->File(target));
        QVERIFY(!job->Succeeded());
        // The refusal comes as one error for the one source, and the comparison below shows that
        // nothing was created or removed before it.
        QCOMPARE(job->Errors().size(), 1);
        QVERIFY2(job->Errors().front().contains(error), qPrintable(job->Errors().front()));
        QCOMPARE(Tree(m_dir->Path()), before);
    }

    // An archive is read here, never changed: nothing is moved out of it.
    void nothingLeavesAnArchive()
    {
        m_dir->Make(QStringLiteral("in/a.txt"), "a");
        QProcess tar;
        // tar runs inside "in", so the entry is stored as plain a.txt and is addressed below as
        // t.tar/a.txt, the archive taking the place of a folder.
        tar.setWorkingDirectory(m_dir->File(QStringLiteral("in")));
        tar.start(
            QStringLiteral("bsdtar"),
            {QStringLiteral("-cf"), m_dir->File(QStringLiteral("t.tar")), QStringLiteral("a.txt")});
        // A program that cannot be started makes waitForFinished() return false as well, so a
        // missing tool skips the test and does not fail it.
        if (!tar.waitForFinished(60000) || tar.exitCode() != 0)
            QSKIP("bsdtar is not installed");
        const QString to = m_dir->MakeDir(QStringLiteral("to"));
        // The archive's full bytes are kept, since an unchanged size would not prove that it was
        // left alone.
        const QByteArray archive = ReadAll(m_dir->File(QStringLiteral("t.tar")));
        const auto job = Move({m_dir->File(QStringLiteral("t.tar/a.txt"))}, to);
        QVERIFY(!job->Succeeded());
        QVERIFY2(job->Errors().size() == 1, qPrintable(job->Errors().join(QLatin1Char('\n'))));
        QVERIFY(job->Errors().front().contains(QStringLiteral("t.tar/a.txt")));
        QCOMPARE(Tree(to + QLatin1Char('/')), QStringList());
        QCOMPARE(ReadAll(m_dir->File(QStringLiteral("t.tar"))), archive);
    }

    // Across file systems: by the copy, then each source goes; the copy has its times.
    void acrossFileSystemsCopiesThenRemoves()
    {
        const QString other = m_dir->File(QStringLiteral("other"));
        // A file cannot be renamed from one mounted file system to another, so this mount forces
        // the job onto its copying path.
        if (!m_mounts.Tmpfs(other, "64m"))
            QSKIP("needs root to mount a tmpfs");
        const QString from = m_dir->MakeDir(QStringLiteral("from")) + QLatin1Char('/');
        m_dir->Make(QStringLiteral("from/a.bin"), QByteArray(300000, 'a'));
        // Fifty files over five folders. For i = 7 the path is tree/d2/f.txt7 and the content is
        // "7", so a swapped or missing file changes the tree's text.
        for (int i = 0; i < 50; ++i)
            m_dir->Make(QStringLiteral("from/tree/d%1/f.txt").arg(i % 5) + QString::number(i),
                        QByteArray::number(i));
        // An empty folder has no file that would cause its creation at the target, so it needs its
        // own check.
        m_dir->MakeDir(QStringLiteral("from/tree/empty"));
        QVERIFY(QFile::link(QStringLiteral("a.bin"), from + QStringLiteral("link")));
        const QStringList before = Tree(from);
        // Read before the move, because the original is removed once it has been copied.
        const qint64 time = Lstat(from + QStringLiteral("a.bin")).st_mtim.tv_sec;
        const auto job = Move({from + QStringLiteral("a.bin"), from + QStringLiteral("tree"),
                               from + QStringLiteral("link")},
                              other);
        QVERIFY2(job->Succeeded(), qPrintable(job->Errors().join(QLatin1Char('\n'))));
        QCOMPARE(Tree(other + QLatin1Char('/')), before);
        QCOMPARE(Tree(from), QStringList());
        QCOMPARE(qint64(Lstat(other + QStringLiteral("/a.bin")).st_mtim.tv_sec), time);
        // Sources are counted as in the renaming case: one file, one folder and one link make
        // three.
        QCOMPARE(job->Moved().size(), 3);
    }

    // The target fills up: what went is whole there and gone here, the file that did not fit
    // leaves no part, what came after stays, and the message names the file.
    void aFullTargetLeavesTheRestInPlace()
    {
        const QString small = m_dir->File(QStringLiteral("small"));
        if (!m_mounts.Tmpfs(small, "1m"))
            QSKIP("needs root to mount a tmpfs");
        const QString from = m_dir->MakeDir(QStringLiteral("from")) + QLatin1Char('/');
        // The sizes matter: the target holds 1 MiB, 1048576 bytes. 1.bin takes 400000, and 2.bin
        // would bring the sum to 1300000, so it fails part way. 3.bin with its 1000 bytes would
        // fit after that; that it stays shows the move ending at the first failure.
        m_dir->Make(QStringLiteral("from/1.bin"), QByteArray(400000, '1'));
        m_dir->Make(QStringLiteral("from/2.bin"), QByteArray(900000, '2'));
        m_dir->Make(QStringLiteral("from/3.bin"), QByteArray(1000, '3'));
        const auto job = Move({from + QStringLiteral("1.bin"), from + QStringLiteral("2.bin"),
                               from + QStringLiteral("3.bin")},
                              small);
        QVERIFY(!job->Succeeded());
        QCOMPARE(job->Errors().size(), 1);
        QVERIFY2(job->Errors().front().contains(small + QStringLiteral("/2.bin")),
                 qPrintable(job->Errors().front()));
        // Hidden names are listed too, so a partial file left under a temporary dot name would
        // also fail this check.
        QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("1.bin")});
        QCOMPARE(ReadAll(small + QStringLiteral("/1.bin")), QByteArray(400000, '1'));
        QVERIFY(!Exists(from + QStringLiteral("1.bin")));
        QCOMPARE(ReadAll(from + QStringLiteral("2.bin")), QByteArray(900000, '2'));
        QCOMPARE(ReadAll(from + QStringLiteral("3.bin")), QByteArray(1000, '3'));
        // Moved() gives source paths, and a source that failed or was not reached is not among
        // them.
        QCOMPARE(job->Moved(), QStringList{from + QStringLiteral("1.bin")});
    }

    // A stop in the middle (at a question half way): every other file is in exactly one of
    // the two places, whole.
    void aStopLeavesEachEntryMovedOrInPlace_data()
    {
        QTest::addColumn<bool>("byCancel");
        // The first row leaves m_answers empty, so the question gets Cancel from Move(). The
        // second calls Cancel() on the job and answers Skip. Both must leave the same state on
        // disk.
        QTest::newRow("answered \"Отменить\"") << false;
        QTest::newRow("stopped while asked") << true;
    }
    void aStopLeavesEachEntryMovedOrInPlace()
    {
        QFETCH(bool, byCancel);
        m_stopWhenAsked = byCancel;
        const QString other = m_dir->File(QStringLiteral("other"));
        if (!m_mounts.Tmpfs(other, "256m"))
            QSKIP("needs root to mount a tmpfs");
        const QString from = m_dir->MakeDir(QStringLiteral("from")) + QLatin1Char('/');
        // 300 files of 64 KiB are under 19 MiB, so the 256 MiB target cannot fill up and the
        // question is what stops the move.
        const int count = 300, stop = 200;
        // Padded with zeros, so the order by name is the order by number: name(7) is f007.bin. The
        // check against stop below depends on it.
        auto name = [](int i) { return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')); };
        for (int i = 0; i < count; ++i)
            m_dir->Make(QStringLiteral("from/tree/") + name(i),
                        QByteArray(64 * 1024, char('a' + i % 26)));
        // One file that is already there brings up the question at number 200. It also means the
        // target's tree folder exists, so the move merges into it.
        MakeFile(other + QStringLiteral("/tree/") + name(stop), "old");
        const auto job = Move({from + QStringLiteral("tree")}, other); // the question stops it
        QCOMPARE(m_asked, QStringList{other + QStringLiteral("/tree/") + name(stop)});
        QVERIFY(job->WasCancelled());
        QVERIFY(job->Errors().isEmpty());
        for (int i = 0; i < count; ++i) {
            const QString here = from + QStringLiteral("tree/") + name(i);
            const QString there = other + QStringLiteral("/tree/") + name(i);
            const QByteArray content(64 * 1024, char('a' + i % 26));
            // The file asked about is the one exception to the rule of one place: its source stays
            // and the old file at the target is untouched.
            if (i == stop) {
                QCOMPARE(ReadAll(here), content);
                QCOMPARE(ReadAll(there), QByteArray("old"));
                continue;
            }
            QVERIFY2(Exists(here) != Exists(there), qPrintable(name(i)));
            // Files 0 to 199 went over and 201 to 299 stayed. The sources of the files already
            // copied are removed even though the move was stopped.
            QCOMPARE(Exists(there), i < stop);
            QCOMPARE(ReadAll(Exists(here) ? here : there), content);
        }
        // The folder stays where entries stay, and no temporary of the copy is left.
        QVERIFY(Exists(from + QStringLiteral("tree")));
        // 200 moved files and the old one make 201. Hidden names count as well, so a leftover
        // temporary would raise the number.
        QCOMPARE(QDir(other + QStringLiteral("/tree"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                     .size(),
                 stop + 1);
        // The one source was the folder, and it went over only in part, so it does not count as
        // moved.
        QVERIFY(job->Moved().isEmpty());
    }

    // A move killed while it copies or while it removes what it copied loses nothing: each
    // file is whole in its place or at the target (or both), never half under its name.
    void aKilledMoveLosesNothing_data()
    {
        QTest::addColumn<bool>("whileRemoving");
        QTest::newRow("killed while copying") << false;
        QTest::newRow("killed while removing the sources") << true;
    }
    void aKilledMoveLosesNothing()
    {
        QFETCH(bool, whileRemoving);
        const QString other = m_dir->File(QStringLiteral("other"));
        if (!m_mounts.Tmpfs(other, "256m"))
            QSKIP("needs root to mount a tmpfs");
        const QString from = m_dir->MakeDir(QStringLiteral("from")) + QLatin1Char('/');
        const int count = 8000;
        auto name = [](int i) { return QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0')); };
        // Size and letter both depend on the number: file 1234 holds 1034 times 'm'. A truncated
        // file or one with another's content is recognised.
        auto content = [](int i) { return QByteArray(1000 + i % 100, char('a' + i % 26)); };
        for (int i = 0; i < count; ++i)
            m_dir->Make(QStringLiteral("from/tree/") + name(i), content(i));
        MakeFile(other + QStringLiteral("/tree/keep"), "there"); // no new folder: files one by one
        // fork() copies unflushed output buffers. Emptying them first keeps the child from
        // printing the parent's text a second time.
        std::fflush(nullptr);
        // A process of its own, because SIGKILL ends a whole process and the test must survive to
        // look at the files.
        const pid_t child = ::fork();
        if (child == 0) {
            TMoveJob job({from + QStringLiteral("tree")}, other);
            // Run() is called directly, so the work is done when it returns. _exit() then ends the
            // child on the spot, before it could go on into the checks and the cleanup that belong
            // to the parent.
            job.Run();
            ::_exit(0);
        }
        // The moment: the first source gone, or a tenth of the files at the target.
        const QString there = other + QStringLiteral("/tree/");
        const QString here = from + QStringLiteral("tree/");
        // Looked for without a pause: the removal of the sources takes some milliseconds only.
        QElapsedTimer clock;
        clock.start();
        bool reached = false;
        // While copying, the moment is the arrival of f0800.bin, a tenth of 8000. While removing,
        // it is the loss of f0000.bin from the source. The 60 seconds keep a stuck child from
        // holding the test for good.
        while (!reached && clock.elapsed() < 60000)
            reached = whileRemoving ? !Exists(here + name(0)) : Exists(there + name(count / 10));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked only after the child was killed and collected, so a failure here leaves no
        // process behind and no files still changing.
        QVERIFY(reached);
        // A child that got to its _exit(0) before the signal was not interrupted, and the rest
        // would prove nothing.
        QVERIFY(WIFSIGNALED(status));
        int moved = 0;
        for (int i = 0; i < count; ++i) {
            const bool inPlace = Exists(here + name(i)), atTarget = Exists(there + name(i));
            QVERIFY2(inPlace || atTarget, qPrintable(name(i)));
            if (inPlace)
                QCOMPARE(ReadAll(here + name(i)), content(i));
            if (atTarget)
                QCOMPARE(ReadAll(there + name(i)), content(i));
            moved += atTarget && !inPlace;
        }
        // A file in both places is not counted as moved. While files are still being copied no
        // source has gone, so the count is 0; once the removal has begun it is above 0.
        QCOMPARE(moved > 0, whileRemoving);
    }

    // The copy window's numbers: bytes done of all, then the speed and the time left.
    void transferNumbers_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("rate"); // bytes a second shown; 0: no speed shown
        QTest::addColumn<QString>("left");
        QTest::newRow("first moments")
            << qint64(1 << 20) << qint64(10 << 20) << qint64(500) << qint64(0) << "";
        // 5 MiB in 2 seconds are 2.5 MiB a second, written as 5 << 19, and the other 5 MiB need 2
        // seconds more.
        QTest::newRow("half way") << qint64(5 << 20) << qint64(10 << 20) << qint64(2000)
                                  << qint64(5 << 19) << "0:02";
        // 1 MiB in one second leaves 199 MiB, so 199 seconds, shown as 3:19. A speed is shown at
        // 1000 ms, while the first row has none at 500 ms.
        QTest::newRow("minutes left")
            << qint64(1 << 20) << qint64(200 << 20) << qint64(1000) << qint64(1 << 20) << "3:19";
        // With everything done there is no time left to tell, so the speed goes as well.
        QTest::newRow("done") << qint64(10 << 20) << qint64(10 << 20) << qint64(5000) << qint64(0)
                              << "";
    }
    void transferNumbers()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, ms);
        QFETCH(qint64, rate);
        QFETCH(QString, left);
        // Named outright, so the expected units and decimal comma do not depend on the locale of
        // the machine that runs the test.
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QString expected =
            ru.formattedDataSize(done) + QStringLiteral(" из ") + ru.formattedDataSize(total);
        if (rate)
            expected += QStringLiteral(", %1/с, осталось %2").arg(ru.formattedDataSize(rate), left);
        QCOMPARE(TransferNumbersText(done, total, ms), expected);
        // A total of zero gives an empty text, not "0 of 0", however much time has passed.
        QCOMPARE(TransferNumbersText(0, 0, 1000), QString());
    }
};

// A core application without a window is enough: the tests need its event loop for the job's
// signal and questions, but no display.
QTEST_GUILESS_MAIN(TestCoreMove)
#include "tst_core_move.moc"
