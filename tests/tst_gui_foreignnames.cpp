// Names that are not UTF-8 in the commands beyond listing, opening and copying: each acts on the
// entry of those bytes, never on its look-alike (the name with U+FFFD in place of each foreign
// byte), or refuses with a message where a desktop service takes only text.
#include "CoreSupport.h"
#include "ModalScript.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/Archiver.h"
#include "fileops/CopySources.h"
#include "fileops/TAttribFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "fileops/TPropertiesFrm.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "settings/TSetUpForm.h"
#include "viewer/TGifView.h"
#include "viewer/TImageView.h"
#include "viewer/TViewerPage.h"
#include "panes/TPathHistory.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
#include <QMovie>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is valid UTF-8, so a file of this name can exist beside the foreign one. Code that decodes
// a name lossily and encodes it again would end up at that file, which is what the tests watch
// for.
const QByteArray kLookAlike = "\xef\xbf\xbd"; // U+FFFD, what a lossy decoding leaves

// Uses system calls directly, so no text conversion touches the path. An existing file is emptied
// first. An mtime of 0 means the time is left as the write made it. Failing to open, to write
// everything or to set the time gives false.
bool MakeRaw(const QByteArray &path, const QByteArray &content, time_t mtime = 0)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    ::close(fd);
    // Comes after the write, which would otherwise move the modification time to the present
    // again.
    if (mtime != 0) {
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0)
            return false;
    }
    return written;
}

