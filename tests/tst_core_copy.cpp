// The copy core on real trees: contents, times, modes and links; the replace answers; stopping,
// killing and resuming; copies onto or into themselves; failing writes; sources that change.
#include "CoreSupport.h"

#include "fileops/CopySources.h"
#include "fileops/TCopyJob.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/Signals.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>
#include <QLocale>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// Lets a list of answers be a column of test data, which is kept in QVariant. The macro has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(TOverwrite)

namespace {

using CoreSupport::Noise;
using CoreSupport::ReadOrMissing;

using CoreSupport::TDir;

// Lists what lies below root as sorted relative paths. Root must end with a slash, or the names
// would begin with one. Hidden entries are included, so a forgotten temporary file makes a
// comparison fail.
QStringList Tree(const QString &root)
{
    QStringList names;
    // System brings in dangling links and pipes, which a plain listing leaves out. Linked folders
    // are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next().mid(root.size()));
    names.sort();
    return names;
}

// Looks at a link itself, not at what it names. A missing entry gives 0.
mode_t Mode(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// readlink writes no ending zero, so the length it returns is needed to build the array. The
// marker text keeps a missing or ordinary entry apart from a link.
QByteArray LinkText(const QString &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n < 0 ? QByteArray("<not a link>") : QByteArray(buf, n);
}

// Whole seconds of the entry's own time, also for a link; -1 when it does not exist.
qint64 MTime(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// A partial copy carries this extended attribute. Its presence with some content is what counts
// here, not what it says.
bool HasPartialMark(const QString &path)
{
    char buf[256];
    return ::lgetxattr(QFile::encodeName(path).constData(), "user.tavrix.partial", buf,
                       sizeof buf) > 0;
}

// Runs \a body in a child process (as the unprivileged "nobody" when \a asNobody) and returns
// its wait status: what a signal or a set-up of the whole process does stays in the child.
int InChild(const std::function<int()> &body, bool asNobody = false)
{
    // Empties the output buffers before the fork; otherwise the child would hold a copy of pending
    // text and could print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child leaves through _exit, so the destructors of the parent's objects do not run in it
    // and cannot remove the temporary folders that the parent still uses.
    if (pid == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Status 99 tells a failed change of user from a result of the body.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                         ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

// A copy stopped after its first chunk of \a file into \a folder, with resuming on: what a
// stopped copy leaves for the next one.
void LeavePartial(const QString &file, const QString &folder, qint64 chunk)
{
    // The file has to be longer than one chunk. The target then holds exactly that many bytes and
    // carries the partial mark, and tests count on both.
    TCopyJob first({file}, folder);
    first.AutoResume = true;
    first.ChunkSize = chunk;
    first.OnChunk = [&](qint64) { first.Cancel(); };
    first.Run();
}

} // namespace

// A test lays out source and target folders, sets a job's options and callbacks, and then calls
// Run, after which the results can be read. Start is used instead where the copy must go on beside
// the test's own thread. OnChunk is the lever for events in mid-copy: it runs after a chunk, so a
// test can stop the job, kill the process or change a source at a known byte.
class TestCoreCopy : public QObject
{
    Q_OBJECT
private slots:
    void copiesFilesTreesTimesModesAndLinks()
    {
        TDir src, dst;
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1'200'000'000);
        src.Make(QStringLiteral("one.txt"), "first", old);
        // Three times the chunk size set below, so this file takes more than one round of reading
        // and writing.
        src.Make(QStringLiteral("two.bin"), Noise(3 << 20, 1));
        src.Make(QStringLiteral("tree/a.txt"), "a");
        src.Make(QStringLiteral("tree/deep/er/b.txt"), "bee", old);
        const QString script = src.Make(QStringLiteral("tree/run.sh"), "#!/bin/sh\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup);
        const QString ro = src.Make(QStringLiteral("tree/readonly.txt"), "ro");
        ::chmod(QFile::encodeName(ro).constData(), 0444);
        QVERIFY(
            QFile::link(QStringLiteral("deep/er/b.txt"), src.File(QStringLiteral("tree/link"))));
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/x"),
                            src.File(QStringLiteral("tree/dangling"))));
        src.MakeDir(QStringLiteral("tree/empty"));
        ::chmod(QFile::encodeName(src.File(QStringLiteral("tree/deep"))).constData(), 0750);
        const QDateTime dirTime = QDateTime::fromSecsSinceEpoch(1'100'000'000);
        {
            // Set after the folder's content is made, because adding an entry changes a folder's
            // time. The copy has to observe the same order in the target.
            const struct timespec times[2] = {{1'100'000'000, 0}, {1'100'000'000, 0}};
            ::utimensat(AT_FDCWD,
                        QFile::encodeName(src.File(QStringLiteral("tree/deep"))).constData(), times,
                        0);
        }

        // The tree is given with a slash at its end and must still arrive as "tree", not as its
        // bare content.
        TCopyJob job({src.File(QStringLiteral("one.txt")), src.File(QStringLiteral("two.bin")),
                      src.File(QStringLiteral("tree/"))},
                     dst.Path());
        job.ChunkSize = 1 << 20;
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join(QLatin1Char('\n'))));
        QVERIFY(job.Notices().isEmpty());

        QCOMPARE(Tree(dst.Path()), Tree(src.Path()));
        for (const QString &rel : Tree(src.Path())) {
            const QFileInfo a(src.File(rel)), b(dst.File(rel));
            QVERIFY2(a.isSymLink() == b.isSymLink(), qPrintable(rel));
            // A link is compared by its text alone. The dangling one has no content to read, and
            // following the other would test its file twice.
            if (a.isSymLink()) {
                QCOMPARE(LinkText(dst.File(rel)), LinkText(src.File(rel)));
                continue;
            }
            QCOMPARE(Mode(dst.File(rel)), Mode(src.File(rel)));
            QCOMPARE(MTime(dst.File(rel)), MTime(src.File(rel)));
            if (a.isFile())
                QVERIFY2(ReadOrMissing(dst.File(rel)) == ReadOrMissing(src.File(rel)),
                         qPrintable(rel));
        }
        QCOMPARE(MTime(dst.File(QStringLiteral("tree/deep"))), dirTime.toSecsSinceEpoch());
        QCOMPARE(MTime(dst.File(QStringLiteral("one.txt"))), old.toSecsSinceEpoch());
        QCOMPARE(Mode(dst.File(QStringLiteral("tree/readonly.txt"))), mode_t(0444));
        // Links stay links with their own text, dangling or not.
        QCOMPARE(LinkText(dst.File(QStringLiteral("tree/dangling"))), QByteArray("/nonexistent/x"));
        QCOMPARE(LinkText(dst.File(QStringLiteral("tree/link"))), QByteArray("deep/er/b.txt"));

        const TCopyProgress p = job.Progress();
        // The terms are one.txt, two.bin, a.txt, b.txt, the ten bytes of the script and
        // readonly.txt. Folders and links add no bytes to the total.
        QCOMPARE(p.totalBytes, qint64(5 + (3 << 20) + 1 + 3 + 10 + 2));
        QCOMPARE(p.doneBytes, p.totalBytes);
        QCOMPARE(p.doneFiles, p.totalFiles);
        ::chmod(QFile::encodeName(dst.File(QStringLiteral("tree/readonly.txt"))).constData(), 0644);
    }

    void missingFoldersAreMergedOrCreated()
    {
        TDir src, dst;
        // The folder tree exists on both sides with different files, so it is merged, while sub is
        // missing in the target and has to be made.
        src.Make(QStringLiteral("tree/sub/new.txt"), "new");
        src.Make(QStringLiteral("tree/keep.txt"), "mine");
        dst.Make(QStringLiteral("tree/other.txt"), "theirs");
        const mode_t before = Mode(dst.File(QStringLiteral("tree")));
        TCopyJob job({src.File(QStringLiteral("tree"))}, dst.Path());
        job.Run();
        QVERIFY(job.Succeeded());
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("tree/sub/new.txt"))), QByteArray("new"));
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("tree/other.txt"))), QByteArray("theirs"));
        QCOMPARE(Mode(dst.File(QStringLiteral("tree"))), before); // not ours: left as it was
    }

    void overwriteAnswers_data()
    {
        QTest::addColumn<QList<TOverwrite>>("answers");
        QTest::addColumn<QString>("expected"); // per file a, b, c: N new, O old
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("success");
        using O = TOverwrite;
        // A row lists the answers in the order of the questions. Answers for one file settle that
        // file alone, so three files need three questions.
        QTest::newRow("replace one")
            << QList<O>{O::Replace, O::Skip, O::Skip} << "NOO" << 3 << true;
        // The first file is skipped and the second answer covers b and c together, which leaves
        // two questions and "ONN".
        QTest::newRow("replace all") << QList<O>{O::Skip, O::ReplaceAll} << "ONN" << 2 << true;
        QTest::newRow("skip") << QList<O>{O::Skip, O::Replace, O::Skip} << "ONO" << 3 << true;
        QTest::newRow("skip all") << QList<O>{O::Replace, O::SkipAll} << "NOO" << 2 << true;
        // Cancel at the second file does not undo the first, so a stays new while b and c stay
        // old.
        QTest::newRow("cancel") << QList<O>{O::Replace, O::Cancel} << "NOO" << 2 << false;
    }
    void overwriteAnswers()
    {
        QFETCH(QList<TOverwrite>, answers);
        QFETCH(QString, expected);
        QFETCH(int, questions);
        QFETCH(bool, success);
        TDir src, dst;
        for (const char *n : {"a", "b", "c"}) {
            src.Make(QStringLiteral("f/%1").arg(QLatin1String(n)), QByteArray("new ") + n);
            // Old and new differ in length, 12 and 5 bytes, so sizes swapped in the question would
            // be noticed.
            dst.Make(QStringLiteral("f/%1").arg(QLatin1String(n)),
                     QByteArray("old ") + n + " longer");
        }
        TCopyJob job({src.File(QStringLiteral("f"))}, dst.Path());
        QList<TCopyConflict> asked;
        job.AskOverwrite = [&](const TCopyConflict &c) {
            asked.append(c);
            // The list gives the answer for this question by its number. A question beyond the
            // list gets Cancel, so it cannot go on asking and shows in the count.
            return answers.value(asked.size() - 1, TOverwrite::Cancel);
        };
        job.Run();
        QCOMPARE(asked.size(), questions);
        // The first question is about a, so the files of a folder are taken in order of name.
        QCOMPARE(asked.first().source, src.File(QStringLiteral("f/a")));
        QCOMPARE(asked.first().target, dst.File(QStringLiteral("f/a")));
        QCOMPARE(asked.first().sourceSize, qint64(5));
        QCOMPARE(asked.first().targetSize, qint64(12));
        QCOMPARE(job.Succeeded(), success);
        // Skipped files do not spoil success; in these rows just a cancelled job counts as not
        // succeeded.
        QCOMPARE(job.WasCancelled(), !success);
        QString got;
        for (const char *n : {"a", "b", "c"})
            got += ReadOrMissing(dst.File(QStringLiteral("f/%1").arg(QLatin1String(n))))
                           .startsWith("new")
                       ? u'N'
                       : u'O';
        QCOMPARE(got, expected);
        QCOMPARE(Tree(dst.Path()), QStringList({"f", "f/a", "f/b", "f/c"})); // no temporary left
    }

    void replacedSymlinkIsReplacedNotFollowed()
    {
        TDir src, dst, elsewhere;
        src.Make(QStringLiteral("x.txt"), "copy");
        const QString victim = elsewhere.Make(QStringLiteral("victim.txt"), "untouched");
        // Opening this name for writing would follow the link and overwrite victim.txt. The link
        // has to give way to a regular file instead.
        QVERIFY(QFile::link(victim, dst.File(QStringLiteral("x.txt"))));
        TCopyJob job({src.File(QStringLiteral("x.txt"))}, dst.Path());
        job.AskOverwrite = [](const TCopyConflict &) { return TOverwrite::Replace; };
        job.Run();
        QVERIFY(job.Succeeded());
        QVERIFY(!QFileInfo(dst.File(QStringLiteral("x.txt"))).isSymLink());
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("x.txt"))), QByteArray("copy"));
        QCOMPARE(ReadOrMissing(victim), QByteArray("untouched"));
    }

    void fileOntoItselfIsSkipped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("same folder") << "same";
        QTest::newRow("hard link in target") << "hardlink";
        QTest::newRow("target through a linked folder") << "linkdir";
    }
    void fileOntoItselfIsSkipped()
    {
        QFETCH(QString, how);
        TDir src, dst;
        const QByteArray content = Noise(200'000, 7);
        const QString file = src.Make(QStringLiteral("self.bin"), content);
        // The rows reach the same file in three ways: by the same path, by a second hard link, and
        // through a link to its folder. In the last one the assignment inside the check makes the
        // link the target.
        QString target = dst.Path();
        if (how == QLatin1String("same"))
            target = src.Path();
        else if (how == QLatin1String("hardlink"))
            QCOMPARE(::link(QFile::encodeName(file).constData(),
                            QFile::encodeName(dst.File(QStringLiteral("self.bin"))).constData()),
                     0);
        else
            QVERIFY(QFile::link(src.Path(), target = dst.File(QStringLiteral("via"))));
        bool asked = false;
        TCopyJob job({file}, target);
        // Resuming and a Replace answer are both on, so a missed recognition would lead to
        // writing. Writing to the target would destroy the source, which is the same file.
        job.AutoResume = true;
        job.AskOverwrite = [&](const TCopyConflict &) {
            asked = true;
            return TOverwrite::Replace;
        };
        job.Run();
        QVERIFY(!asked);
        QVERIFY(job.Errors().isEmpty());
        // The skipped file is told as a notice and not as an error, with its source path in the
        // text.
        QCOMPARE(job.Notices().size(), 1);
        QVERIFY(job.Notices().first().contains(file));
        QCOMPARE(ReadOrMissing(file), content);
    }

    void folderIntoItselfIsRefused_data()
    {
        QTest::addColumn<QString>("target"); // relative to the source folder's parent
        QTest::newRow("into itself") << "tree";
        QTest::newRow("into a sub-folder") << "tree/sub/deeper";
        // An empty target is the parent folder, where the copy of tree would land on tree itself.
        QTest::newRow("onto itself") << "";
    }
    void folderIntoItselfIsRefused()
    {
        QFETCH(QString, target);
        TDir root;
        root.Make(QStringLiteral("tree/sub/deeper/f.txt"), "f");
        root.Make(QStringLiteral("other.txt"), "o");
        const QStringList before = Tree(root.Path());
        // The harmless file comes first in the list. The whole list therefore has to be checked
        // before the first one is copied.
        TCopyJob job({root.File(QStringLiteral("other.txt")), root.File(QStringLiteral("tree"))},
                     root.File(target));
        job.Run();
        QVERIFY(!job.Succeeded());
        QCOMPARE(job.Errors().size(), 1);
        // The check looks for a piece of the message that the user sees, so a new wording in the
        // program needs the same change here.
        QVERIFY(job.Errors().first().contains(QStringLiteral("сама в себя")));
        QCOMPARE(Tree(root.Path()), before); // nothing written, not even the first file
    }

    void stoppedCopyLeavesNoPartialFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a file") << true;
    }
    void stoppedCopyLeavesNoPartialFile()
    {
        QFETCH(bool, existing);
        TDir src, dst;
        const QString file = src.Make(QStringLiteral("big.bin"), Noise(2 << 20, 3));
        if (existing)
            dst.Make(QStringLiteral("big.bin"), "the old one");
        TCopyJob job({file}, dst.Path());
        // The file has 32 chunks of this size, so stopping at the second leaves most of it
        // uncopied.
        job.ChunkSize = 64 << 10;
        job.AskOverwrite = [](const TCopyConflict &) { return TOverwrite::Replace; };
        int chunks = 0;
        job.OnChunk = [&](qint64) {
            if (++chunks == 2)
                job.Cancel();
        };
        job.Run();
        // No further chunk may be written once Cancel was called from the callback.
        QCOMPARE(chunks, 2);
        QVERIFY(job.WasCancelled());
        QVERIFY(!job.Succeeded());
        // The old file can survive the stop because the new content does not go under its name
        // before it is complete.
        QCOMPARE(Tree(dst.Path()), existing ? QStringList{"big.bin"} : QStringList{});
        if (existing)
            QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("big.bin"))), QByteArray("the old one"));
    }

    void stoppedCopyLeavesNoEmptyFolderOfItsOwn_data()
    {
        QTest::addColumn<int>("stopAt");  // the chunk whose end stops the copy
        QTest::addColumn<bool>("resume"); // auto-resume while folders are made (off at the stop)
        QTest::addColumn<QStringList>("left");
        // A file takes two chunks of 64 KB, so chunk 1 ends inside a.bin and chunk 3 inside
        // sub/b.bin. In the second case the finished a.bin keeps tree alive, while sub would be
        // empty and must go.
        QTest::newRow("in the first file") << 1 << false << QStringList{};
        QTest::newRow("in the second file") << 3 << false << QStringList{"tree", "tree/a.bin"};
        // Auto-resume makes the folders under their names; the tick off at the stop drops the
        // stopped file, and with it the folders made for it.
        QTest::newRow("auto-resume, in the first file") << 1 << true << QStringList{};
        QTest::newRow("auto-resume, in the second file")
            << 3 << true << QStringList{"tree", "tree/a.bin"};
    }
    void stoppedCopyLeavesNoEmptyFolderOfItsOwn()
    {
        QFETCH(int, stopAt);
        QFETCH(bool, resume);
        QFETCH(QStringList, left);
        TDir src, dst;
        src.Make(QStringLiteral("tree/a.bin"), Noise(128 << 10, 4));
        src.Make(QStringLiteral("tree/sub/b.bin"), Noise(128 << 10, 5));
        TCopyJob job({src.File(QStringLiteral("tree"))}, dst.Path());
        job.ChunkSize = 64 << 10;
        job.AutoResume = resume;
        int chunks = 0;
        job.OnChunk = [&](qint64) {
            if (++chunks == stopAt) {
                // The tick goes off before the stop, since its state at that moment decides
                // whether the partial file is kept.
                job.AutoResume = false;
                job.Cancel();
            }
        };
        job.Run();
        QVERIFY(job.WasCancelled());
        QCOMPARE(Tree(dst.Path()), left);
    }

    void autoResumeFinishesTruncatedTarget()
    {
        TDir src, dst;
        // 1,060,921 bytes, which is not a multiple of the chunk size, so the last chunk of the
        // resumed copy is a short one.
        const QByteArray content = Noise((1 << 20) + 12345, 11);
        const QString file = src.Make(QStringLiteral("r.bin"), content);
        // A first copy stopped part way keeps its partial file when resuming is on.
        TCopyJob first({file}, dst.Path());
        first.AutoResume = true;
        first.ChunkSize = 100'000;
        first.OnChunk = [&](qint64) { first.Cancel(); };
        first.Run();
        QVERIFY(first.WasCancelled());
        QCOMPARE(QFileInfo(dst.File(QStringLiteral("r.bin"))).size(), qint64(100'000));

        TCopyJob job({file}, dst.Path());
        job.AutoResume = true;
        bool asked = false;
        job.AskOverwrite = [&](const TCopyConflict &) {
            asked = true;
            return TOverwrite::Skip;
        };
        qint64 written = 0;
        // The callback receives the size of the chunk just written, so the sum tells a resumed
        // copy from one begun anew.
        job.OnChunk = [&](qint64 n) { written += n; };
        job.Run();
        QVERIFY(job.Succeeded());
        QVERIFY(!asked);
        // 960,921 bytes: the 100,000 already there are not written again.
        QCOMPARE(written, content.size() - 100'000);
        QVERIFY(ReadOrMissing(dst.File(QStringLiteral("r.bin"))) == content);
        // The source's time is put on at the end of a resumed copy too.
        QCOMPARE(MTime(dst.File(QStringLiteral("r.bin"))), MTime(file));
    }

    void autoResumeOnlyOurPartials_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("after"); // "source": copied whole; "kept": target as it was
        QTest::newRow("our partial") << "partial" << true << false << "source";
        QTest::newRow("our partial, resume off") << "partial" << false << true << "kept";
        QTest::newRow("our partial, changed in the middle") << "middle" << true << true << "kept";
        // The source gets another time after the partial was made, so the kept bytes may belong to
        // older content and the user is asked.
        QTest::newRow("our partial of an older source") << "touched" << true << true << "kept";
        QTest::newRow("our partial, empty") << "empty" << true << false << "source";
        QTest::newRow("another file with the same start") << "unmarked" << true << true << "kept";
        // A target of equal size and time counts as copied already. It is left alone with no
        // question, though its bytes differ here.
        QTest::newRow("same size and time") << "equal" << true << false << "kept";
        QTest::newRow("same size, other time") << "othertime" << true << true << "kept";
        QTest::newRow("same size and time, resume off") << "equal" << false << true << "kept";
    }
    void autoResumeOnlyOurPartials()
    {
        QFETCH(QString, how);
        QFETCH(bool, resume);
        QFETCH(bool, asked);
        QFETCH(QString, after);
        TDir src, dst;
        const QByteArray content = Noise(300'000, 5);
        const QString file = src.Make(QStringLiteral("r.bin"), content);
        const QString target = dst.File(QStringLiteral("r.bin"));
        // The source is made without a time of its own, so the "equal" row holds only while Make's
        // default is this same second.
        const QDateTime time = QDateTime::fromSecsSinceEpoch(1'000'000'000);
        if (how == QLatin1String("unmarked")) {
            // The first half of the very same content, but without the mark. Matching bytes alone
            // must not make the copy append to somebody else's file.
            dst.Make(QStringLiteral("r.bin"), content.left(150'000));
        } else if (how == QLatin1String("equal") || how == QLatin1String("othertime")) {
            dst.Make(QStringLiteral("r.bin"), Noise(300'000, 6),
                     how == QLatin1String("equal") ? time : time.addSecs(60));
        } else {
            LeavePartial(file, dst.Path(), 100'000);
            QVERIFY(HasPartialMark(target));
            QFile partial(target);
            QVERIFY(partial.open(QIODevice::ReadWrite));
            if (how == QLatin1String("middle")) {
                // The last block still matches: only the whole prefix tells.
                partial.seek(10);
                partial.write("X");
            } else if (how == QLatin1String("empty")) {
                // The mark stays on the emptied file, so this is still a partial of ours, with
                // nothing in it to compare. The copy starts at byte 0.
                partial.resize(0);
            }
            partial.close();
            if (how == QLatin1String("touched")) {
                QFile source(file);
                QVERIFY(source.open(QIODevice::ReadWrite));
                QVERIFY(source.setFileTime(time.addSecs(5), QFileDevice::FileModificationTime));
            }
        }
        // Read after the tampering, so it serves both as the state to be kept and as the number of
        // bytes that need no writing.
        const QByteArray before = ReadOrMissing(target);

        TCopyJob job({file}, dst.Path());
        job.AutoResume = resume;
        bool wasAsked = false;
        job.AskOverwrite = [&](const TCopyConflict &) {
            wasAsked = true;
            // Skip leaves the target alone, so a change in a "kept" row would have to come from
            // before the question.
            return TOverwrite::Skip;
        };
        qint64 written = 0;
        job.OnChunk = [&](qint64 n) { written += n; };
        job.Run();
        QVERIFY(job.Succeeded());
        QCOMPARE(wasAsked, asked);
        if (after == QLatin1String("source")) {
            QVERIFY(ReadOrMissing(target) == content);
            // 200,000 bytes for the ordinary partial, and the full 300,000 for the emptied one.
            QCOMPARE(written, content.size() - before.size());
            QVERIFY(!HasPartialMark(target)); // whole now: no later copy resumes it
        } else {
            QVERIFY(ReadOrMissing(target) == before);
            QCOMPARE(written, qint64(0));
        }
    }

    void autoResumeTickReadAtStop_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("atStop");
        QTest::newRow("off, then on") << false << true;
        QTest::newRow("on, then off") << true << false;
        QTest::newRow("on") << true << true;
        QTest::newRow("off") << false << false;
    }
    void autoResumeTickReadAtStop()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, atStop);
        TDir src, dst;
        const QByteArray content = Noise(1 << 20, 21);
        const QString file = src.Make(QStringLiteral("t.bin"), content);
        TCopyJob job({file}, dst.Path());
        job.AutoResume = atStart;
        job.ChunkSize = 64 << 10;
        int chunks = 0;
        job.OnChunk = [&](qint64) {
            // The first chunk switches the tick and the third stops the copy, so the job has to
            // look at the tick when it stops and not remember its first state.
            if (++chunks == 1)
                job.AutoResume = atStop;
            else if (chunks == 3)
                job.Cancel();
        };
        job.Run();
        QVERIFY(job.WasCancelled());
        // Kept only as a partial file that the next copy resumes; otherwise nothing is left.
        QCOMPARE(Tree(dst.Path()), atStop ? QStringList{"t.bin"} : QStringList{});
        if (!atStop)
            return;
        // Three whole chunks, 196,608 bytes, were written before the stop and are all kept.
        QCOMPARE(QFileInfo(dst.File(QStringLiteral("t.bin"))).size(), qint64(3 * (64 << 10)));
        // A second job must accept what was left, also in the row where resuming was off when the
        // file was begun.
        TCopyJob next({file}, dst.Path());
        next.AutoResume = true;
        bool asked = false;
        next.AskOverwrite = [&](const TCopyConflict &) {
            asked = true;
            return TOverwrite::Skip;
        };
        next.Run();
        QVERIFY(next.Succeeded());
        QVERIFY(!asked);
        QVERIFY(ReadOrMissing(dst.File(QStringLiteral("t.bin"))) == content);
    }

    void namesThatAreNotUtf8KeepTheirBytes()
    {
        // "bad\xff" and its decoy "bad\xef\xbf\xbd" ("bad" + U+FFFD) look the same on the
        // screen; the copy must take the very file it was given, inside folders too.
        TDir src, dst;
        // Works on the raw bytes of the path. Ordinary decoding to a QString would turn \xff into
        // U+FFFD, which is the decoy's name.
        auto write = [](const QByteArray &path, const QByteArray &content) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, content.constData(), content.size()), content.size());
            ::close(fd);
        };
        const QByteArray root = QFile::encodeName(src.Path());
        // A hex escape swallows the hex digits that follow it, so a dot or a slash comes after the
        // foreign byte in these names; a letter from a to f would become part of the number.
        write(root + "bad\xff.txt", "meant");
        write(root + "bad\xef\xbf\xbd.txt", "decoy");
        QVERIFY(::mkdir((root + "dir\xfe").constData(), 0755) == 0);
        write(root + "dir\xfe/in\xfd.txt", "inner");

        // The file's name is handed to the job directly, while the one inside the folder has to
        // keep its foreign byte as the job walks the tree.
        TCopyJob job({NameFromNative(root + "bad\xff.txt"), NameFromNative(root + "dir\xfe")},
                     dst.Path());
        job.Run();
        QVERIFY(job.Succeeded());
        const QByteArray out = QFile::encodeName(dst.Path());
        auto read = [](const QByteArray &path) {
            QByteArray data(64, 0);
            const int fd = ::open(path.constData(), O_RDONLY);
            if (fd < 0)
                return QByteArray("<missing>");
            data.resize(::read(fd, data.data(), data.size()));
            ::close(fd);
            return data;
        };
        QCOMPARE(read(out + "bad\xff.txt"), QByteArray("meant"));
        // A decoy in the target would mean that the foreign byte was replaced somewhere on the way
        // to opening the source.
        QCOMPARE(read(out + "bad\xef\xbf\xbd.txt"), QByteArray("<missing>"));
        QCOMPARE(read(out + "dir\xfe/in\xfd.txt"), QByteArray("inner"));
    }

    void killedCopyLeavesNoHalfFileUnderItsName_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("tree");
        QTest::newRow("file, resume off") << false << false;
        QTest::newRow("file, resume on") << true << false;
        QTest::newRow("new folder, resume off") << false << true;
        QTest::newRow("new folder, resume on") << true << true;
    }
    void killedCopyLeavesNoHalfFileUnderItsName()
    {
        QFETCH(bool, resume);
        QFETCH(bool, tree);
        TDir src, dst;
        const QByteArray content = Noise(1 << 20, 17);
        const QString file =
            src.Make(tree ? QStringLiteral("t/sub/k.bin") : QStringLiteral("k.bin"), content);
        const QString source = tree ? src.File(QStringLiteral("t")) : file;
        const QString name = tree ? QStringLiteral("t/sub/k.bin") : QStringLiteral("k.bin");
        // Another copy's temporary whose process still runs (init) is not touched.
        const QString alive = dst.Make(QStringLiteral(".tavrix-part-1-7"), "in use");
        // SIGKILL cannot be caught, so no clean-up runs and the folder shows what a crash would
        // leave. It strikes after the first 64 KB.
        const int status = InChild([&] {
            TCopyJob job({source}, dst.Path());
            job.AutoResume = resume;
            job.ChunkSize = 64 << 10;
            job.OnChunk = [](qint64) { ::raise(SIGKILL); };
            job.Run();
            return 0;
        });
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QStringList left = Tree(dst.Path());
        left.removeOne(QStringLiteral(".tavrix-part-1-7"));
        if (resume) {
            // The sorted list ends with the deepest path, which is the file itself under its final
            // name.
            QCOMPARE(left.last(), name);
            QVERIFY(HasPartialMark(dst.File(name)));
        } else {
            // Nothing under its name, and what is left is named as ours with the killed
            // process's id.
            QVERIFY(!left.isEmpty());
            for (const QString &path : left) {
                QVERIFY2(path.startsWith(tree ? QStringLiteral(".tavrix-dir-")
                                              : QStringLiteral(".tavrix-part-")),
                         qPrintable(path));
                // The first part of the path is split at its hyphens, and the third piece is the
                // process id: in ".tavrix-part-1234-1" that would be 1234. It must be above 1, the
                // id used for the live copy's file.
                QVERIFY(
                    path.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('-'), 2, 2).toInt() >
                    1);
            }
        }
        // The killed process has ended and been waited for, so its id no longer names a running
        // copy and its leftovers may be removed.
        TCopyJob next({source}, dst.Path());
        next.AutoResume = resume;
        bool asked = false;
        next.AskOverwrite = [&](const TCopyConflict &) {
            asked = true;
            return TOverwrite::Skip;
        };
        qint64 written = 0;
        next.OnChunk = [&](qint64 n) { written += n; };
        next.Run();
        QVERIFY(next.Succeeded());
        QVERIFY(!asked);
        QVERIFY(ReadOrMissing(dst.File(name)) == content);
        // A resumed copy writes 983,040 bytes, one chunk less than the file. Otherwise the killed
        // copy's chunk is thrown away and all 1,048,576 are written.
        QCOMPARE(written, resume ? content.size() - (64 << 10) : content.size());
        // The dead copy's temporary is gone; the live one's stays.
        const QStringList whole = tree ? QStringList({".tavrix-part-1-7", "t", "t/sub", name})
                                       : QStringList({".tavrix-part-1-7", name});
        QCOMPARE(Tree(dst.Path()), whole);
        QCOMPARE(ReadOrMissing(alive), QByteArray("in use"));
    }

    void fileSizeLimitIsReportedNotFatal()
    {
        TDir src, dst;
        const QString file = src.Make(QStringLiteral("big.bin"), Noise(1 << 20, 9));
        const QString expected = SystemErrorText(EFBIG);
        // The signal's default ends the process: only the program's own set-up may change that.
        const int status = InChild([&] {
            // Puts back the deadly default in case the parent had changed it, so that the next
            // call alone has to prevent the death of the child.
            std::signal(SIGXFSZ, SIG_DFL);
            IgnoreFileSizeSignal();
            // The first 64 KB chunk fits under 100 KB and the second crosses the limit, so the
            // failure comes in mid-file. The limit is set in the child and does not touch the test
            // process.
            struct rlimit small = {100 << 10, 100 << 10};
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                return 2;
            TCopyJob job({file}, dst.Path());
            job.ChunkSize = 64 << 10;
            job.Run();
            const bool reported = !job.Succeeded() && job.Errors().size() == 1 &&
                                  job.Errors().first().contains(expected) &&
                                  job.Errors().first().contains(file);
            // The status tells where it failed: 2 when the limit could not be set, 3 when the
            // job's report was not as expected.
            return reported ? 0 : 3;
        });
        QVERIFY2(WIFEXITED(status), "the copy was killed by the file-size limit");
        QCOMPARE(WEXITSTATUS(status), 0);
        // What was written before the failure must be gone as well.
        QCOMPARE(Tree(dst.Path()), QStringList{});
    }

    void sparseFileKeepsItsHoles()
    {
        TDir src, dst;
        const QString file = src.File(QStringLiteral("sparse.img"));
        const qint64 size = qint64(256) << 20;
        const QByteArray a = Noise(4096, 1), b = Noise(8192, 2), c = Noise(4096, 3);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Makes the file one single hole of 256 MB; the three writes below then fill 16 KB of
            // it.
            QVERIFY(f.resize(size));
            f.seek(0);
            f.write(a);
            f.seek(100 << 20);
            f.write(b);
            // The data ends 5,904 bytes before the end of the file. A copy that stops at the last
            // data would come out too short.
            f.seek(size - 10'000); // data ending before the end: a hole at the end too
            f.write(c);
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // st_blocks counts units of 512 bytes. More than 1 MB in use for 16 KB of data means that
        // the holes were filled already in the source.
        if (qint64(st.st_blocks) * 512 > (1 << 20))
            QSKIP("this file system keeps no holes");
        TCopyJob job({file}, dst.Path());
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join(QLatin1Char('\n'))));
        const QString copy = dst.File(QStringLiteral("sparse.img"));
        struct stat out;
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &out), 0);
        QCOMPARE(qint64(out.st_size), size);
        // The size of the file says nothing about holes, so the space in use is measured. 1 MB
        // leaves room for the file system's rounding.
        QVERIFY2(qint64(out.st_blocks) * 512 <= (1 << 20),
                 qPrintable(QString::number(qint64(out.st_blocks) * 512)));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(4096) == a);
        f.seek(100 << 20);
        QVERIFY(f.read(8192) == b);
        f.seek(size - 10'000);
        QVERIFY(f.read(4096) == c);
        // A place inside a hole has to read as zeros, as in the source.
        f.seek(50 << 20);
        QCOMPARE(f.read(4096), QByteArray(4096, '\0'));
        // Skipped holes count as done, or the progress would stop far below the total.
        QCOMPARE(job.Progress().doneBytes, size);
    }

    void folderIntoItselfThroughBindMountIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("a bind mount needs root");
        TDir root, other;
        root.Make(QStringLiteral("tree/sub/f.txt"), "f");
        const QString mountPoint = other.MakeDir(QStringLiteral("m"));
        // After this the same folder can be reached by two unrelated paths, so comparing path
        // texts cannot show that the target is inside the source.
        if (::mount(QFile::encodeName(root.File(QStringLiteral("tree"))).constData(),
                    QFile::encodeName(mountPoint).constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("bind mounts cannot be made here");
        // The target's path names no folder of the source, yet it lies inside it.
        TCopyJob job({root.File(QStringLiteral("tree"))}, mountPoint + QStringLiteral("/sub"));
        job.Run();
        // The tree is listed and the mount undone before the checks, because a failing check
        // returns at once and would leave the mount in place while the temporary folders are
        // removed.
        const QStringList inside = Tree(root.File(QStringLiteral("tree/")));
        ::umount(QFile::encodeName(mountPoint).constData());
        QVERIFY(!job.Succeeded());
        QCOMPARE(job.Errors().size(), 1);
        QVERIFY(job.Errors().first().contains(QStringLiteral("сама в себя")));
        QCOMPARE(inside, QStringList({"sub", "sub/f.txt"}));
    }

    void sourceTurnedIntoPipeDoesNotHang()
    {
        TDir src, dst;
        src.Make(QStringLiteral("a.bin"), Noise(1 << 20, 4));
        const QString pipe = src.Make(QStringLiteral("b.txt"), "b");
        src.Make(QStringLiteral("c.txt"), "c");
        TCopyJob job({src.Path()}, dst.Path());
        job.ChunkSize = 64 << 10;
        bool swapped = false;
        // The file b.txt becomes a pipe while a.bin is being copied. Opening a pipe for reading
        // normally blocks until somebody opens it for writing, and nobody does here.
        job.OnChunk = [&](qint64) {
            if (!swapped) {
                swapped = true;
                QFile::remove(pipe);
                ::mkfifo(QFile::encodeName(pipe).constData(), 0644);
            }
        };
        // The copy runs beside this thread, so that a hang ends in a time-out here instead of
        // blocking the test.
        QSignalSpy finished(&job, &TCopyJob::Finished);
        job.Start();
        if (!finished.wait(10000)) {
            // Let the blocked open go, so that the test ends and says why.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            // With a writer present the blocked open returns, so the copying thread can see the
            // cancel and Wait can end. The descriptor is closed after that.
            job.Cancel();
            job.Wait();
            if (fd >= 0)
                ::close(fd);
            QFAIL("the copy hung on a pipe");
        }
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join(QLatin1Char('\n'))));
        // The pipe is left out with a notice, and c.txt, which comes after it, is still copied.
        QCOMPARE(job.Notices().size(), 1);
        QVERIFY(job.Notices().first().contains(pipe));
        // The path ends with a slash, which has to be cut for fileName to give the folder's name.
        // The source folder itself is copied, so the results lie below that name.
        const QString base = QFileInfo(src.Path().chopped(1)).fileName();
        QCOMPARE(Tree(dst.Path()), QStringList({base, base + "/a.bin", base + "/c.txt"}));
    }

    void sourceChangedWhileCopiedIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("grown") << "grow";
        QTest::newRow("rewritten, same size") << "rewrite";
    }
    void sourceChangedWhileCopiedIsReported()
    {
        QFETCH(QString, how);
        TDir src, dst;
        const QString changing = src.Make(QStringLiteral("a.bin"), Noise(1 << 20, 8));
        src.Make(QStringLiteral("b.txt"), "after");
        TCopyJob job({src.Path()}, dst.Path());
        job.ChunkSize = 64 << 10;
        bool changed = false;
        // The change is made once, after the first 64 KB, when most of the file is still to be
        // read.
        job.OnChunk = [&](qint64) {
            if (changed)
                return;
            changed = true;
            QFile f(changing);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (how == QLatin1String("truncate")) {
                // Longer than the part already copied and shorter than the whole, so the end comes
                // earlier than the job was told.
                f.resize(100'000);
            } else if (how == QLatin1String("grow")) {
                f.seek(f.size());
                f.write("more");
            } else {
                // Lies beyond the copied part, so old and new bytes would be mixed in the copy.
                // The size stays the same, which leaves the time to show the change.
                f.seek(500'000);
                f.write("new bytes");
                // Written out before the time is set, as a later write from the buffer would set
                // the time anew.
                f.flush();
                f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            }
        };
        job.Run();
        QVERIFY(!job.Succeeded());
        QVERIFY(!job.WasCancelled());
        QCOMPARE(job.Errors().size(), 1);
        QVERIFY2(job.Errors().first().contains(QStringLiteral("изменился во время копирования")),
                 qPrintable(job.Errors().first()));
        QVERIFY(job.Errors().first().contains(changing));
        // The copy matching neither version is not kept; the rest of the copy goes on.
        const QString base = QFileInfo(src.Path().chopped(1)).fileName();
        QCOMPARE(Tree(dst.Path()), QStringList({base, base + "/b.txt"}));
    }

    void replaceInFolderUserCannotWrite()
    {
        // Root is not held back by permissions, so in that case the copy is run as another user in
        // a child process.
        const bool root = ::geteuid() == 0;
        TDir src, dst;
        src.Make(QStringLiteral("a.txt"), "the new content");
        src.Make(QStringLiteral("b.txt"), "new file");
        const QString target = dst.Make(QStringLiteral("a.txt"), "old");
        // The folders are opened up for reading first. The target file is then made writable for
        // everybody and its folder is closed, so the file's content can change but no name can be
        // added or replaced.
        for (const QString &path : {src.Path(), dst.Path()})
            ::chmod(QFile::encodeName(path).constData(), 0755);
        ::chmod(QFile::encodeName(src.File(QStringLiteral("a.txt"))).constData(), 0644);
        ::chmod(QFile::encodeName(src.File(QStringLiteral("b.txt"))).constData(), 0644);
        ::chmod(QFile::encodeName(target).constData(), 0666);
        ::chmod(QFile::encodeName(dst.Path()).constData(), 0555);
        // Root writes anywhere: the copy runs as nobody then, who needs a way to the folders.
        if (root &&
            InChild(
                [&] {
                    // Fails when a folder further up the path lets other users not pass. That says
                    // nothing about the copy, so the test is skipped.
                    return ::access(QFile::encodeName(src.Path()).constData(), X_OK) == 0 ? 0 : 1;
                },
                true) != 0) {
            ::chmod(QFile::encodeName(dst.Path()).constData(), 0755);
            QSKIP("the test folders cannot be reached as nobody");
        }
        const QString denied = SystemErrorText(EACCES);
        // The child counts in its own copy of this variable. The number is therefore checked
        // inside the child and reaches the parent through the exit status.
        int asked = 0;
        const int status = InChild(
            [&] {
                TCopyJob job({src.File(QStringLiteral("a.txt")), src.File(QStringLiteral("b.txt"))},
                             dst.Path());
                job.AskOverwrite = [&](const TCopyConflict &) {
                    ++asked;
                    return TOverwrite::Replace;
                };
                job.Run();
                // The replaced file is written in place; a new file still cannot be made.
                const bool newRefused = job.Errors().size() == 1 &&
                                        job.Errors().first().contains(denied) &&
                                        job.Errors().first().contains(QStringLiteral("b.txt"));
                // Exactly one question, for the existing a.txt, and one error, for b.txt. Status 4
                // differs from the 99 of a failed change of user.
                return asked == 1 && newRefused ? 0 : 4;
            },
            root);
        ::chmod(QFile::encodeName(dst.Path()).constData(), 0755);
        // The folder is writable again before the first check, since a failing check leaves at
        // once and the temporary folder must still be removable.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(ReadOrMissing(target), QByteArray("the new content"));
        QCOMPARE(Tree(dst.Path()), QStringList{"a.txt"});
    }

    void replaceQuestionAboutLinkShowsWhatItNames_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }
    void replaceQuestionAboutLinkShowsWhatItNames()
    {
        QFETCH(bool, dangling);
        TDir src, dst, elsewhere;
        src.Make(QStringLiteral("x.txt"), "copy");
        const QString named = elsewhere.Make(QStringLiteral("named.bin"), Noise(300'000, 2));
        // The link's target is either a file of 300,000 bytes or a name that does not exist.
        QVERIFY(QFile::link(dangling ? elsewhere.File(QStringLiteral("gone")) : named,
                            dst.File(QStringLiteral("x.txt"))));
        TCopyJob job({src.File(QStringLiteral("x.txt"))}, dst.Path());
        QList<TCopyConflict> asked;
        job.AskOverwrite = [&](const TCopyConflict &c) {
            asked.append(c);
            return TOverwrite::Skip;
        };
        job.Run();
        QCOMPARE(asked.size(), 1);
        const TCopyConflict &c = asked.first();
        QVERIFY(c.targetIsLink);
        QVERIFY(!c.sourceIsLink);
        // The size is that of the file behind the link, not the length of the link's text; -1
        // stands for a link that leads nowhere.
        QCOMPARE(c.targetSize, dangling ? qint64(-1) : qint64(300'000));
        const QString text = OverwriteQuestionText(c);
        QVERIFY2(text.contains(QStringLiteral("символьная ссылка")), qPrintable(text));
        // The number is written with the Russian grouping of digits, as the question shows it, so
        // it cannot be searched for as plain "300000".
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QCOMPARE(text.contains(ru.toString(300'000) + QStringLiteral(" байт")), !dangling);
        QVERIFY(text.contains(dangling ? QStringLiteral("несуществующий")
                                       : QStringLiteral("4 байт"))); // the source's own size
    }

    // A name that is not UTF-8 reads as the list shows it, with the replacement character.
    void replaceQuestionShowsNamesAsTheListDoes()
    {
        // The question's text is built from this structure alone, so the paths need not exist.
        TCopyConflict c;
        c.target = NameFromNative(QByteArray("/into/bad\xff.txt"));
        c.source = NameFromNative(QByteArray("/from/dir\xfe/bad\xff.txt"));
        const QString text = OverwriteQuestionText(c);
        QVERIFY2(text.contains(QStringLiteral("«/into/bad\uFFFD.txt»")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("«/from/dir\uFFFD/bad\uFFFD.txt»")),
                 qPrintable(text));
        // The form that keeps foreign bytes for opening files must not reach a text meant for the
        // screen.
        QVERIFY(!HasForeignBytes(text));
    }

    void destroyingAWaitingJobRunsNoOtherEvents()
    {
        TDir src, dst;
        src.Make(QStringLiteral("q.txt"), "new");
        dst.Make(QStringLiteral("q.txt"), "old");
        // Held by a pointer, so that the moment of destruction can be chosen and timed.
        auto job =
            std::make_unique<TCopyJob>(QStringList{src.File(QStringLiteral("q.txt"))}, dst.Path());
        bool askedAfter = false;
        // The question has to be answered on this thread, while the copying thread waits for the
        // answer.
        job->AskOnThreadOf(this, [&](const TCopyConflict &) {
            askedAfter = true;
            return TOverwrite::Replace;
        });
        job->Start();
        // The question is posted to this thread, which does not run its events here.
        QElapsedTimer clock;
        clock.start();
        // Polls until the job has reached its file, without running events. The short sleep after
        // it gives the job time to post the question.
        while (job->Progress().currentFile.isEmpty() && clock.elapsed() < 5000)
            QThread::msleep(5);
        QThread::msleep(50);
        bool otherRan = false;
        QMetaObject::invokeMethod(
            this, [&] { otherRan = true; }, Qt::QueuedConnection);
        clock.restart();
        job.reset();
        // The destructor must release the waiting thread by itself, since nobody will answer;
        // otherwise it would hang here.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!otherRan);                // the program's other events wait for their own loop
        QCoreApplication::processEvents(); // the question, posted before, finds the job gone
        QVERIFY(otherRan);
        QVERIFY(!askedAfter);
        // An unanswered question counts as no permission, so the old file stays.
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("q.txt"))), QByteArray("old"));
    }

    void failedWriteIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file size limit") << "rlimit";
        QTest::newRow("full disk") << "tmpfs";
        QTest::newRow("no permission") << "readonly";
        QTest::newRow("vanished source") << "vanished";
    }
    void failedWriteIsReported()
    {
        QFETCH(QString, how);
        TDir src, dst;
        const QString big = src.Make(QStringLiteral("a-big.bin"), Noise(1 << 20, 9));
        const QString second = src.Make(QStringLiteral("b-second.txt"), "second");
        QString target = dst.Path();
        struct rlimit saved = {};
        bool mounted = false;
        if (how == QLatin1String("rlimit")) {
            // Without this the limit's signal would end the whole test program, because this copy
            // runs in the test's own process.
            IgnoreFileSizeSignal();
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // The soft limit alone is lowered. It can be raised again afterwards, whereas a
            // lowered hard limit could not be without privileges.
            struct rlimit small = saved;
            small.rlim_cur = 100 << 10;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        } else if (how == QLatin1String("tmpfs")) {
            if (::geteuid() != 0)
                QSKIP("mounting a small tmpfs needs root");
            target = dst.MakeDir(QStringLiteral("small")) + QLatin1Char('/');
            // A disk of 256 KB takes a few chunks of the 1 MB file before it is full, so the
            // failure comes in the middle of writing.
            if (::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", 0, "size=256k") !=
                0)
                QSKIP("tmpfs cannot be mounted here");
            mounted = true;
        } else if (how == QLatin1String("readonly")) {
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            ::chmod(QFile::encodeName(dst.Path()).constData(), 0555);
        }
        TCopyJob job({src.Path()}, target);
        job.ChunkSize = 64 << 10;
        // The second file disappears while the first is being copied. Removing it again at later
        // chunks simply fails.
        if (how == QLatin1String("vanished"))
            job.OnChunk = [&](qint64) { QFile::remove(second); };
        job.Run();
        if (how == QLatin1String("rlimit"))
            ::setrlimit(RLIMIT_FSIZE, &saved);
        // Read while the small disk is still mounted; afterwards its mount point would look empty.
        // The limit, the mount and the permissions are undone before the checks, which may return
        // early.
        const QStringList copied = Tree(target);
        if (mounted)
            ::umount(QFile::encodeName(target).constData());
        if (how == QLatin1String("readonly"))
            ::chmod(QFile::encodeName(dst.Path()).constData(), 0755);

        QVERIFY(!job.Succeeded());
        QVERIFY(!job.WasCancelled());
        // One error, and not one for each file: a target that cannot be written stops the copy.
        QCOMPARE(job.Errors().size(), 1);
        const QString error = job.Errors().first();
        const int expectedErrno = how == QLatin1String("rlimit")     ? EFBIG
                                  : how == QLatin1String("tmpfs")    ? ENOSPC
                                  : how == QLatin1String("readonly") ? EACCES
                                                                     : ENOENT;
        QVERIFY2(error.contains(SystemErrorText(expectedErrno)),
                 qPrintable(error));
        QVERIFY2(error.contains(how == QLatin1String("vanished") ? second : big),
                 qPrintable(error));
        // Named by the folder the user will see, never by a temporary one.
        QVERIFY2(!error.contains(QLatin1String(".tavrix-")), qPrintable(error));
        // The file being written when it failed is gone; nothing else is half there.
        const QString base = QFileInfo(src.Path().chopped(1)).fileName();
        // A vanished source leaves the finished first file in place. After a full disk or the size
        // limit just the folder remains, and even the small second file is not tried.
        if (how == QLatin1String("vanished"))
            QCOMPARE(copied, QStringList({base, base + "/a-big.bin"}));
        else if (how != QLatin1String("readonly"))
            QCOMPARE(copied, QStringList{base});
    }

    void pauseHoldsTheCopy()
    {
        TDir src, dst;
        const QByteArray content = Noise(1 << 20, 13);
        const QString file = src.Make(QStringLiteral("p.bin"), content);
        TCopyJob job({file}, dst.Path());
        job.ChunkSize = 64 << 10;
        QSignalSpy finished(&job, &TCopyJob::Finished);
        // Paused before it starts, so no chunk can slip through ahead of the pause.
        job.SetPaused(true);
        job.Start();
        // Waits 300 ms for a signal that must not come. A file of this size would normally be
        // copied well within that time.
        QVERIFY(!finished.wait(300));
        QCOMPARE(job.Progress().doneBytes, qint64(0));
        job.SetPaused(false);
        QVERIFY(finished.wait(10000));
        QVERIFY(job.Succeeded());
        QVERIFY(ReadOrMissing(dst.File(QStringLiteral("p.bin"))) == content);
    }

    void questionIsAskedOnTheContextThread()
    {
        TDir src, dst;
        src.Make(QStringLiteral("q.txt"), "new");
        dst.Make(QStringLiteral("q.txt"), "old");
        TCopyJob job({src.File(QStringLiteral("q.txt"))}, dst.Path());
        QThread *askedOn = nullptr;
        // The handler is tied to the thread of this object. The callback notes where it really
        // runs.
        job.AskOnThreadOf(this, [&](const TCopyConflict &) {
            askedOn = QThread::currentThread();
            return TOverwrite::Replace;
        });
        QSignalSpy finished(&job, &TCopyJob::Finished);
        job.Start();
        // The wait runs this thread's event loop, which delivers the posted question. Without it
        // the job would wait for an answer and the signal would not come.
        QVERIFY(finished.wait(10000));
        QCOMPARE(askedOn, QThread::currentThread());
        QVERIFY(job.Succeeded());
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("q.txt"))), QByteArray("new"));
    }

    void sourceListNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("names");
        const QChar z(0);
        // A source without a zero character is a single name and is taken whole.
        QTest::newRow("single") << "/a/b" << QStringList{"/a/b"};
        // In a list a zero closes a name, the last one included.
        QTest::newRow("list") << QString("/a" + QString(z) + "/b/c" + z)
                              << QStringList{"/a", "/b/c"};
        // "/b" has no closing zero and is dropped, unlike the single name above.
        QTest::newRow("text after the last zero")
            << QString("/a" + QString(z) + "/b") << QStringList{"/a"};
        // An empty name ends the list and is not returned as an entry.
        QTest::newRow("double zero end") << QString("/a" + QString(z) + z) << QStringList{"/a"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void sourceListNames()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, names);
        QCOMPARE(SourceListNames(source), names);
        // The way back is tried for lists whose last name is closed by exactly one zero, the form
        // that MakeSourceList writes. The other rows cannot come back unchanged.
        if (source.contains(QChar(0)) && source.endsWith(QChar(0)) &&
            !source.endsWith(QString(2, QChar(0))))
            QCOMPARE(MakeSourceList(names), source);
    }

    void lastFolderName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("with slash") << "/home/user/docs/"
                                    << "docs";
        QTest::newRow("without slash") << "/home/user/docs"
                                       << "docs";
        QTest::newRow("top folder") << "/usr"
                                    << "usr";
        // The root folder has no name of its own, so the result is empty.
        QTest::newRow("root") << "/"
                              << "";
        QTest::newRow("no separator") << "docs"
                                      << "docs";
        QTest::newRow("relative with slash") << "docs/"
                                             << "docs";
    }
    void lastFolderName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(LastFolderName(path), name);
    }

    void droppedNamesAlreadyThereAreLeftOut()
    {
        TDir src, dst;
        const QString a = src.Make(QStringLiteral("a.txt"), "a");
        const QString b = src.Make(QStringLiteral("b.txt"), "b");
        const QString d = src.MakeDir(QStringLiteral("d"));
        const QString e = src.MakeDir(QStringLiteral("e"));
        dst.Make(QStringLiteral("a.txt"), "there");
        dst.MakeDir(QStringLiteral("e"));
        dst.MakeDir(QStringLiteral("b.txt")); // a folder does not stop a file of that name
        // Five names of 200 characters stay below the usual limit of 255 for one name, and with
        // four slashes they make 1,004. The test folder's path lifts the whole above 1,023.
        const QString longName = src.Make(QString(200, QLatin1Char('n')) + QStringLiteral("/") +
                                              QString(200, QLatin1Char('m')) + QStringLiteral("/") +
                                              QString(200, QLatin1Char('o')) + QStringLiteral("/") +
                                              QString(200, QLatin1Char('p')) + QStringLiteral("/") +
                                              QString(200, QLatin1Char('q')),
                                          "long");
        QVERIFY(longName.size() > 1023);
        // Out go a.txt, which the target has as a file, e, which it has as a folder despite the
        // slash given here, and the source that does not exist. The rest keeps the order in which
        // it was dropped.
        QCOMPARE(AcceptDroppedNames(
                     {a, b, d, e + QLatin1Char('/'), src.File(QStringLiteral("gone")), longName},
                     dst.Path()),
                 QStringList({b, d, longName}));
    }
};

// Runs without a display but with a core application, whose event loop the queued questions and
// the signal waits need.
QTEST_GUILESS_MAIN(TestCoreCopy)
#include "tst_core_copy.moc"
