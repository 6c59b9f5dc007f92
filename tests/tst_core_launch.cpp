#include "CoreSupport.h"
#include "fileops/Archiver.h"
#include "fileops/FolderSize.h"
#include "fileops/OpenWith.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"
#include "settings/SystemTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using CoreSupport::ReadAll;

// Creates missing parent folders and replaces old contents. The checks inside return from this
// helper only: a failure marks the test as failed, but the caller goes on with its next line.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    // QFile does not create folders, and most callers name one that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

/// An executable sh script that writes its own name and its arguments, one a line, to \a record
/// (written whole at once, so a reader never sees half of it).
void MakeRecorder(const QString &path, const QString &record, const QByteArray &more = {})
{
    // Quoted because the record's path may hold spaces. The ".part" suffix is added after the
    // closing quote; sh joins the two into one word.
    const QByteArray rec = ShellQuote(QFile::encodeName(record));
    WriteAll(path, "#!/bin/sh\n{ printf '%s\\n' \"$0\"; printf 'pwd=%s\\n' \"$PWD\"; for a in "
                   "\"$@\"; do printf '%s\\n' \"$a\"; done; } > " +
                       rec + ".part && /bin/mv " + rec + ".part " + rec + "\n" + more);
    // A fresh file has no execute permission, and without it the script could be neither started
    // nor found as a program on PATH.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup));
}