// Makes the last component only: a missing parent gives false, and so does an entry that already
// exists.
bool MakeRawDir(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

bool Exists(const QByteArray &path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a link with a missing target still counts as existing.
    return ::lstat(path.constData(), &st) == 0;
}

// The names in a folder, by their bytes.
QList<QByteArray> RawNames(const QByteArray &folder)
{
    // A folder that cannot be opened gives the same empty list as an empty one, so a check for
    // emptiness says something only about a folder known to exist.
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    while (dir) {
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    if (dir)
        ::closedir(dir);
    // readdir promises no order; sorting by bytes makes two listings comparable with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// Compares bytes, since the foreign name and its look-alike have the same text on screen. Returns
// -1 when the name is not listed; the parent entry "[..]" takes row 0 where it is shown.
int RowOf(TPaneView *list, const QByteArray &name)
{
    for (int row = 0; row < list->Count(); ++row)
        if (NativeName(list->Model()->Entry(row).caption) == name)
            return row;
    return -1;
}

void List(int side, const QByteArray &folder)
{
    // NameFromNative gives the QString form that NativeName turns back into the same bytes. The
    // application is handed this form, never a lossy decoding.
    Pane(side).GetFileList(NameFromNative(folder), QStringLiteral("*.*"));
}

// Leaves exactly one row both selected and current. If the name is not listed the result is false,
// and the old selection is gone all the same.
bool SelectRaw(int side, const QByteArray &name)
{
    TPaneView *list = PaneList(side);
    list->clearSelection();
    const int row = RowOf(list, name);
    if (row < 0)
        return false;
    list->SetSelected(row, true);
    list->setCurrentIndex(list->Model()->index(row, 0));
    return true;
}

// An octal escape for every byte mountinfo escapes.
QByteArray MountInfoEscaped(const QByteArray &path, bool escapeForeign)
{
    // With escapeForeign, "mnt \xff" becomes "mnt\040\377": the space is 32, octal 40 padded to
    // three digits, and the byte 255 is octal 377. Without it the space is still escaped and the
    // last byte stays raw.
    QByteArray out;
    for (const char c : path) {
        // Where char is signed, 0xff would be negative, and both the comparison with 0x80 and the
        // octal number would come out wrong.
        const auto b = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || (escapeForeign && b >= 0x80))
            out += '\\' + QByteArray::number(b, 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

// The dimensions are what identifies a picture later: the foreign file and its look-alike are
// given different sizes.
QByteArray PngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A typical test lists the tree in a pane of a new TAppFixture, selects an entry by its bytes,
// runs a command as the user would, and then looks at the disk, the recorded dialogs or the
// recorded program starts. Expected texts show U+FFFD; expected paths are compared as bytes.
class TestForeignNames : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;
    QByteArray m_tree; // the folder with the names, ending in "/"

private slots:
    void initTestCase() { InitTestApplication(); }

    void init()
    {
        m_dir = std::make_unique<TTestDir>();
        QVERIFY(m_dir->IsValid());
        m_tree = QFile::encodeName(m_dir->MakeDir(QStringLiteral("tree"))) + '/';
        // A file and a folder of foreign bytes, each beside its look-alike.
        QVERIFY(MakeRaw(m_tree + "bad\xff.txt", "ff", 1614834367));
        // Differs from the foreign file in content (6 bytes against 2) and in time, so acting on
        // the wrong one shows up in either.
        QVERIFY(MakeRaw(m_tree + "bad" + kLookAlike + ".txt", "decoy!", 1000000000));
        QVERIFY(MakeRawDir(m_tree + "dir\xff"));
        QVERIFY(MakeRaw(m_tree + "dir\xff/in.txt", "in"));
    }
    void cleanup()
    {
        // One test installs its own drive source. The reset stands here and not in that test,
        // because a failed check leaves a test function at once.
        SetDriveSource(nullptr);
        m_dir.reset();
    }

    // ---- the desktop and the programs it starts take names as text ---------------------

    void desktopIsNotHandedSuchAName_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("listed"); // relative to the tree
        QTest::addColumn<QByteArray>("selected");
        QTest::addColumn<QString>("message");
        const QString file = QStringLiteral("Имя файла не в кодировке UTF-8");
        const QString folder = QStringLiteral("Имя папки не в кодировке UTF-8");
        QTest::newRow("open a file") << "N8" << QByteArray() << QByteArray("bad\xff.txt") << file;
        QTest::newRow("open a folder") << "N8" << QByteArray() << QByteArray("dir\xff") << folder;
        QTest::newRow("open with, a file")
            << "N5" << QByteArray() << QByteArray("bad\xff.txt") << file;
        // The name "in.txt" is plain, but its full path contains the byte of the folder above it,
        // and the path is what a program would receive.
        QTest::newRow("open with, in such a folder")
            << "N5" << QByteArray("dir\xff/") << QByteArray("in.txt") << file;
        // This command concerns the listed folder itself, so nothing is selected.
        QTest::newRow("open the listed folder")
            << "N7" << QByteArray("dir\xff/") << QByteArray() << folder;
    }
    void desktopIsNotHandedSuchAName()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, selected);
        QFETCH(QString, message);
        QString program;
        // The callback receives the program folder and puts the list of programs there, with one
        // entry that names a script made on the spot.
        TAppFixture app([&](const QString &programDir) {
            program = programDir + QStringLiteral("viewer-prog");
            QVERIFY(MakeRaw(QFile::encodeName(program), "#!/bin/sh\n"));
            QFile list(programDir + QStringLiteral("OpenWith.lst"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(QFile::encodeName(program) + "\r\n");
        });
        List(0, m_tree + listed);
        // Needed for the row without a selection, where no entry may be left selected from listing
        // the folder.
        PaneList(0)->clearSelection();
        if (!selected.isEmpty())
            QVERIFY(SelectRaw(0, selected));
        // The first two commands are plain actions. The remaining one is a submenu, of which the
        // third action, index 2, is triggered.
        if (command == QLatin1String("N8"))
            Find<QAction>("N8")->trigger();
        else if (command == QLatin1String("N7"))
            Find<QAction>("N7")->trigger();
        else
            Find<QMenu>("N5")->actions().at(2)->trigger();
        QCOMPARE(app.dialogs.Messages().size(), 1);
        const QString text = app.dialogs.Messages().first();
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // The name as the screen shows it, never the look-alike's path as a path to act on.
        QVERIFY(text.contains(QChar(QChar::ReplacementCharacter)));
        // A message alone is not enough: the recorded shell must also show that nothing was
        // started.
        QVERIFY(app.shell.calls.isEmpty());
    }

    // ---- the archive script --------------------------------------------------------------

    void archiveScriptHoldsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QByteArray>("selected");
        QTest::newRow("such a name") << QByteArray() << QByteArray("bad\xff.txt");
        // Here the byte sits in the folder part, so the archive's own path has to keep it as well
        // as the entry's.
        QTest::newRow("in such a folder") << QByteArray("dir\xff/") << QByteArray("in.txt");
    }
    void archiveScriptHoldsTheBytes()
    {
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, selected);
        TAppFixture app;
        const QString rar = m_dir->MakeFile(QStringLiteral("bin/rar"), "#!/bin/sh\n");
        // The file has to pass as an executable program, although the test only inspects the
        // command written for it.
        QVERIFY(QFile::setPermissions(rar, QFile::ReadOwner | QFile::ExeOwner));
        List(0, m_tree + listed);
        QVERIFY(SelectRaw(0, selected));
        const TPane &pane = Pane(0);
        // Answers the question for the archive's name; the script then has it as a path in the
        // listed folder.
        app.dialogs.inputs = {QStringLiteral("arch")};
        // Called directly with the caption taken from the list, so the name arrives in the form
        // the application itself uses. The list of archivers holds only the file made above.
        ArchiveEntries(pane.Folder(), {pane.LV()->Caption(pane.LV()->FirstSelected())}, {rar});
        QCOMPARE(app.shell.calls.size(), 1);
        // The script is handed to the shell as the last argument; its path is needed to read it
        // back.
        const QByteArray path = QFile::encodeName(app.shell.calls.first().arguments.last());
        // After the line that removes the script from its private folder.
        QByteArray script = CoreSupport::ReadRaw(path);
        QVERIFY(script.startsWith("command -p rm -f -- " + ShellQuote(path)));
        // Cuts off the first line together with its newline, so that what remains starts with the
        // entry's command.
        script = script.mid(script.indexOf('\n') + 1);
        // Compared as bytes. For the first row this is the quoted rar path, the options, the
        // quoted tree path with "arch", the quoted tree path with "bad\xff.txt", and the note of a
        // failure. Each path is quoted on its own.
        const QByteArray expected = ShellQuote(QFile::encodeName(rar)) + " a -ep1 -m4 " +
                                    ShellQuote(m_tree + listed + "arch") + ' ' +
                                    ShellQuote(m_tree + listed + selected) + " || rar_failed=1\n";
        // The entry's line; the script's last line only waits after a failure.
        QCOMPARE(script.left(script.indexOf('\n') + 1), expected);
        QCOMPARE(app.shell.calls.size(), 1);
        // Nothing ran it: its folder goes with the test.
        QDir(QFileInfo(QFile::decodeName(path)).absolutePath()).removeRecursively();
    }

    // ---- properties ----------------------------------------------------------------------

    void propertiesAreOfTheEntryOfThoseBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        // Both rows expect 2 bytes: the file holds "ff", and the folder's only file holds "in".
        QTest::addColumn<QString>("size"); // its start, blanks removed
        QTest::addColumn<QString>("count");
        QTest::newRow("file") << QByteArray("bad\xff.txt") << QStringLiteral("bad\uFFFD.txt")
                              << QStringLiteral("2байт") << QString();
        QTest::newRow("folder") << QByteArray("dir\xff") << QStringLiteral("dir\uFFFD")
                                << QStringLiteral("2байт") << QStringLiteral("Файлов: 1, папок: 0");
    }
    void propertiesAreOfTheEntryOfThoseBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        QFETCH(QString, size);
        QFETCH(QString, count);
        // The folder's look-alike holds more, so its totals cannot pass for the right ones.
        QVERIFY(MakeRawDir(m_tree + "dir" + kLookAlike));
        // The look-alike adds up to 10 bytes in two files, against 2 bytes in one file.
        QVERIFY(MakeRaw(m_tree + "dir" + kLookAlike + "/one", "12345"));
        QVERIFY(MakeRaw(m_tree + "dir" + kLookAlike + "/two", "12345"));
        QVERIFY(::chmod((m_tree + name).constData(), 0640) == 0);
        TAppFixture app;
        List(0, m_tree);
        QVERIFY(SelectRaw(0, name));
        Find<QAction>("N20")->trigger();
        // The properties window is not modal, so it is looked up among the main form's children
        // after the command has returned.
        const QList<TPropertiesFrm *> windows = MainForm->findChildren<TPropertiesFrm *>();
        QCOMPARE(windows.size(), 1);
        TPropertiesFrm *w = windows.first();
        // Counting goes on after the window has opened; the totals are read only when it has
        // finished.
        QTRY_VERIFY(w->IsCounted());
        QCOMPARE(w->NameLab->text(), shown);
        QCOMPARE(w->windowTitle(), QStringLiteral("Свойства: ") + shown);
        // The label has no trailing slash while m_tree has one, so it is added before comparing.
        QCOMPARE(NativeName(w->FolderLab->text()) + '/', m_tree);
        // Blanks and no-break spaces are removed because they may separate digits or the unit.
        // Only the start is compared, so whatever follows the number of bytes does not matter.
        QCOMPARE(w->SizeLab->text().remove(QChar(0xA0)).remove(' ').left(size.size()), size);
        // These nine letters spell 0640, the mode set above on the foreign entry alone.
        QCOMPARE(w->PermLab->text().left(9), QStringLiteral("rw-r-----"));
        if (!count.isEmpty()) {
            QCOMPARE(w->CountLab->text(), count);
        } else {
            // The seconds are those given to the foreign file in init; the look-alike has
            // 1000000000. Both sides are formatted in local time, so the time zone has no
            // influence.
            QCOMPARE(w->ModifiedLab->text(), QDateTime::fromSecsSinceEpoch(1614834367)
                                                 .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        }
        w->close();
    }

    // ---- the listed folder's disk space ---------------------------------------------------

    void diskSpaceOfSuchAFolder()
    {
        TAppFixture app;
        // No look-alike of this folder exists in this test, so a lookup through lossily decoded
        // text would find nothing to measure.
        List(0, m_tree + "dir\xff/");
        QCOMPARE(NativeName(Pane(0).Folder()), m_tree + "dir\xff/");
        auto *label = MainForm->findChild<QLabel *>(QStringLiteral("LeftDSLab"));
        QVERIFY(label);
        QVERIFY2(label->text().startsWith(QStringLiteral("Total=")), qPrintable(label->text()));
        QVERIFY2(!label->text().contains(QLatin1Char('?')), qPrintable(label->text()));
    }

    // ---- a new folder ---------------------------------------------------------------------

    void newFolderGoesIntoTheListedFolder_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<bool>("typed"); // another folder typed into the path box, no Enter
        QTest::newRow("in such a folder") << QByteArray("dir\xff/") << false;
        QTest::newRow("path box typed") << QByteArray() << true;
        QTest::newRow("such a folder, path box typed") << QByteArray("dir\xff/") << true;
    }
    void newFolderGoesIntoTheListedFolder()
    {
        QFETCH(QByteArray, listed);
        QFETCH(bool, typed);
        // A real and empty folder, so that a command which wrongly followed the path box would
        // succeed there and be noticed.
        const QByteArray other = QFile::encodeName(m_dir->MakeDir(QStringLiteral("typed"))) + '/';
        TAppFixture app;
        List(0, m_tree + listed);
        const QList<QByteArray> before = RawNames(m_tree + listed);
        // Only the text changes: the pane still lists the old folder, and the command has to go by
        // what is listed.
        if (typed)
            PanePathBox(0)->setText(QString::fromUtf8(other));
        app.dialogs.inputs = {QStringLiteral("новая")};
        Find<QAction>("N16")->trigger();
        // The input box is the only dialog; a refusal would have added a message.
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(NativeIsDir(NameFromNative(m_tree + listed + "новая")));
        QList<QByteArray> after = before;
        after.append("новая");
        // RawNames sorts by bytes, so the expected list is put in the same order. Comparing whole
        // lists also rules out a second, wrongly named folder.
        std::sort(after.begin(), after.end());
        QCOMPARE(RawNames(m_tree + listed), after);
        QVERIFY(RawNames(other).isEmpty());
        // The pane moves into the new folder, with the foreign byte of the parent still in its
        // path.
        QCOMPARE(NativeName(Pane(0).Folder()), m_tree + listed + "новая/");
    }

    // ---- the list after a drop ------------------------------------------------------------

    void dropRelistsTheListedFolder()
    {
        const QByteArray other = QFile::encodeName(m_dir->MakeDir(QStringLiteral("typed"))) + '/';
        QVERIFY(MakeRaw(other + "typed.txt", "t"));
        const QString dropped = m_dir->MakeFile(QStringLiteral("outside/dropped.txt"), "d");
        TAppFixture app;
        List(1, m_tree);
        // The path box names another folder while the pane lists the tree. Both the target of the
        // drop and the list afterwards have to follow the listed folder.
        PanePathBox(1)->setText(QString::fromUtf8(other));
        app.dialogs.messageAnswers = {Mb::IdYes};
        TPaneView *list = PaneList(1);
        // Four pixels above the bottom edge of the viewport, below the few rows, so the drop is
        // meant for the listed folder and not for an entry in it.
        const QPoint below(20, list->viewport()->height() - 4);
        // The point is converted because DropFiles is given a position in the main window, not in
        // the list.
        DropFiles({dropped}, list->viewport()->mapTo(MainForm, below));
        QCOMPARE(app.dialogs.shown.size(), 1);
        QTRY_COMPARE(CoreSupport::ReadRaw(m_tree + "dropped.txt"), QByteArray("d"));
        // The file can have its content before the job is over, so the test also waits for the job
        // to end before it looks at the list.
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(RawNames(other), QList<QByteArray>{"typed.txt"});
        QCOMPARE(NativeName(Pane(1).Folder()), m_tree);
        // Row 0 is the parent entry, so a file that is listed has a row above 0; -1 would mean it
        // is absent.
        QVERIFY(RowOf(list, "dropped.txt") > 0);
        QVERIFY(RowOf(list, "bad\xff.txt") > 0);
        QCOMPARE(RowOf(list, "typed.txt"), -1);
    }

    // ---- remembering a folder -------------------------------------------------------------

    void suchAFolderIsNotRemembered()
    {
        TAppFixture app;
        const QString histFile = app.programDir.File(QStringLiteral("HistList.lst"));
        List(0, m_tree + "dir\xff/");
        Pane(0).RemBtn()->click();
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY(app.dialogs.Messages().first().startsWith(
            QStringLiteral("Имя папки не в кодировке UTF-8, запомнить путь нельзя")));
        QVERIFY(app.dialogs.Messages().first().contains(QStringLiteral("dir\uFFFD")));
        // The refused folder may appear neither in the history in memory nor in its file on disk.
        QVERIFY(Find<TPathHistory>()->HistPaths().isEmpty());
        QVERIFY(!QFile::exists(histFile));
        // A folder of a valid name is still remembered.
        List(0, m_tree);
        Pane(0).RemBtn()->click();
        // Holds exactly one path, so the earlier refusal has left no entry behind.
        QCOMPARE(Find<TPathHistory>()->HistPaths(), QStringList{QString::fromUtf8(m_tree)});
    }

    // ---- a drive of such a mount point ----------------------------------------------------

    void driveButtonListsTheMountPointOfThoseBytes_data()
    {
        QTest::addColumn<bool>("escaped"); // the byte as mountinfo's octal escape, or raw
        QTest::newRow("octal escape") << true;
        QTest::newRow("raw byte") << false;
    }
    void driveButtonListsTheMountPointOfThoseBytes()
    {
        QFETCH(bool, escaped);
        // The name contains a space as well as the foreign byte. The space is escaped in both
        // rows, the byte only in the first.
        const QByteArray point = m_tree + "mnt \xff";
        QVERIFY(MakeRawDir(point));
        QVERIFY(MakeRaw(point + "/on-the-drive.txt", "x"));
        QVERIFY(MakeRawDir(m_tree + "mnt " + kLookAlike));
        // The two folders hold differently named files, so the list shows which of them was
        // opened.
        QVERIFY(MakeRaw(m_tree + "mnt " + kLookAlike + "/look-alike.txt", "x"));
        // Text in the form of mountinfo with a root and one further mount point. Nothing is
        // mounted; the folder merely has to exist.
        const QByteArray table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "23 22 8:2 / " +
                                 MountInfoEscaped(point, escaped) +
                                 " rw,relatime - ext4 /dev/sdb1 rw\n";
        const std::vector<TMountEntry> mounts = ParseMountInfo(table);
        QCOMPARE(mounts.size(), size_t(2));
        // The entry carries the mount point twice, as bytes and as a QString, and both have to
        // lead to the same bytes.
        QCOMPARE(mounts[1].nativeMountPoint, point);
        QCOMPARE(NativeName(mounts[1].mountPoint), point);
        // Set before the application is built, so that its drive buttons come from this table. The
        // lambdas hold their own copies of the text, because the source stays installed until
        // cleanup, after the local variable is gone.
        SetDriveSource([table] { return DrivesFromMountText(table); }, [table] { return table; });
        TAppFixture app;
        QToolButton *button = nullptr;
        // Buttons are matched by the bytes of their drive. A drive's mount point ends in a slash
        // here, unlike the one in the parsed entry.
        for (QToolButton *b : Pane(0).DriveBtns())
            if (NativeName(Pane(0).DriveBar().DriveOf(b)->mountPoint) == point + '/')
                button = b;
        QVERIFY(button);
        QVERIFY2(button->toolTip().contains(QStringLiteral("mnt \uFFFD")),
                 qPrintable(button->toolTip()));
        button->click();
        QCOMPARE(NativeName(Pane(0).Folder()), point + '/');
        // The exact list excludes the look-alike's file as well as leftovers from the folder shown
        // before.
        QCOMPARE(Captions(PaneList(0)), (QStringList{"[..]", "on-the-drive.txt"}));
        QVERIFY(button->isChecked());
    }

    // ---- the path to the clipboard --------------------------------------------------------

    void pathOfSuchANameIsNotCopiedAsText_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QByteArray>("selected");
        QTest::newRow("such a name") << QByteArray() << QByteArray("bad\xff.txt");
        QTest::newRow("in such a folder") << QByteArray("dir\xff/") << QByteArray("in.txt");
    }
    void pathOfSuchANameIsNotCopiedAsText()
    {
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, selected);
        TAppFixture app;
        // Known text from before the command; finding it again afterwards shows that the clipboard
        // was not touched.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        List(0, m_tree + listed);
        QVERIFY(SelectRaw(0, selected));
        Find<QAction>("N38")->trigger();
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY(app.dialogs.Messages().first().startsWith(
            QStringLiteral("Имя файла не в кодировке UTF-8, скопировать путь как текст нельзя")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // ---- the questions ---------------------------------------------------------------------

    void questionsShowTheNamesAsTheListDoes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        // The carriage return after the name ends its line in the message, so the name has to be
        // complete up to that point.
        QTest::newRow("delete") << "DelBtn" << QStringLiteral("bad\uFFFD.txt\r");
        QTest::newRow("copy") << "CopyBtn" << QStringLiteral("bad\uFFFD.txt\r");
        // Here the foreign byte is in the target, the folder listed in the other pane.
        QTest::newRow("copy, its target") << "CopyBtn" << QStringLiteral("dir\uFFFD/");
    }
    void questionsShowTheNamesAsTheListDoes()
    {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        TAppFixture app;
        // The right pane supplies the target folder, and the left one, given the focus below,
        // supplies the source.
        List(1, m_tree + "dir\xff/");
        List(0, m_tree);
        QVERIFY(SelectRaw(0, "bad\xff.txt"));
        QVERIFY(FocusOn(PaneList(0)));
        // Answering No ends the command after its question, so the last two checks can demand that
        // the file is still in place and no copy exists.
        app.dialogs.messageAnswers = {Mb::IdNo};
        (command == QLatin1String("DelBtn") ? Find<QToolButton>("DelBtn") : Find<QToolButton>("CopyBtn"))->click();
        QCOMPARE(app.dialogs.Messages().size(), 1);
        const QString text = app.dialogs.Messages().first();
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The text with U+FFFD must be all there is: the form that carries the original bytes
        // belongs in paths, not in messages.
        QVERIFY(!HasForeignBytes(text));
        QVERIFY(Exists(m_tree + "bad\xff.txt"));
        QVERIFY(!Exists(m_tree + "dir\xff/bad\xff.txt"));
    }

    void renameShowsTheNameAndKeepsItsBytes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("result"); // empty: refused, the name stays
        QTest::newRow("a taken name") << QStringLiteral("taken.txt") << QByteArray();
        // The offered name edited at its end: the bytes before the edit stay.
        QTest::newRow("edited") << NameFromNative(QByteArray("bad\xff.txt")) +
                                       QStringLiteral(".old")
                                << QByteArray("bad\xff.txt.old");
    }
    // The input box gets the name twice: as a caption made for reading, and as an initial value
    // that still carries the bytes. Since the answer is an edit of the initial value, the
    // untouched part of the name survives.
    void renameShowsTheNameAndKeepsItsBytes()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, result);
        QVERIFY(MakeRaw(m_tree + "taken.txt", "taken"));
        TAppFixture app;
        List(0, m_tree);
        QVERIFY(SelectRaw(0, "bad\xff.txt"));
        app.dialogs.inputs = {answer};
        Find<QAction>("N2")->trigger();
        QVERIFY(!app.dialogs.shown.isEmpty());
        QCOMPARE(app.dialogs.shown.first().caption, QStringLiteral("bad\uFFFD.txt"));
        QCOMPARE(NativeName(app.dialogs.shown.first().initial), QByteArray("bad\xff.txt"));
        if (result.isEmpty()) {
            QCOMPARE(app.dialogs.Messages().size(), 1);
            // The message has three parts separated by carriage returns: what failed, the full
            // path in its shown form, and the reason.
            QCOMPARE(app.dialogs.Messages().first(),
                     QStringLiteral("Не удалось переименовать файл!\r") +
                         QString::fromUtf8(m_tree) + QStringLiteral("bad\uFFFD.txt") +
                         QStringLiteral("\rФайл с таким именем уже существует"));
            QCOMPARE(CoreSupport::ReadRaw(m_tree + "bad\xff.txt"), QByteArray("ff"));
        } else {
            QVERIFY(app.dialogs.Messages().isEmpty());
            QCOMPARE(CoreSupport::ReadRaw(m_tree + result), QByteArray("ff"));
            QVERIFY(!Exists(m_tree + "bad\xff.txt"));
        }
        // In both rows the file that holds the taken name and the look-alike keep their content,
        // so a rename neither overwrites the one nor picks up the other.
        QCOMPARE(CoreSupport::ReadRaw(m_tree + "taken.txt"), QByteArray("taken"));
        QCOMPARE(CoreSupport::ReadRaw(m_tree + "bad" + kLookAlike + ".txt"), QByteArray("decoy!"));
    }

    void attributesFailureShowsTheName()
    {
        TAppFixture app;
        List(0, m_tree);
        QVERIFY(SelectRaw(0, "bad\xff.txt"));
        TModalScript script;
        // The handler runs while the attributes window is open, which is after the entry was
        // selected and before the change is applied.
        script.Then<TAttribFrm>([this](TAttribFrm *w) {
            // Gone before the change: it fails, and says so.
            QVERIFY(::unlink((m_tree + "bad\xff.txt").constData()) == 0);
            w->CheckBox1->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QCOMPARE(app.dialogs.Messages().first(),
                 QStringLiteral("Не удалось изменить атрибуты файла\r") +
                     QString::fromUtf8(m_tree) + QStringLiteral("bad\uFFFD.txt"));
        struct stat st
        {
        };
        QVERIFY(::stat((m_tree + "bad" + kLookAlike + ".txt").constData(), &st) == 0);
        // The look-alike keeps its owner's write permission, so the failed change did not fall on
        // it instead.
        QVERIFY(st.st_mode & 0200);
    }

    void copyWindowShowsTheNamesAsTheListDoes()
    {
        TAppFixture app;
        SetUpForm->CheckBox1->setChecked(false); // the own copy window
        TCopyForm *form = Find<TCopier>()->Form();
        QString source, dest;
        // The labels are copied at the moment the window is shown, while they still describe the
        // running copy.
        connect(form, &TCopyForm::Showing, this, [&] {
            source = form->SLab->text();
            dest = form->Dlab->text();
        });
        // The source list and the target are both given in the form that keeps the bytes, and the
        // copy has to succeed, since the labels are compared only after it.
        QVERIFY(Find<TCopier>()->CopyFileDir(MakeSourceList({NameFromNative(m_tree + "bad\xff.txt")}),
                                      NameFromNative(m_tree + "dir\xff/")));
        QCOMPARE(CoreSupport::ReadRaw(m_tree + "dir\xff/bad\xff.txt"), QByteArray("ff"));
        const QString tree = QString::fromUtf8(m_tree);
        QCOMPARE(source, tree + QStringLiteral("bad\uFFFD.txt"));
        QCOMPARE(dest, tree + QStringLiteral("dir\uFFFD/"));
        QCOMPARE(form->FCNameLab->text(), QStringLiteral("bad\uFFFD.txt"));
    }

    // ---- the quick viewer -----------------------------------------------------------------

    void viewerShowsTheFileOfThoseBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << QByteArray("bad\xff.txt") << "text";
        QTest::newRow("picture") << QByteArray("pic\xff.png") << "picture";
        QTest::newRow("GIF") << QByteArray("anim\xff.gif") << "gif";
        QTest::newRow("video") << QByteArray("clip\xff.avi") << "video";
    }
    void viewerShowsTheFileOfThoseBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        // The foreign picture is 3 by 2 and its look-alike 5 by 5, so the size of what is
        // displayed tells which file was read. The GIF files below use the same sizes.
        QVERIFY(MakeRaw(m_tree + "pic\xff.png", PngOf(3, 2)));
        QVERIFY(MakeRaw(m_tree + "pic" + kLookAlike + ".png", PngOf(5, 5)));
        const QVector<QColor> palette{Qt::black, Qt::red};
        auto gif = [&palette](QSize size) {
            return ViewerFixtures::MakeGif(
                size, palette, {ViewerFixtures::SolidFrame(QRect(QPoint(), size), 1, 1)});
        };
        QVERIFY(MakeRaw(m_tree + "anim\xff.gif", gif(QSize(3, 2))));
        QVERIFY(MakeRaw(m_tree + "anim" + kLookAlike + ".gif", gif(QSize(5, 5))));
        // The content is no video at all, which does not matter: the name has to be refused before
        // anything is decoded.
        QVERIFY(MakeRaw(m_tree + "clip\xff.avi", "not a film"));
        QVERIFY(MakeRaw(m_tree + "clip" + kLookAlike + ".avi", "not a film either"));
        TAppFixture app;
        List(0, m_tree);
        QVERIFY(SelectRaw(0, name));
        // The key press below goes to the list, which has to hold the focus as it would for a
        // user.
        QVERIFY(FocusOn(PaneList(0)));
        QTest::keyClick(PaneList(0), Qt::Key_F3);
        TViewerPage &viewer = *Find<TViewerPage>();
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        if (kind == QLatin1String("text")) {
            // The look-alike contains "decoy!", so this text can only come from the foreign file.
            QCOMPARE(viewer.memo1->toPlainText(), QStringLiteral("ff"));
            QVERIFY(app.dialogs.shown.isEmpty());
        } else if (kind == QLatin1String("picture")) {
            QCOMPARE(viewer.ViewImage->Picture().size(), QSize(3, 2));
            QVERIFY(app.dialogs.shown.isEmpty());
        } else if (kind == QLatin1String("gif")) {
            QVERIFY(viewer.gif->Movie());
            // The size is checked twice, on the decoded frame and on the area where it is drawn.
            QCOMPARE(viewer.gif->Movie()->currentImage().size(), QSize(3, 2));
            QCOMPARE(viewer.gif->PictureRect().size(), QSize(3, 2));
            QVERIFY(app.dialogs.shown.isEmpty());
        } else {
            // The media framework takes a URL of valid text: refused before anything opens.
            QCOMPARE(app.dialogs.Messages().size(), 1);
            QVERIFY(app.dialogs.Messages().first().startsWith(
                QStringLiteral("Имя файла не в кодировке UTF-8")));
            // The player may not have been created at the time of the refusal; if it was, it must
            // not have been given a source.
            QVERIFY(!viewer.MediaPlayer1 || viewer.MediaPlayer1->source().isEmpty());
        }
    }
};

QTEST_MAIN(TestForeignNames)
#include "tst_gui_foreignnames.moc"
