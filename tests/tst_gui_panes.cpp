/*
 * Drives the real main window and checks how its two panes list, filter, sort, label and remember
 * folders, and how the drive buttons follow the mounts. Most tests first replace the drive source
 * with a fixed table and then build a TAppFixture, because the panes pick their opening folders
 * from the drives known when the window starts. They then act through GetFileList, mouse clicks or
 * keys and read the result from the path box, the rows, the buttons and the label. The drive
 * source is global, so it is reset after each test. The file tree in m_tree is shared by the whole
 * run.
 */
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/PaneTexts.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "settings/TIniFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

// A drive table with "/" and the test tree as a second hard disk.
std::function<std::vector<TDrive>()> FixtureDrives(const QString &testRoot, bool withUsb = false)
{
    // The lambda captures both arguments by value, since it is called long after this function has
    // returned. The order of the table is relied on: "/" is button 0, the test tree button 1 and
    // the USB drive button 2 in each pane's row.
    return [testRoot, withUsb] {
        std::vector<TDrive> drives;
        TDrive root;
        root.mountPoint = root.caption = QStringLiteral("/");
        root.kind = dkFixed;
        drives.push_back(root);
        TDrive disk;
        disk.mountPoint = testRoot;
        disk.caption = QStringLiteral("disk");
        disk.kind = dkFixed;
        drives.push_back(disk);
        // The USB mount lies inside the second disk's mount, so a path below usb/ has three
        // matching mount points: "/", the tree and usb/ itself.
        if (withUsb) {
            TDrive usb;
            usb.mountPoint = testRoot + QStringLiteral("usb/");
            usb.caption = QStringLiteral("usb");
            usb.kind = dkRemovable;
            drives.push_back(usb);
        }
        return drives;
    };
}
/// Closes the main window and starts it anew in the same program folder, as the next run would.
bool Reopen()
{
    // The order matters: the old window is closed and its forms are destroyed before new ones are
    // built. Pointers to panes, lists or buttons taken before this call are dead after it, so
    // tests fetch them again through Pane() and PaneList().
    MainForm->close();
    FreeForms();
    CreateForms();
    MainForm->show();
    return QTest::qWaitForWindowExposed(MainForm);
}

/// The mount points of the drive row, in its order: the drives the window knows.
QStringList RowMounts()
{
    QStringList mounts;
    // Only the left pane's row is read; the test of the timer checks the right row by its size.
    for (const QToolButton *b : Pane(0).DriveBtns())
        mounts.append(Pane(0).DriveBar().DriveOf(b)->mountPoint);
    return mounts;
}

} // namespace

// The tests run in the order they are declared and share m_tree, so an entry added there shows up
// in later listings of it. Tests that remove folders or need an exact set of dot-files work in a
// TTestDir of their own.
class TestPanes : public QObject
{
    Q_OBJECT
    TTestDir m_tree;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        m_tree.MakeDir(QStringLiteral("Docs"));
        m_tree.MakeDir(QStringLiteral("usb"));
        // Sizes and dates are chosen so that each sort gives another order of the files. By name
        // it is a.txt, big.bin, Zed.doc; by size Zed.doc (1 byte), a.txt (3 KB), big.bin (10 KB);
        // by date big.bin (2020), Zed.doc (2021), a.txt (2022). The folders get the time of the
        // run and so are newer than every file.
        m_tree.MakeFile(QStringLiteral("big.bin"), QByteArray(10 * 1024, 'x'),
                        QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
        m_tree.MakeFile(QStringLiteral("a.txt"), QByteArray(3 * 1024, 'x'),
                        QDateTime(QDate(2022, 5, 1), QTime(8, 30, 15)));
        m_tree.MakeFile(QStringLiteral("Zed.doc"), QByteArray(1, 'x'),
                        QDateTime(QDate(2021, 7, 4), QTime(0, 0)));
    }
    // Runs also after a test that a failed check left early, so one test's drive table cannot leak
    // into the next.
    void cleanup() { SetDriveSource(nullptr); }