// Splits a record into lines. Just one final newline is dropped, so "a\n\n" gives "a" and an empty
// string, and an empty last argument stays visible. An empty file gives a list of one empty
// string, not an empty list.
QStringList Lines(const QString &path)
{
    QString text = QString::fromUtf8(ReadAll(path));
    // Without this, split() would add an empty item after the last line and the comparisons with
    // expected argument lists would fail.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Stands in for the real dialogs, so that no test waits for a person. The three kinds of text
// share one list, in the order they came; a test that expects silence checks that the list is
// empty.
class TMessages : public TDialogs
{
public:
    QStringList messages;
    // Unset means the user cancels the input prompt; a set value, even an empty one, is an
    // accepted answer.
    std::optional<QString> answer;
    int MessageBox(const QString &text, const QString &, int) override
    {
        messages.append(text);
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &value) override
    {
        // On cancel the caller's value is left as it was.
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    void ErrorBox(const QString &text) override { messages.append(text); }
    /// A script is run when asked ("Запустить").
    int AskRunScript(const QString &text, const QString &) override
    {
        // The question counts as a message too, so a test that opens a script has to expect one
        // entry here before it checks for others.
        messages.append(text);
        return Mb::IdYes;
    }
};
} // namespace

// One object runs all the tests, so m_dir lives from the first to the last and files left by one
// test or data row are still there for the next. Qt Test takes the private slots as tests, except
// init() and cleanup() and the slots ending in _data, which supply rows.
class TestLaunch : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/launch-XXXXXX")};
    // PATH and the current folder as init() found them, for cleanup() to put back.
    QByteArray m_path;
    QString m_cwd;
    TMessages m_dialogs;

    // Only builds the path and creates nothing. It also works in the _data slots, since m_dir is
    // made together with the object.
    QString File(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private slots:
    // Runs before each test and each data row, so a row never sees the messages or the prompt
    // answer of the row before.
    void init()
    {
        m_path = qgetenv("PATH");
        m_cwd = QDir::currentPath();
        m_dialogs = TMessages();
        // The pointer refers to a member of this object; cleanup() takes it back before the object
        // can go away.
        SetDialogs(&m_dialogs);
    }
    // Runs after a failed test as well, so a check that returns early does not leave a changed
    // PATH or current folder to the following tests.
    void cleanup()
    {
        qputenv("PATH", m_path);
        QDir::setCurrent(m_cwd);
        SetDialogs(nullptr);
        qunsetenv("TAVRIX_DIR");
    }

    // ---- the program folder -------------------------------------------------------------
    void chooseProgramDir_data()
    {
        // The first three columns are the facts given to ChooseProgramDir(); the expected folder
        // is relative to the row's root and ends in a slash.
        QTest::addColumn<QString>("tavrixDir");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build copy") << "" << true << false << "exe/bin/";
        QTest::newRow("read-only folder") << "" << false << false << "cfg/tavrix/";
        // The folder is writable here and still not chosen: a share/tavrix beside bin marks an
        // installed copy, whose data belongs in the config folder.
        QTest::newRow("installed layout") << "" << true << true << "cfg/tavrix/";
        // An existing TAVRIX_DIR comes before both other rules, as the row has an unwritable and
        // installed program folder.
        QTest::newRow("TAVRIX_DIR wins") << "data" << false << true << "data/";
        // Taken relative to the current folder and then tidied: root + "./sub/../data" must come
        // out as root + "data/".
        QTest::newRow("relative TAVRIX_DIR") << "./sub/../data" << true << false << "data/";
        // A TAVRIX_DIR that names no folder is passed over, and the remaining rules decide as if
        // it were not set.
        QTest::newRow("absent TAVRIX_DIR") << "none" << false << false << "cfg/tavrix/";
    }
    void chooseProgramDir()
    {
        QFETCH(QString, tavrixDir);
        QFETCH(bool, writable);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        const QString root = File(QStringLiteral("choose/"));
        // The rows share this folder. Without the removal, the exe/share/tavrix made by an
        // installed row would turn the later rows into installed ones.
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + QStringLiteral("exe/bin")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("data")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("sub")));
        if (installed)
            QVERIFY(QDir().mkpath(root + QStringLiteral("exe/share/tavrix")));
        // The facts are handed over in a struct, so the rows can describe a read-only program
        // folder or another current folder without changing the real ones.
        TProgramDirFacts facts;
        facts.tavrixDir = tavrixDir;
        facts.currentDir = root;
        facts.executableDir = root + QStringLiteral("exe/bin");
        facts.executableDirWritable = writable;
        facts.configHome = root + QStringLiteral("cfg");
        QCOMPARE(ChooseProgramDir(facts), root + expected);
        // Choosing must not create anything: the config folder is still absent, even in the rows
        // that choose it.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("cfg")));
    }

    void relativeTavrixDirStaysWhereItWasAtStartUp()
    {
        const QString base = File(QStringLiteral("rel"));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/data")));
        // A second "data" folder serves as a decoy. If the relative name were resolved again after
        // the move to elsewhere, it would find this one and the comparison below would fail.
        QVERIFY(QDir().mkpath(base + QStringLiteral("/elsewhere/data")));
        QDir::setCurrent(base);
        qputenv("TAVRIX_DIR", "data");
        // Must come after the current folder and TAVRIX_DIR are set, because this call fixes the
        // folder that ProgramDir() gives from then on.
        InitProgramDir();
        QCOMPARE(ProgramDir(), base + QStringLiteral("/data/"));
        // Opening a program moves the current folder; the data files stay where they were.
        QDir::setCurrent(base + QStringLiteral("/elsewhere"));
        QCOMPARE(ProgramDir(), base + QStringLiteral("/data/"));
        QCOMPARE(ProgramFile(QStringLiteral("Tavrix.ini")),
                 base + QStringLiteral("/data/Tavrix.ini"));
    }

    void helpFileBesideOrInShare()
    {
        // The three places are filled from the least to the most preferred and earlier files stay,
        // so each new answer shows that the new place comes before the ones already filled.
        const QString root = File(QStringLiteral("help/"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("prog")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("bin")));
        // With no file in any place the result is an empty string.
        QCOMPARE(FindHelpFile(root + QStringLiteral("prog"), root + QStringLiteral("bin")),
                 QString());
        // share/tavrix lies in the parent of prog and bin, as it does in an installed tree.
        WriteAll(root + QStringLiteral("share/tavrix/Help.html"), "<html/>");
        QCOMPARE(FindHelpFile(root + QStringLiteral("prog"), root + QStringLiteral("bin")),
                 root + QStringLiteral("share/tavrix/Help.html"));
        WriteAll(root + QStringLiteral("bin/Help.html"), "<html/>");
        QCOMPARE(FindHelpFile(root + QStringLiteral("prog"), root + QStringLiteral("bin")),
                 root + QStringLiteral("bin/Help.html"));
        WriteAll(root + QStringLiteral("prog/Help.html"), "<html/>");
        QCOMPARE(FindHelpFile(root + QStringLiteral("prog"), root + QStringLiteral("bin")),
                 root + QStringLiteral("prog/Help.html"));
    }

    // ---- the open-with list -------------------------------------------------------------
    void openWithListDropsVanishedProgramsWithoutRewriting()
    {
        const QString a = File(QStringLiteral("ow/one"));
        const QString c = File(QStringLiteral("ow/three"));
        WriteAll(a, "#!/bin/sh\n");
        WriteAll(c, "#!/bin/sh\n");
        const QString list = File(QStringLiteral("ow/OpenWith.lst"));
        // Three lines with CR LF ends; the middle one names a file that was never made.
        const QByteArray bytes = QFile::encodeName(a) + "\r\n" +
                                 QFile::encodeName(File("ow/gone")) + "\r\n" +
                                 QFile::encodeName(c) + "\r\n";
        WriteAll(list, bytes);
        const QStringList programs = LoadOpenWithList(list);
        QCOMPARE(programs, QStringList({a, c}));
        // Positions count the returned list, not the lines of the file: the third line has index 1
        // once the vanished one is dropped.
        QCOMPARE(programs.indexOf(c), 1);
        // Loading leaves the file alone, so a program that is absent only for now keeps its line.
        QCOMPARE(ReadAll(list), bytes);
    }

    void openWithListBadInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // Only the paths are built here; the test body writes the files before it loads the list.
        const QString prog = File(QStringLiteral("bad/prog"));
        const QString cyr = File(QStringLiteral("bad/Редактор"));
        const QByteArray p = QFile::encodeName(prog);
        // Blank lines before and after the entry give no empty entries.
        QTest::newRow("blank lines")
            << QByteArray("\r\n\r\n" + p + "\r\n\r\n") << QStringList{prog};
        // A lone CR ends a line too. The text splits into prog, /nowhere and prog; the middle one
        // does not exist and goes, and the repeated one is kept twice.
        QTest::newRow("CR only") << QByteArray(p + "\r/nowhere\r" + p) << QStringList{prog, prog};
        QTest::newRow("LF only") << QByteArray("/nowhere\n" + p + "\n") << QStringList{prog};
        // "Редактор" in Windows-1251.
        QTest::newRow("Windows-1251")
            << QByteArray(QFile::encodeName(File("bad/")) + "\xD0\xE5\xE4\xE0\xEA\xF2\xEE\xF0\r\n")
            << QStringList{cyr};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void openWithListBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        // Written without execute permission, and still expected in the list: being there is
        // enough for an entry to stay.
        WriteAll(File(QStringLiteral("bad/prog")), "x");
        WriteAll(File(QStringLiteral("bad/Редактор")), "x");
        const QString list = File(QStringLiteral("bad/OpenWith.lst"));
        WriteAll(list, bytes);
        QCOMPARE(LoadOpenWithList(list), expected);
        // A list file that does not exist reads the same as an empty one, with no error.
        QCOMPARE(LoadOpenWithList(File(QStringLiteral("bad/missing.lst"))), QStringList());
    }

    // An index of -1 means not found. Those rows go on to the saving part of the test, so the near
    // misses are also the programs that get appended.
    void openWithLookupIsExactAndAppendSaves_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("index");
        QTest::newRow("same") << QStringLiteral("/usr/bin/Editor") << 0;
        QTest::newRow("same Cyrillic") << QStringLiteral("/opt/Вьювер") << 1;
        // Linux names are case-sensitive: another case names another program.
        QTest::newRow("lower case") << QStringLiteral("/usr/bin/editor") << -1;
        QTest::newRow("upper folder") << QStringLiteral("/USR/BIN/Editor") << -1;
        QTest::newRow("Cyrillic case") << QStringLiteral("/opt/вьювер") << -1;
        // The whole path has to match, not just its beginning.
        QTest::newRow("prefix") << QStringLiteral("/usr/bin/Edit") << -1;
    }
    void openWithLookupIsExactAndAppendSaves()
    {
        QFETCH(QString, program);
        QFETCH(int, index);
        QStringList list = {QStringLiteral("/usr/bin/Editor"), QStringLiteral("/opt/Вьювер")};
        QCOMPARE(OpenWithIndex(list, program), index);
        // A program already in the list has nothing to append.
        if (index >= 0)
            return;
        const QString file = File(QStringLiteral("append/OpenWith.lst"));
        QVERIFY(QDir().mkpath(File(QStringLiteral("append"))));
        // The result is the new entry's index, 2 after the existing 0 and 1, and the list passed
        // in grows as well.
        QCOMPARE(AppendOpenWith(list, file, program), 2);
        QCOMPARE(OpenWithIndex(list, program), 2);
        // The first two entries were never saved before, so the whole list is written, not just
        // the new line. The rows share this file, and finding exactly three lines after each one
        // shows that old contents are replaced. Entries are stored as UTF-8 with CR LF ends.
        QCOMPARE(ReadAll(file),
                 QByteArray("/usr/bin/Editor\r\n/opt/Вьювер\r\n") + program.toUtf8() + "\r\n");
    }

    void openRightShownForFoldersAndParent()
    {
        const QString folder = File(QStringLiteral("right/sub"));
        QVERIFY(QDir().mkpath(folder));
        WriteAll(File(QStringLiteral("right/file.txt")), "x");
        // The parent entry of a file list. No such folder exists at first; the flag passed along
        // is what marks it as the parent.
        const QString parent = File(QStringLiteral("right/[..]"));
        QVERIFY(!OpenRightVisible(QString(), false));
        QVERIFY(!OpenRightVisible(File(QStringLiteral("right/file.txt")), false));
        QVERIFY(OpenRightVisible(folder, false));
        QVERIFY(OpenRightVisible(parent, true));
        QCOMPARE(OpenRightFolder(folder, false), folder);
        // For the parent entry the command is shown, yet no folder is named: the result is empty,
        // as it is for a plain file.
        QCOMPARE(OpenRightFolder(parent, true), QString());
        QCOMPARE(OpenRightFolder(File(QStringLiteral("right/file.txt")), false), QString());
        // A real folder named "[..]" is a folder like any other.
        QVERIFY(QDir().mkpath(parent));
        QCOMPARE(OpenRightFolder(parent, false), parent);
        // With the same path, now a real folder, the flag still decides.
        QCOMPARE(OpenRightFolder(parent, true), QString());
    }

    void openStartsAProgramInItsOwnFolder()
    {
        const QString folder = File(QStringLiteral("other folder"));
        const QString record = File(QStringLiteral("open.rec"));
        MakeRecorder(folder + QStringLiteral("/prog"), record);
        OpenEntry(folder + QStringLiteral("/prog"));
        QCOMPARE(m_dialogs.messages.size(), 1); // the script asked first
        m_dialogs.messages.clear();
        // The program runs as a separate process, so its record may appear some time after
        // OpenEntry() returns; the macro polls until it does or the time is up.
        QTRY_VERIFY(QFileInfo::exists(record));
        QCOMPARE(Lines(record).at(1), QStringLiteral("pwd=") + folder);
        // Not only the started program but this process too is now in that folder; cleanup() moves
        // it back.
        QCOMPARE(QDir::currentPath(), folder);
        // Removed so that a record found after the next call could only come from that call.
        QFile::remove(record);
        // An empty path starts nothing.
        OpenEntry(QString());
        QVERIFY(!QFileInfo::exists(record));
    }

    // ---- the archiver -------------------------------------------------------------------
    void shellQuote_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QByteArray>("quoted");
        QTest::newRow("plain") << QByteArray("a b") << QByteArray("'a b'");
        // Inside single quotes sh has no way to write a single quote, so the quoting is closed, an
        // escaped quote added and the quoting opened again: it's becomes 'it', \' and 's'.
        QTest::newRow("quote") << QByteArray("it's") << QByteArray("'it'\\''s'");
        // An opening quote, the four characters '\'' once for each of the two quotes, and a
        // closing quote: ten characters in all.
        QTest::newRow("only quotes") << QByteArray("''") << QByteArray("''\\'''\\'''");
        // Without the pair of quotes an empty argument would vanish from the command line and the
        // later ones would move up.
        QTest::newRow("empty") << QByteArray() << QByteArray("''");
        // Linux file names are bytes and need not be valid UTF-8, so the byte must pass through
        // unchanged.
        QTest::newRow("not UTF-8") << QByteArray("bad\xff") << QByteArray("'bad\xff'");
    }
    void shellQuote()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, quoted);
        QCOMPARE(ShellQuote(argument), quoted);
        // sh gives back exactly the argument's bytes.
        const QString script = File(QStringLiteral("quote.sh"));
        // printf %s adds no newline, so the output can be compared with the argument byte for
        // byte.
        WriteAll(script, "printf %s " + quoted + "\n");
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.readAllStandardOutput(), argument);
    }

    void archiveScriptLines()
    {
        // Each entry gets its own rar command, and a failure is noted in a shell variable instead
        // of ending the script. The last line prints the failure text and waits for Enter only if
        // the variable was set.
        const QByteArray script =
            ArchiveScript("/usr/bin/rar", "/home/u/arch", {"/home/u/a.txt", "/home/u/b c"});
        QCOMPARE(
            script,
            QByteArray("'/usr/bin/rar' a -ep1 -m4 '/home/u/arch' '/home/u/a.txt' || rar_failed=1\n"
                       "'/usr/bin/rar' a -ep1 -m4 '/home/u/arch' '/home/u/b c' || rar_failed=1\n"
                       "[ \"$rar_failed\" != 1 ] || { printf '\\n%s' '") +
                FailedArchiveText() + "'; read rar_answer; }\n");
        // sh does not take CR as part of a line end: rar_failed=1 followed by CR would store two
        // characters, the comparison with 1 would fail, and the script would not stop for Enter.
        QVERIFY(!script.contains('\r'));
    }

    void archiveScriptWaitsForEnterWhenRarFails_data()
    {
        QTest::addColumn<QByteArray>("rar"); // the stand-in's body
        QTest::addColumn<bool>("waits");
        QTest::newRow("rar fails") << QByteArray("echo 'rar: cannot open' >&2; exit 2") << true;
        // rar is called as a -ep1 -m4 arch <entry>, so $5 is the entry. It fails for a and
        // succeeds for b; the later success must not hide the earlier failure.
        QTest::newRow("the first of two fails")
            << QByteArray("[ \"$5\" = a ] && exit 1; exit 0") << true;
        QTest::newRow("rar succeeds") << QByteArray("exit 0") << false;
    }
    void archiveScriptWaitsForEnterWhenRarFails()
    {
        QFETCH(QByteArray, rar);
        QFETCH(bool, waits);
        // The row's name goes into the folder name, with spaces replaced, so the rows do not
        // overwrite each other's rar and script.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString program = File(QStringLiteral("waits-") + tag + QStringLiteral("/rar"));
        WriteAll(program, "#!/bin/sh\n" + rar + "\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString script = File(QStringLiteral("waits-") + tag + QStringLiteral("/tmp.sh"));
        WriteAll(script, ArchiveScript(QFile::encodeName(program), "arch", {"a", "b"}));
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForStarted());
        if (waits) {
            // It says so and stays until Enter.
            QByteArray said;
            // Output may arrive in pieces, so it is collected over the repeated tries; looking at
            // one piece alone could miss a text that was split.
            QTRY_VERIFY((said += sh.readAllStandardOutput()).contains(FailedArchiveText()));
            // The text is out but the script is still running, held by its read command.
            QCOMPARE(sh.state(), QProcess::Running);
            sh.write("\n");
        }
        // In the row that should not wait no input is sent, so an unwanted read would keep the
        // script running until this call times out.
        QVERIFY(sh.waitForFinished());
        // The exit code is 0 in both cases: either the test for failure is true and ends the
        // script, or the read that got its line does.
        QCOMPARE(sh.exitCode(), 0);
    }

    void archiverFoundAtTheSecondPlace()
    {
        const QString second = File(QStringLiteral("places/second/rar"));
        const QString third = File(QStringLiteral("places/third/rar"));
        WriteAll(second, "#!/bin/sh\n");
        WriteAll(third, "#!/bin/sh\n");
        QFile::setPermissions(second, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(third, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // No such folder was made, so the bare name rar is not found on PATH and the search moves
        // on to the second place. The third exists as well, which shows that the order of the list
        // decides.
        qputenv("PATH", QFile::encodeName(File(QStringLiteral("places/empty"))));
        const QStringList places = {QStringLiteral("rar"), second, third};
        QCOMPARE(FindArchiver(places), second);
        // Found on PATH first.
        qputenv("PATH", QFile::encodeName(File(QStringLiteral("places/third"))));
        QCOMPARE(FindArchiver(places), third);
        // A file that cannot run is no archiver.
        WriteAll(File(QStringLiteral("places/plain/rar")), "x");
        // The file exists but has no execute permission.
        QCOMPARE(FindArchiver({File(QStringLiteral("places/plain/rar"))}), QString());
        QCOMPARE(FindArchiver({}), QString());
    }

    void terminalChoice_data()
    {
        // The prefix is the option that tells this terminal to run the rest of its command line.
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QStringList>("prefix");
        QTest::newRow("x-terminal-emulator") << "x-terminal-emulator" << QStringList{"-e"};
        QTest::newRow("gnome-terminal") << "gnome-terminal" << QStringList{"--"};
        QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{"-x"};
        QTest::newRow("xterm") << "xterm" << QStringList{"-e"};
    }
    void terminalChoice()
    {
        QFETCH(QString, terminal);
        QFETCH(QStringList, prefix);
        const QString bin = File(QStringLiteral("term-") + terminal);
        const QString record = File(QStringLiteral("term-") + terminal + QStringLiteral(".rec"));
        MakeRecorder(bin + QLatin1Char('/') + terminal, record);
        // A decoy beside the terminal under test: choosing xterm although a preferred one is there
        // would leave a .wrong record. In the xterm row it would be the tested program itself, so
        // it is left out.
        if (terminal != QLatin1String("xterm"))
            MakeRecorder(bin + QStringLiteral("/xterm"), record + QStringLiteral(".wrong"));
        // Only this folder is searched, so terminals installed on the machine do not affect the
        // choice.
        qputenv("PATH", QFile::encodeName(bin));
        const QString script = File(QStringLiteral("script dir/tmp.sh"));
        WriteAll(script, "true\n");
        QVERIFY(RunScriptInTerminal(script));
        QTRY_VERIFY(QFileInfo::exists(record));
        const QStringList expected = prefix + QStringList{QStringLiteral("sh"), script};
        // The two lines with the program's name and folder are skipped. For gnome-terminal the
        // rest must be --, sh and the script's path; the space in "script dir" shows that the path
        // arrives as one argument.
        QCOMPARE(Lines(record).mid(2), expected);
        QVERIFY(!QFileInfo::exists(record + QStringLiteral(".wrong")));
    }

    void noTerminalRunsTheScriptDetached()
    {
        // The folder is never made, so no terminal can be found.
        qputenv("PATH", QFile::encodeName(File(QStringLiteral("no-terminal"))));
        const QString done = File(QStringLiteral("detached.done"));
        const QString script = File(QStringLiteral("detached/tmp.sh"));
        // echo is built into the shell, so the script works with this PATH.
        WriteAll(script, "echo ran > " + ShellQuote(QFile::encodeName(done)) + "\n");
        // Running without a terminal counts as success as well.
        QVERIFY(RunScriptInTerminal(script));
        QTRY_VERIFY(QFileInfo::exists(done));
    }

    void noArchiverTellsAndWritesNothing()
    {
        qputenv("TAVRIX_DIR", QFile::encodeName(File(QStringLiteral("norar"))));
        QVERIFY(QDir().mkpath(File(QStringLiteral("norar"))));
        // Were the archive's name asked for, this would accept it, so a missing prompt answer
        // cannot be what stops the archiving.
        m_dialogs.answer = QStringLiteral("arch");
        // tmp.sh would go into a private folder made here.
        const QString runtime = File(QStringLiteral("norar-runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // A runtime folder is expected to be open to its owner alone.
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ArchiveEntries(File(QStringLiteral("norar")), {QStringLiteral("a")},
                       {File(QStringLiteral("nowhere/rar"))});
        // cleanup() does not handle this variable, so it is dropped at once, before a failing
        // check can end the test.
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir(runtime).isEmpty());
        // One message and no more.
        QCOMPARE(m_dialogs.messages,
                 QStringList{QStringLiteral("Не найден WinRar на вашем компе!")});
        QVERIFY(!QFileInfo::exists(File(QStringLiteral("norar/tmp.sh"))));
    }

    // ---- tool buttons -------------------------------------------------------------------
    void toolButtons_data()
    {
        // An index into the array that toolButtons() builds: 0 is the control panel, 1 the display
        // settings, 2 the registry editor.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("missing");
        // When no program is found, the message names all the candidates, so these texts also fix
        // which programs are tried and in what order they are listed.
        const QString panel = "Не найдена программа: gnome-control-center, systemsettings, "
                              "xfce4-settings-manager, lxqt-config";
        const QString display = "Не найдена программа: gnome-control-center, systemsettings, "
                                "xfce4-display-settings, lxqt-config-monitor, arandr";
        const QString registry = "Не найдена программа: dconf-editor";
        QTest::newRow("control panel, GNOME")
            << 0 << "gnome-control-center" << QStringList{} << panel;
        QTest::newRow("control panel, LXQt") << 0 << "lxqt-config" << QStringList{} << panel;
        // The same program serves two buttons; here it gets an argument that opens the display
        // page.
        QTest::newRow("display, KDE")
            << 1 << "systemsettings" << QStringList{"kcm_kscreen"} << display;
        QTest::newRow("display, GNOME")
            << 1 << "gnome-control-center" << QStringList{"display"} << display;
        QTest::newRow("display, arandr") << 1 << "arandr" << QStringList{} << display;
        QTest::newRow("registry") << 2 << "dconf-editor" << QStringList{} << registry;
    }
    void toolButtons()
    {
        QFETCH(int, which);
        QFETCH(QString, installed);
        QFETCH(QStringList, arguments);
        QFETCH(QString, missing);
        // The order must stay in step with the numbers in the which column.
        const QList<TToolCommand> tools[] = {ControlPanelTools(), DisplayTools(), RegistryTools()};
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString bin = File(QStringLiteral("tools-") + tag);
        const QString record = bin + QStringLiteral(".rec");
        MakeRecorder(bin + QLatin1Char('/') + installed, record);
        qputenv("PATH", QFile::encodeName(File(QStringLiteral("tools-none"))));
        QVERIFY(!StartTool(tools[which]));
        QCOMPARE(m_dialogs.messages, QStringList{missing});
        m_dialogs.messages.clear();
        qputenv("PATH", QFile::encodeName(bin));
        QVERIFY(StartTool(tools[which]));
        QTRY_VERIFY(QFileInfo::exists(record));
        // $0 is the full path of the program that ran, which proves that the one in the row's
        // folder was started.
        QCOMPARE(Lines(record).first(), bin + QLatin1Char('/') + installed);
        QCOMPARE(Lines(record).mid(2), arguments);
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    void toolThatEndsAtOnceIsTold_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("fails")
            << QByteArray("exit 3")
            << "Программа dconf-editor завершилась с кодом 3 сразу после запуска.";
        // $$ is the process number of the script's own shell, so the tool ends by a signal and has
        // no exit code to report.
        QTest::newRow("killed") << QByteArray("kill -9 $$")
                                << "Программа dconf-editor остановлена сигналом 9 сразу после "
                                   "запуска.";
    }
    void toolThatEndsAtOnceIsTold()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString bin = File(QStringLiteral("quick-") + tag);
        const QString done = bin + QStringLiteral(".done");
        // The mark shows the tool itself ran, not a failed start.
        const QString tool = CoreSupport::MakeFile(bin + QStringLiteral("/dconf-editor"),
                                                   "#!/bin/sh\n: > '" + QFile::encodeName(done) +
                                                       "'\n" + script + "\n");
        // Adds the execute permission to those the file already has; without it the tool would not
        // be found at all.
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin));
        // True because the start itself worked; the early end is noticed later and told through
        // the dialogs.
        QVERIFY(StartTool(RegistryTools()));
        // Waiting this way lets Qt events run, so news of the ended process can still arrive.
        QTRY_COMPARE(m_dialogs.messages, QStringList{message});
        QVERIFY(QFileInfo::exists(done));
        m_dialogs.messages.clear();
    }

    void runCompanionStartsRunInAFolderWithSpaces()
    {
        const QString dir = File(QStringLiteral("program folder"));
        // The message and the started file below must both come from this folder, so the name with
        // a space goes through the whole path.
        qputenv("TAVRIX_DIR", QFile::encodeName(dir));
        QVERIFY(QDir().mkpath(dir));
        RunCompanion(); // no run: it says so
        QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Не найден файл запуска:\r") + dir +
                                                 QStringLiteral("/run")});
        m_dialogs.messages.clear();
        const QString record = File(QStringLiteral("run.rec"));
        MakeRecorder(dir + QStringLiteral("/run"), record);
        RunCompanion();
        QTRY_VERIFY(QFileInfo::exists(record));
        // The path arrives in one piece, not cut at the space.
        QCOMPARE(Lines(record).first(), dir + QStringLiteral("/run"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // ---- folder size ----------------------------------------------------------------------
    void folderTotals()
    {
        const QString root = File(QStringLiteral("size"));
        WriteAll(root + QStringLiteral("/a"), QByteArray(1000, 'a'));
        WriteAll(root + QStringLiteral("/sub/b"), QByteArray(2345, 'b'));
        WriteAll(root + QStringLiteral("/sub/deeper/c"), QByteArray(7, 'c'));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
        // A link is one entry of its own size, never followed (a loop stays finite).
        QVERIFY(QFile::link(root, root + QStringLiteral("/sub/loop")));
        // The size of a symbolic link is the length in bytes of the path it holds, here that of
        // root.
        const qint64 linkSize = QFile::encodeName(root).size();
        TFolderSizeThread counter(root);
        // Counts on the test's own thread first; the totals then serve as the expected values for
        // the run as a thread.
        const TFolderTotals direct = counter.Count();
        QCOMPARE(direct.bytes, 1000 + 2345 + 7 + linkSize);
        // The files a, b and c plus the link.
        QCOMPARE(direct.files, 4);
        // sub, sub/deeper and empty; the root itself is not counted.
        QCOMPARE(direct.folders, 3);

        // Connected before start(), or a fast count could send its signal unheard.
        QSignalSpy counted(&counter, &TFolderSizeThread::Counted);
        counter.start();
        // Counted comes from the counter's own thread, maybe before a wait() would start.
        QTRY_COMPARE(counted.count(), 1);
        // The signal carries bytes, files and folders, in that order.
        QCOMPARE(counted.first().at(0).toLongLong(), direct.bytes);
        QCOMPARE(counted.first().at(1).toLongLong(), 4);
        QCOMPARE(counted.first().at(2).toLongLong(), 3);
        // The signal may come before the thread has quite ended, and a QThread must not be
        // destroyed while it is still running.
        QVERIFY(counter.wait());
    }

    void folderCountStopsWhenAsked()
    {
        const QString root = File(QStringLiteral("many"));
        // 40 folders of 50 files, 2000 files in all, so there is real work left when the request
        // comes.
        for (int d = 0; d < 40; ++d)
            for (int f = 0; f < 50; ++f)
                WriteAll(root + QStringLiteral("/d%1/f%2").arg(d).arg(f), "x");
        TFolderSizeThread counter(root);
        QSignalSpy counted(&counter, &TFolderSizeThread::Counted);
        // Asked on the counting thread as it begins: a request made after start() could come
        // after a fast count had already ended.
        connect(
            &counter, &QThread::started, &counter, [&counter] { counter.requestInterruption(); },
            Qt::DirectConnection);
        counter.start();
        QVERIFY(counter.wait(10000));
        // A stopped count sends no signal at all, so partial totals are never passed on as a
        // result.
        QCOMPARE(counted.count(), 0);
    }
    // ---- installing ---------------------------------------------------------------------
    void installedCopyRunsWithItsDataInTheConfigFolder()
    {
        // The build tree this test belongs to: tests/tmp lies two levels below it.
        const QString build = QDir::cleanPath(QStringLiteral(TAVRIX_TEST_TMP "/../.."));
        QVERIFY2(QFileInfo(build + QStringLiteral("/tavrix")).isExecutable(), "tavrix not built");
        const QString prefix = File(QStringLiteral("prefix with space"));
        QProcess install;
        // Errors of cmake go into the same stream, so the failure message below shows them as
        // well.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix});
        // Installing may take longer than the 30 seconds that waitForFinished() allows by default.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        for (const char *file :
             {"bin/tavrix", "libexec/tavrix/tavrix-smb", "share/tavrix/Help.html",
              "share/applications/tavrix.desktop", "share/icons/hicolor/scalable/apps/tavrix.svg"})
            QVERIFY2(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file)), file);

        const QString desktop = prefix + QStringLiteral("/share/applications/tavrix.desktop");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {desktop});
        // Also false when the tool cannot be started, which is why the message names it as
        // missing.
        QVERIFY2(validate.waitForFinished(), "desktop-file-validate (desktop-file-utils) missing");
        QCOMPARE(validate.exitCode(), 0);
        // Stricter than the exit code: a mere warning or hint would be output too, and fails the
        // test.
        QCOMPARE(validate.readAll(), QByteArray());
        const QByteArray entry = ReadAll(desktop);
        // The newlines on both sides make this match a whole line, not the end of a longer key or
        // part of a longer value.
        QVERIFY(entry.contains("\nName=Tavrix\n"));
        QVERIFY(entry.contains("\nCategories=System;FileTools;FileManager;\n"));
        QVERIFY(
            entry.contains(QStringLiteral("\nComment=Двухпанельный файловый менеджер\n").toUtf8()));

        // No display at all: the console options still answer.
        const QString tavrix = prefix + QStringLiteral("/bin/tavrix");
        // Starts from the real environment, because the program still needs the rest of it, such
        // as library paths.
        QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
        // TAVRIX_DIR goes as well: it would outrank the config folder that the last part of this
        // test expects.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TAVRIX_DIR"})
            bare.remove(QString::fromLatin1(name));
        QProcess version;
        version.setProcessEnvironment(bare);
        version.start(tavrix, {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(20000));
        QCOMPARE(version.exitCode(), 0);
        QVERIFY(version.readAllStandardOutput().startsWith("Tavrix "));
        QProcess help;
        help.setProcessEnvironment(bare);
        help.start(tavrix, {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(20000));
        QCOMPARE(help.exitCode(), 0);
        const QString usage = QString::fromUtf8(help.readAllStandardOutput());
        QVERIFY2(usage.startsWith(QStringLiteral("Использование: tavrix")) &&
                     usage.contains(QStringLiteral("--version")),
                 qPrintable(usage));

        // Started for real, it keeps its data in $XDG_CONFIG_HOME/tavrix/, made on first use.
        const QString config = File(QStringLiteral("config home"));
        // A copy of the reduced environment; the offscreen platform then gives Qt a screen that
        // needs no display server.
        QProcessEnvironment offscreen = bare;
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        offscreen.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        QProcess run;
        run.setProcessEnvironment(offscreen);
        // The option makes the program close by itself, so the wait below can end without anyone
        // at the window.
        run.start(tavrix, {QStringLiteral("--quit-after"), QStringLiteral("300")});
        QVERIFY(run.waitForFinished(60000));
        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(QFileInfo(config + QStringLiteral("/tavrix")).isDir());
        // The program folder is writable here, and yet nothing but the program may be in it after
        // the run: the data did not go beside the executable.
        QCOMPARE(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::Files),
                 QStringList{QStringLiteral("tavrix")});
    }
};

// Supplies main() with a QCoreApplication: the tests need its events for processes, signals and
// the polling macros, but no display. The include after it brings in the code generated for
// Q_OBJECT, needed here because the class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_core_launch.moc"
