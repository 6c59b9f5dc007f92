// Archives in the window: entered as folders by Enter, the path box and Ctrl+PageDown, left by
// "[..]", unsafe names and damage told, documents and unread files left to the desktop.
#include "CoreSupport.h"
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "settings/TSetUpForm.h"
#include "viewer/TViewerPage.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using CoreSupport::RunTool;

namespace {


// A tar with the given member names, written by Python so that no tool cleans the names up.
void HostileTar(const QString &archive, const QStringList &names, const QString &linkOut)
{
    // The archive path and the names are pasted between single quotes as they are, so callers must
    // pass none with a quote or a backslash in it.
    QString script = QStringLiteral("import tarfile, io\nt = tarfile.open(%1, 'w')\n")
                         .arg(QStringLiteral("'") + archive + QStringLiteral("'"));
    // TarInfo keeps a name as given. The size must match the two bytes of "hi", because addfile
    // copies exactly that many from the stream.
    for (const QString &name : names)
        script += QStringLiteral("i = tarfile.TarInfo('%1'); i.size = 2\n"
                                 "t.addfile(i, io.BytesIO(b'hi'))\n")
                      .arg(name);
    // A symbolic link has no data, only a target, here an absolute path outside the archive. An
    // empty linkOut adds no link.
    if (!linkOut.isEmpty())
        script += QStringLiteral("i = tarfile.TarInfo('%1'); i.type = tarfile.SYMTYPE\n"
                                 "i.linkname = '/etc/passwd'; t.addfile(i)\n")
                      .arg(linkOut);
    script += QStringLiteral("t.close()\n");
    RunTool(QStringLiteral("/"), QStringLiteral("python3"), {QStringLiteral("-c"), script});
}

// Makes \a name current in \a list (the focus frame) and presses \a key there.
void PressOn(TPaneView *list, const QString &name, int key, Qt::KeyboardModifiers mods = {})
{
    // The row is looked up in what the list shows now, so the listing must be finished before the
    // call. A failed check returns from this helper only: the test is marked as failed, but its
    // next lines still run.
    const int row = Row(list, name);
    QVERIFY2(row >= 0, qPrintable(name + QStringLiteral(" not in ") + Captions(list).join(',')));
    list->setCurrentIndex(list->Model()->index(row, 0));
    QVERIFY(FocusOn(list));
    QTest::keyClick(list, Qt::Key(key), mods);
}

using CoreSupport::Noise;
using CoreSupport::ReadOrMissing;

QString Current(TPaneView *list)
{
    return PaneOf(list).CurrentCaption();
}

// The copies read out of archives are made under $XDG_RUNTIME_DIR: a folder of the test's own
// while it lives, so that what is left there can be seen.
class TRuntimeDir
{
public:
    // Members are built in the order they are declared: m_old reads the variable before qputenv
    // replaces it, and m_dir must be there before m_path is made in it. Declare this object before
    // TAppFixture, so that the window starts with the new folder and is destroyed while the
    // variable still points there.
    TRuntimeDir()
        : m_old(qgetenv("XDG_RUNTIME_DIR"))
        , m_path(m_dir.MakeDir(QStringLiteral("run")))
    {
        // Mode 0700, which the XDG Base Directory specification demands of the runtime folder.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_path));
    }
    ~TRuntimeDir()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable; both end up
        // unset.
        if (m_old.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_old);
    }
    /// Every file and folder under it.
    QStringList Left() const
    {
        // A folder is met before what it holds, so with one folder and one file in it the file is
        // the last name.
        QStringList names;
        QDirIterator it(m_path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next().mid(m_path.size());
        return names;
    }

private:
    QByteArray m_old;
    TTestDir m_dir;
    QString m_path;
};

} // namespace

// Drives the main window with keys, drops and menu actions over archives made on the spot by zip,
// 7z, bsdtar or Python, and compares the listings, the copied files and the dialogs. TAppFixture
// holds the window's surroundings: answers are queued in its dialogs before the action that asks,
// and its shell records which paths went to the desktop. Listings and copies finish later, so the
// tests wait for ListingDone, RunningFileJobs or a visible result before they look. The tests
// share only the copies field, which one fills and a later one reads, so their order matters.
class TestGuiArchive : public QObject
{
    Q_OBJECT
    QString copies; ///< the temporary copy an earlier test opened

private slots:
    void initTestCase() { InitTestApplication(); }

    void enterListsAnArchiveAndUpLeavesIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // b.txt is packed before a.txt, while the listing is expected with a.txt first: the order
        // is the pane's, not the archive's.
        const QStringList entries{"docs", "b.txt", "a.txt", "n.dat"};
        QTest::newRow("zip") << "t.zip"
                             << "zip" << (QStringList{"-qr", "../t.zip"} + entries);
        QTest::newRow("7z") << "t.7z"
                            << "7z" << (QStringList{"a", "-bd", "-y", "../t.7z"} + entries);
        QTest::newRow("tar.gz") << "t.tar.gz"
                                << "bsdtar" << (QStringList{"-caf", "../t.tar.gz"} + entries);
        QTest::newRow("tar.zst") << "t.tar.zst"
                                 << "bsdtar" << (QStringList{"-caf", "../t.tar.zst"} + entries);
    }
    void enterListsAnArchiveAndUpLeavesIt()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/docs/x.txt"), "x");
        dir.MakeFile(QStringLiteral("src/docs/deep/y.txt"), "y");
        dir.MakeFile(QStringLiteral("src/b.txt"), "bb");
        dir.MakeFile(QStringLiteral("src/a.txt"), "a");
        dir.MakeFile(QStringLiteral("src/n.dat"), "n");
        // The program runs inside src, so "../" puts the archive beside src, and the entries are
        // stored without a leading "src/".
        RunTool(dir.File(QStringLiteral("src")), program, arguments);
        TPaneView *list = PaneList(0);
        PaneOf(list).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));

        PressOn(list, name, Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "docs", "a.txt", "b.txt", "n.dat"}));
        QCOMPARE(PanePathBox(0)->text(), dir.File(name) + QStringLiteral("/"));
        QCOMPARE(PaneOf(list).Folder(), dir.File(name) + QStringLiteral("/"));
        // The space of the folder that holds the archive.
        const QString space = PaneOf(list).DSLab()->text();
        QVERIFY2(space.startsWith(QStringLiteral("Total=")) && !space.contains(QLatin1Char('?')),
                 qPrintable(space));
        const TPaneEntry &b = list->Model()->Entry(Row(list, QStringLiteral("b.txt")));
        // The unpacked size of "bb", taken from the archive, not the packed one.
        QCOMPARE(b.size, 2);

        PressOn(list, QStringLiteral("docs"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "deep", "x.txt"}));
        QCOMPARE(PanePathBox(0)->text(), dir.File(name) + QStringLiteral("/docs/"));

        // Up inside the archive, then out of it with the archive current.
        PressOn(list, QStringLiteral("[..]"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "docs", "a.txt", "b.txt", "n.dat"}));
        // Going up puts the cursor on the folder just left. The same holds one step further, where
        // the archive itself becomes current in the folder on the disk.
        QCOMPARE(Current(list), QStringLiteral("docs"));
        QTest::keyClick(list, Qt::Key_Backspace);
        QVERIFY(ListingDone(list));
        QCOMPARE(PaneOf(list).Folder(), dir.Path());
        QCOMPARE(Current(list), name);

        // Typed into the path box, masked as the folder it was made of.
        PaneMaskBox(0)->setText(QStringLiteral("*.txt"));
        // The plain source folder under the same mask gives the list to compare with: the archive,
        // opened through the path box, has to show the same captions.
        PaneOf(list).GetFileList(dir.File(QStringLiteral("src/")), QStringLiteral("*.txt"));
        QVERIFY(ListingDone(list));
        const QStringList masked = Captions(list);
        QVERIFY(masked.contains(QStringLiteral("a.txt")) && !masked.contains("n.dat"));
        PanePathBox(0)->setText(dir.File(name) + QStringLiteral("/"));
        QVERIFY(FocusOn(PanePathBox(0)));
        QTest::keyClick(PanePathBox(0), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), masked);
        QVERIFY(app.dialogs.shown.isEmpty());
        // Enter on the archive only listed it and did not also hand it to the desktop.
        QVERIFY(app.shell.calls.isEmpty());
    }

    void documentsAndUnreadFilesGoToTheDesktop()
    {
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/word/document.xml"), "<w/>");
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("zip"),
            {QStringLiteral("-qr"), QStringLiteral("../r.docx"), QStringLiteral("word")});
        // The two files are opposites: r.docx is a real zip under a document's name, this one has
        // an archive's name and no archive in it. Enter lists neither, so both the name and the
        // content have to fit.
        dir.MakeFile(QStringLiteral("fake.zip"), "only text, no zip here\n");
        TPaneView *list = PaneList(0);
        PaneOf(list).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));

        for (const QString &name : {QStringLiteral("r.docx"), QStringLiteral("fake.zip")}) {
            PressOn(list, name, Qt::Key_Return);
            QVERIFY(ListingDone(list));
            QCOMPARE(PaneOf(list).Folder(), dir.Path());
            QTRY_VERIFY(!app.shell.calls.isEmpty());
            QCOMPARE(app.shell.calls.last().path, dir.File(name));
        }
        // One call for each file, none doubled.
        QCOMPARE(app.shell.calls.size(), 2);
        QVERIFY(app.dialogs.shown.isEmpty());

        // Ctrl+PageDown opens the document as the zip it is.
        PressOn(list, QStringLiteral("r.docx"), Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "word"}));
        QCOMPARE(app.shell.calls.size(), 2);

        // And any file libarchive reads, whatever its name; one it cannot read says so.
        QVERIFY(
            QFile::copy(dir.File(QStringLiteral("r.docx")), dir.File(QStringLiteral("blob.bin"))));
        // The copy was made after the last listing, so the folder is read again to give blob.bin a
        // row for PressOn.
        PaneOf(list).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        PressOn(list, QStringLiteral("blob.bin"), Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(ListingDone(list));
        QCOMPARE(PaneOf(list).Folder(), dir.File(QStringLiteral("blob.bin/")));
        QCOMPARE(Captions(list), QStringList({"[..]", "word"}));
        PaneOf(list).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        dir.MakeFile(QStringLiteral("plain.bin"), "nothing packed in here\n");
        PaneOf(list).List();
        QVERIFY(ListingDone(list));
        PressOn(list, QStringLiteral("plain.bin"), Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(ListingDone(list));
        QTRY_VERIFY(!app.dialogs.shown.isEmpty());
        QVERIFY2(app.dialogs.shown.last().text.contains(QStringLiteral("plain.bin")),
                 qPrintable(app.dialogs.shown.last().text));
        // Unlike Enter on fake.zip, a failed Ctrl+PageDown does not fall back to the desktop: the
        // user is told, the pane stays where it was and the number of calls is still 2.
        QCOMPARE(PaneOf(list).Folder(), dir.Path());
        QCOMPARE(app.shell.calls.size(), 2);
    }

    void unsafeNamesAreToldAndLeftOut()
    {
        TAppFixture app;
        TTestDir dir;
        const QString archive = dir.File(QStringLiteral("evil.tar"));
        // Each bad name is of another kind: one climbs at once, one is absolute, and
        // "a/../../up.txt" starts inside but comes out as "../up.txt", so looking at the first
        // part alone would miss it. The link leaves through its target, not its name.
        HostileTar(archive, {"good.txt", "../../climb.txt", "/tmp/absolute.txt", "a/../../up.txt"},
                   QStringLiteral("out"));
        TPaneView *list = PaneList(0);
        PaneOf(list).GetFileList(archive + QStringLiteral("/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "good.txt"}));
        // All four are told in a single dialog, not one dialog each.
        QCOMPARE(app.dialogs.shown.size(), 1);
        const QString text = app.dialogs.shown.first().text;
        for (const char *name : {"../../climb.txt", "/tmp/absolute.txt", "a/../../up.txt", "out"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("good.txt")));
        // Told when the archive is opened, not again for a refresh of it.
        PaneOf(list).List();
        QVERIFY(ListingDone(list));
        QCOMPARE(app.dialogs.shown.size(), 1);
    }

    void f5CopiesEntriesOutWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("how");
        // One folder with another inside it, one file of several megabytes and one file whose name
        // is already taken in the target.
        const QStringList entries{"docs", "big.bin", "a.txt"};
        QTest::newRow("zip, F5") << "t.zip"
                                 << "zip" << (QStringList{"-qr", "../t.zip"} + entries) << "F5";
        QTest::newRow("7z, dropped")
            << "t.7z"
            << "7z" << (QStringList{"a", "-bd", "-y", "../t.7z"} + entries) << "drop";
        QTest::newRow("tar.zst, F5 in the own copy window")
            << "t.tar.zst"
            << "bsdtar" << (QStringList{"-caf", "../t.tar.zst"} + entries) << "own";
    }
    void f5CopiesEntriesOutWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, how);
        TAppFixture app;
        const bool own = how == QLatin1String("own");
        // With the box off, the copy runs in the program's own window, which asks in its own
        // prompt and not through app.dialogs.
        SetUpForm->CheckBox1->setChecked(!own);
        // The own copy window asks in its own prompt: "Заменить все".
        int ownQuestions = 0;
        QTimer answer;
        // The copy asks while the test waits, so a timer looks for the prompt every 5 ms and
        // clicks for it. The lambda holds references to locals; the timer is declared after app
        // and is therefore gone before the window is.
        connect(&answer, &QTimer::timeout, this, [&] {
            TAskCopyFrm *prompt = Find<TCopier>()->Form()->Prompt();
            if (prompt->isVisible()) {
                ++ownQuestions;
                prompt->Btn2->click();
            }
        });
        if (own)
            answer.start(5);
        TTestDir dir, target;
        // An even whole second, because the classic zip time field counts in steps of two seconds
        // and the times are compared for equality below.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1'500'000'000);
        // 3145745 bytes: the odd 17 leave a short last block, whatever power of two the copy reads
        // by.
        const QByteArray big = Noise(3 * 1024 * 1024 + 17, 23);
        dir.MakeFile(QStringLiteral("src/docs/x.txt"), "x", when);
        dir.MakeFile(QStringLiteral("src/docs/deep/y.txt"), "yy", when);
        dir.MakeFile(QStringLiteral("src/big.bin"), big, when);
        dir.MakeFile(QStringLiteral("src/a.txt"), "new a", when);
        // The only name that is already in the target, hence the single question expected below.
        target.MakeFile(QStringLiteral("a.txt"), "old a");
        RunTool(dir.File(QStringLiteral("src")), program, arguments);
        Pane(1).GetFileList(target.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), dir.File(name) + QStringLiteral("/"),
                              {"docs", "big.bin", "a.txt"}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        app.dialogs.replaceAnswers = {Mb::IdReplaceAll};
        if (how == QLatin1String("drop")) {
            const QString inside = PaneOf(PaneList(0)).Folder();
            // A point 4 pixels above the lower edge of the pane, below its few rows, so that the
            // drop lands on the pane's folder and not on an entry. DropFiles gets it in the main
            // window's coordinates.
            const QPoint emptyPlace = PaneList(1)->viewport()->mapTo(
                MainForm, QPoint(20, PaneList(1)->viewport()->height() - 4));
            // These paths run through the archive file (".../t.7z/docs") and do not exist on the
            // disk, so the drop has to be recognised as coming from an archive.
            DropFiles({inside + "docs", inside + "big.bin", inside + "a.txt"}, emptyPlace);
        } else {
            QTest::keyClick(PaneList(0), Qt::Key_F5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);

        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("big.bin"))), big);
        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("a.txt"))), QByteArray("new a"));
        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("docs/deep/y.txt"))), QByteArray("yy"));
        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("docs/x.txt"))), QByteArray("x"));
        // The copies keep the time recorded in the archive, not the time of copying, in subfolders
        // too.
        QCOMPARE(QFileInfo(target.File(QStringLiteral("big.bin"))).lastModified(), when);
        QCOMPARE(QFileInfo(target.File(QStringLiteral("docs/x.txt"))).lastModified(), when);
        // The question comes by one of two ways, the shared dialogs or the copier's prompt, so
        // their sum must be 1 in each row.
        QCOMPARE(app.dialogs.Replaces().size() + ownQuestions, 1);
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        // Nothing here asks the target pane to read its folder again; the new file has to appear
        // by itself.
        QTRY_VERIFY(Captions(PaneList(1)).contains(QStringLiteral("big.bin")));
    }

    void aBombPastTheFreeSpaceWritesNothing()
    {
        TAppFixture app;
        TTestDir dir, target;
        // A header that records a petabyte (its data is not there: nothing is read before the
        // check).
        const QString archive = dir.File(QStringLiteral("bomb.tar"));
        // The size is 1 << 50, or 1125899906842624 bytes. The plain tar size field ends just below
        // 8 GiB, so the PAX format carries it in an extended header. The header goes straight to
        // the file object because addfile would want the data as well, and closing that object
        // instead of t leaves the archive without its end blocks.
        RunTool(QStringLiteral("/"), QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import tarfile\nt = tarfile.open('%1', 'w', format=tarfile.PAX_FORMAT)\n"
                 "i = tarfile.TarInfo('huge.bin'); i.size = 1 << 50\n"
                 "t.fileobj.write(i.tobuf(tarfile.PAX_FORMAT))\nt.fileobj.close()\n")
                 .arg(archive)});
        Pane(1).GetFileList(target.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), archive + QStringLiteral("/"), {"huge.bin"}));
        // The archive is cut short, so listing it may already have told of an error. Only what the
        // copy adds is counted.
        const int errorsBefore = int(app.dialogs.Errors().size());
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        QCOMPARE(app.dialogs.Errors().size(), errorsBefore + 1);
        QVERIFY2(app.dialogs.Errors().last().startsWith(QStringLiteral("Не хватит места")),
                 qPrintable(app.dialogs.Errors().last()));
        // Hidden files are listed too, so a temporary left by the copy would be noticed.
        QCOMPARE(
            QDir(target.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    void aPasswordIsAskedOncePerArchive()
    {
        TAppFixture app;
        TTestDir dir, target;
        dir.MakeFile(QStringLiteral("src/one.txt"), "first secret\n");
        dir.MakeFile(QStringLiteral("src/two.txt"), "second secret\n");
        // Both entries have the same password: one.txt is used to ask for it, two.txt later to
        // show that it was kept.
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("s3cret"),
             QStringLiteral("../locked.zip"), QStringLiteral("one.txt"),
             QStringLiteral("two.txt")});
        const QString inside = dir.File(QStringLiteral("locked.zip/"));
        Pane(1).GetFileList(target.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), inside, {"one.txt"}));
        // A wrong password is told and asked again; giving up copies nothing.
        app.dialogs.inputs = {QStringLiteral("guess"), std::nullopt};
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5);
        // Waits first until both prompts were answered. The job count is also 0 before the copy
        // has begun, so waiting for it alone could end too early.
        QTRY_COMPARE(app.dialogs.inputs.size(), size_t(0));
        QTRY_COMPARE(RunningFileJobs(), 0);
        // Only the wrong password is an error; giving up at the second prompt adds none.
        QCOMPARE(app.dialogs.Errors(), QStringList{QStringLiteral("Неверный пароль архива ") +
                                                   dir.File(QStringLiteral("locked.zip"))});
        QVERIFY(!QFileInfo::exists(target.File(QStringLiteral("one.txt"))));

        app.dialogs.inputs = {QStringLiteral("s3cret")};
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5);
        // Waits for the file first, for the same reason, and then for the job to end, so that the
        // content is read when it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target.File(QStringLiteral("one.txt"))), 30000);
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("one.txt"))),
                 QByteArray("first secret\n"));

        // Open reads the other entry through a copy of the user's own, with the password kept.
        const int asked = int(app.dialogs.shown.size());
        PressOn(PaneList(0), QStringLiteral("two.txt"), Qt::Key_Return);
        QTRY_VERIFY(!app.shell.calls.isEmpty());
        const QString copy = app.shell.calls.last().path;
        // The desktop gets a file outside the test folder that still has the entry's own name,
        // which a program may show or choose its type by.
        QVERIFY2(!copy.startsWith(dir.Path()) && copy.endsWith(QStringLiteral("/two.txt")),
                 qPrintable(copy));
        QCOMPARE(ReadOrMissing(copy), QByteArray("second secret\n"));
        // The folder around the copy is closed to the group and to others, so the decrypted text
        // is not open to them.
        QCOMPARE(QFileInfo(QFileInfo(copy).path()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // No new dialog of any kind: the password typed for one.txt served for two.txt.
        QCOMPARE(int(app.dialogs.shown.size()), asked);
        QVERIFY(app.dialogs.Errors().size() == 1);
        // The copy must outlive this check and go only when app is destroyed at the end of this
        // test, so its path is handed on to theCopiesGoWithTheWindow.
        copies = copy;
    }

    void copyToAsksThePasswordToo()
    {
        TAppFixture app;
        TTestDir dir, target;
        dir.MakeFile(QStringLiteral("src/one.txt"), "first secret\n");
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("s3cret"),
             QStringLiteral("../locked.zip"), QStringLiteral("one.txt")});
        QVERIFY(ShowAndSelect(PaneList(0), dir.File(QStringLiteral("locked.zip/")), {"one.txt"}));
        // The target comes from the folder dialog here, not from the other pane, so its answer is
        // queued beside the password.
        app.dialogs.folders = {target.Path()};
        app.dialogs.inputs = {QStringLiteral("s3cret")};
        app.dialogs.defaultMessageAnswer = Mb::IdYes;
        MainForm->findChild<QAction *>(QStringLiteral("N13"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target.File(QStringLiteral("one.txt"))), 30000);
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(ReadOrMissing(target.File(QStringLiteral("one.txt"))),
                 QByteArray("first secret\n"));
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join('\n')));
        // The queued password was used up, so the prompt did come up on this way too.
        QCOMPARE(app.dialogs.inputs.size(), size_t(0));
    }
    // Needs aPasswordIsAskedOncePerArchive to have run in the same process. Qt Test runs slots in
    // the order they are declared; run alone, this one fails at its first check, because copies is
    // still empty.
    void theCopiesGoWithTheWindow()
    {
        // The window of the test before is gone, and with it the copy it opened.
        QVERIFY(!copies.isEmpty());
        QVERIFY(!QFileInfo::exists(copies));
        QVERIFY(!QFileInfo::exists(QFileInfo(copies).path()));
    }

    void packWritesTheChosenFormat()
    {
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("docs/x.txt"), "x");
        dir.MakeFile(QStringLiteral("top.txt"), "top");
        // Not among the selected names, so it must be missing from the archive when that is listed
        // at the end.
        dir.MakeFile(QStringLiteral("left.txt"), "not chosen");
        QVERIFY(ShowAndSelect(PaneList(0), dir.Path(), {"docs", "top.txt"}));
        // An extension of no format is told and the name asked again.
        app.dialogs.inputs = {QStringLiteral("out.rar"), QStringLiteral("out.tar.zst")};
        Find<QAction>("PackMenu1")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        // One error for the first name; the second prompt then took "out.tar.zst" and the pack
        // went on.
        QCOMPARE(app.dialogs.Errors(),
                 QStringList{QStringLiteral("Неизвестный формат архива: out.rar")});
        QTRY_VERIFY(Captions(PaneList(0)).contains(QStringLiteral("out.tar.zst")));
        // bsdtar reads the result first, so it is checked by a program other than the one that
        // wrote it. -O writes the entry to standard output, and the name shows that paths are
        // stored relative to the pane's folder.
        QProcess bsdtar;
        bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), dir.File("out.tar.zst"),
                                                QStringLiteral("docs/x.txt")});
        QVERIFY(bsdtar.waitForFinished());
        QCOMPARE(bsdtar.readAllStandardOutput(), QByteArray("x"));
        PressOn(PaneList(0), QStringLiteral("out.tar.zst"), Qt::Key_Return);
        QVERIFY(ListingDone(PaneList(0)));
        QCOMPARE(Captions(PaneList(0)), QStringList({"[..]", "docs", "top.txt"}));
    }

    void aStoppedPackLeavesNoArchive()
    {
        TAppFixture app;
        TTestDir dir;
        // LZMA on data that does not shrink is slow enough for the window to show.
        for (int i = 0; i < 8; ++i)
            dir.MakeFile(QStringLiteral("data/%1.bin").arg(i), Noise(4 * 1024 * 1024 + i, 23 + i));
        QVERIFY(ShowAndSelect(PaneList(0), dir.Path(), {"data"}));
        app.dialogs.inputs = {QStringLiteral("out.7z")};
        Find<QAction>("PackMenu1")->trigger();
        TJobWindow *window = nullptr;
        // The window appears some time after the job began, so the lookup is part of the condition
        // and is repeated at each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = MainForm->findChild<TJobWindow *>()) && window->isVisible(), 30000);
        // The pack must still be running, or the click would stop nothing and the checks below
        // would prove nothing.
        QVERIFY(RunningFileJobs() > 0);
        // findChild takes the first button it meets, so this relies on the stop button being that
        // one.
        QTest::mouseClick(window->findChild<QPushButton *>(), Qt::LeftButton);
        // The count may reach 0 before the worker has cleaned up, hence the second wait below.
        // "data" is a folder and is not listed there, so an empty list means that neither out.7z
        // nor a temporary is left.
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        QVERIFY(app.dialogs.Errors().isEmpty());
        // The worker drops its temporary once it sees the stop.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList(), 30000);
    }

    void f3ViewsAnEntryThroughACopy()
    {
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/docs/readme.txt"), "read me from inside\n");
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("bsdtar"),
            {QStringLiteral("-caf"), QStringLiteral("../t.tar.gz"), QStringLiteral("docs")});
        // Goes straight to a folder inside the archive, without listing the archive's top first.
        Pane(0).GetFileList(dir.File(QStringLiteral("t.tar.gz/docs/")), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(0)));
        PressOn(PaneList(0), QStringLiteral("readme.txt"), Qt::Key_F3);
        // The viewer page is built when it is first shown, so this wait has to come before
        // Find<TViewerPage>().
        QTRY_COMPARE(Halves().Right(), TRightPage::Viewer);
        QTRY_COMPARE(Find<TViewerPage>()->memo1->toPlainText(),
                     QStringLiteral("read me from inside\n"));
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void aChangedArchiveIsListedAnew_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<QStringList>("rewrite"); ///< run in the source folder once it changed
        QTest::addColumn<QString>("movedOver");   ///< then renamed over the archive
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QStringList>("after");
        // What docs holds once b.txt is removed and d.txt added. zip needs -FS for this: a plain
        // update would add d.txt but keep b.txt in the archive.
        const QStringList changed{"[..]", "a.txt", "c.txt", "d.txt"};
        // zip writes a temporary beside the archive and renames it over the archive.
        QTest::newRow("zip updates it")
            << "t.zip"
            << "zip" << QStringList{"-qr", "../t.zip", "docs"}
            << QStringList{"-qr", "-FS", "../t.zip", "docs"} << QString() << false << changed;
        // bsdtar truncates and writes the same file; a tar of these is the same size.
        QTest::newRow("bsdtar writes it again")
            << "t.tar"
            << "bsdtar" << QStringList{"-cf", "../t.tar", "docs"}
            << QStringList{"-cf", "../t.tar", "docs"} << QString() << false << changed;
        QTest::newRow("replaced by another")
            << "t.tar.zst"
            << "bsdtar" << QStringList{"-caf", "../t.tar.zst", "docs"}
            << QStringList{"-caf", "../new.tar.zst", "docs"} << "new.tar.zst" << false << changed;
        // The archive is still good, but the folder being shown is not in it any more. The pane is
        // then expected to be empty, without even "[..]", just as when the archive is removed.
        QTest::newRow("its folder is no longer in it")
            << "t.tar.gz"
            << "bsdtar" << QStringList{"-caf", "../t.tar.gz", "docs"}
            << QStringList{"-caf", "../t.tar.gz", "other"} << QString() << false << QStringList();
        QTest::newRow("removed") << "t.7z"
                                 << "7z" << QStringList{"a", "-bd", "-y", "../t.7z", "docs"}
                                 << QStringList() << QString() << true << QStringList();
    }
    void aChangedArchiveIsListedAnew()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, make);
        QFETCH(QStringList, rewrite);
        QFETCH(QString, movedOver);
        QFETCH(bool, removed);
        QFETCH(QStringList, after);
        TAppFixture app;
        TTestDir dir;
        // Each file holds its own name as its content.
        for (const char *each : {"a.txt", "b.txt", "c.txt"})
            dir.MakeFile(QStringLiteral("src/docs/") + QLatin1String(each), each);
        dir.MakeFile(QStringLiteral("src/other/o.txt"), "o");
        RunTool(dir.File(QStringLiteral("src")), program, make);
        const QString shown = dir.File(name) + QStringLiteral("/docs/");
        TPaneView *list = PaneList(0);
        Pane(0).GetFileList(shown, QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "a.txt", "b.txt", "c.txt"}));
        QVERIFY(FocusOn(list));
        // Leaves a.txt and b.txt marked and the cursor on c.txt. b.txt then vanishes from the
        // archive, so one mark has to survive the new listing and the other has to go.
        for (int i = 0; i < 3; ++i) // [..] is passed over, a and b are marked
            QTest::keyClick(list, Qt::Key_Insert);
        QCOMPARE(Current(list), QStringLiteral("c.txt"));

        QVERIFY(QFile::remove(dir.File(QStringLiteral("src/docs/b.txt"))));
        // In a tar, a file of up to 512 bytes takes a header block and a data block, so d.txt with
        // 1 byte fills the place of b.txt with 5. The size of the archive does not change and
        // cannot show that it was written again.
        dir.MakeFile(QStringLiteral("src/docs/d.txt"), "d");
        if (!rewrite.isEmpty())
            RunTool(dir.File(QStringLiteral("src")), program, rewrite);
        // The C rename replaces an existing file in one step, while QFile::rename refuses when the
        // target exists.
        if (!movedOver.isEmpty())
            QCOMPARE(::rename(QFile::encodeName(dir.File(movedOver)).constData(),
                              QFile::encodeName(dir.File(name)).constData()),
                     0);
        if (removed)
            QVERIFY(QFile::remove(dir.File(name)));

        // The test does not refresh the pane; the window has to notice the change on the disk
        // itself.
        QTRY_COMPARE(Captions(list), after);
        // The pane stays at the same path even when the folder or the archive is gone; it does not
        // climb to a parent.
        QCOMPARE(Pane(0).Folder(), shown);
        QCOMPARE(PanePathBox(0)->text(), shown);
        if (!after.isEmpty()) {
            // The cursor follows the name and not the row: c.txt moved up from row 3 to row 2.
            QCOMPARE(Current(list), QStringLiteral("c.txt"));
            QStringList marked;
            for (const int row : list->SelectedIndexes())
                marked << list->Caption(row);
            // c.txt is current but was never marked, so it must not turn up among the marks.
            QCOMPARE(marked, QStringList{"a.txt"});
            QVERIFY(list->HasMarks());
            // What is read out of it is the new content.
            PressOn(list, QStringLiteral("d.txt"), Qt::Key_F3);
            QTRY_COMPARE(Halves().Right(), TRightPage::Viewer); // the viewer is built then
            QTRY_COMPARE(Find<TViewerPage>()->memo1->toPlainText(), QStringLiteral("d"));
        }
        // None of the changes is told in a dialog, not even the removed archive.
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void aViewedCopyGoesWhenTheViewerIsDoneWithIt()
    {
        TRuntimeDir runtime;
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/docs/one.txt"), "one");
        dir.MakeFile(QStringLiteral("src/docs/two.txt"), "two");
        dir.MakeFile(QStringLiteral("src/docs/n.dat"), "no kind the viewer shows");
        dir.MakeFile(QStringLiteral("z.txt"), "local");
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("bsdtar"),
            {QStringLiteral("-caf"), QStringLiteral("../t.tar.gz"), QStringLiteral("docs")});
        const QString inside = dir.File(QStringLiteral("t.tar.gz/docs/"));
        TPaneView *list = PaneList(0);
        Halves().Page(TRightPage::Viewer); // built when first reached
        TViewerPage *viewer = Find<TViewerPage>();
        // Lists the archive's folder anew each time, since the steps between leave the pane in
        // different places, and presses F3 on the entry. What F3 does depends on whether the
        // viewer is showing, so the order of the steps below matters.
        const auto view = [&](const QString &name) {
            Pane(0).GetFileList(inside, QStringLiteral("*.*"));
            QVERIFY(ListingDone(list));
            PressOn(list, name, Qt::Key_F3);
        };

        // Another file shown: the viewer follows the cursor to a file on the disk.
        view(QStringLiteral("one.txt"));
        QTRY_COMPARE(viewer->memo1->toPlainText(), QStringLiteral("one"));
        const QString copy = viewer->ViewedCopy();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("one.txt"));
        QCOMPARE(runtime.Left().size(), 2); // its folder and it
        QVERIFY(runtime.Left().last().endsWith(QStringLiteral("/one.txt")));
        // The pane goes to a folder on the disk, where End puts the cursor on z.txt, the last row.
        // The viewer follows and has no more use for the copy.
        Pane(0).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        QVERIFY(FocusOn(list));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(Current(list), QStringLiteral("z.txt"));
        QTRY_COMPARE(viewer->memo1->toPlainText(), QStringLiteral("local"));
        // Checked without waiting: by the time the new text shows, the old copy and its folder
        // must be gone.
        QCOMPARE(runtime.Left(), QStringList());
        QVERIFY(viewer->ViewedCopy().isEmpty());

        // F3 from the pane while the viewer shows closes it: the copy made meanwhile goes too.
        view(QStringLiteral("two.txt"));
        QTRY_COMPARE(Halves().Right(), TRightPage::Files);
        QCOMPARE(runtime.Left(), QStringList());

        // Closed from the viewer itself.
        view(QStringLiteral("two.txt"));
        // The step before closed the viewer, so this F3 opens it again.
        QTRY_COMPARE(viewer->memo1->toPlainText(), QStringLiteral("two"));
        QCOMPARE(runtime.Left().size(), 2);
        // Escape has to reach the viewer's text, not the pane, since it is the viewer that closes
        // on it.
        QVERIFY(FocusOn(viewer->memo1));
        QTest::keyClick(viewer->memo1, Qt::Key_Escape);
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QCOMPARE(runtime.Left(), QStringList());

        // A file the viewer has no page for is not kept while the viewer shows.
        view(QStringLiteral("n.dat"));
        QTRY_COMPARE(Halves().Right(), TRightPage::Viewer);
        // The viewer does show, but the entry has no page in it, so no copy is held for it.
        QCOMPARE(runtime.Left(), QStringList());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void aCopyThatFailsLeavesNothing()
    {
        TRuntimeDir runtime;
        TAppFixture app;
        TTestDir dir;
        QByteArray big(256 * 1024, 'z');
        dir.MakeFile(QStringLiteral("src/one.bin"), big);
        dir.MakeFile(QStringLiteral("src/two.bin"), big);
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("bsdtar"),
            {QStringLiteral("-cf"), QStringLiteral("../cut.tar"), QStringLiteral("one.bin"),
             QStringLiteral("two.bin")});
        // Cut inside the second file's data.
        const QString archive = dir.File(QStringLiteral("cut.tar"));
        // A tar entry is a header of 512 bytes followed by its data, and 262144 is a multiple of
        // 512, so no padding is added. 2 * 512 + 262144 + 1000 = 264168 keeps one.bin whole and
        // leaves two.bin with 1000 of its bytes.
        QVERIFY(::truncate(archive.toUtf8().constData(), 2 * 512 + big.size() + 1000) == 0);
        TPaneView *list = PaneList(0);
        Pane(0).GetFileList(dir.File(QStringLiteral("cut.tar/")), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        QTRY_COMPARE(app.dialogs.Errors().size(), 1); // the damage, told as it is opened
        // Opening told the first error; Enter adds the second and F3 the third. Each key starts a
        // copy that breaks off in the middle, and the part already written must go with its
        // folder.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_F3)}) {
            PressOn(list, QStringLiteral("two.bin"), key);
            QTRY_COMPARE(app.dialogs.Errors().size(), key == Qt::Key_Return ? 2 : 3);
            QCOMPARE(runtime.Left(), QStringList());
        }
        // A half-written copy reaches neither the desktop nor the viewer.
        QVERIFY(app.shell.calls.isEmpty());
        QCOMPARE(Halves().Right(), TRightPage::Files);
    }

    void aDamagedArchiveListsWhatCanBeRead()
    {
        TAppFixture app;
        TTestDir dir;
        QByteArray big(256 * 1024, 'z');
        for (int i = 0; i < big.size(); i += 7)
            big[i] = char(i * 31);
        dir.MakeFile(QStringLiteral("src/one.bin"), big);
        dir.MakeFile(QStringLiteral("src/two.bin"), big);
        dir.MakeFile(QStringLiteral("src/three.bin"), big);
        RunTool(dir.File(QStringLiteral("src")), QStringLiteral("bsdtar"),
            {QStringLiteral("-cf"), QStringLiteral("../cut.tar"), QStringLiteral("one.bin"),
             QStringLiteral("two.bin"), QStringLiteral("three.bin")});
        const QString archive = dir.File(QStringLiteral("cut.tar"));
        // one.bin ends at 512 + 262144 = 262656. The cut at 263656 leaves 1000 bytes after it: the
        // header of two.bin and 488 bytes of its data. three.bin is lost altogether. Whether
        // two.bin is listed is left open below.
        QVERIFY(::truncate(archive.toUtf8().constData(), big.size() + 512 + 1000) == 0);
        TPaneView *list = PaneList(0);
        PaneOf(list).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(list));
        PressOn(list, QStringLiteral("cut.tar"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QVERIFY2(Captions(list).contains(QStringLiteral("one.bin")),
                 qPrintable(Captions(list).join(',')));
        QVERIFY(!Captions(list).contains(QStringLiteral("three.bin")));
        // The damage is told once, and the entries read before it stay in the list.
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY2(app.dialogs.Errors().first().startsWith(QStringLiteral("Архив повреждён: ")),
                 qPrintable(app.dialogs.Errors().first()));
    }
};

// Makes a QApplication, which the widgets of the main window need.
QTEST_MAIN(TestGuiArchive)
#include "tst_gui_archive.moc"
