// A program folder another local user may write is not used, tmp.sh lives in a private folder,
// and data files, links and `run` of another user are not taken. The other user is an unused
// user id, made by chown and by a child process that takes it.
#include "CoreSupport.h"
#include "components/TMyList.h"
#include "fileops/Archiver.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"
#include "settings/SystemTools.h"
#include "settings/TIniFile.h"
#include "settings/TWindowState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Used as both the user id and the group id of the second user. Giving files to it and becoming it
// both need root, so the tests that do either skip otherwise.
constexpr uid_t kOther = 4242;

// The array comes back by value, so constData() taken straight from this call is valid only until
// the end of that full expression. TRacingShell::Start needs the pointers for longer and keeps the
// arrays in variables.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Permission bits of the path itself: lstat does not follow a link, and the mask drops the file
// type but keeps setuid, setgid and sticky. A missing path gives 0, so it fails a comparison with
// 0700 or 0600.
mode_t Mode(const QString &path)
{
    struct stat st
    {
    };
    return lstat(Native(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs \a act as the other user in a child process; its exit code comes back (-1: no child).
int AsOtherUser(const std::function<int()> &act)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    // The child leaves by _exit on both branches, so it does not run the exit handlers or flush
    // the buffers it copied from the test process.
    if (pid == 0) {
        // The group goes first, because without root's user id the process could no longer change
        // it. Real, effective and saved ids are all set, so act cannot switch back.
        if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0)
            _exit(100);
        // Only the low eight bits reach the parent, so act should return 0 to 255, and not 100,
        // which means the switch of user failed.
        _exit(act());
    }
    int status = 0;
    // Waiting makes the call synchronous: whatever act did to the disk is finished before the
    // caller goes on. A child ended by a signal gives -1, like a failed fork.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Answers dialogs without a window, so a test never blocks. MessageBox and ErrorBox texts share
// one list in call order, so its size counts both kinds.
class TMessages : public TDialogs
{
public:
    QStringList messages;
    QString answer;
    int MessageBox(const QString &text, const QString &, int) override
    {
        messages.append(text);
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &value) override
    {
        // Replaces any value the caller proposed and accepts, so a test must set the answer before
        // the code under test asks.
        value = answer;
        return true;
    }
    void ErrorBox(const QString &text) override { messages.append(text); }
};

// Starts nothing; when Tavrix starts a program, the other user tries to swap the script it runs.
class TRacingShell : public TShell
{
public:
    QStringList started; ///< the arguments of each start
    // Stays -1 until Start runs, so comparing it with 0 also proves that the swap was tried.
    int swaps = -1;      ///< how many of the other user's tries worked
    bool Open(const QString &path) override
    {
        started.append(path);
        return true;
    }
    bool OpenWith(const QString &, const QString &) override { return true; }
    bool OpenFolder(const QString &) override { return true; }
    bool Start(const QString &, const QStringList &arguments, const QString &) override
    {
        // Replaces the list, where Open appends to it. The script is expected as the last
        // argument, so arguments must not be empty.
        started = arguments;
        const QByteArray script = Native(arguments.last());
        const QByteArray folder = Native(QFileInfo(arguments.last()).absolutePath());
        swaps = AsOtherUser([&] {
            int worked = 0;
            // Write into it, or put another file in its place.
            const int fd = open(script.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            // No O_CREAT here: success means the existing script itself was writable for the other
            // user.
            if (fd >= 0) {
                ++worked;
                (void)!write(fd, "touch PWNED\n", 12);
                close(fd);
            }
            // The second way needs no right on the script, only on its folder: make a new file
            // there, then rename it over the script. Together the tries give 0, 1 or 2.
            const QByteArray evil = folder + "/evil";
            const int made = open(evil.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
            if (made >= 0) {
                (void)!write(made, "touch PWNED\n", 12);
                close(made);
                if (rename(evil.constData(), script.constData()) == 0)
                    ++worked;
            }
            return worked;
        });
        return true;
    }
};
} // namespace

class TestProgramDir : public QObject
{
    Q_OBJECT
    CoreSupport::TDir m_dir{QStringLiteral("progdir")};
    // A member, so the pointer given to SetDialogs stays valid for the whole run.
    TMessages m_dialogs;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.IsValid());
        // The other user must reach the folders the tests give it.
        QCOMPARE(chmod(Native(m_dir.Path()).constData(), 0755), 0);
    }
    void init()
    {
        // Assigning in place drops the messages and answer of the previous test or data row.
        m_dialogs = TMessages();
        SetDialogs(&m_dialogs);
    }
    void cleanup()
    {
        // The shell is a local of the test that set it, so its pointer must not be left for the
        // next test. The variables go too, or one test's folders would steer the next.
        SetDialogs(nullptr);
        SetShell(nullptr);
        qunsetenv("TAVRIX_DIR");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void programFolderOthersMayWriteIsNotUsed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("used");
        QTest::newRow("ours, 0755") << 0755 << false << true;
        QTest::newRow("ours, 0700") << 0700 << false << true;
        QTest::newRow("group may write") << 0775 << false << false;
        QTest::newRow("others may write") << 0757 << false << false;
        // The sticky bit limits who may delete or rename entries, but anyone can still create
        // files there, so the folder is refused.
        QTest::newRow("sticky, all may write") << 01777 << false << false;
        // The mode alone would pass, as the first row shows, so here the owner decides.
        QTest::newRow("another user's") << 0755 << true << false;
    }
    void programFolderOthersMayWriteIsNotUsed()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, used);
        if (otherOwner && geteuid() != 0)
            QSKIP("another user's folder needs root to make");
        // The row's name becomes its folder, so rows do not see each other's files.
        const QString root = m_dir.File(QString::fromLatin1(QTest::currentDataTag()) + "/");
        const QString data = root + QStringLiteral("data/");
        QVERIFY(QDir().mkpath(data));
        CoreSupport::MakeFile(data + QStringLiteral("Tavrix.ini"), "[Sets]\r\nCopywithOS=0\r\n");
        QCOMPARE(chmod(Native(data).constData(), mode_t(mode)), 0);
        if (otherOwner)
            QCOMPARE(chown(Native(data).constData(), kOther, kOther), 0);
        // Places the fallback inside the row's own folder, as cfg/tavrix/, and away from the real
        // user's settings.
        qputenv("XDG_CONFIG_HOME", Native(root + QStringLiteral("cfg")));
        qputenv("TAVRIX_DIR", Native(data));
        const QString own = root + QStringLiteral("cfg/tavrix/");
        // The answer has to follow the variables from row to row, though all rows run in one
        // process.
        QCOMPARE(ProgramDir(), used ? data : own);
        const QString notice = TakeProgramDirNotice();
        if (used) {
            QCOMPARE(notice, QString());
            // When the given folder is used, the fallback is not even created.
            QVERIFY(!QFileInfo::exists(own));
            return;
        }
        // Said once, in Russian, naming both folders; the settings planted there are not read.
        QVERIFY2(notice.contains(data) && notice.contains(own) &&
                     notice.contains(QStringLiteral("не использует")),
                 qPrintable(notice));
        QCOMPARE(TakeProgramDirNotice(), QString());
        QCOMPARE(Mode(own), mode_t(0700));
        // The default is true and the planted file says 0, so true shows that the value did not
        // come from the refused folder.
        QVERIFY(TIniFile(ProgramFile(QStringLiteral("Tavrix.ini")))
                    .ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), true));
    }

    // The other user swaps tmp.sh between its write and the terminal's start: it cannot.
    void tmpShIsWrittenWhereNoOtherUserCanSwapIt()
    {
        if (geteuid() != 0)
            QSKIP("another local user needs root");
        const QString root = m_dir.File(QStringLiteral("race/"));
        const QString program = root + QStringLiteral("program/");
        const QString runtime = root + QStringLiteral("runtime/");
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(runtime));
        // The bait: a tmp.sh written here could be swapped by anyone, since mode 0777 lets every
        // user replace entries.
        QCOMPARE(chmod(Native(program).constData(), 0777), 0);
        QCOMPARE(chmod(Native(runtime).constData(), 0700), 0);
        qputenv("TAVRIX_DIR", Native(program));
        qputenv("XDG_CONFIG_HOME", Native(root + QStringLiteral("cfg")));
        qputenv("XDG_RUNTIME_DIR", Native(runtime));
        const QString rar =
            CoreSupport::MakeFile(root + QStringLiteral("bin/rar"),
                                  "#!/bin/sh\necho \"$@\" > " +
                                      ShellQuote(Native(root + QStringLiteral("rar.rec"))) + "\n");
        QCOMPARE(chmod(Native(rar).constData(), 0755), 0);
        const QString pane = root + QStringLiteral("pane/");
        CoreSupport::MakeFile(pane + QStringLiteral("a.txt"));
        const QByteArray path = qgetenv("PATH");
        // Nothing can be found by name in this nonexistent folder, so installed programs do not
        // affect the result. The old value returns right after the call.
        qputenv("PATH", Native(root + QStringLiteral("no-terminal")));
        TRacingShell shell;
        SetShell(&shell);
        m_dialogs.answer = QStringLiteral("arch");
        // The race happens inside this call: the shell's Start runs the other user's tries before
        // it returns.
        ArchiveEntries(pane, {QStringLiteral("a.txt")}, {rar});
        qputenv("PATH", path);

        QVERIFY(!shell.started.isEmpty());
        const QString script = shell.started.last();
        // Zero means the child ran as the other user and both tries failed; a failed fork (-1) or
        // a failed switch of user (100) would not match.
        QCOMPARE(shell.swaps, 0);
        QVERIFY2(script.startsWith(runtime + QStringLiteral("tavrix-")), qPrintable(script));
        QCOMPARE(Mode(QFileInfo(script).absolutePath()), mode_t(0700));
        // No execute bit is needed, because the script is handed to sh as an argument.
        QCOMPARE(Mode(script), mode_t(0600));
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("tmp.sh")));
        const QByteArray text = CoreSupport::ReadAll(script);
        QVERIFY2(!text.contains("PWNED") && text.contains(ShellQuote(Native(rar))),
                 text.constData());
        // Run as the terminal would: rar runs, and the script and its folder are gone.
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        QVERIFY(QFileInfo::exists(root + QStringLiteral("rar.rec")));
        QVERIFY(!QFileInfo::exists(QFileInfo(script).absolutePath()));
    }

    // In a folder of ours, a data file or a link another user owns is not read or written
    // through, and their `run` does not run; our own links are followed as before.
    void anotherUsersDataFilesAndLinksAreNotTaken()
    {
        if (geteuid() != 0)
            QSKIP("another local user needs root");
        const QString program = m_dir.File(QStringLiteral("foreign/"));
        QVERIFY(QDir().mkpath(program));
        // Read as settings it would give a key; a save through the link would rewrite it.
        const QByteArray secret = "[root]\nx=0:0:root:/root:/bin/bash\n";
        // The victim belongs to the user running the test, so only the owner of the link itself
        // can be the ground for refusal.
        const QString victim = CoreSupport::MakeFile(m_dir.File(QStringLiteral("victim")), secret);
        const auto plantLink = [&](const QString &name) {
            const QString link = program + name;
            QVERIFY(QFile::link(victim, link));
            // lchown changes the link; chown would follow it and give the victim away instead.
            QCOMPARE(lchown(Native(link).constData(), kOther, kOther), 0);
        };
        const auto plantFile = [&](const QString &name, const QByteArray &content) {
            const QString file = CoreSupport::MakeFile(program + name, content);
            QCOMPARE(chown(Native(file).constData(), kOther, kOther), 0);
            // Makes `run` executable, so its refusal below cannot come from a missing execute bit.
            QCOMPARE(chmod(Native(file).constData(), 0755), 0);
        };
        plantLink(QStringLiteral("Tavrix.ini"));
        plantLink(QStringLiteral("OpenWith.lst"));
        plantLink(QStringLiteral("window.ini"));
        plantFile(QStringLiteral("HistList.lst"), "/etc\r\n");
        // One full record, so a count of 0 later means the file was refused and not merely empty.
        plantFile(QStringLiteral("FastRun.lst"), "x\x05/bin/sh\x05\x05\r\n");
        plantFile(QStringLiteral("run"), "#!/bin/sh\ntouch PWNED\n");
        qputenv("TAVRIX_DIR", Native(program));
        // The folder itself is accepted, so the refusals below concern single files.
        QCOMPARE(ProgramDir(), program);

        TIniFile ini(ProgramFile(QStringLiteral("Tavrix.ini")));
        // The victim does hold x under [root], so getting the default back shows the link was not
        // followed.
        QCOMPARE(ini.ReadString(QStringLiteral("root"), QStringLiteral("x"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QVERIFY_THROWS_EXCEPTION(
            ETavrixError,
            ini.WriteString(QStringLiteral("Exts"), QStringLiteral("Text"), QStringLiteral(".t")));
        QVERIFY_THROWS_EXCEPTION(ETavrixError,
                                 WriteTextLines(ProgramFile(QStringLiteral("OpenWith.lst")),
                                                {QStringLiteral("/bin/true")}));
        TWindowState state;
        state.geometry = QRect(10, 20, 300, 200);
        // A refused save is reported here by false, where the two writers above throw.
        QVERIFY(!SaveWindowState(program + QStringLiteral("window.ini"), state));
        QCOMPARE(CoreSupport::ReadAll(victim), secret);
        // Refused reads give an empty list and do not throw, unlike refused writes.
        QCOMPARE(ReadTextLines(ProgramFile(QStringLiteral("OpenWith.lst"))), QStringList());
        QCOMPARE(ReadTextLines(ProgramFile(QStringLiteral("HistList.lst"))), QStringList());
        TMyListItems fastRun;
        fastRun.LoadFromFile(ProgramFile(QStringLiteral("FastRun.lst")));
        QCOMPARE(fastRun.Count(), 0);

        TRacingShell shell;
        SetShell(&shell);
        RunCompanion();
        QVERIFY(shell.started.isEmpty());
        QCOMPARE(m_dialogs.messages.size(), 1);
        QVERIFY2(m_dialogs.messages[0].contains(QStringLiteral("другому пользователю")),
                 qPrintable(m_dialogs.messages[0]));
        // Ours, the same files and links: taken.
        for (const char *name : {"Tavrix.ini", "HistList.lst", "run"})
            QCOMPARE(lchown(Native(program + QString::fromLatin1(name)).constData(), 0, 0), 0);
        // Content and mode are unchanged since the refusal; only the owner differs.
        QCOMPARE(ReadTextLines(ProgramFile(QStringLiteral("HistList.lst"))),
                 QStringList{QStringLiteral("/etc")});
        QCOMPARE(TIniFile(ProgramFile(QStringLiteral("Tavrix.ini")))
                     .ReadString(QStringLiteral("root"), QStringLiteral("x"), QStringLiteral("-")),
                 QStringLiteral("0:0:root:/root:/bin/bash"));
        RunCompanion();
        // The list was still empty before this call, so exactly one start is seen, by its full
        // path.
        QCOMPARE(shell.started, QStringList{program + QStringLiteral("run")});
    }
};

QTEST_GUILESS_MAIN(TestProgramDir)
#include "tst_core_programdir.moc"
