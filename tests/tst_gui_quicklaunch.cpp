// The quick-launch bar and its editor on the real main window.
#include "CoreSupport.h"
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TMyList.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "quicklaunch/TFastRunBar.h"
#include "quicklaunch/TFastRunFrm.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

namespace {
// One record of FastRun.lst as the tests write it. The icon field is the icon source, a path whose
// picture the button takes, and it may be empty.
struct TEntry
{
    QString name, target, icon;
};

// Each field is closed by character 5 and each record by CR LF, so {"A", "/x", ""} becomes A, 5,
// /x, 5, 5, CR LF. No entries give an empty array. The tests use this both to write the starting
// file and as the expected content, so the format is checked byte for byte.
QByteArray FastRunBytes(const QList<TEntry> &entries)
{
    QByteArray bytes;
    for (const TEntry &e : entries)
        bytes += (e.name + QChar(5) + e.target + QChar(5) + e.icon + QChar(5)).toUtf8() + "\r\n";
    return bytes;
}

using CoreSupport::ReadAll;

// Both pictures are brought to ARGB32 first, because QImage compares images of different formats
// as unequal even when they look the same.
bool SamePicture(const QIcon &icon, const QString &path)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
           ShellIconBitmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The result of the search is dereferenced unchecked, so this may be called only while the windows
// exist, that is after Start.
TFastRunBar &Bar()
{
    return *Find<TFastRunBar>();
}

// Looks the button up by its object name on each call, so after a removal b1 is the button that
// was renumbered to 1, not the one that had the name before. Null when no button has the name.
QToolButton *Btn(int i)
{
    return Bar().Panel3->findChild<QToolButton *>(QStringLiteral("b%1").arg(i));
}

QList<QToolButton *> Buttons()
{
    // Direct children alone are counted, so a tool button nested deeper in the panel would not
    // falsify the size of the row.
    return Bar().Panel3->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
}

// Every button stands for the entry of its tag and is named and placed by it.
void VerifyRow(const QStringList &names)
{
    // The two counts are compared before the loop, which indexes the list and the names by the
    // same number. A failed check here leaves VerifyRow but not the calling test, which is marked
    // as failed and runs on.
    QCOMPARE(Find<TMyList>("FastRunLst")->Count(), names.size());
    QCOMPARE(Buttons().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QToolButton *b = Btn(i);
        // Stops a missing number with its name in the message, before the pointer is used below.
        QVERIFY2(b, qPrintable(QStringLiteral("b%1").arg(i)));
        QCOMPARE(b->property("Tag").toInt(), i);
        // The step is 25 and the width 22, which leaves 3 pixels between neighbours: button 2 must
        // have the rectangle 50, 2, 22, 23. A removal that fails to move the later buttons up
        // shows here.
        QCOMPARE(b->geometry(), QRect(i * 25, 2, 22, 23));
        QCOMPARE(b->toolTip(), names[i]);
        QCOMPARE(Find<TMyList>("FastRunLst")->Items()[i]->Caption, names[i]);
    }
}

} // namespace