    void secondHardDiskGoesToTheRightPane()
    {
        // Must come before the fixture: the window chooses the opening folders while it starts.
        // With two fixed drives the left pane takes the first and the right pane the second.
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        QCOMPARE(PanePathBox(0)->text(), QStringLiteral("/"));
        QCOMPARE(PanePathBox(1)->text(), m_tree.Path());
        // The parent entry comes first, then folders, then files. Names are compared without
        // regard to case: by character code "Zed.doc" would stand before "a.txt".
        QCOMPARE(Captions(PaneList(1)),
                 (QStringList{"[..]", "Docs", "usb", "a.txt", "big.bin", "Zed.doc"}));
        QVERIFY(Pane(1).DriveBtns()[1]->isChecked());
        QVERIFY(!Pane(1).DriveBtns()[0]->isChecked());
        QVERIFY(Pane(0).DriveBtns()[0]->isChecked());
        QVERIFY(Pane(1).DSLab()->text().startsWith(QStringLiteral("Total=")));
        // Row 3 is a.txt, after "[..]", "Docs" and "usb". Its 3 * 1024 bytes must read "3 KB".
        const TPaneEntry &a = PaneList(1)->Model()->Entry(3);
        QCOMPARE(a.SubText(0), QStringLiteral("3 KB"));
        QVERIFY(!a.SubText(2).isEmpty());
        QCOMPARE(a.SubText(4), QStringLiteral("a.txt"));
        QVERIFY(a.imageIndex >= 0 && a.imageIndex != Pane(0).UpIconIndex());
        QCOMPARE(PaneList(1)->Model()->Entry(0).imageIndex, Pane(0).UpIconIndex());
        // Both panes draw from the one shared list.
        QCOMPARE(PaneList(1)
                     ->Model()
                     ->data(PaneList(1)->Model()->index(3, 0), Qt::DecorationRole)
                     .typeId(),
                 QMetaType::QIcon);
    }

    void listingRulesOfAPane()
    {
        SetDriveSource(FixtureDrives(m_tree.Path(), true));
        TAppFixture app;
        TPaneView *left = PaneList(0);
        // No trailing slash: one is added, the caller's text kept otherwise; "*" means everything.
        QString path = m_tree.Path();
        path.chop(1);
        PaneMaskBox(0)->setText(QStringLiteral("*.txt"));
        // The mask passed in decides, not the one in the box: the box says "*.txt", yet all six
        // rows appear, and the box keeps its text.
        PaneOf(left).GetFileList(path, QStringLiteral("*"));
        QCOMPARE(PanePathBox(0)->text(), m_tree.Path());
        QCOMPARE(left->Count(), 6);
        QCOMPARE(PaneMaskBox(0)->text(), QStringLiteral("*.txt"));
        // A mask filters files only. Of the six rows big.bin and Zed.doc go, while the parent
        // entry and both folders stay.
        PaneOf(left).GetFileList(path, PaneMaskBox(0)->text());
        QCOMPARE(Captions(left), (QStringList{"[..]", "Docs", "usb", "a.txt"}));
        QVERIFY(Pane(0).DriveBtns()[1]->isChecked());

        // A nested mount is the longest prefix; its button goes down, the others up.
        PaneOf(left).GetFileList(m_tree.Path() + QStringLiteral("usb"), QString());
        QVERIFY(Pane(0).DriveBtns()[2]->isChecked());
        QVERIFY(!Pane(0).DriveBtns()[1]->isChecked());

        // A folder that vanished, garbage, or a file: nothing changes.
        const QString label = Pane(0).DSLab()->text();
        // The empty path is a fourth refused case. Each pass starts from the same state because
        // the one before changed nothing; the only row is "[..]" since usb/ is empty.
        for (const QString &bad :
             {m_tree.Path() + QStringLiteral("gone/"), QStringLiteral("\x01::garbage"),
              m_tree.File(QStringLiteral("a.txt")), QString()}) {
            PaneOf(left).GetFileList(bad, QString());
            QCOMPARE(PanePathBox(0)->text(), m_tree.Path() + QStringLiteral("usb/"));
            QCOMPARE(Captions(left), QStringList{"[..]"});
            QCOMPARE(Pane(0).DSLab()->text(), label);
        }
    }

