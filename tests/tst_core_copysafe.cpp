// The copy against what a kill, a full disk, a failing write-back and another local user do:
// modes of new entries, temporaries another user swaps, kill points of auto-resume, incomplete
// folders, the sync before the final name, and how failures are worded.
#include "CoreSupport.h"

#include "fileops/TCopyJob.h"
#include "platform/Dialogs.h"
#include "platform/LocalCopy.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using CoreSupport::TDir;

// The same number serves as user id and group id. chown and setresuid take bare numbers, so no
// account with this id has to exist.
constexpr uid_t OtherUser = 4242;

using CoreSupport::Noise;

// The result is a temporary that lives to the end of the full expression, so constData() may be
// passed straight into a system call but must not be kept.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// A link is reported as itself, not as what it points to. A failed lstat leaves the struct zeroed,
// so a missing path reads as mode 0, time 0 and uid 0.
struct stat Lstat(const QString &path)
{
    struct stat st = {};
    ::lstat(Native(path).constData(), &st);
    return st;
}

// The root must end with a slash for relative names: "/x/" turns "/x/tree/a.txt" into
// "tree/a.txt", while "/x" would leave "/tree/a.txt". Hidden entries are listed so that leftover
// dot-named temporaries show up in comparisons, and links to folders are listed but not entered.
QStringList Tree(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next().mid(root.size()));
    // The iterator gives no fixed order, so expected lists have to be sorted as well.
    names.sort();
    return names;
}