// Tests the bar together with its editor. Each test gets a new folder for its targets, starts the
// windows with a prepared list, and then checks three things against each other: the row of
// buttons, the list behind it and the bytes of FastRun.lst. Clicks end in the fixture's recording
// shell, so no program is really started.
class TestQuickLaunch : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;

    // The windows started with FastRun.lst holding \a entries (none: no file).
    std::unique_ptr<TAppFixture> Start(const QList<TEntry> &entries)
    {
        // The callback fills the program folder before the windows read it; files written after
        // Start returns would come too late for the bar.
        return std::make_unique<TAppFixture>([&](const QString &programDir) {
            // Gives the program folder one real executable, so that the bare name "tool" can be
            // resolved. The folder is joined to the name directly and therefore has to end in a
            // slash.
            QFile::copy(QStringLiteral("/bin/true"), programDir + QStringLiteral("tool"));
            // Without entries no list is written at all, rather than an empty one. The tests that
            // expect FastRun.lst to be absent after a refused add depend on this.
            if (entries.isEmpty())
                return;
            QFile f(programDir + QStringLiteral("FastRun.lst"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The data reaches the disk when f is destroyed at the end of the callback, which is
            // still before the windows load it.
            f.write(FastRunBytes(entries));
        });
    }

private slots:
    void initTestCase() { InitTestApplication(); }
    // Targets are made outside the program folder, in a folder that lives for one test, so equal
    // names in different tests do not meet.
    void init() { m_dir = std::make_unique<TTestDir>(); }
    void cleanup() { m_dir.reset(); }

    // ---- the bar at start-up ------------------------------------------------------------

    void aFileTargetWithoutIconSource()
    {
        const QString notepad = m_dir->MakeFile(QStringLiteral("bin/notepad.txt"), "n");
        auto app = Start({{QStringLiteral("Notepad"), notepad, QString()}});
        VerifyRow({QStringLiteral("Notepad")});
        // The icon source is empty here, so the picture has to come from the target itself.
        QVERIFY(SamePicture(Btn(0)->icon(), notepad));
        // A button that took the focus on a click would take it from the pane list, and the focus
        // is what decides which pane a folder button lists in.
        QCOMPARE(Btn(0)->focusPolicy(), Qt::NoFocus);
        Btn(0)->click();
        QCOMPARE(app->shell.calls.size(), 1);
        QCOMPARE(app->shell.calls[0].what, QStringLiteral("open"));
        QCOMPARE(app->shell.calls[0].path, notepad);
    }

    void aBareNameOpensFromTheProgramFolder()
    {
        auto app = Start({{QStringLiteral("Tool"), QStringLiteral("tool"), QString()}});
        VerifyRow({QStringLiteral("Tool")});
        const QString tool = app->programDir.File(QStringLiteral("tool"));
        // The picture is resolved like the target: the bare name is looked up in the program
        // folder.
        QVERIFY(SamePicture(Btn(0)->icon(), tool));
        // Another folder current, holding a file of the same name, changes nothing.
        const QString before = QDir::currentPath();
        m_dir->MakeFile(QStringLiteral("tool"), "other");
        // The current folder changes between start-up and click, so a target resolved against it
        // at click time would give the other "tool".
        QVERIFY(QDir::setCurrent(m_dir->Path()));
        Btn(0)->click();
        // Put back before the first check, since a failing check leaves the function at once and
        // later tests would run in a folder that is deleted with this test.
        QDir::setCurrent(before);
        QCOMPARE(app->shell.calls.size(), 1);
        QCOMPARE(app->shell.calls[0].path, tool);
        // The stored target stays as it was.
        QCOMPARE(Find<TMyList>("FastRunLst")->Items()[0]->Subitems.value(0), QStringLiteral("tool"));
    }

    void unusableEntriesAreDroppedAndTheFileKept_data()
    {
        // The rows are relative paths, missing paths and texts that name nothing. In the last row
        // the line break cuts the record in two: the first line has the name X and a missing path,
        // the second has /usr where a name belongs and an empty target, so the existing folder
        // /usr must not become a button.
        QTest::addColumn<QString>("target");
        QTest::newRow("relative folder") << "sub";
        QTest::newRow("relative file with a folder part, not in the program folder")
            << "sub/none.txt";
        QTest::newRow("vanished file") << "/nonexistent/tavrix/x.exe";
        QTest::newRow("empty") << "";
        // Four characters, U+0001, U+007F, U+00FF and U+00FE, which FastRunBytes writes as UTF-8.
        // They have to pass through loading without harm to the file.
        QTest::newRow("control and Latin-1 characters") << QString::fromLatin1("\x01\x7f\xff\xfe");
        // Split over two lines of the file: two records, neither with a usable target.
        QTest::newRow("target on two lines") << "/nonexistent/tavrix\n/usr";
    }
    void unusableEntriesAreDroppedAndTheFileKept()
    {
        QFETCH(QString, target);
        // The relative folder exists both in the program folder and in the current one.
        m_dir->MakeDir(QStringLiteral("sub"));
        const QString before = QDir::currentPath();
        // Has to happen before Start, because the entries are judged while the windows are being
        // built.
        QVERIFY(QDir::setCurrent(m_dir->Path()));
        const QList<TEntry> entries{{QStringLiteral("X"), target, QString()}};
        auto app = Start(entries);
        // Restored ahead of the checks, so that a failing one does not leave the process in the
        // test folder.
        QDir::setCurrent(before);
        VerifyRow({});
        // Dropping an entry from the bar must not write the list back: the entry is still in the
        // file for a later start, when its target may exist again.
        QCOMPARE(ReadAll(app->programDir.File(QStringLiteral("FastRun.lst"))),
                 FastRunBytes(entries));
    }

    // A FIFO in place of the list is never waited on: the error box names it, the bar is empty.
    void aListThatIsNoFileIsNotWaitedOn()
    {
        auto app = std::make_unique<TAppFixture>([](const QString &programDir) {
            // Opening a FIFO for reading normally blocks until somebody opens it for writing.
            // Nobody does here, so a plain open would hang the start instead of failing this test.
            QVERIFY(
                mkfifo(QFile::encodeName(programDir + QStringLiteral("FastRun.lst")).constData(),
                       0644) == 0);
        });
        VerifyRow({});
        QCOMPARE(app->dialogs.Errors().size(), 1);
        QVERIFY(app->dialogs.Errors()[0].contains(QStringLiteral("FastRun.lst")));
    }

    void aVanishedSecondOfThree()
    {
        const QString a = m_dir->MakeFile(QStringLiteral("a.txt"));
        const QString c = m_dir->MakeDir(QStringLiteral("c"));
        // B has a usable icon source, the file a, but a missing target. A good picture must not
        // keep an entry whose target is gone.
        auto app = Start({{QStringLiteral("A"), a, QString()},
                          {QStringLiteral("B"), m_dir->File(QStringLiteral("gone.txt")), a},
                          {QStringLiteral("C"), c, QString()}});
        // C closes the gap: it becomes b1 at x 25 rather than staying at its place in the file.
        VerifyRow({QStringLiteral("A"), QStringLiteral("C")});
        // Subitem 0 of a list item is the target and subitem 1 the icon source.
        QCOMPARE(Find<TMyList>("FastRunLst")->Items()[1]->Subitems.value(0), c);
    }

    void theIconSourceGivesThePicture()
    {
        const QString target = m_dir->MakeFile(QStringLiteral("t.txt"));
        const QString folder = m_dir->MakeDir(QStringLiteral("pictures"));
        // F takes its picture from a folder although its target is a file. G names a picture that
        // does not exist and has to fall back to the picture of its target.
        auto app = Start({{QStringLiteral("F"), target, folder},
                          {QStringLiteral("G"), target, m_dir->File(QStringLiteral("gone.png"))}});
        VerifyRow({QStringLiteral("F"), QStringLiteral("G")});
        QVERIFY(SamePicture(Btn(0)->icon(), folder));
        QVERIFY(SamePicture(Btn(1)->icon(), target));
    }

    // A folder goes to the right pane when its list has the focus, else to the left pane when
    // it shows, else nowhere.
    void aFolderButtonListsInThePaneTheDesignPicks()
    {
        const QString folder = m_dir->MakeDir(QStringLiteral("dest"));
        // A file inside the folder lets the test see that the pane really listed it and did not
        // just change its path.
        m_dir->MakeFile(QStringLiteral("dest/inside.txt"));
        auto app = Start({{QStringLiteral("D"), folder, QString()}});
        const QString left = Pane(0).Folder(), right = Pane(1).Folder();

        Halves().Show(TLeftPage::Search);
        // The left half shows the search page and the focus is there too, so neither pane
        // qualifies and the click must change nothing.
        QVERIFY(FocusOn(Halves().Page(TLeftPage::Search)));
        Btn(0)->click();
        QCOMPARE(Pane(0).Folder(), left);
        QCOMPARE(Pane(1).Folder(), right);

        // The left half still shows the search page. The focus in the right list is the one thing
        // that has changed, so it alone explains the new result.
        QVERIFY(FocusOn(Pane(1).LV()));
        Btn(0)->click();
        QCOMPARE(Pane(1).Folder(), folder);
        QVERIFY(Captions(Pane(1).LV()).contains(QStringLiteral("inside.txt")));
        // The list must keep the focus through click and listing, or the next folder button would
        // go elsewhere.
        QVERIFY(Pane(1).LV()->hasFocus());

        Halves().Show(TLeftPage::Files);
        QVERIFY(FocusOn(Pane(0).LV()));
        Btn(0)->click();
        QCOMPARE(Pane(0).Folder(), folder);
        // Three clicks on a folder button and no call of the shell: folders are shown in a pane or
        // ignored, not opened outside.
        QVERIFY(app->shell.calls.isEmpty());
    }

    void aTargetGoneSinceStartUpDoesNothing()
    {
        const QString file = m_dir->MakeFile(QStringLiteral("soon gone.txt"));
        auto app = Start({{QStringLiteral("S"), file, QString()}});
        // Removed after the start, so the button exists and the target has to be tested again at
        // the click.
        QFile::remove(file);
        Btn(0)->click();
        QVERIFY(app->shell.calls.isEmpty());
        QVERIFY(app->dialogs.shown.isEmpty());
    }

    void manyButtonsAreCutOff()
    {
        const QString file = m_dir->MakeFile(QStringLiteral("f.txt"));
        QList<TEntry> entries;
        // All entries may share one target, since neither target nor name has to be unique.
        for (int i = 0; i < 200; ++i)
            entries.append({QStringLiteral("E%1").arg(i), file, QString()});
        auto app = Start(entries);
        MainForm->resize(824, 479);
        // The buttons beyond the visible part are created too; the panel just cuts them off.
        QCOMPARE(Buttons().size(), 200);
        QCOMPARE(Btn(17)->x(), 425);
        // Partly shown: it starts inside the bar and ends past it (the bar begins after the
        // move button).
        QVERIFY(Btn(16)->x() < Bar().Panel3->width());
        // Button 16 starts at 400 and its last pixel is 421, button 15 ends at 396. With the check
        // above this puts the panel width between 401 and 421 for a window 824 wide.
        QVERIFY(Btn(16)->geometry().right() >= Bar().Panel3->width());
        QVERIFY(Btn(15)->geometry().right() < Bar().Panel3->width());
    }

    // ---- the editor ---------------------------------------------------------------------

    void theMenuOpensTheEditorModally()
    {
        const QString a = m_dir->MakeFile(QStringLiteral("a.txt"));
        auto app = Start({{QStringLiteral("A"), a, QString()}});
        bool seen = false;
        // The timer is set before the menu command because that command blocks in the modal loop.
        // The zero timer fires inside that loop, when the window is already up.
        QTimer::singleShot(0, FastRunFrm, [&] {
            // The conditions are collected in one flag. A failing QVERIFY in here would return
            // before close, and the modal loop would never end.
            seen = FastRunFrm->isVisible() && FastRunFrm->isModal() &&
                   FastRunFrm->ListBox1->count() == 1 &&
                   FastRunFrm->ListBox1->item(0)->text() == QLatin1String("A") &&
                   FastRunFrm->ListBox1->visualItemRect(FastRunFrm->ListBox1->item(0)).height() ==
                       16 &&
                   FastRunFrm->size() == QSize(421, 165) &&
                   FastRunFrm->windowTitle() == QStringLiteral("Быстрый запуск");
            FastRunFrm->close();
        });
        // Returns only after the timer's callback has closed the window.
        Bar().N27->trigger();
        QVERIFY(seen);
        QCOMPARE(FastRunFrm->font().pixelSize(), 13);
    }

    void addingAFolderTarget()
    {
        const QString a = m_dir->MakeFile(QStringLiteral("a.txt"));
        const QString win = m_dir->MakeDir(QStringLiteral("Windows"));
        auto app = Start({{QStringLiteral("A"), a, QString()}});
        // SetBar and FormShow are called directly, without the modal loop, so the test can work
        // the controls itself. The bar must be set first, as the editor changes it.
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->Memo1->setPlainText(win);
        FastRunFrm->Edit1->setText(QStringLiteral("Win"));
        FastRunFrm->SpeedButton1->click();
        VerifyRow({QStringLiteral("A"), QStringLiteral("Win")});
        QCOMPARE(FastRunFrm->ListBox1->count(), 2);
        // The new record is appended, so the end of the file is compared. The icon source is read
        // back from the editor, which checks that window and file agree without fixing its value
        // here.
        const QByteArray file = ReadAll(app->programDir.File(QStringLiteral("FastRun.lst")));
        QVERIFY2(
            file.endsWith(FastRunBytes({{QStringLiteral("Win"), win, FastRunFrm->IconSource()}})),
            file.constData());
        // Add again: a duplicate, as the boxes kept their texts.
        FastRunFrm->SpeedButton1->click();
        VerifyRow({QStringLiteral("A"), QStringLiteral("Win"), QStringLiteral("Win")});
        // A button made by the editor works at once, without a restart.
        Btn(2)->click();
        QCOMPARE(Pane(0).Folder(), win);
    }

    void addingRefusesWhatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("said");
        // The last two rows differ in the target alone and show the order of the checks: a bad
        // target is reported even when the name is empty too, while an empty name with a good
        // target is passed over without a message.
        QTest::newRow("two lines") << "/bin\n/usr"
                                   << "N" << true;
        QTest::newRow("relative folder") << "sub"
                                         << "N" << true;
        QTest::newRow("missing file") << "/nonexistent/tavrix"
                                      << "N" << true;
        QTest::newRow("bad target before an empty name") << "/nonexistent/tavrix"
                                                         << "" << true;
        QTest::newRow("good target, empty name") << "/bin"
                                                 << "" << false;
    }
    void addingRefusesWhatCannotBeOpened()
    {
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(bool, said);
        auto app = Start({});
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->Memo1->setPlainText(target);
        FastRunFrm->Edit1->setText(name);
        FastRunFrm->SpeedButton1Click();
        VerifyRow({});
        QCOMPARE(app->dialogs.Messages(),
                 said ? QStringList{QStringLiteral("Не правильно выбран путь или файл")}
                      : QStringList());
        // Start wrote no list, so a file found here could only come from the refused add.
        QVERIFY(!QFile::exists(app->programDir.File(QStringLiteral("FastRun.lst"))));
    }

    void aBareNameTargetIsAccepted()
    {
        auto app = Start({});
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->Memo1->setPlainText(QStringLiteral("tool"));
        FastRunFrm->Edit1->setText(QStringLiteral("T"));
        FastRunFrm->SpeedButton1Click();
        VerifyRow({QStringLiteral("T")});
        // No icon was chosen, so the editor took the target text as the icon source, unresolved,
        // and the record below holds "tool" twice.
        QCOMPARE(FastRunFrm->IconSource(), QStringLiteral("tool"));
        const QString tool = app->programDir.File(QStringLiteral("tool"));
        QVERIFY(SamePicture(Btn(0)->icon(), tool));
        Btn(0)->click();
        QCOMPARE(app->shell.calls.size(), 1);
        QCOMPARE(app->shell.calls[0].path, tool);
        QCOMPARE(
            ReadAll(app->programDir.File(QStringLiteral("FastRun.lst"))),
            FastRunBytes({{QStringLiteral("T"), QStringLiteral("tool"), QStringLiteral("tool")}}));
    }

    void browsingFillsTheBoxes()
    {
        const QString file = m_dir->MakeFile(QStringLiteral("pick/report.final.txt"));
        const QString folder = m_dir->MakeDir(QStringLiteral("pick/folder"));
        auto app = Start({});
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->Edit1->setText(QStringLiteral("kept"));
        app->dialogs.choices = {folder};
        FastRunFrm->SpeedButton3Click();
        QCOMPARE(FastRunFrm->Memo1->toPlainText(), folder);
        // A chosen folder leaves the name box alone; a chosen file, further down, replaces the
        // name.
        QCOMPARE(FastRunFrm->Edit1->text(), QStringLiteral("kept"));
        QCOMPARE(FastRunFrm->IconSource(), folder);

        app->dialogs.choices = {file};
        FastRunFrm->SpeedButton3Click();
        QCOMPARE(FastRunFrm->Memo1->toPlainText(), file);
        // The name is the whole file name, with both dots and the extension.
        QCOMPARE(FastRunFrm->Edit1->text(), QStringLiteral("report.final.txt"));
        QVERIFY(!FastRunFrm->icon->pixmap().isNull());

        // A choice that is no existing entry, and a cancel, change nothing.
        app->dialogs.choices = {m_dir->File(QStringLiteral("none")), std::nullopt};
        // Takes the first queued answer, the missing path; iconClick takes the second, the cancel.
        // One message for the two calls shows that a cancel is silent.
        FastRunFrm->SpeedButton3Click();
        FastRunFrm->iconClick();
        QCOMPARE(app->dialogs.Messages(),
                 QStringList{QStringLiteral("Не правильно выбран путь или файл")});
        QCOMPARE(FastRunFrm->Memo1->toPlainText(), file);
        QCOMPARE(FastRunFrm->IconSource(), file);

        // The icon alone: target and name stay.
        app->dialogs.choices = {folder};
        FastRunFrm->iconClick();
        QCOMPARE(FastRunFrm->IconSource(), folder);
        QCOMPARE(FastRunFrm->Memo1->toPlainText(), file);
        QCOMPARE(FastRunFrm->Edit1->text(), QStringLiteral("report.final.txt"));
    }

    void theSelectedEntrysIconSourceCarriesOver()
    {
        const QString a = m_dir->MakeFile(QStringLiteral("a.txt"));
        const QString icon = m_dir->MakeFile(QStringLiteral("icon.png"));
        const QString b = m_dir->MakeDir(QStringLiteral("b"));
        auto app = Start({{QStringLiteral("A"), a, icon}});
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->ListBox1->setCurrentRow(0);
        QCOMPARE(FastRunFrm->Edit1->text(), QStringLiteral("A"));
        QCOMPARE(FastRunFrm->Memo1->toPlainText(), a);
        // New texts in the boxes do not reset the icon source that came with the selected entry.
        FastRunFrm->Memo1->setPlainText(b);
        FastRunFrm->Edit1->setText(QStringLiteral("B"));
        FastRunFrm->SpeedButton1Click();
        VerifyRow({QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(Find<TMyList>("FastRunLst")->Items()[1]->Subitems.value(1), icon);
        // Kept between openings of the window.
        FastRunFrm->FormShow();
        // Opening the window again must not reset the boxes or the icon source.
        QCOMPARE(FastRunFrm->IconSource(), icon);
        QCOMPARE(FastRunFrm->Edit1->text(), QStringLiteral("B"));
    }

    void removingTheSecondOfFive()
    {
        QList<TEntry> entries;
        QStringList names;
        for (int i = 0; i < 5; ++i) {
            names << QStringLiteral("N%1").arg(i);
            entries.append(
                {names.back(), m_dir->MakeFile(QStringLiteral("f%1.txt").arg(i)), QString()});
        }
        auto app = Start(entries);
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->ListBox1->setCurrentRow(1);
        FastRunFrm->SpeedButton2Click();
        names.removeAt(1);
        VerifyRow(names);
        QCOMPARE(FastRunFrm->ListBox1->count(), 4);
        // With no row selected or current, a second click on remove has nothing to act on. Without
        // this, repeated clicks would delete further entries.
        QVERIFY(FastRunFrm->ListBox1->selectedItems().isEmpty());
        QCOMPARE(FastRunFrm->ListBox1->currentRow(), -1);
        for (int i = 0; i < 4; ++i) {
            Btn(i)->click();
            // With entry 1 gone, the buttons 0, 1, 2, 3 must open f0, f2, f3, f4. A button that
            // kept its old tag would open its neighbour's file.
            QCOMPARE(app->shell.calls.back().path,
                     m_dir->File(QStringLiteral("f%1.txt").arg(i < 1 ? i : i + 1)));
        }
        entries.removeAt(1);
        QCOMPARE(ReadAll(app->programDir.File(QStringLiteral("FastRun.lst"))),
                 FastRunBytes(entries));
        // Nothing selected: remove does nothing.
        FastRunFrm->SpeedButton2Click();
        VerifyRow(names);
    }

    // A button gone from the bar does not stop the renumbering of the ones after it.
    void removingWithAButtonMissingKeepsTheRowTrue()
    {
        QList<TEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries.append({QStringLiteral("N%1").arg(i),
                            m_dir->MakeFile(QStringLiteral("f%1.txt").arg(i)), QString()});
        auto app = Start(entries);
        // Takes the button from the panel behind the bar's back, while the list keeps its four
        // entries.
        delete Btn(1);
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->ListBox1->setCurrentRow(0);
        FastRunFrm->SpeedButton2Click();
        QCOMPARE(Find<TMyList>("FastRunLst")->Count(), 3);
        // b0 was removed with its entry, and the button that should have become b0 is the one
        // deleted above, so this number stays empty.
        QVERIFY(!Btn(0));
        // The old b2 and b3 must now be b1 and b2 and open f2 and f3, which is the index plus one.
        for (int i : {1, 2}) {
            QToolButton *b = Btn(i);
            QVERIFY(b);
            QCOMPARE(b->property("Tag").toInt(), i);
            QCOMPARE(b->x(), i * 25);
            QCOMPARE(b->toolTip(), Find<TMyList>("FastRunLst")->Items()[i]->Caption);
            b->click();
            QCOMPARE(app->shell.calls.back().path,
                     m_dir->File(QStringLiteral("f%1.txt").arg(i + 1)));
        }
    }

    void removingTheOnlyEntryDeletesTheFile()
    {
        const QString a = m_dir->MakeFile(QStringLiteral("a.txt"));
        auto app = Start({{QStringLiteral("A"), a, QString()}});
        FastRunFrm->SetBar(&Bar());
        FastRunFrm->FormShow();
        FastRunFrm->ListBox1->setCurrentRow(0);
        FastRunFrm->SpeedButton2Click();
        VerifyRow({});
        // The last removal deletes the file instead of leaving an empty one.
        QVERIFY(!QFile::exists(app->programDir.File(QStringLiteral("FastRun.lst"))));
        // The next start shows an empty bar.
        FreeForms();
        // The forms are built anew on the same program folder, since app is still alive.
        CreateForms();
        VerifyRow({});
    }
};

// The test class is declared in this source file, so its moc output has to be included after it;
// without that the class would not link.
QTEST_MAIN(TestQuickLaunch)
#include "tst_gui_quicklaunch.moc"