    void unreadableFolderEmptiesThePane()
    {
        if (geteuid() == 0)
            QSKIP("root reads every folder");
        TAppFixture app;
        const QString locked = m_tree.MakeDir(QStringLiteral("locked"));
        // An empty flag set is mode 000: the folder exists, but even its owner cannot read it.
        // That sets this case apart from a missing folder, which leaves the pane where it was.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        Pane(0).GetFileList(locked, QString());
        QCOMPARE(PanePathBox(0)->text(), locked);
        QCOMPARE(PaneList(0)->Count(), 0);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }

    void columnClicksSortEachPaneByItsOwnColumn()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        Pane(0).GetFileList(m_tree.Path(), QString());
        QHeaderView *header = PaneList(0)->header();
        // The position comes from the header, so the click lands in column 1 whatever the widths
        // and scrolling are.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(Pane(0).SortCol(), quint8(1));
        // By size the folders still stand before the files and keep their name order; the files go
        // up from 1 byte to 10 KB.
        QCOMPARE(Captions(PaneList(0)),
                 (QStringList{"[..]", "Docs", "usb", "Zed.doc", "a.txt", "big.bin"}));
        QCOMPARE(Pane(1).SortCol(), quint8(0));
        // Far enough apart in time that the two clicks are not one double click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, 5),
                          QApplication::doubleClickInterval() + 50);
        QCOMPARE(Pane(0).SortCol(), quint8(3));
        const QStringList byDate = Captions(PaneList(0));
        // By date folders and files are mixed: the files of 2020 to 2022 come first, and the
        // folders made in this run follow. Only the parent entry keeps its place at the top.
        QCOMPARE(byDate, (QStringList{"[..]", "big.bin", "Zed.doc", "a.txt", "Docs", "usb"}));
        // Listings keep the column; the other pane keeps its own.
        Pane(0).GetFileList(m_tree.Path(), QString());
        QCOMPARE(Captions(PaneList(0)), byDate);
        Pane(1).GetFileList(m_tree.Path(), QString());
        QCOMPARE(Captions(PaneList(1)),
                 (QStringList{"[..]", "Docs", "usb", "a.txt", "big.bin", "Zed.doc"}));
        // Sorting keeps the selection on its entries.
        PaneList(0)->SetSelected(byDate.indexOf(QStringLiteral("a.txt")), true);
        // Called directly instead of by a click, so no wait for the double-click interval is
        // needed.
        Pane(0).LVColumnClick(0);
        QCOMPARE(PaneList(0)->SelectedIndexes(), std::vector<int>{3});
    }

    void lazyIconsAreMadeWhenFirstDrawn()
    {
        int made = 0;
        auto make = [&made] {
            ++made;
            QPixmap red(16, 16);
            red.fill(Qt::red);
            return QIcon(red);
        };
        // The time in the key makes it new for each run, so no icon stored under an earlier key
        // can answer and spoil the count.
        const QString key = QStringLiteral("test-lazy/%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QIcon icon = LazyIcon(key, make);
        const QIcon same = LazyIcon(key, make);
        QVERIFY(!icon.isNull());
        QCOMPARE(made, 0);
        QToolButton button;
        button.setIcon(icon);
        // Working out the button's size asks the icon for its measures, which must not make the
        // picture yet.
        button.adjustSize();
        QCOMPARE(made, 0);
        QCOMPARE(same.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // Two icons were drawn but the picture was made once: icons with the same key share it,
        // whichever is drawn first.
        QCOMPARE(made, 1);
    }

    void namesAreDrawnInTheirStyles()
    {
        TPaneEntry e;
        e.attrs = faHidden | faReadOnly;
        QFont font;
        QPalette palette = QApplication::palette();
        StyleEntryText(e.attrs, 0, font, palette, QApplication::palette());
        QCOMPARE(palette.color(QPalette::Text), QColor(128, 128, 128));
        QVERIFY(font.strikeOut());
        // The same font and palette are passed in again on purpose. For any column but the name
        // the call has to clear the strike-out and the grey left by the first call, not just leave
        // them alone.
        StyleEntryText(e.attrs, 2, font, palette, QApplication::palette());
        QVERIFY(!font.strikeOut());
        QCOMPARE(palette.color(QPalette::Text),
                 QApplication::palette().color(QPalette::WindowText));

        // Read-only is set here as in the first case, yet nothing is struck out, so that flag
        // alone does not decide the style.
        e.attrs = faSystem | faReadOnly;
        QFont f2;
        QPalette p2 = QApplication::palette();
        StyleEntryText(e.attrs, 0, f2, p2, QApplication::palette());
        QCOMPARE(p2.color(QPalette::Text), QApplication::palette().color(QPalette::Highlight));
        QVERIFY(!f2.strikeOut());
    }

    void driveButtonsAndTheTimer()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        QCOMPARE(Pane(0).DriveBtns().size(), 2);
        QToolButton *disk = Pane(0).DriveBtns()[1];
        // Buttons are 37 pixels wide and start 40 apart: the second at x = 40 and, once a third
        // drive appears, that one at x = 80.
        QCOMPARE(disk->geometry(), QRect(40, 1, 37, 22));
        QCOMPARE(disk->property("Hint").toString(), QStringLiteral("[Жесткий диск]"));
        QTest::mouseClick(disk, Qt::LeftButton);
        QCOMPARE(PanePathBox(0)->text(), m_tree.Path());
        QVERIFY(disk->isChecked());
        QVERIFY(!Pane(0).DriveBtns()[0]->isChecked());
        // Clicking the pressed button lists again and leaves it down.
        QTest::mouseClick(disk, Qt::LeftButton);
        QVERIFY(disk->isChecked());

        // A drive mounted while running: the timer rebuilds the rows, no pane is listed again.
        const QStringList before = RowMounts();
        // Emits the timer's signal by hand, so the test need not wait for the interval. The same
        // button pointer afterwards proves that the row was kept.
        QMetaObject::invokeMethod(Find<QTimer>("Timer1"), "timeout");
        QCOMPARE(Pane(0).DriveBtns()[1], disk); // unchanged set: no rebuild
        SetDriveSource(FixtureDrives(m_tree.Path(), true));
        Pane(1).GetFileList(m_tree.Path(), QString());
        const int rightCount = PaneList(1)->Count();
        // This tick finds a third drive and rebuilds both rows. The pointer in disk belongs to the
        // old row and must not be used from here on.
        QMetaObject::invokeMethod(Find<QTimer>("Timer1"), "timeout");
        QVERIFY(RowMounts() != before);
        QCOMPARE(Pane(0).DriveBtns().size(), 3);
        QCOMPARE(Pane(1).DriveBtns().size(), 3);
        QCOMPARE(Pane(1).DriveBtns()[2]->property("Tag").toInt(), int(dkRemovable));
        QCOMPARE(Pane(0).DriveBtns()[2]->x(), 80);
        QCOMPARE(PaneList(1)->Count(), rightCount);
        // New buttons start up, although the pane still shows a folder of the second drive: a
        // button goes down when a folder is listed, and the rebuild lists none.
        for (QToolButton *b : Pane(0).DriveBtns())
            QVERIFY(!b->isChecked());
    }

    void panesReopenTheirFoldersOfTheLastClose()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TTestDir dir;
        const QString kept = dir.MakeDir(QStringLiteral("kept")) + QLatin1Char('/');
        const QString gone = dir.MakeDir(QStringLiteral("gone")) + QLatin1Char('/');
        TAppFixture app;
        Pane(0).GetFileList(kept, QStringLiteral("*.*"));
        Pane(1).GetFileList(gone, QStringLiteral("*.*"));
        QVERIFY(Reopen());
        QCOMPARE(Pane(0).Folder(), kept);
        QCOMPARE(Pane(1).Folder(), gone);
        QVERIFY(QDir(gone).removeRecursively());
        // Only the pane whose folder is gone falls back; the other still reopens its own, and no
        // message is shown for it.
        QVERIFY(Reopen());
        QCOMPARE(Pane(0).Folder(), kept);
        QCOMPARE(Pane(1).Folder(), m_tree.Path()); // its drive's root
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void folderArguments_data()
    {
        QTest::addColumn<QStringList>("given"); // names in a test folder
        QTest::addColumn<QString>("left");      // a name given, or "" for the drive's root
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("missing");
        QTest::newRow("two folders") << QStringList{"x", "y"} << "x"
                                     << "y"
                                     << "";
        QTest::newRow("one folder") << QStringList{"x"} << "x"
                                    << ""
                                    << "";
        // Arguments keep their positions: a missing first folder leaves the left pane at its
        // drive's root, and "y" still goes to the right pane instead of moving up.
        QTest::newRow("first missing") << QStringList{"nope", "y"} << ""
                                       << "y"
                                       << "nope";
        // A path that exists but is not a folder is reported just like a missing one.
        QTest::newRow("a file") << QStringList{"x", "f.txt"} << "x"
                                << ""
                                << "f.txt";
        QTest::newRow("a third is left out") << QStringList{"x", "y", "z"} << "x"
                                             << "y"
                                             << "";
    }
    void folderArguments()
    {
        QFETCH(QStringList, given);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, missing);
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TTestDir dir;
        for (const char *name : {"x", "y", "z"})
            dir.MakeDir(QString::fromLatin1(name));
        dir.MakeFile(QStringLiteral("f.txt"), "f");
        QStringList paths;
        for (const QString &name : given)
            paths.append(dir.Path() + name);
        // The second argument leaves the window unshown, because the start folders have to be set
        // before show() for the panes to open them.
        TAppFixture app({}, false);
        MainForm->SetStartFolders(paths);
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        // A pane without a usable argument opens as it would with none: the left at "/", the right
        // at the second disk.
        QCOMPARE(Pane(0).Folder(),
                 left.isEmpty() ? QStringLiteral("/") : dir.Path() + left + QLatin1Char('/'));
        QCOMPARE(Pane(1).Folder(),
                 right.isEmpty() ? m_tree.Path() : dir.Path() + right + QLatin1Char('/'));
        if (missing.isEmpty()) {
            // One turn of the event loop gives a message posted during the start the chance to
            // appear before its absence is checked.
            QTest::qWait(0);
            QVERIFY(app.dialogs.shown.isEmpty());
        } else {
            // The message may come only after the window is up, hence the waiting form of the
            // check.
            QTRY_COMPARE(app.dialogs.Messages().size(), 1);
            QVERIFY(app.dialogs.Messages().at(0).contains(dir.Path() + missing));
        }
    }

    void ctrlHHidesDotEntriesInBothPanes()
    {
        TTestDir dir;
        dir.MakeDir(QStringLiteral(".cache"));
        dir.MakeFile(QStringLiteral(".profile"), "p");
        dir.MakeFile(QStringLiteral("shown.txt"), "s");
        const QStringList all{"[..]", ".cache", ".profile", "shown.txt"};
        const QStringList visible{"[..]", "shown.txt"};
        TAppFixture app;
        const QString ini = app.programDir.File(QStringLiteral("Tavrix.ini"));
        auto listBoth = [&] {
            for (int side : {0, 1})
                Pane(side).GetFileList(dir.Path(), QStringLiteral("*.*"));
        };
        listBoth();
        QCOMPARE(Captions(PaneList(0)), all);
        // Only the stem of the word is searched, so the check catches the note in any wording that
        // uses it.
        QVERIFY(!Pane(0).DSLab()->text().contains(QStringLiteral("скрыт")));
        QVERIFY(FocusOn(PaneList(0)));
        // The key is pressed in one pane only, but both must list again; further down it is
        // pressed in the other one.
        QTest::keyClick(PaneList(0), Qt::Key_H, Qt::ControlModifier);
        for (int side : {0, 1}) {
            QCOMPARE(Captions(PaneList(side)), visible);
            QVERIFY(
                Pane(side).DSLab()->text().endsWith(QStringLiteral("скрытые файлы не показаны")));
        }
        // The default passed is the opposite of the value expected, so a key missing from the file
        // fails the check instead of passing it.
        QVERIFY(
            !TIniFile(ini).ReadBool(QStringLiteral("Sets"), QStringLiteral("ShowHidden"), true));
        // Kept for the next start.
        QVERIFY(Reopen());
        listBoth();
        QCOMPARE(Captions(PaneList(1)), visible);
        QVERIFY(FocusOn(PaneList(1)));
        QTest::keyClick(PaneList(1), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Captions(PaneList(0)), all);
        QCOMPARE(Captions(PaneList(1)), all);
        QVERIFY(!Pane(1).DSLab()->text().contains(QStringLiteral("скрыт")));
        QVERIFY(
            TIniFile(ini).ReadBool(QStringLiteral("Sets"), QStringLiteral("ShowHidden"), false));
    }

    void hiddenNoteAlsoOnAFolderOfNoDrive()
    {
        TTestDir disk, elsewhere;
        elsewhere.MakeFile(QStringLiteral(".secret"), "s");
        // The only drive is one test folder, and the pane is later sent to another that lies
        // outside it, so no mount point matches its path.
        SetDriveSource([root = disk.Path()] {
            TDrive drive;
            drive.mountPoint = root;
            drive.caption = QStringLiteral("disk");
            drive.kind = dkFixed;
            return std::vector<TDrive>{drive};
        });
        // The callback receives the program folder and writes the settings there before the window
        // reads them, so hiding is already on at the start.
        TAppFixture app([](const QString &programDir) {
            QFile ini(programDir + QStringLiteral("Tavrix.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Sets]\nShowHidden=0\n");
        });
        QVERIFY(Pane(0).DSLab()->text().endsWith(QStringLiteral("; скрытые файлы не показаны")));
        Pane(0).GetFileList(elsewhere.Path(), QStringLiteral("*.*"));
        QCOMPARE(Captions(PaneList(0)), QStringList{"[..]"});
        const QString label = Pane(0).DSLab()->text();
        QVERIFY2(label.endsWith(QStringLiteral("; скрытые файлы не показаны")), qPrintable(label));
        // The note must stand once even though the label was built anew for the second folder.
        QCOMPARE(label.count(QStringLiteral("скрытые")), 1);
        // Shown again: the note goes, the rest of the label stays.
        QVERIFY(FocusOn(PaneList(0)));
        QTest::keyClick(PaneList(0), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Captions(PaneList(0)), (QStringList{"[..]", ".secret"}));
        // Cuts the label at its semicolon: "text; note" must become exactly "text", and the next
        // key press must bring back the very same label.
        QCOMPARE(Pane(0).DSLab()->text(), label.left(label.indexOf(QLatin1Char(';'))));
        QTest::keyClick(PaneList(0), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(Pane(0).DSLab()->text(), label);
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below; without it the program would not link.
QTEST_MAIN(TestPanes)
#include "tst_gui_panes.moc"