// Sets access and modification time alike, on a link itself rather than its target. Call it after
// a folder's contents are made, since adding an entry renews the folder's modification time. A
// failing QCOMPARE here marks the test as failed but leaves only this helper; the caller goes on.
void SetTime(const QString &path, time_t sec)
{
    const struct timespec times[2] = {{sec, 0}, {sec, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, Native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Forks; the child runs \a body (as \a uid unless it is 0) and exits with what it returns.
pid_t Spawn(const std::function<int()> &body, uid_t uid = 0)
{
    // Empties the stdio buffers first, else the child would inherit unwritten output and could
    // print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child ends in _exit and never returns into the test's frames, so destructors and exit
    // handlers copied from the parent do not run in it.
    if (pid == 0) {
        // Groups go first and the user id last, because a process that has given up root may no
        // longer change its groups. Real, effective and saved ids are all set, so the child cannot
        // switch back. Exit code 99 tells a failed switch from the body's own 0 or 1.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    return pid;
}

int WaitFor(pid_t pid, int options = 0)
{
    // If waitpid fails, -1 stays, which glibc's WIFEXITED, WIFSIGNALED and WIFSTOPPED all answer
    // with false, so a failed wait does not pass for a result.
    int status = -1;
    ::waitpid(pid, &status, options);
    return status;
}

// Returns the raw wait status, not the exit code: take it apart with WIFEXITED and WEXITSTATUS, or
// WIFSIGNALED and WTERMSIG.
int InChild(const std::function<int()> &body, uid_t uid = 0)
{
    return WaitFor(Spawn(body, uid));
}

// The id of a process that has ended.
pid_t DeadPid()
{
    const pid_t pid = Spawn([] { return 0; });
    // The wait is needed: an ended child that was not waited for still holds its process id and
    // would look alive to kill(pid, 0).
    WaitFor(pid);
    return pid;
}

// Runs this test program as a plain copy of \a source into \a target under strace with
// \a inject (on the calls that touch \a only, where given: the loader reads too); its exit
// code and what it printed (the copy's errors).
int CopyUnderStrace(const QStringList &inject,
                    const QString &source,
                    const QString &target,
                    QString &output,
                    const QString &only = {})
{
    // -f follows threads and child processes too. The trace itself goes to /dev/null, as the
    // injected failures are all that is wanted from strace.
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null")};
    if (!only.isEmpty())
        args << QStringLiteral("-P") << only;
    // A rule such as "pread64:error=EIO" becomes "-e inject=pread64:error=EIO"; several rules
    // apply together.
    for (const QString &rule : inject)
        args << QStringLiteral("-e") << QStringLiteral("inject=") + rule;
    // Starts this same binary again in the --copy mode that main() handles before any test runs.
    args << QCoreApplication::applicationFilePath() << QStringLiteral("--copy") << source << target;
    QProcess strace;
    strace.start(QStringLiteral("strace"), args);
    strace.waitForFinished(120000);
    output = QString::fromUtf8(strace.readAllStandardOutput());
    // strace passes on the exit code of the program it ran, so 0 and 1 are the ones main() returns
    // for the copy. A run ended by a signal gives -1.
    return strace.exitStatus() == QProcess::NormalExit ? strace.exitCode() : -1;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test named before it. Tests build their own source and target folders, so none relies on what
// another left. Hooks set through the environment are set in forked children, which keeps them out
// of later copies in this process. Cases that need a second user or a mount are skipped without
// root.
class TestCoreCopySafe : public QObject
{
    Q_OBJECT
private slots:
    void newEntriesTakeTheUmaskAndNoSetId_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        // The script starts as 04755 and the folder as 02777. Without the set-id bits, 0755 & ~022
        // is 0755 and 0777 & ~022 is 0755.
        QTest::newRow("umask 022") << 022 << 0755 << 0755;
        QTest::newRow("umask 077") << 077 << 0700 << 0700;
        // Here the folder starts as 03777. Setgid goes and sticky stays: 01777 & ~002 is 01775.
        // The script's 0755 has no write bit for others, so this mask takes nothing from it.
        QTest::newRow("umask 002, sticky kept") << 002 << 0755 << 01775;
    }
    void newEntriesTakeTheUmaskAndNoSetId()
    {
        QFETCH(int, mask);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        TDir src, dst;
        const QString script = src.Make(QStringLiteral("run.sh"), "#!/bin/sh\nid\n");
        const QString folder = src.MakeDir(QStringLiteral("dir"));
        const QString inner = src.Make(QStringLiteral("dir/inner.sh"), "#!/bin/sh\n");
        // Another user's setuid script and setgid folder, as root finds them.
        if (::geteuid() == 0) {
            for (const QString &path : {script, folder, inner})
                QCOMPARE(::chown(Native(path).constData(), OtherUser, OtherUser), 0);
        }
        // The modes are set after the chown above, because a change of owner can clear the setuid
        // and setgid bits.
        QCOMPARE(::chmod(Native(script).constData(), 04755), 0);
        QCOMPARE(::chmod(Native(inner).constData(), 06775), 0);
        QCOMPARE(::chmod(Native(folder).constData(), folderMode & 01000 ? 03777 : 02777), 0);
        // The umask belongs to the whole process. It is put back right after the run and before
        // the checks, since a failing check returns from the test at once.
        const mode_t saved = ::umask(mode_t(mask));
        TCopyJob job({script, folder}, dst.Path());
        job.Run();
        ::umask(saved);
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        QCOMPARE(Lstat(dst.File(QStringLiteral("run.sh"))).st_mode & 07777, mode_t(fileMode));
        // From 06775, the three masks give 0755, 0700 and 0775. The last one shows that group
        // write survives where the mask allows it.
        QCOMPARE(Lstat(dst.File(QStringLiteral("dir/inner.sh"))).st_mode & 07777,
                 mode_t(0775 & ~mask));
        QCOMPARE(Lstat(dst.File(QStringLiteral("dir"))).st_mode & 07777, mode_t(folderMode));
        // The owner is the copier, as with cp without -p.
        QCOMPARE(Lstat(dst.File(QStringLiteral("run.sh"))).st_uid, ::geteuid());
    }

    void temporaryFolderSwappedForALinkLeavesItsTargetAlone()
    {
        if (::geteuid() != 0)
            QSKIP("another local user needs root");
        TDir src, dst;
        src.Make(QStringLiteral("tree/a.txt"), "a");
        src.Make(QStringLiteral("tree/sub/b.txt"), "b");
        // A source folder open to everyone makes the later mode checks telling: 0777 showing up on
        // the temporary or on the victim could only have come from here.
        QCOMPARE(::chmod(Native(src.File(QStringLiteral("tree"))).constData(), 0777), 0);
        // A folder another user may write into, and a folder of root's beside it.
        const QString shared = dst.MakeDir(QStringLiteral("shared"));
        QCOMPARE(::chown(Native(shared).constData(), OtherUser, OtherUser), 0);
        const QString victim = dst.MakeDir(QStringLiteral("victim"));
        dst.Make(QStringLiteral("victim/keep.txt"), "keep");
        QCOMPARE(::chmod(Native(victim).constData(), 0750), 0);
        // Set after keep.txt is made and long in the past, so that any entry added to or removed
        // from the folder would show in its date.
        SetTime(victim, 1'000'000'000);
        // The forked child inherits this descriptor and works relative to it, so the other user
        // needs rights in the shared folder alone and not on the path above it.
        const int sharedFd = ::open(Native(shared).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(sharedFd >= 0);

        const QString tree = src.File(QStringLiteral("tree"));
        const pid_t copier = Spawn([&] {
            ::setenv("TAVRIX_TEST_STOP_AT", "folder-made", 1);
            TCopyJob job({tree}, shared);
            job.Run();
            return job.Succeeded() ? 0 : 1;
        });
        // WUNTRACED makes the wait return when the child stops. Without it, this would block until
        // the child ended, which a stopped child does not do.
        int status = WaitFor(copier, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            ::close(sharedFd);
            QFAIL("the copy did not stop where its temporary folder is made");
        }
        const QStringList temps = QDir(shared).entryList({QStringLiteral(".tavrix-dir-*")},
                                                         QDir::AllEntries | QDir::Hidden);
        QCOMPARE(temps.size(), 1);
        // The name is turned into bytes before the fork, so the child has little to do beyond its
        // two system calls.
        const QByteArray temp = Native(temps.first());
        // New folders are the copier's alone until they are finished.
        const mode_t tempMode = Lstat(shared + '/' + temps.first()).st_mode & 07777;
        // The other user moves the temporary away and puts a link to root's folder there.
        const int swapped = InChild(
            [&] {
                // The rename has to come first, as symlinkat fails while the name is taken. The
                // temporary lives on as "moved".
                return ::renameat(sharedFd, temp.constData(), sharedFd, "moved") == 0 &&
                               ::symlinkat(Native(victim).constData(), sharedFd,
                                           temp.constData()) == 0
                           ? 0
                           : 1;
            },
            OtherUser);
        ::kill(copier, SIGCONT);
        status = WaitFor(copier);
        ::close(sharedFd);
        // The checks wait until the copier has been resumed and has ended, because a failing one
        // returns at once and would leave a stopped process behind.
        QVERIFY(WIFEXITED(swapped) && WEXITSTATUS(swapped) == 0);
        // Either exit code will do: the copy may succeed or report an error, as long as it ends by
        // itself and the victim is unchanged.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(Tree(victim + QLatin1Char('/')), QStringList{"keep.txt"});
        // Finishing a folder means giving it a mode and a date. Had that gone through the link,
        // the victim would no longer have 0750 and its old date.
        QCOMPARE(Lstat(victim).st_mode & 07777, mode_t(0750));
        QCOMPARE(Lstat(victim).st_mtim.tv_sec, time_t(1'000'000'000));
        QCOMPARE(Lstat(victim).st_uid, uid_t(0));
        QCOMPARE(tempMode, mode_t(0700));
    }

    void existingLinkIsFollowedOnlyWhereNoOneElseWrites_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("the copier's own folder") << false;
        QTest::newRow("a folder another user writes") << true;
    }
    void existingLinkIsFollowedOnlyWhereNoOneElseWrites()
    {
        QFETCH(bool, shared);
        if (shared && ::geteuid() != 0)
            QSKIP("another local user needs root");
        TDir src, dst;
        src.Make(QStringLiteral("tree/a.txt"), "a");
        const QString into = dst.MakeDir(QStringLiteral("into"));
        const QString linked = dst.MakeDir(QStringLiteral("linked"));
        if (shared)
            QCOMPARE(::chown(Native(into).constData(), OtherUser, OtherUser), 0);
        // "tree" in the target is a link to a folder, as its owner may have made it.
        QVERIFY(QFile::link(linked, into + QStringLiteral("/tree")));
        TCopyJob job({src.File(QStringLiteral("tree"))}, into);
        job.Run();
        // The same link gives opposite results. In the copier's own folder a.txt lands in
        // "linked"; where another user owns the folder the copy has to fail and "linked" stays
        // empty.
        QCOMPARE(job.Succeeded(), !shared);
        QCOMPARE(Tree(linked + QLatin1Char('/')),
                 shared ? QStringList{} : QStringList{QStringLiteral("a.txt")});
    }

    void temporaryNamesAreRandomAndTheStaleOnesOfOursGo()
    {
        TDir dst;
        // Both names carry this process's id, so the random part alone must tell them apart.
        const QString a = CopyTemporaryName(dst.Path(), "part");
        const QString b = CopyTemporaryName(dst.Path(), "part");
        QVERIFY(a != b);
        const QRegularExpression form(QStringLiteral("/\\.tavrix-part-%1-[0-9a-f]{16}$")
                                          .arg(QCoreApplication::applicationPid()));
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));

        const QString dead = QString::number(DeadPid());
        // Left by killed copies: today's names and the older counted ones.
        const QStringList stale{".tavrix-part-" + dead + "-0123456789abcdef",
                                ".tavrix-part-" + dead + "-3", ".tavrix-link-" + dead + "-ff"};
        for (const QString &name : stale)
            dst.Make(name, "left");
        // A temporary folder with something in it, so the clean-up has to remove contents too.
        dst.Make(".tavrix-dir-" + dead + "-00aa/inner.bin", "left");
        // Not ours: a live process's, a name of another form, and (as root) another user's.
        const QStringList kept{".tavrix-part-1-0123456789abcdef", ".tavrix-part-" + dead + "-x9",
                               ".tavrix-other-" + dead + "-1"};
        for (const QString &name : kept)
            dst.Make(name, "kept");
        QStringList expected = kept;
        if (::geteuid() == 0) {
            const QString foreign = dst.Make(".tavrix-part-" + dead + "-77", "theirs");
            QCOMPARE(::chown(Native(foreign).constData(), OtherUser, OtherUser), 0);
            expected << QFileInfo(foreign).fileName();
        }
        TDir src;
        const QString file = src.Make(QStringLiteral("new.txt"), "new");
        // An ordinary copy into the folder is what has to trigger the clean-up; nothing here asks
        // for it directly.
        TCopyJob job({file}, dst.Path());
        job.Run();
        QVERIFY2(job.Succeeded(), qPrintable(job.Errors().join('\n')));
        expected << QStringLiteral("new.txt");
        expected.sort();
        QCOMPARE(Tree(dst.Path()), expected);
    }

    void killedAutoResumeLeavesNoUnmarkedFile_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("after the file is made") << QByteArray("resume-created");
        QTest::newRow("after it is marked") << QByteArray("resume-marked");
        QTest::newRow("after it got its name") << QByteArray("resume-placed");
    }
    void killedAutoResumeLeavesNoUnmarkedFile()
    {
        QFETCH(QByteArray, point);
        TDir src, dst;
        const QByteArray content = Noise(1 << 20, 21);
        const QString file = src.Make(QStringLiteral("k.bin"), content);
        // The kill happens in a child, so this process survives to look at what was left and to
        // run the second copy.
        const int status = InChild([&] {
            ::setenv("TAVRIX_TEST_KILL_AT", point.constData(), 1);
            TCopyJob job({file}, dst.Path());
            job.AutoResume = true;
            job.Run();
            return 0;
        });
        // Also proves that the kill point was reached: a copy that ran past it would exit normally
        // with 0.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const QString target = dst.File(QStringLiteral("k.bin"));
        // Depending on the kill point the final name may not exist yet, which is fine. If it does,
        // the file must bear the mark that sets it apart from a finished one.
        if (QFileInfo::exists(target)) {
            char mark[128];
            QVERIFY2(::lgetxattr(Native(target).constData(), "user.tavrix.partial", mark,
                                 sizeof mark) > 0,
                     "a file under its own name carries the partial mark");
        }
        TCopyJob next({file}, dst.Path());
        next.AutoResume = true;
        bool asked = false;
        // Must not be called: the leftover is to be recognised as the copy's own partial file, not
        // as a conflict for the user. Skip would also leave the content incomplete and fail the
        // comparison below.
        next.AskOverwrite = [&](const TCopyConflict &) {
            asked = true;
            return TOverwrite::Skip;
        };
        next.Run();
        QVERIFY(!asked);
        QVERIFY2(next.Succeeded(), qPrintable(next.Errors().join('\n')));
        QVERIFY(CoreSupport::ReadAll(target) == content);
        // The second run must also leave no temporary of the killed one.
        QCOMPARE(Tree(dst.Path()), QStringList{"k.bin"});
    }

    void incompleteFolderGetsNoSourceDate_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("stopped") << false;
    }
    void incompleteFolderGetsNoSourceDate()
    {
        QFETCH(bool, fullDisk);
        TDir src, dst;
        src.Make(QStringLiteral("tree/a.txt"), "a");
        src.Make(QStringLiteral("tree/b.bin"), Noise(1 << 20, 22));
        src.Make(QStringLiteral("tree/sub/c.txt"), "c");
        // Copied whole before the failure, it keeps its date.
        src.Make(QStringLiteral("tree/0whole/d.txt"), "d");
        // The dates come after all files are made, since creating an entry would renew the date of
        // its folder.
        for (const QString &folder :
             {QStringLiteral("tree"), QStringLiteral("tree/sub"), QStringLiteral("tree/0whole")})
            SetTime(src.File(folder), 1'100'000'000);
        QString target = dst.Path();
        bool mounted = false;
        if (fullDisk) {
            if (::geteuid() != 0)
                QSKIP("mounting a small tmpfs needs root");
            target = dst.MakeDir(QStringLiteral("small")) + QLatin1Char('/');
            // 256 KiB hold the small files but not the 1 MiB of b.bin, so the disk fills in the
            // middle of that file.
            if (::mount("tmpfs", Native(target).constData(), "tmpfs", 0, "size=256k") != 0)
                QSKIP("tmpfs cannot be mounted here");
            mounted = true;
        }
        TCopyJob job({src.File(QStringLiteral("tree"))}, target);
        // With 64 KiB chunks b.bin takes 16 of them, so a cancel at its first one leaves it
        // clearly unfinished.
        job.ChunkSize = 64 << 10;
        int chunks = 0;
        if (!fullDisk)
            job.OnChunk = [&](qint64) {
                if (++chunks == 3) // a.txt, 0whole/d.txt, the first chunk of b.bin
                    job.Cancel();
            };
        job.Run();
        // All that is needed from the target is read before the unmount, after which the files are
        // gone. The checks follow it, so a failing one does not leave the tmpfs mounted.
        const QString tree = target + QStringLiteral("tree");
        const QStringList copied = Tree(target);
        const time_t treeTime = Lstat(tree).st_mtim.tv_sec;
        const time_t wholeTime = Lstat(tree + QStringLiteral("/0whole")).st_mtim.tv_sec;
        if (mounted)
            ::umount(Native(target).constData());
        QVERIFY(!job.Succeeded());
        // The partly written b.bin must be gone, and "sub" must not have been left behind empty.
        QCOMPARE(copied, QStringList({"tree", "tree/0whole", "tree/0whole/d.txt", "tree/a.txt"}));
        // The source's date on an incomplete folder would make it look like a whole copy.
        QVERIFY(treeTime != 1'100'000'000);
        QCOMPARE(wholeTime, time_t(1'100'000'000));
        // b.bin, sub and sub/c.txt were not copied.
        const QStringList told = fullDisk ? job.Errors() : job.Notices();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("не скопировано элементов: 3")),
                 qPrintable(told.first()));
        QVERIFY2(told.first().contains(tree), qPrintable(told.first()));
    }

    void failedSyncBeforeTheFinalNameIsReported_data()
    {
        QTest::addColumn<QString>("copied");
        // Decides which path the message must name and what may be left in the target.
        QTest::addColumn<bool>("existing"); // the target holds the folder already
        QTest::addColumn<QString>("named");
        QTest::newRow("a file") << "tree/k.bin" << false << "k.bin";
        QTest::newRow("a new folder") << "tree" << false << "tree";
        QTest::newRow("files into an existing folder") << "tree" << true << "tree";
    }
    void failedSyncBeforeTheFinalNameIsReported()
    {
        QFETCH(QString, copied);
        QFETCH(bool, existing);
        QFETCH(QString, named);
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed");
        TDir src, dst;
        src.Make(QStringLiteral("tree/k.bin"), Noise(256 << 10, 23));
        src.Make(QStringLiteral("tree/l.bin"), Noise(1000, 25));
        SetTime(src.File(QStringLiteral("tree")), 1'100'000'000);
        if (existing)
            dst.MakeDir(QStringLiteral("tree"));
        QString output;
        // Write-back fails: what shows only at the sync of the data.
        const int code = CopyUnderStrace({QStringLiteral("fdatasync,fsync,syncfs:error=EIO")},
                                         src.File(copied), dst.Path(), output);
        QCOMPARE(code, 1);
        // Both sides word the error through the same function, so the check does not depend on the
        // system's language.
        QVERIFY2(output.contains(SystemErrorText(EIO)), qPrintable(output));
        // The folder whose files are synced at once is named, else the file.
        QVERIFY2(output.contains(dst.File(named)), qPrintable(output));
        // The user must see the final name, not that of a temporary which is gone by then.
        QVERIFY2(!output.contains(QStringLiteral(".tavrix-")), qPrintable(output));
        // Not told as copied, so a move keeps its source.
        QVERIFY2(output.endsWith(QStringLiteral("\ncopied: 0\n")), qPrintable(output));
        // A new folder is held only to not having the source's date. A single file must leave the
        // target empty, and an existing folder must stay without new files.
        if (copied == QLatin1String("tree") && !existing)
            QVERIFY(Lstat(dst.File(QStringLiteral("tree"))).st_mtim.tv_sec != 1'100'000'000);
        else // nothing under a final name, an old folder as it was
            QCOMPARE(Tree(dst.Path()), existing ? QStringList{"tree"} : QStringList{});
    }

    void failedReadIsToldAsTheSourcesFailure()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed");
        TDir src, dst;
        const QString file = src.Make(QStringLiteral("r.bin"), Noise(256 << 10, 24));
        QString output;
        // The kernel's copy is refused, so the data goes through reads that fail.
        const int code = CopyUnderStrace(
            {QStringLiteral("copy_file_range:error=EXDEV"), QStringLiteral("pread64:error=EIO")},
            file, dst.Path(), output, file);
        QCOMPARE(code, 1);
        // main() prints the errors first, so the output has to begin with the read failure and the
        // source's path.
        QVERIFY2(output.startsWith(QStringLiteral("Не удалось прочитать «%1»").arg(file)),
                 qPrintable(output));
        QVERIFY2(output.contains(SystemErrorText(EIO)), qPrintable(output));
        // Naming the target would send the user to the wrong disk.
        QVERIFY2(!output.contains(dst.Path()), qPrintable(output));
        QCOMPARE(Tree(dst.Path()), QStringList{});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The copy alone, for a run under strace: its errors on stdout, 1 when it failed.
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) {
        TCopyJob job({QString::fromLocal8Bit(argv[2])}, QString::fromLocal8Bit(argv[3]));
        int copied = 0; // what a move would take from its place
        job.OnCopied = [&copied](const QString &) { ++copied; };
        job.Run();
        // Written as UTF-8 whatever the locale, since CopyUnderStrace() decodes it as such.
        std::fputs(job.Errors().join('\n').toUtf8().constData(), stdout);
        // Comes last and on a line of its own, which the sync test relies on when it compares the
        // end of the output.
        std::printf("\ncopied: %d\n", copied);
        return job.Succeeded() ? 0 : 1;
    }
    TestCoreCopySafe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_core_copysafe.moc"
