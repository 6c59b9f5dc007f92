/*
 * Checks how the application starts things outside itself and shows its secondary windows:
 * open-with programs, archive scripts, documents, settings tools, help, properties and about. Real
 * child processes are started, but they are small recorder scripts that write their arguments or
 * working folder to a file, and the tests poll for that file. Dialog answers are queued before the
 * action that asks for them, and document URLs end in a recording handler. The earlier tests call
 * the functions on hand-built menus; the later ones build the whole main window with TAppFixture.
 * The temporary folder outlives a single test, so a record awaited by one test or data row needs a
 * name no other has used.
 */
#include "CoreSupport.h"
#include "TestSupport.h"
#include "WithoutReadRights.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "fileops/Archiver.h"
#include "fileops/OpenCommands.h"
#include "fileops/TPropertiesFrm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "settings/SystemTools.h"
#include "settings/TAboutFrm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QMovie>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using CoreSupport::ReadAll;

// Reads a recorder's output back as a list, so "a\n---\n" becomes {"a", "---"}. Blank lines in the
// middle stay, which lets an empty argument show up in a comparison.
QStringList Lines(const QString &path)
{
    QString text = QString::fromUtf8(ReadAll(path));
    // One final newline is dropped; otherwise split would add an empty last element and no record
    // would equal its expected list.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string would give a list holding one empty string, so empty text is
    // turned into an empty list by hand.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

/// An executable script that appends its arguments, one a line, then "---", to \a record.
QString MakeRecorder(const TTestDir &dir, const QString &relative, const QString &record)
{
    // The path is pasted into shell text four times, so it is quoted once here. The ".$$" that
    // follows it stays outside the quotes, where the shell replaces it with its own process
    // number. The script calls cat and mv by absolute path because several tests point PATH at a
    // folder that has neither.
    const QByteArray rec = ShellQuote(QFile::encodeName(record));
    // The record is made anew and renamed over the old one, so a reader never sees half a run.
    const QString path =
        dir.MakeFile(relative, "#!/bin/sh\n{ /bin/cat " + rec +
                                   " 2>/dev/null; for a in \"$@\"; do printf "
                                   "'%s\\n' \"$a\"; done; echo ---; } > " +
                                   rec + ".$$ && /bin/mv " + rec + ".$$ " + rec + "\n");
    // The execute bits are added to whatever the file already has, so the read permission the
    // shell needs to load the script is kept.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

/// An executable script that writes the folder it runs in to \a record.
QString MakePwdRecorder(const TTestDir &dir, const QString &relative, const QString &record)
{
    // Unlike MakeRecorder, a second run replaces the record instead of adding to it. The result is
    // still written aside and renamed, so a test that sees the file exist can read it at once.
    const QByteArray rec = ShellQuote(QFile::encodeName(record));
    const QString path = dir.MakeFile(relative, "#!/bin/sh\npwd > " + rec + ".part && /bin/mv " +
                                                    rec + ".part " + rec + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

// Side 0 is the left pane and 1 the right, the same numbering as the "side" columns of the data
// tests. The "*.*" mask is set anew with the folder.
void ListIn(int side, const QString &folder)
{
    Pane(side).GetFileList(folder, QStringLiteral("*.*"));
}

// Makes the given captions the whole selection of a pane; an empty list just clears it. The folder
// has to be listed first, since a caption is looked up among the rows now shown.
void Select(int side, const QStringList &captions)
{
    TPaneView *list = PaneList(side);
    list->clearSelection();
    for (const QString &c : captions) {
        // A missing caption marks the test as failed, but the macro returns from this helper
        // alone, so the calling test goes on with whatever was selected so far.
        QVERIFY2(Row(list, c) >= 0, qPrintable(c));
        list->SetSelected(Row(list, c), true);
    }
}

// Looks below the main window, so windows opened with a null parent are not counted here. A closed
// window stays in the list until it has been destroyed, which is why tests wait for a QPointer to
// clear before counting again.
QList<TPropertiesFrm *> PropertiesWindows()
{
    return MainForm->findChildren<TPropertiesFrm *>();
}

/// Stands in for the desktop's document handler, so no real program opens during the test.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Filled in the order of opening and emptied by init, so a test can compare the whole list and
    // thereby notice an unwanted second opening.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name given at registration, so it has to remain a slot of
    // this name taking a QUrl.
    void Open(const QUrl &url) { urls.append(url); }
};

/// The three "Открыть с помощью" submenus as the main window builds them.
struct TMenus
{
    // The menus are members because the TOpenWithMenus below points into this object and its
    // lambdas capture this; an instance has to stay in place while the menus are in use.
    QMenu left, right, search;
    QString leftEntry, rightEntry, searchEntry;
    QStringList list;
    // Logs the requests for a program's icon, which shows how often a picture is fetched and in
    // what order.
    QStringList pictured;
    TOpenWithMenus menus;

    // Sets up the fixed part of the menus and the callbacks but reads no list. A test calls
    // LoadOpenWithMenus afterwards, once the list file and its programs are in place.
    explicit TMenus(const QString &listFile)
    {
        // The chooser item and the separator take positions 0 and 1, so the first listed program
        // is at 2 and the second at 3. The tests index the actions by these numbers.
        for (QMenu *m : {&left, &right}) {
            m->addAction(QStringLiteral("Выбрать программу"));
            m->addSeparator();
        }
        // The search submenu comes from the application's own builder, so its object names can be
        // checked too. The N24 submenu takes the programs, not the search menu around it.
        const TSearchOpenWith n24 = BuildSearchOpenWithMenu(&search);
        menus.list = &list;
        menus.listFile = listFile;
        // The order fixes the numbers the tests pass on: 0 is the left pane, 1 the right pane and
        // 2 the search results, for ChooseOpenWithProgram as well as for Submenu.
        menus.menus = {{&left, [this] { return leftEntry; }},
                       {&right, [this] { return rightEntry; }},
                       {n24.N24, [this] { return searchEntry; }}};
        // Any non-null pixmap will do: the tests check that an item got an icon, not how it looks.
        // A filled one avoids depending on the icons installed on the machine.
        menus.picture = [this](const QString &program) {
            pictured.append(program);
            QPixmap p(16, 16);
            p.fill(Qt::red);
            return p;
        };
    }
    // The index must be 0 to 2, in the order the constructor gave the menus.
    QMenu *Submenu(int i) const { return menus.menus.at(i).menu; }
};

/// The programs of the window's open-with list, as a submenu holds them: each program item is
/// made from the list's entry at its tag and carries that entry.
QStringList ListedPrograms(const QMenu *menu)
{
    // Items without a "Tag" property, such as the chooser and the separator, are passed over, so
    // the result can be compared directly with the expected program list.
    QStringList programs;
    for (const QAction *item : menu->actions())
        if (item->property("Tag").isValid())
            programs.append(item->data().toString());
    return programs;
}

} // namespace

// Each private slot without parameters is a test, except init, cleanup, their test-case
// counterparts and the _data slots, which supply rows for the test of the same name. The tests run
// in order of declaration in one process and so share its environment and current folder.
class TestGuiLaunch : public QObject
{
    Q_OBJECT
    TTestDir m_dir;
    // Answers the tests that call the functions directly. Tests with a main window queue and read
    // theirs in the dialogs member of TAppFixture instead.
    TScriptedDialogs m_dialogs;
    TUrlRecorder m_urls;
    // PATH as it was before any test narrowed it; cleanup puts it back.
    QByteArray m_path;

private slots:
    // Runs once, before any test. The URL handler stays installed for the whole run, and it
    // catches the "file" scheme alone.
    void initTestCase()
    {
        InitTestApplication();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "Open");
        m_path = qgetenv("PATH");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Runs before each test and again before each data row. Replacing the scripted dialogs also
    // throws away answers a failed test left in the queue, which would otherwise answer the next
    // test's questions.
    void init()
    {
        m_dialogs = TScriptedDialogs();
        m_urls.urls.clear();
        SetDialogs(&m_dialogs);
        SetShell(nullptr);
    }
    // Runs after a failed test too, which matters for PATH: many tests cut it down to one folder,
    // and the next would then not find the system's programs.
    void cleanup()
    {
        SetDialogs(nullptr);
        SetShell(nullptr);
        qputenv("PATH", m_path);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A private folder for tmp.sh of our own, so that a test can see nothing was written there.
    QString PrivateRuntime(const QString &name)
    {
        // It takes an argument, so the test runner does not treat it as a test although it stands
        // among the slots. The folder has to be set before the action that writes a script, and
        // cleanup removes the variable again.
        const QString runtime = m_dir.MakeDir(name);
        // Mode 0700, the access the desktop convention requires of a runtime folder, set
        // explicitly so that it does not depend on the umask.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return runtime;
    }

    // ---- open with ----------------------------------------------------------------------
    void startUpKeepsExistingProgramsWithTheirIndex()
    {
        // The list will name one, two and three, but "two" is never created. It has to drop out
        // when the list is loaded, without leaving a gap in the numbering.
        const QString one = m_dir.MakeFile(QStringLiteral("ow1/one"), "x");
        const QString three = m_dir.MakeFile(QStringLiteral("ow1/three"), "x");
        const QString listFile = m_dir.File(QStringLiteral("ow1/OpenWith.lst"));
        // Lines end in CR LF, also after the last one. The bytes are kept so the file can be
        // compared unchanged at the end.
        const QByteArray bytes =
            QFile::encodeName(one + "\r\n" + m_dir.File("ow1/two") + "\r\n" + three + "\r\n");
        m_dir.MakeFile(QStringLiteral("ow1/OpenWith.lst"), bytes);
        TMenus m(listFile);
        LoadOpenWithMenus(m.menus);
        QCOMPARE(m.list, QStringList({one, three}));
        // All three menus must show the same programs. "three" stands on the third line of the
        // file but has tag 1, because the tag is the position in the list that was kept, {one,
        // three}, and not the line number.
        for (int i = 0; i < 3; ++i) {
            const QList<QAction *> items = m.Submenu(i)->actions();
            QCOMPARE(items.size(), 4);
            QCOMPARE(items.at(0)->text(), QStringLiteral("Выбрать программу"));
            QVERIFY(items.at(1)->isSeparator());
            QCOMPARE(items.at(2)->text(), QStringLiteral("one"));
            QCOMPARE(items.at(2)->property("Tag").toInt(), 0);
            QCOMPARE(items.at(3)->text(), QStringLiteral("three"));
            QCOMPARE(items.at(3)->property("Tag").toInt(), 1);
            QVERIFY(!items.at(3)->icon().isNull());
        }
        // The main window's tests find these objects by name, so the names of the submenu, its
        // chooser and its separator are part of what the builder promises.
        QCOMPARE(m.Submenu(2)->objectName(), QStringLiteral("N24"));
        QCOMPARE(m.Submenu(2)->actions().at(0)->objectName(), QStringLiteral("N25"));
        QCOMPARE(m.Submenu(2)->actions().at(1)->objectName(), QStringLiteral("N26"));
        // Two requests for six items: a picture is fetched once per program and shared by the
        // three menus.
        QCOMPARE(m.pictured, QStringList({one, three}));
        // Loading leaves the file alone, so the line of the missing program is still there and can
        // count again once the program is back.
        QCOMPARE(ReadAll(listFile), bytes);
    }

    // Follows one item from the list file to the started process. The left menu is triggered while
    // its entry is empty, then the right one with an entry set, so the record also shows that each
    // menu asks for its own side's entry.
    void programItemStartsWithTheEntryAsItsArgument()
    {
        const QString record = m_dir.File(QStringLiteral("item.rec"));
        const QString prog = MakeRecorder(m_dir, QStringLiteral("ow2/prog"), record);
        const QString listFile =
            m_dir.MakeFile(QStringLiteral("ow2/OpenWith.lst"), QFile::encodeName(prog) + "\r\n");
        TMenus m(listFile);
        LoadOpenWithMenus(m.menus);
        // Nothing selected: nothing starts.
        m.Submenu(0)->actions().at(2)->trigger();
        // A shell would split this name at the spaces, expand $(x) and trip over the apostrophe.
        // It arrives as one argument only if the program is started without a shell or with proper
        // quoting.
        m.rightEntry = m_dir.MakeFile(QStringLiteral("ow2/it's $(x) a.txt"), "x");
        m.Submenu(1)->actions().at(2)->trigger();
        QTRY_VERIFY(QFileInfo::exists(record));
        // The comparison covers the whole record: one argument and one "---". A second run, for
        // instance from the left menu's trigger, would have added lines of its own.
        QCOMPARE(Lines(record), QStringList({m.rightEntry, QStringLiteral("---")}));
    }

    // A listed program that cannot be started (no execute bit, or gone since start-up): nothing
    // happens and nothing is shown.
    void programThatCannotStartDoesNothing()
    {
        // No execute bit is set here, unlike with the recorders, so starting it has to fail
        // although the file exists.
        const QString prog = m_dir.MakeFile(QStringLiteral("ow5/notrun"), "#!/bin/sh\nexit 0\n");
        const QString gone = m_dir.MakeFile(QStringLiteral("ow5/gone"), "x");
        const QString listFile =
            m_dir.MakeFile(QStringLiteral("ow5/OpenWith.lst"),
                           QFile::encodeName(prog) + "\r\n" + QFile::encodeName(gone) + "\r\n");
        TMenus m(listFile);
        LoadOpenWithMenus(m.menus);
        // Removed after loading, so that the program still has its item; removed earlier, it would
        // have been left out of the menu and action 3 would not exist.
        QVERIFY(QFile::remove(gone));
        m.leftEntry = m_dir.MakeFile(QStringLiteral("ow5/doc.txt"), "x");
        m.Submenu(0)->actions().at(2)->trigger();
        m.Submenu(0)->actions().at(3)->trigger();
        // There is no event to wait for when nothing should happen, so a short pause gives a late
        // message or process the chance to appear.
        QTest::qWait(100);
        QVERIFY(m_dialogs.shown.isEmpty());
        // A failed start does not strike a program from the list.
        QCOMPARE(m.list, QStringList({prog, gone}));
        QCOMPARE(ReadAll(m_dir.File(QStringLiteral("ow5/doc.txt"))), QByteArray("x"));
    }

    // Two recorders with separate records tell which of the two was started. The folder must lie
    // on a case-sensitive file system, or both names would be one file.
    void chosenProgramListedInOtherCaseIsAnotherProgram()
    {
        // Linux names are case-sensitive: /x/Prog is not the listed /x/prog.
        const QString lowerRecord = m_dir.File(QStringLiteral("lower.rec"));
        const QString record = m_dir.File(QStringLiteral("again.rec"));
        const QString lower = MakeRecorder(m_dir, QStringLiteral("ow3/prog"), lowerRecord);
        const QString prog = MakeRecorder(m_dir, QStringLiteral("ow3/Prog"), record);
        const QString listFile =
            m_dir.MakeFile(QStringLiteral("ow3/OpenWith.lst"), QFile::encodeName(lower) + "\r\n");
        TMenus m(listFile);
        LoadOpenWithMenus(m.menus);
        m.leftEntry = m_dir.MakeFile(QStringLiteral("ow3/doc.txt"), "x");
        // The answer has to be queued before the call, because the chooser asks for it while the
        // call is running.
        m_dialogs.programs.push_back(prog);
        ChooseOpenWithProgram(m.menus, 0);
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown.first().kind, TShownDialog::Program);
        QTRY_VERIFY(QFileInfo::exists(record));
        QCOMPARE(Lines(record), QStringList({m.leftEntry, QStringLiteral("---")}));
        // Checked after the wanted record has appeared, so the choice has already been carried out
        // by then.
        QVERIFY(!QFileInfo::exists(lowerRecord));
        // The new program goes to the end of the list; a comparison that ignored case would have
        // left the list at one entry. The file below gets the same order with CR LF after each
        // line.
        QCOMPARE(m.list, QStringList({lower, prog}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m.Submenu(i)->actions().size(), 4);
        QCOMPARE(ReadAll(listFile), QFile::encodeName(lower + "\r\n" + prog + "\r\n"));
    }

    // The number doubles as the menu index and as part of the folder names of the row.
    void chosenNewProgramIsAddedAndStarted_data()
    {
        QTest::addColumn<int>("menu");
        QTest::newRow("left pane") << 0;
        QTest::newRow("right pane") << 1;
        QTest::newRow("search results") << 2;
    }
    void chosenNewProgramIsAddedAndStarted()
    {
        QFETCH(int, menu);
        // Numbered by row, since the folder is shared by the rows: a record left by row 0 would
        // satisfy the wait of row 1 before its program had run.
        const QString record = m_dir.File(QStringLiteral("new%1.rec").arg(menu));
        const QString old = m_dir.MakeFile(QStringLiteral("ow4-%1/old").arg(menu), "x");
        const QString prog =
            MakeRecorder(m_dir, QStringLiteral("ow4-%1/new prog").arg(menu), record);
        const QString listFile = m_dir.MakeFile(QStringLiteral("ow4-%1/OpenWith.lst").arg(menu),
                                                QFile::encodeName(old) + "\r\n");
        TMenus m(listFile);
        LoadOpenWithMenus(m.menus);
        // Spaces, a dash and quotes in the name have to reach the program unchanged, for example
        // "entry -1 'q'.txt" in row 1. The line below assigns it to the one entry the row uses,
        // leaving the other two empty.
        const QString entry =
            m_dir.MakeFile(QStringLiteral("ow4-%1/entry -%1 'q'.txt").arg(menu), "x");
        (menu == 0 ? m.leftEntry : menu == 1 ? m.rightEntry : m.searchEntry) = entry;
        // An empty optional stands for a chooser closed without a choice. The same menu is then
        // asked again, which shows that cancelling left nothing behind.
        m_dialogs.programs.push_back(std::nullopt);
        ChooseOpenWithProgram(m.menus, menu); // cancelled: nothing
        QCOMPARE(m.list.size(), 1);
        m_dialogs.programs.push_back(prog);
        ChooseOpenWithProgram(m.menus, menu);
        QCOMPARE(m.list, QStringList({old, prog}));
        QCOMPARE(ReadAll(listFile), QFile::encodeName(old + "\r\n" + prog + "\r\n"));
        // The choice was made in one menu, but the program has to appear in all three, with tag 1
        // as the second of the list after "old".
        for (int i = 0; i < 3; ++i) {
            const QList<QAction *> items = m.Submenu(i)->actions();
            QCOMPARE(items.size(), 4);
            QCOMPARE(items.last()->text(), QStringLiteral("new prog"));
            QCOMPARE(items.last()->property("Tag").toInt(), 1);
        }
        QTRY_VERIFY(QFileInfo::exists(record));
        QCOMPARE(Lines(record), QStringList({entry, QStringLiteral("---")}));
    }

    // ---- archiving ----------------------------------------------------------------------
    void archiveLines_data()
    {
        // The names are the selected entries as the pane shows them, with "[..]" for the parent
        // folder. The answer is the archive name typed into the question.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("answer");
        QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << "arch";
        QTest::newRow("parent entry") << QStringList{"[..]", "a.txt"} << "arch";
        // These names and the answer would run commands, expand variables or be taken for options
        // if they entered the script unquoted. The touch commands leave files behind, which the
        // test looks for at the end.
        QTest::newRow("hostile names")
            << QStringList{"it's", "$(touch PWNED)", "`touch PWNED2`", "100%",
                           "-rf",  "two  spaces ",   "%PATH%"}
            << "my arch's $(touch PWNED3)";
    }
    void archiveLines()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, answer);
        // The row's name becomes part of the folder names; without the replacement it would bring
        // in spaces of its own besides those the test places on purpose.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString root = m_dir.MakeDir(QStringLiteral("rar-") + tag);
        // Ends in a slash because entry names and the archive name are appended to it directly.
        // The space in "pane dir" makes each path in the script depend on quoting.
        const QString folder = m_dir.MakeDir(QStringLiteral("rar-%1/pane dir").arg(tag)) + "/";
        // "[..]" is a pane entry and not a file, so nothing is created for it, though it is still
        // passed on below.
        for (const QString &name : names)
            if (name != QLatin1String("[..]"))
                m_dir.MakeFile(QStringLiteral("rar-%1/pane dir/").arg(tag) + name, "data");
        const QString programDir = m_dir.MakeDir(QStringLiteral("rar-%1/program").arg(tag));
        // Points the application at a program folder of the row's own, so a script written there
        // could be told from one written elsewhere.
        qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
        const QString rarRecord = root + QStringLiteral("/rar.rec");
        const QString termRecord = root + QStringLiteral("/term.rec");
        // Placed at the second of the two candidates. The first, first/rar, is never created, so
        // the search has to go on past it.
        const QString rar =
            MakeRecorder(m_dir, QStringLiteral("rar-%1/second/rar").arg(tag), rarRecord);
        MakeRecorder(m_dir, QStringLiteral("rar-%1/bin/x-terminal-emulator").arg(tag), termRecord);
        // The narrowed PATH makes the terminal recorder the one found, so no real terminal window
        // opens.
        qputenv("PATH", QFile::encodeName(root + QStringLiteral("/bin")));

        m_dialogs.inputs.push_back(answer);
        ArchiveEntries(folder, names, {root + QStringLiteral("/first/rar"), rar});
        // One dialog and no more: a message about a missing archiver would raise the count to 2.
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown.first().kind, TShownDialog::Input);
        QCOMPARE(m_dialogs.shown.first().caption, QStringLiteral("Введите имя файла"));
        QCOMPARE(m_dialogs.shown.first().text, QString());
        QCOMPARE(m_dialogs.shown.first().initial, QString());

        QTRY_VERIFY(QFileInfo::exists(termRecord));
        // tmp.sh is written in a private folder of its own, not in the program folder.
        const QString script = Lines(termRecord).value(2);
        // The record reads "-e", "sh", script, "---", which puts the path at index 2. With a
        // shorter record value() gives an empty string, which fails here with a readable message
        // instead of an out-of-range access.
        QVERIFY2(QFileInfo(script).fileName() == QLatin1String("tmp.sh") &&
                     !script.startsWith(programDir),
                 qPrintable(script));
        QCOMPARE(Lines(termRecord), QStringList({"-e", "sh", script, "---"}));
        const QByteArray bytes = ReadAll(script);
        // The shell does not treat a carriage return as a line end; it would become part of the
        // last word on the line.
        QVERIFY(!bytes.contains('\r'));
        // and the line that removes the script, and the one that waits after a failure
        QCOMPARE(bytes.count('\n'), names.size() + 2);

        // The terminal is a stand-in: run the script as it would.
        QProcess sh;
        // A relative "touch PWNED" would create its file in the working folder, so the script runs
        // in a folder that is examined afterwards.
        sh.setWorkingDirectory(root);
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        // The archiver runs once per entry with five arguments. The parent entry is no exception:
        // it is handed over as the pane folder followed by "[..]", and the recorder notes it like
        // the others.
        QStringList expected;
        for (const QString &name : names)
            expected << "a"
                     << "-ep1"
                     << "-m4" << folder + answer << folder + name << "---";
        QCOMPARE(Lines(rarRecord), expected);
        // The whole folder has to be gone, not just the script in it, so finished scripts do not
        // pile up.
        QVERIFY(!QFileInfo::exists(QFileInfo(script).absolutePath()));
        // Looks in the folder the script ran in, the pane's folder and the program folder, the
        // places a command hidden in a name could have written to.
        for (const char *pwned : {"PWNED", "PWNED2", "PWNED3"}) {
            QVERIFY(!QFileInfo::exists(root + "/" + pwned));
            QVERIFY(!QFileInfo::exists(folder + pwned));
            QVERIFY(!QFileInfo::exists(programDir + "/" + pwned));
        }
    }

    void archiveRefusesEmptyOrQuotedAnswers_data()
    {
        // An optional is needed to tell two cases apart: no value is a cancelled question, while
        // an empty QString is a question confirmed without typing anything.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("double quote") << std::optional<QString>(QStringLiteral("a\"b"));
    }
    void archiveRefusesEmptyOrQuotedAnswers()
    {
        QFETCH(std::optional<QString>, answer);
        const QString programDir = m_dir.MakeDir(QStringLiteral("rar-refuse"));
        qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
        // The archiver does exist, so a refusal cannot come from its absence.
        const QString rar = MakeRecorder(m_dir, QStringLiteral("rar-refuse/rar"),
                                         m_dir.File(QStringLiteral("refuse.rec")));
        // Still empty at the end, it shows that no script folder was made. Without it the script's
        // location could lie outside anything the test can look at.
        const QString runtime = PrivateRuntime(QStringLiteral("rar-refuse-runtime"));
        m_dialogs.inputs.push_back(answer);
        ArchiveEntries(programDir, {QStringLiteral("rar")}, {rar});
        QVERIFY(!QFileInfo::exists(programDir + QStringLiteral("/tmp.sh")));
        QVERIFY(QDir(runtime).isEmpty());
        // All three answers are refused silently, without a message.
        QCOMPARE(m_dialogs.Messages(), QStringList());
        // Nothing selected: not even the question.
        m_dialogs.shown.clear();
        // No answer is queued for this call, since the function has to return before it asks for a
        // name.
        ArchiveEntries(programDir, {}, {rar});
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    // ---- properties ---------------------------------------------------------------------
    void propertiesOfAFile()
    {
        // A fixed time with single-digit parts, so the label must pad them: 04.03.2021 05:06:07.
        const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7));
        const QString file = m_dir.MakeFile(QStringLiteral("props/заметка <b>.txt"),
                                            QByteArray(1234, 'x'), modified);
        // Mode 0640: 6 is read and write for the owner, 4 is read for the group, 0 is nothing for
        // others. That gives the text "rw-r-----" further down.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // The window deletes itself when closed, so it is held by a QPointer, which turns null at
        // that moment and gives the test something to wait for.
        QPointer<TPropertiesFrm> w = ShowProperties(nullptr, file);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QCOMPARE(w->NameLab->text(), QStringLiteral("заметка <b>.txt"));
        QCOMPARE(w->FolderLab->text(), m_dir.File(QStringLiteral("props")));
        QCOMPARE(w->TypeLab->text(), QMimeDatabase().mimeTypeForFile(file).comment());
        QVERIFY(!w->TypeLab->text().isEmpty());
        // Digits may be grouped by spaces or no-break spaces depending on the locale, so both are
        // removed. What remains starts with "1234байт", 4 digits and 4 letters, and left(8) cuts
        // off anything after it.
        QCOMPARE(w->SizeLab->text().remove(QChar(0xA0)).remove(' ').left(8),
                 QStringLiteral("1234байт"));
        QCOMPARE(w->ModifiedLab->text(), QStringLiteral("04.03.2021 05:06:07"));
        QVERIFY(!w->AccessedLab->text().isEmpty());
        QCOMPARE(w->OwnerLab->text(), QFileInfo(file).owner());
        QCOMPARE(w->GroupLab->text(), QFileInfo(file).group());
        QCOMPARE(w->PermLab->text(), QStringLiteral("rw-r----- (0640)"));
        // No waiting here, unlike for a folder: a file's size is known at once.
        QVERIFY(w->IsCounted());
        // Several at once, each its own window.
        const QString link = m_dir.File(QStringLiteral("props/link"));
        QVERIFY(QFile::link(file, link));
        // The link gets a window about itself, with its target in a label of its own, and the
        // first window stays open beside it.
        QPointer<TPropertiesFrm> l = ShowProperties(nullptr, link);
        QVERIFY(l && l != w);
        QCOMPARE(l->LinkLab->text(), file);
        QVERIFY(w->isVisible() && l->isVisible());
        w->close();
        // Destruction comes some time after close(), when the event loop runs, hence the retrying
        // check.
        QTRY_VERIFY(!w);
        QVERIFY(l->isVisible());
        l->close();
        QTRY_VERIFY(!l);
        // A path that no longer exists gives a null pointer and no window, so callers must be
        // ready for null.
        QVERIFY(!ShowProperties(nullptr, m_dir.File(QStringLiteral("props/vanished"))));
    }

    // The sizes add up over three levels: 1000 + 2345 + 7 = 3352 bytes. The folders counted are
    // sub and deeper; the tree folder itself is not among them.
    void propertiesOfAFolderCountItsTree()
    {
        m_dir.MakeFile(QStringLiteral("tree/a"), QByteArray(1000, 'a'));
        m_dir.MakeFile(QStringLiteral("tree/sub/b"), QByteArray(2345, 'b'));
        m_dir.MakeFile(QStringLiteral("tree/sub/deeper/c"), QByteArray(7, 'c'));
        QPointer<TPropertiesFrm> w = ShowProperties(nullptr, m_dir.File(QStringLiteral("tree")));
        QVERIFY(w);
        // The count runs in a thread of its own, so the final texts are there only after the event
        // loop has delivered its result.
        QTRY_VERIFY(w->IsCounted());
        QCOMPARE(w->SizeLab->text().remove(QChar(0xA0)).remove(' ').left(8),
                 QStringLiteral("3352байт"));
        QCOMPARE(w->CountLab->text(), QStringLiteral("Файлов: 3, папок: 2"));
        // The counter becomes null after it has finished, a little later than the result arrives.
        QTRY_VERIFY(!w->Counter());
        w->close();
        QTRY_VERIFY(!w);
    }

    // An unreadable folder must not stop the count or pass unnoticed: what could be read is shown
    // together with a remark that it is not all.
    void propertiesSayWhenNotAllFoldersWereRead()
    {
        m_dir.MakeFile(QStringLiteral("short/a"), QByteArray(1000, 'a'));
        m_dir.MakeFile(QStringLiteral("short/locked/b"), QByteArray(2345, 'b'));
        const QByteArray locked = QFile::encodeName(m_dir.File(QStringLiteral("short/locked")));
        QCOMPARE(::chmod(locked.constData(), 0), 0);
        // Declared outside the block, because the window is still examined and closed after the
        // rights have been restored.
        QPointer<TPropertiesFrm> w;
        {
            // The count's thread starts without root's right to read every folder.
            const TWithoutReadRights asUser;
            // Without this check a test run as root could read the locked folder after all, and
            // the wrong sum would be blamed on the count.
            QVERIFY(asUser.IsValid());
            w = ShowProperties(nullptr, m_dir.File(QStringLiteral("short")));
            QVERIFY(w);
            // The wait belongs inside the block: the rights must stay reduced until the thread is
            // done reading.
            QTRY_VERIFY(w->IsCounted());
        }
        ::chmod(locked.constData(), 0755);
        // Only the 1000 bytes of "a" are counted; the 2345 inside the locked folder are missing.
        // The locked folder itself still counts as one, since its name can be read from its
        // parent. Its mode was put back just before, so the temporary tree can be removed.
        QCOMPARE(w->SizeLab->text().remove(QChar(0xA0)).remove(' ').left(8),
                 QStringLiteral("1000байт"));
        QCOMPARE(w->CountLab->text(),
                 QStringLiteral("Файлов: 1, папок: 1 (не все папки прочитаны)"));
        w->close();
        QTRY_VERIFY(!w);
    }

    void closingStopsTheCount()
    {
        // 30 folders of 100 empty files, 3000 in all, so there is a count under way when the
        // window closes.
        for (int d = 0; d < 30; ++d)
            for (int f = 0; f < 100; ++f)
                m_dir.MakeFile(QStringLiteral("big/d%1/f%2").arg(d).arg(f));
        TPropertiesFrm *w = ShowProperties(nullptr, m_dir.File(QStringLiteral("big")));
        QVERIFY(w);
        // Fetched before closing, since w is a plain pointer and must not be touched afterwards.
        // The thread object is watched by a pointer of its own.
        QPointer<TFolderSizeThread> counter = w->Counter();
        // The event loop has not run since the window opened, so the counter has had no chance to
        // be cleared away yet.
        QVERIFY(counter);
        w->close();
        // The counter ends on its own and frees itself.
        QTRY_VERIFY(!counter);
    }

    // ---- help, the "?" menu, about ------------------------------------------------------
    void helpOpensThroughTheDesktopOrTellsItIsMissing()
    {
        // The same folder is used without and then with Help.html, which shows that the file is
        // looked for at each call and not once at start-up.
        const QString programDir = m_dir.MakeDir(QStringLiteral("helpdir"));
        qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
        OpenHelp();
        QCOMPARE(m_dialogs.Messages(), QStringList{QStringLiteral("Файл справки не найден")});
        QVERIFY(m_urls.urls.isEmpty());
        const QString help = m_dir.MakeFile(QStringLiteral("helpdir/Help.html"), "<html></html>");
        OpenHelp();
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(help)});
        // Still the one message from the first call: the successful call adds none.
        QCOMPARE(m_dialogs.Messages().size(), 1);
    }

    void menuPopsUpAtThePointer()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Справка"));
        // A position away from the screen's corner, so a menu placed at a default position would
        // not pass by accident.
        QCursor::setPos(QPoint(321, 234));
        PopupAtPointer(&menu);
        QTRY_VERIFY(menu.isVisible());
        // Compared with what the pointer reports rather than with 321, 234, as the platform may
        // not put it exactly where it was asked to.
        QCOMPARE(menu.pos(), QCursor::pos());
        menu.close();
    }

    // Guards the embedded pictures: both must be readable, have at least three images, and change
    // between the first and the second. A still picture would pass none of the animation checks.
    void aboutPicturesAreOurAnimations()
    {
        for (const char *name : {":/about/about1.gif", ":/about/about2.gif"}) {
            QImageReader reader(QString::fromLatin1(name));
            QVERIFY(reader.supportsAnimation());
            QVERIFY(reader.imageCount() > 2);
            const QImage first = reader.read();
            QVERIFY(!first.isNull());
            const QImage second = reader.read();
            QVERIFY(!second.isNull());
            QVERIFY(first != second);
        }
    }

    // Sizes are compared exactly. The second picture is wider than the window: from -4 with a
    // width of 267 it reaches 263 in a window of 262, and its bottom, 85 + 67 = 152, meets the
    // window's lower edge.
    void aboutStartsBothAnimationsTheSecondAtFrameOne()
    {
        TAboutFrm about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(262, 152));
        QCOMPARE(about.RXGIFImage1->geometry(), QRect(27, 7, 197, 64));
        QCOMPARE(about.RXGIFImage2->geometry(), QRect(-4, 85, 267, 67));
        about.show();
        QCOMPARE(about.Movie1->state(), QMovie::Running);
        QCOMPARE(about.Movie2->state(), QMovie::Running);
        // Read straight after show(), before the event loop can advance either animation, so these
        // are the starting frames themselves.
        QCOMPARE(about.Movie1->currentFrameNumber(), 0);
        QCOMPARE(about.Movie2->currentFrameNumber(), 1);
        QVERIFY(about.Movie1->frameCount() > 1);
        // Made after the start, so the first signal it catches is the step from frame 0 to 1. This
        // shows the animation really moves and is not just in the running state.
        QSignalSpy next(about.Movie1, &QMovie::frameChanged);
        QVERIFY(next.wait());
        QCOMPARE(next.first().first().toInt(), 1);
    }

    // ---- the main window ----------------------------------------------------------------
    void windowBuildsTheOpenWithItemsAtStartUp()
    {
        QString one, three;
        const QString record1 = m_dir.File(QStringLiteral("win1/one.rec"));
        const QString record3 = m_dir.File(QStringLiteral("win1/three.rec"));
        // The callback gets the program folder before the window is built, the moment at which the
        // list has to be there. The folder name ends in a slash, so the file name is simply
        // appended.
        TAppFixture app([&](const QString &programDir) {
            one = MakeRecorder(m_dir, QStringLiteral("win1/one"), record1);
            three = MakeRecorder(m_dir, QStringLiteral("win1/three"), record3);
            QFile list(programDir + QStringLiteral("OpenWith.lst"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(QFile::encodeName(one + "\r\n" + m_dir.File("win1/gone") + "\r\n" + three +
                                         "\r\n"));
        });
        // The fixture puts in a shell that records calls instead of carrying them out. Clearing it
        // after the fixture is built lets the program really start; done earlier, the fixture
        // would replace it again.
        SetShell(nullptr);
        // The middle line names a missing program, so three lines give two items in the menus of
        // both panes and of the search results.
        for (const char *menu : {"N5", "MenuItem3", "N24"})
            QCOMPARE(ListedPrograms(Find<QMenu>(menu)), QStringList({one, three}));
        for (QMenu *menu : {Find<QMenu>("N5"), Find<QMenu>("MenuItem3"), Find<QMenu>("N24")}) {
            const QList<QAction *> items = menu->actions();
            QCOMPARE(items.size(), 4);
            QCOMPARE(items.at(0)->text(), QStringLiteral("Выбрать программу"));
            QCOMPARE(items.at(2)->text(), QStringLiteral("one"));
            QCOMPARE(items.at(3)->text(), QStringLiteral("three"));
            QCOMPARE(items.at(3)->property("Tag").toInt(), 1);
            QVERIFY(!items.at(3)->icon().isNull());
        }
        QCOMPARE(Find<QMenu>("N24")->objectName(), QStringLiteral("N24"));
        QCOMPARE(Find<QAction>("N25")->text(), QStringLiteral("Выбрать программу"));
        QVERIFY(Find<QAction>("N26")->isSeparator());
        // Position 1 in the search menu, right after its first entry.
        QCOMPARE(Find<QMenu>("SearchPM")->actions().at(1), Find<QMenu>("N24")->menuAction()); // after N1

        // The right pane's item of the third line runs the program tagged 1 with the entry.
        const QString entry = m_dir.MakeFile(QStringLiteral("win1/docs/it's a.txt"), "x");
        ListIn(1, m_dir.File(QStringLiteral("win1/docs")));
        Select(1, {QStringLiteral("it's a.txt")});
        // Two fixed items come first, so action 3 is the second program. The missing record of the
        // first program below shows that the item's tag and not its place in the menu was used to
        // pick one.
        Find<QMenu>("MenuItem3")->actions().at(3)->trigger();
        QTRY_VERIFY(QFileInfo::exists(record3));
        QCOMPARE(Lines(record3), QStringList({entry, QStringLiteral("---")}));
        QVERIFY(!QFileInfo::exists(record1));
    }

    // Both panes with a program that is new to the list and with one already in it. The second
    // case is where a duplicate could arise.
    void windowChoosesAProgram_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("listed");
        QTest::newRow("left pane, new program") << 0 << false;
        QTest::newRow("right pane, new program") << 1 << false;
        QTest::newRow("left pane, listed") << 0 << true;
        QTest::newRow("right pane, listed") << 1 << true;
    }
    void windowChoosesAProgram()
    {
        QFETCH(int, side);
        QFETCH(bool, listed);
        const QString tag = QStringLiteral("win2-%1-%2").arg(side).arg(listed);
        const QString record = m_dir.File(tag + QStringLiteral("/prog.rec"));
        const QString old = m_dir.MakeFile(tag + QStringLiteral("/old"), "x");
        const QString prog = MakeRecorder(m_dir, tag + QStringLiteral("/Chosen Prog"), record);
        // In the listed rows the file already holds the program's line. The exact bytes are kept
        // to show later that it was not written again.
        const QByteArray listBytes =
            QFile::encodeName(old + "\r\n" + (listed ? prog + "\r\n" : ""));
        QString listFile;
        TAppFixture app([&](const QString &programDir) {
            listFile = programDir + QStringLiteral("OpenWith.lst");
            QFile list(listFile);
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(listBytes);
        });
        SetShell(nullptr);
        // Equal content alone would not reveal a file rewritten with the same lines; an unchanged
        // time stamp does.
        const QDateTime stamp = QFileInfo(listFile).lastModified();
        const int before = Find<QMenu>("N5")->actions().size();
        // Starts with a dash and holds a command substitution, yet must reach the program as a
        // full path in one argument.
        const QString entry = m_dir.MakeFile(tag + QStringLiteral("/docs/-n $(x).txt"), "x");
        ListIn(side, m_dir.File(tag + QStringLiteral("/docs")));
        Select(side, {QStringLiteral("-n $(x).txt")});

        // Each answer is used up by one question, so the cancelled choice and the real one are
        // queued one after the other.
        app.dialogs.programs.push_back(std::nullopt);
        (side == 0 ? Find<QAction>("N10") : Find<QAction>("MenuItem4"))->trigger(); // cancelled: nothing
        app.dialogs.programs.push_back(prog);
        (side == 0 ? Find<QAction>("N10") : Find<QAction>("MenuItem4"))->trigger();
        // Two choosers and nothing else: no message follows a cancelled or a repeated choice.
        QCOMPARE(app.dialogs.shown.size(), 2);
        QCOMPARE(app.dialogs.shown.at(1).kind, TShownDialog::Program);
        QTRY_VERIFY(QFileInfo::exists(record));
        QCOMPARE(Lines(record), QStringList({entry, QStringLiteral("---")}));
        for (const char *menu : {"N5", "MenuItem3", "N24"})
            QCOMPARE(ListedPrograms(Find<QMenu>(menu)), QStringList({old, prog}));
        for (QMenu *menu : {Find<QMenu>("N5"), Find<QMenu>("MenuItem3"), Find<QMenu>("N24")}) {
            // A listed program keeps the menus at 4 items, two fixed and two programs. A new one
            // takes them from 3 to 4. In both cases it is last with tag 1, after "old".
            QCOMPARE(menu->actions().size(), listed ? before : before + 1);
            QCOMPARE(menu->actions().last()->text(), QStringLiteral("Chosen Prog"));
            QCOMPARE(menu->actions().last()->property("Tag").toInt(), 1);
        }
        if (listed) {
            QCOMPARE(ReadAll(listFile), listBytes);
            QCOMPARE(QFileInfo(listFile).lastModified(), stamp);
        } else {
            QCOMPARE(ReadAll(listFile), QFile::encodeName(old + "\r\n" + prog + "\r\n"));
        }
    }

    // Starts the chooser from the search menu while there are no results. Adding to the list and
    // starting the program are separate steps: the first happens, the second lacks an entry to
    // pass on.
    void searchResultsChooserAddsTheProgram()
    {
        const QString prog = MakeRecorder(m_dir, QStringLiteral("win3/prog"),
                                          m_dir.File(QStringLiteral("win3/prog.rec")));
        TAppFixture app;
        app.dialogs.programs.push_back(prog);
        Find<QAction>("N25")->trigger();
        for (const char *menu : {"N5", "MenuItem3", "N24"})
            QCOMPARE(ListedPrograms(Find<QMenu>(menu)), QStringList{prog});
        for (QMenu *menu : {Find<QMenu>("N5"), Find<QMenu>("MenuItem3"), Find<QMenu>("N24")})
            QCOMPARE(menu->actions().last()->text(), QStringLiteral("prog"));
        QCOMPARE(ReadAll(app.programDir.File(QStringLiteral("OpenWith.lst"))),
                 QFile::encodeName(prog) + "\r\n");
        // No result is selected: the program is not started.
        QVERIFY(app.shell.calls.isEmpty());
    }

    void openStartsAProgramInItsFolderAndADocumentOnTheDesktop()
    {
        TAppFixture app;
        SetShell(nullptr);
        // Opening a program changes the current folder of the whole process, so it is remembered
        // for the tests that follow.
        const QString cwd = QDir::currentPath();
        const QString record = m_dir.File(QStringLiteral("win4/pwd.rec"));
        MakePwdRecorder(m_dir, QStringLiteral("win4/tools dir/tool"), record);
        const QString doc = m_dir.MakeFile(QStringLiteral("win4/doc.txt"), "x");
        ListIn(0, m_dir.File(QStringLiteral("win4/tools dir")));
        // Triggered before anything is selected and before an answer is queued, so it must neither
        // ask nor start anything.
        Find<QAction>("N8")->trigger(); // nothing selected
        Select(0, {QStringLiteral("tool")});
        app.dialogs.messageAnswers.push_back(Mb::IdYes); // the script asks first: "Запустить"
        Find<QAction>("N8")->trigger();
        QTRY_VERIFY(QFileInfo::exists(record));
        const QString folder = m_dir.File(QStringLiteral("win4/tools dir"));
        // pwd ends its line with a newline, which has to go before the comparison. The space in
        // "tools dir" shows that the folder is passed on whole.
        QCOMPARE(QString::fromUtf8(ReadAll(record)).trimmed(), folder);
        // The program's folder stays the current one.
        QCOMPARE(QDir::currentPath(), folder);
        QDir::setCurrent(cwd);
        ListIn(1, m_dir.File(QStringLiteral("win4")));
        Select(1, {QStringLiteral("doc.txt")});
        Find<QAction>("MenuItem2")->trigger();
        // The document goes to the URL handler instead of being run, and through the right pane's
        // own menu item.
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(doc)});
        // "[..]" names no file: nothing opens.
        Select(1, {QStringLiteral("[..]")});
        Find<QAction>("MenuItem2")->trigger();
        // The count is still that of the document, so the parent entry was not opened as a folder
        // either.
        QCOMPARE(m_urls.urls.size(), 1);
    }

    // The command takes the folder the pane is showing. Neither a selection nor the text in the
    // path box has a say in it.
    void openFolderOpensTheListedFolderWithoutSelection_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void openFolderOpensTheListedFolderWithoutSelection()
    {
        QFETCH(int, side);
        TAppFixture app;
        SetShell(nullptr);
        const QString folder = m_dir.MakeDir(QStringLiteral("win5 %1").arg(side)) + "/";
        ListIn(side, folder);
        PaneList(side)->clearSelection();
        // A path typed but not confirmed is not what the pane lists.
        PanePathBox(side)->setText(QStringLiteral("/usr/"));
        (side == 0 ? Find<QAction>("N7") : Find<QAction>("MenuItem9"))->trigger();
        // The folder was given with a closing slash and the URL has to keep it, because QUrl
        // treats paths with and without one as different.
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }

    // The command's visibility and its effect are given apart, because they differ for the parent
    // entry: the item is shown there, but triggering it leaves the right pane where it is.
    void openRightFollowsTheSelection_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("lists");
        QTest::newRow("file") << "f.txt" << false << false;
        QTest::newRow("folder") << "sub" << true << true;
        QTest::newRow("parent entry") << "[..]" << true << false;
        QTest::newRow("nothing selected") << "" << false << false;
    }
    void openRightFollowsTheSelection()
    {
        QFETCH(QString, caption);
        QFETCH(bool, shown);
        QFETCH(bool, lists);
        TAppFixture app;
        const QString root = m_dir.MakeDir(QStringLiteral("win6")) + "/";
        m_dir.MakeFile(QStringLiteral("win6/f.txt"), "x");
        m_dir.MakeFile(QStringLiteral("win6/sub/inner.txt"), "x");
        const QString other = m_dir.MakeDir(QStringLiteral("win6-right")) + "/";
        ListIn(0, root);
        ListIn(1, other);
        // The mask has to be applied to the folder opened from the other side; inner.txt passes
        // it.
        Pane(1).MaskBox()->setText(QStringLiteral("*.txt"));
        Select(0, caption.isEmpty() ? QStringList() : QStringList{caption});
        // The menu decides about its items as it is about to open. Emitting the signal runs that
        // step without a popup, which would grab the input.
        emit Find<QMenu>("PopupMenu1")->aboutToShow();
        QCOMPARE(Find<QAction>("OpenRmenu")->isVisible(), shown);
        // Triggered in the hidden rows as well, where the right pane must not move.
        Find<QAction>("OpenRmenu")->trigger();
        // Only the folder row changes the right pane, to win6/sub/; in the other three it still
        // lists win6-right/.
        QCOMPARE(Pane(1).Folder(), lists ? root + "sub/" : other);
        if (lists)
            QCOMPARE(Captions(PaneList(1)), QStringList({"[..]", "inner.txt"}));
    }

    // The two panes have properties items of their own, N20 on the left and N19 on the right.
    void propertiesOfTheSelectedEntry_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("left, N20") << 0;
        QTest::newRow("right, N19") << 1;
    }
    void propertiesOfTheSelectedEntry()
    {
        QFETCH(int, side);
        TAppFixture app;
        QAction *item = side == 0 ? Find<QAction>("N20") : Find<QAction>("N19");
        m_dir.MakeFile(QStringLiteral("win7/tree/a"), QByteArray(1000, 'a'));
        m_dir.MakeFile(QStringLiteral("win7/tree/sub/b"), QByteArray(2345, 'b'));
        m_dir.MakeFile(QStringLiteral("win7/file.bin"), QByteArray(10, 'f'));
        ListIn(side, m_dir.File(QStringLiteral("win7")));
        // No selection and then the parent entry alone: in both cases no window may open, which is
        // checked once after the two triggers.
        PaneList(side)->clearSelection();
        item->trigger();
        Select(side, {QStringLiteral("[..]")});
        item->trigger();
        QVERIFY(PropertiesWindows().isEmpty());

        // With two entries selected one window opens, for "tree", and not one per entry.
        Select(side, {QStringLiteral("tree"), QStringLiteral("file.bin")});
        item->trigger();
        QCOMPARE(PropertiesWindows().size(), 1);
        QPointer<TPropertiesFrm> tree = PropertiesWindows().first();
        QVERIFY(tree->isVisible() && !tree->isModal());
        QCOMPARE(tree->NameLab->text(), QStringLiteral("tree"));
        QTRY_VERIFY(tree->IsCounted());
        // 1000 + 2345 = 3345 bytes in 2 files. The one folder is sub, as the tree folder is not
        // counted.
        QCOMPARE(tree->SizeLab->text().remove(QChar(0xA0)).remove(' ').left(8),
                 QStringLiteral("3345байт"));
        QCOMPARE(tree->CountLab->text(), QStringLiteral("Файлов: 2, папок: 1"));

        // A second one beside the first; the entry vanished: nothing.
        Select(side, {QStringLiteral("file.bin")});
        item->trigger();
        QCOMPARE(PropertiesWindows().size(), 2);
        // The file goes from the disk while the pane still lists it as selected, so the command
        // finds an entry whose file is gone and has to open nothing.
        QVERIFY(QFile::remove(m_dir.File(QStringLiteral("win7/file.bin"))));
        item->trigger();
        QCOMPARE(PropertiesWindows().size(), 2);
        tree->close();
        QTRY_VERIFY(!tree);
        // The window of file.bin remains: closing one leaves the others alone.
        QCOMPARE(PropertiesWindows().size(), 1);
    }

    // Return and the keypad's Enter are different key codes in Qt, so each needs its own row.
    void propertiesOpensOverTheMainWindowAndClosesByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void propertiesOpensOverTheMainWindowAndClosesByKey()
    {
        QFETCH(int, key);
        TAppFixture app;
        // A known place and size, large enough that the centre of a properties window, even one
        // moved aside, lies inside it.
        MainForm->setGeometry(300, 200, 600, 400);
        m_dir.MakeFile(QStringLiteral("win37/file.bin"), QByteArray(10, 'f'));
        ListIn(0, m_dir.File(QStringLiteral("win37")));
        Select(0, {QStringLiteral("file.bin")});
        Find<QAction>("N20")->trigger();
        QCOMPARE(PropertiesWindows().size(), 1);
        QPointer<TPropertiesFrm> w = PropertiesWindows().first();
        QVERIFY(w->isVisible());
        QVERIFY(MainForm->frameGeometry().contains(w->frameGeometry().center()));
        // A second one a step aside, so the first stays in sight.
        Find<QAction>("N20")->trigger();
        QCOMPARE(PropertiesWindows().size(), 2);
        // The search for children promises no order of opening, so the new window is taken to be
        // whichever is not the first one.
        QPointer<TPropertiesFrm> second =
            PropertiesWindows().first() == w ? PropertiesWindows().last() : PropertiesWindows().first();
        QVERIFY(second->pos() != w->pos());
        QVERIFY(MainForm->frameGeometry().contains(second->frameGeometry().center()));
        second->close();
        QTRY_VERIFY(!second);
        // The keypad's key carries the keypad modifier on a real keyboard, so a handler that looks
        // at modifiers gets the same event here.
        QTest::keyClick(w, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(!w);
    }

    void propertiesOfAHugeFolderLeaveTheWindowResponsive()
    {
        // 100,000 entries: the count takes a while, the window must not wait for it.
        const QString big = m_dir.MakeDir(QStringLiteral("win8/big"));
        // The name is encoded once and a number appended per file, giving f0 to f99999. Each file
        // is closed within the loop, as the process would otherwise run out of descriptors.
        const QByteArray base = QFile::encodeName(big) + "/f";
        for (int i = 0; i < 100000; ++i) {
            const int fd = ::open((base + QByteArray::number(i)).constData(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "x", 1), 1);
            ::close(fd);
        }
        TAppFixture app;
        ListIn(0, m_dir.File(QStringLiteral("win8")));
        Select(0, {QStringLiteral("big")});
        Find<QAction>("N20")->trigger();
        QCOMPARE(PropertiesWindows().size(), 1);
        QPointer<TPropertiesFrm> w = PropertiesWindows().first();
        QVERIFY(w->isVisible());
        // Still uncounted right after the trigger returns, which shows that opening the window did
        // not wait for the result.
        QVERIFY(!w->IsCounted());
        // The main window's own events run while the count goes on.
        bool tickedDuringCount = false;
        QString textDuringCount;
        // With a delay of 0 the lambda runs as soon as the waiting below gives control to the
        // event loop. If the loop were blocked until the count was done, it would find a counted
        // window and the flag would stay false.
        QTimer::singleShot(0, MainForm, [&] {
            tickedDuringCount = w && !w->IsCounted();
            textDuringCount = w ? w->SizeLab->text() : QString();
        });
        // A minute instead of the usual five seconds, since reading so many entries may take long
        // on a slow disk.
        QTRY_VERIFY_WITH_TIMEOUT(w->IsCounted(), 60000);
        QVERIFY(tickedDuringCount);
        // Only no-break spaces are taken out, as these may group the digits of 100000. The plain
        // spaces belong to the expected text.
        QCOMPARE(w->CountLab->text().remove(QChar(0xA0)),
                 QStringLiteral("Файлов: 100000, папок: 0"));
        // The size shown during the count must differ from the final one, so the user can tell
        // that it is not yet the result.
        QVERIFY(textDuringCount != w->SizeLab->text());
        w->close();
        QTRY_VERIFY(!w);
    }

    // The archive commands of the two panes, run from the menu item through to the archiver's
    // arguments.
    void archiveCommandWritesAndRunsTheScript_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("left, ZIP1") << 0;
        QTest::newRow("right, ZIP3") << 1;
    }
    void archiveCommandWritesAndRunsTheScript()
    {
        QFETCH(int, side);
        const QString root = m_dir.MakeDir(QStringLiteral("win9-%1").arg(side)) + "/";
        const QString folder = m_dir.MakeDir(QStringLiteral("win9-%1/pane").arg(side)) + "/";
        m_dir.MakeFile(QStringLiteral("win9-%1/pane/a b.txt").arg(side), "a");
        m_dir.MakeFile(QStringLiteral("win9-%1/pane/c'd.txt").arg(side), "c");
        m_dir.MakeFile(QStringLiteral("win9-%1/pane/skip.txt").arg(side), "s");
        const QString rarRecord = root + QStringLiteral("rar.rec");
        const QString termRecord = root + QStringLiteral("term.rec");
        // rar is not free and cannot be installed here: a recording script takes its place.
        const QString rar =
            MakeRecorder(m_dir, QStringLiteral("win9-%1/bin/rar").arg(side), rarRecord);
        MakeRecorder(m_dir, QStringLiteral("win9-%1/bin/x-terminal-emulator").arg(side),
                     termRecord);
        TAppFixture app;
        SetShell(nullptr);
        // Set after the fixture and before the command, so both the archiver and the terminal are
        // found in the recorders' folder.
        qputenv("PATH", QFile::encodeName(root + QStringLiteral("bin")));
        QAction *item = side == 0 ? Find<QAction>("ZIP1") : Find<QAction>("ZIP3");
        ListIn(side, folder);
        PaneList(side)->clearSelection();
        // Nothing is selected, so not even the question for a name may come.
        item->trigger();
        QVERIFY(app.dialogs.shown.isEmpty());
        // Selected out of the listed order on purpose, with skip.txt left out, to show that the
        // order of selection has no effect.
        Select(side,
               {QStringLiteral("c'd.txt"), QStringLiteral("[..]"), QStringLiteral("a b.txt")});
        app.dialogs.inputs.push_back(QStringLiteral("arch"));
        item->trigger();
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.first().caption, QStringLiteral("Введите имя файла"));
        QTRY_VERIFY(QFileInfo::exists(termRecord));
        const QString script = Lines(termRecord).value(2);
        QCOMPARE(Lines(termRecord), QStringList({"-e", "sh", script, "---"}));
        // Lines in the pane's list order, whatever order they were selected in.
        QList<QByteArray> entries;
        // Built by walking the pane from top to bottom and leaving out the unselected file, so it
        // gives the selected entries in list order, "[..]" included.
        for (const QString &name : Captions(PaneList(side)))
            if (name != QLatin1String("skip.txt"))
                entries.append(QFile::encodeName(folder + name));
        // Byte-for-byte comparison with the same builders the application provides. It has to come
        // before the script is run, because the script removes itself.
        QCOMPARE(ReadAll(script),
                 SelfRemovingScript(QFile::encodeName(script),
                                    ArchiveScript(QFile::encodeName(rar),
                                                  QFile::encodeName(folder + "arch"), entries)));
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        QStringList args;
        // The same walk again, now for what the archiver should have received: five recorded lines
        // per entry.
        for (const QString &name : Captions(PaneList(side)))
            if (name != QLatin1String("skip.txt"))
                args << "a"
                     << "-ep1"
                     << "-m4" << folder + "arch" << folder + name << "---";
        QCOMPARE(Lines(rarRecord), args);
    }

    // The name is asked for and given, but there is no archiver to use. One message follows, and
    // no script or process.
    void archiveWithoutRarSaysSo()
    {
        TAppFixture app;
        // An empty folder as PATH hides an archiver installed in the usual program folders. The
        // fixture is already built by then, so the window itself is not affected.
        qputenv("PATH", QFile::encodeName(m_dir.MakeDir(QStringLiteral("win10-empty"))));
        const QString folder = m_dir.MakeDir(QStringLiteral("win10")) + "/";
        m_dir.MakeFile(QStringLiteral("win10/a.txt"), "a");
        ListIn(0, folder);
        Select(0, {QStringLiteral("a.txt")});
        app.dialogs.inputs.push_back(QStringLiteral("arch"));
        // A folder of the test's own, found empty at the end, shows that the missing archiver was
        // noticed before any script was written.
        const QString runtime = PrivateRuntime(QStringLiteral("win10-runtime"));
        const QStringList places = DefaultArchiverPlaces();
        // Narrowing PATH has no effect on candidates given as absolute paths. If one of those
        // exists, the message cannot appear and the test has nothing to check.
        for (const QString &place : places)
            if (place.startsWith('/') && QFileInfo::exists(place))
                QSKIP("a real rar is installed here");
        Find<QAction>("ZIP1")->trigger();
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("Не найден WinRar на вашем компе!")});
        QVERIFY(!QFileInfo::exists(app.programDir.File(QStringLiteral("tmp.sh"))));
        QVERIFY(QDir(runtime).isEmpty());
        QVERIFY(app.shell.calls.isEmpty());
    }

    void toolButtons_data()
    {
        // A button tries several programs in turn. The tool of a row is the one made available,
        // and the message lists all the candidates in the order they are tried.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("missing");
        // lxqt-config is the last of four candidates, so the search has to pass over three missing
        // ones.
        QTest::newRow("control panel") << "ContrBtn"
                                       << "lxqt-config" << QStringList()
                                       << "Не найдена программа: gnome-control-center, "
                                          "systemsettings, xfce4-settings-manager, lxqt-config";
        // The arguments depend on the program found: systemsettings is told which page to open,
        // here kcm_kscreen.
        QTest::newRow("display") << "DeskBtn"
                                 << "systemsettings" << QStringList{"kcm_kscreen"}
                                 << "Не найдена программа: gnome-control-center, systemsettings, "
                                    "xfce4-display-settings, lxqt-config-monitor, arandr";
        QTest::newRow("registry") << "RegBtn"
                                  << "dconf-editor" << QStringList()
                                  << "Не найдена программа: dconf-editor";
    }
    void toolButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, missing);
        TAppFixture app;
        SetShell(nullptr);
        auto *btn = MainForm->findChild<QToolButton *>(button);
        QVERIFY(btn);
        QVERIFY(!btn->icon().isNull());
        // An empty folder as PATH, so none of the candidates is found whatever the machine has
        // installed.
        qputenv("PATH", QFile::encodeName(m_dir.MakeDir(QStringLiteral("tools-none"))));
        btn->click();
        QCOMPARE(app.dialogs.Messages(), QStringList{missing});
        // The desktop's settings tools are not installed here: a recording script stands in.
        const QString record = m_dir.File(button + QStringLiteral(".rec"));
        MakeRecorder(m_dir, button + QStringLiteral("-bin/") + tool, record);
        qputenv("PATH", QFile::encodeName(m_dir.File(button + QStringLiteral("-bin"))));
        // The second click finds the tool put there in the meantime, so the search is made at each
        // click and a failed one is not remembered.
        btn->click();
        QTRY_VERIFY(QFileInfo::exists(record));
        // Without arguments the record is just "---", which still proves that the tool ran once.
        QCOMPARE(Lines(record), arguments + QStringList{QStringLiteral("---")});
        QCOMPARE(app.dialogs.Messages().size(), 1);
    }

    void runButtonStartsTheCompanionWhenThere()
    {
        TAppFixture app;
        SetShell(nullptr);
        // The companion is a file named run in the program folder. The message gives its full
        // path, with a carriage return as the line break.
        Find<QToolButton>("ExecBtn")->click();
        // No `run`: it says so rather than nothing.
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("Не найден файл запуска:\r") + app.programDir.Path() +
                             QStringLiteral("run")});
        app.dialogs.shown.clear();
        const QString record = m_dir.File(QStringLiteral("run.rec"));
        // Made while the window is already open, so the button has to look for the file at the
        // click.
        MakePwdRecorder(app.programDir, QStringLiteral("run"), record);
        // As with other programs, starting it may move the process to its folder; the folder is
        // put back after the record has arrived.
        const QString cwd = QDir::currentPath();
        Find<QToolButton>("ExecBtn")->click();
        QTRY_VERIFY(QFileInfo::exists(record));
        QDir::setCurrent(cwd);
        // pwd prints no closing slash while the program folder's path has one, so one is added
        // before comparing.
        QCOMPARE(QString::fromUtf8(ReadAll(record)).trimmed() + "/", app.programDir.Path());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void openingAnExecutableScriptAsks_data()
    {
        QTest::addColumn<QString>("how");     // Enter in the pane, or "Открыть" (N8)
        QTest::addColumn<QString>("kind");    // script, elf, plain script (no execute bit)
        QTest::addColumn<int>("answer");      // to the question, when asked
        QTest::addColumn<QString>("call");    // what the shell was asked; empty: nothing
        // Yes runs the script, No opens it as a document and Cancel does nothing. An answer of 0
        // in the later rows means that no question may come at all.
        QTest::newRow("Enter, Запустить") << "enter" << "script" << int(Mb::IdYes) << "open";
        QTest::newRow("Enter, Открыть") << "enter" << "script" << int(Mb::IdNo) << "document";
        QTest::newRow("Enter, Отмена") << "enter" << "script" << int(Mb::IdCancel) << "";
        QTest::newRow("Открыть, Открыть") << "menu" << "script" << int(Mb::IdNo) << "document";
        QTest::newRow("Enter, a program") << "enter" << "elf" << 0 << "open";
        QTest::newRow("Открыть, a program") << "menu" << "elf" << 0 << "open";
        QTest::newRow("Enter, no execute bit") << "enter" << "text" << 0 << "open";
    }
    void openingAnExecutableScriptAsks()
    {
        QFETCH(QString, how);
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(QString, call);
        TAppFixture app;
        // Each row gets a folder of its own, named after the row, so an execute bit set for one
        // does not carry over to another.
        const QString name = QStringLiteral("script-%1").arg(QTest::currentDataTag());
        const QString folder = m_dir.MakeDir(name) + QLatin1Char('/');
        const QString file = folder + QStringLiteral("entry");
        // The "text" kind has the same content as the script. It differs in the missing execute
        // bit alone, which is enough to open it without a question.
        QByteArray content = "#!/bin/sh\necho hi\n";
        if (kind == QLatin1String("elf"))
            content = ReadAll(QStringLiteral("/bin/true"));
        m_dir.MakeFile(name + QStringLiteral("/entry"), content);
        // The owner's bit suffices to make the file executable for the user who runs the test.
        if (kind != QLatin1String("text"))
            QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner));
        ListIn(0, folder);
        Select(0, {QStringLiteral("entry")});
        // Queued only where a question is expected, so the queue is empty in the other rows.
        if (answer)
            app.dialogs.messageAnswers.push_back(answer);
        // Both ways in, the key and the menu item, have to lead to the same question and the same
        // calls.
        if (how == QLatin1String("enter"))
            QTest::keyClick(PaneList(0), Qt::Key_Return);
        else
            Find<QAction>("N8")->trigger();
        if (kind == QLatin1String("script")) {
            QCOMPARE(app.dialogs.Messages(),
                     QStringList{QStringLiteral("«entry» — исполняемый текстовый файл "
                                                "(сценарий).\rЗапустить его или открыть как "
                                                "документ?")});
        } else {
            QVERIFY(app.dialogs.shown.isEmpty());
        }
        // The recording shell is still in place, so nothing is really started. The test reads what
        // would have been done: "open" starts the file or leaves it to its default, "document"
        // opens it for reading.
        if (call.isEmpty()) {
            QVERIFY(app.shell.calls.isEmpty());
        } else {
            QCOMPARE(app.shell.calls.size(), 1);
            QCOMPARE(app.shell.calls.first().what, call);
            QCOMPARE(app.shell.calls.first().path, file);
        }
    }

    void openingABrokenLinkSaysSo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target"); // what the link names
        // The first kind names nothing at all. The second goes through file.txt, which is a
        // regular file, so the system reports a different error (not a directory) that has to
        // count as broken too.
        QTest::newRow("Enter, target gone") << "enter" << "gone.txt";
        QTest::newRow("Enter, through a file") << "enter" << "file.txt/inside";
        QTest::newRow("Открыть, target gone") << "menu" << "gone.txt";
    }
    void openingABrokenLinkSaysSo()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        TAppFixture app;
        const QString name = QStringLiteral("broken-%1").arg(QTest::currentDataTag());
        const QString folder = m_dir.MakeDir(name) + QLatin1Char('/');
        m_dir.MakeFile(name + QStringLiteral("/file.txt"), "f");
        // The target is stored as written and is relative, so it is looked up in the link's own
        // folder.
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(folder + QStringLiteral("link")).constData()),
                 0);
        ListIn(0, folder);
        Select(0, {QStringLiteral("link")});
        if (how == QLatin1String("enter"))
            QTest::keyClick(PaneList(0), Qt::Key_Return);
        else
            Find<QAction>("N8")->trigger();
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("Ссылка указывает на несуществующий объект:\r") +
                             folder + QStringLiteral("link")});
        QVERIFY(app.shell.calls.isEmpty());
        // The pane keeps its folder, so a link that might have led to a folder does not move it.
        QCOMPARE(Pane(0).Folder(), folder);
    }

    // An empty value means the window itself; the others are the object names of the two lists. A
    // list handles keys on its own, so F1 has to get through from there as well.
    void f1OpensHelpOrSaysItIsMissing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("left pane") << "LeftLV";
        QTest::newRow("right pane") << "RightLV";
        QTest::newRow("window") << "";
    }
    void f1OpensHelpOrSaysItIsMissing()
    {
        QFETCH(QString, where);
        TAppFixture app;
        SetShell(nullptr);
        // Used twice, so it sets the focus up afresh each time. A failed check inside it returns
        // from the lambda, and the test then fails at its next comparison.
        auto press = [&] {
            // The key goes where the focus is, as a user's key would.
            MainForm->activateWindow();
            // A widget gets the focus only while its window is active, and activation is up to the
            // window system, so it is waited for.
            QVERIFY(QTest::qWaitForWindowActive(MainForm));
            QWidget *target = MainForm;
            if (!where.isEmpty())
                target = MainForm->findChild<TPaneView *>(where);
            else if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            target->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_F1);
        };
        press();
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Файл справки не найден")});
        QVERIFY(m_urls.urls.isEmpty());
        // Put there between the two presses: the first finds no file and tells so, the second
        // opens it without a restart.
        const QString help = app.programDir.MakeFile(QStringLiteral("Help.html"), "<html></html>");
        press();
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(help)});
        QCOMPARE(app.dialogs.Messages().size(), 1);
    }

    void questionMarkMenuOpensAtThePointer()
    {
        TAppFixture app;
        // Off the centre by uneven amounts, so a menu placed at the window's centre or at the
        // button would be noticed.
        const QPoint at = MainForm->geometry().center() + QPoint(-57, 33);
        QCursor::setPos(at);
        Find<QToolButton>("AboutBtn")->click();
        QTRY_VERIFY(Find<QMenu>("PopupMenu4")->isVisible());
        QCOMPARE(Find<QMenu>("PopupMenu4")->pos(), at);
        // The button's lower left corner is where an ordinary drop-down menu would open, and it
        // must not be there.
        QVERIFY(Find<QMenu>("PopupMenu4")->pos() !=
                Find<QToolButton>("AboutBtn")->mapToGlobal(QPoint(0, Find<QToolButton>("AboutBtn")->height())));
        Find<QMenu>("PopupMenu4")->close();
    }

    void aboutIsANewModalWindowEachTime()
    {
        TAppFixture app;
        // Weak pointers, so the list itself does not hide whether a window was destroyed.
        QList<QPointer<TAboutFrm>> seen;
        QList<int> firstFrames, secondFrames;
        QList<QPoint> centres;
        QList<bool> modal;
        for (int round = 0; round < 2; ++round) {
            // Polls until the window shows, then closes it, so that a failure cannot leave the
            // modal loop running.
            auto *poll = new QTimer(MainForm);
            // The command below does not return while the modal window is open, so its state has
            // to be read from a timer running inside its event loop. The values are copied out, as
            // the window is gone afterwards.
            connect(poll, &QTimer::timeout, poll, [&, poll] {
                auto *about = MainForm->findChild<TAboutFrm *>();
                if (!about || !about->isVisible())
                    return;
                // Given up before the window is closed, so the poll cannot run again and record
                // the same window twice.
                poll->deleteLater();
                seen.append(about);
                modal.append(QApplication::activeModalWidget() == about);
                firstFrames.append(about->Movie1->currentFrameNumber());
                secondFrames.append(about->Movie2->currentFrameNumber());
                centres.append(about->frameGeometry().center());
                about->close();
            });
            // An interval of 0 fires whenever the event loop has nothing else to do, so the window
            // is caught close to its first frames.
            poll->start(0);
            Find<QAction>("N30")->trigger();
            // One window per round: 1 after the first and 2 after the second. It also fails if the
            // command returned without showing anything.
            QCOMPARE(seen.size(), round + 1);
            // Destroyed as it closed.
            QVERIFY(!seen.last());
            QVERIFY(MainForm->findChildren<TAboutFrm *>().isEmpty());
        }
        QCOMPARE(modal, QList<bool>({true, true}));
        const QPoint centre = MainForm->frameGeometry().center();
        // Halving odd widths and heights may shift a centre by a pixel in each direction, hence
        // the tolerance of 2.
        for (const QPoint &c : centres)
            QVERIFY((c - centre).manhattanLength() <= 2);
        // Each showing starts over: the first picture from frame 0, the second from frame 1.
        for (int round = 0; round < 2; ++round) {
            // The poll may come one frame late, so each starting frame is allowed one step: 0 or 1
            // for the first picture, 1 or 2 for the second. Had the animation of the first round
            // gone on, the second would lie beyond that.
            QVERIFY(firstFrames.at(round) <= 1);
            QVERIFY(secondFrames.at(round) >= 1 && secondFrames.at(round) <= 2);
        }
    }

private:
    static QString WithSlashForTest(const QString &folder)
    {
        return folder.endsWith('/') ? folder : folder + '/';
    }
};

// Provides main with a QApplication. The moc output has to be included after it because this
// source file itself defines classes with Q_OBJECT.
QTEST_MAIN(TestGuiLaunch)
#include "tst_gui_launch.moc"
