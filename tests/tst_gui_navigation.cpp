/*
 * Drives the two-pane main window through real widgets and checks what the user would see: path
 * boxes, list captions, menus, dialogs, shell calls and offered drags. A typical test builds a
 * TTree on disk, starts a TAppFixture, lists a folder with List(), then sends keys or mouse events
 * and compares the pane that was used as well as the one that should have stayed put. The fixture
 * records shell and dialog calls, so a test can also prove that nothing was opened or asked. Drag
 * tests add a TDragRecorder before the first press, because it takes the place of the platform's
 * drag loop. Where a listing must not happen, a spy on the model's reset signal is set up after
 * the last intended listing.
 */
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "settings/TOptions.h"
#include "components/TMyList.h"
#include "panes/TPathHistory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

/// A small real folder tree that both panes can list:
/// root/ with sub/ (holding inner/ and x.txt), a.txt, b.txt, c.txt and the program "prog".
struct TTree
{
    // Owns the folder on disk. The strings below are paths into it, so they are of use only while
    // the tree lives.
    TTestDir dir;
    // Each path ends with "/", so tests append a file name directly and call chopped(1) where the
    // bare folder path is wanted.
    QString root, sub, inner;

    // Parents come before their contents: "sub" has to exist when "sub/inner" and "sub/x.txt" are
    // made.
    TTree()
    {
        root = dir.Path();
        sub = dir.MakeDir(QStringLiteral("sub"));
        inner = dir.MakeDir(QStringLiteral("sub/inner"));
        dir.MakeFile(QStringLiteral("sub/x.txt"), "x");
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            dir.MakeFile(QString::fromLatin1(name), name);
        const QString prog = dir.MakeFile(QStringLiteral("prog"), "#!/bin/sh\n");
        // Adds the owner's execute bit to the permissions the file already has, so that "prog"
        // counts as a program while staying readable.
        QFile::setPermissions(prog, QFile::permissions(prog) | QFile::ExeOwner);
    }
};

// Maps the side used in the test tables to a pane index: false is pane 0 on the left, true is pane
// 1 on the right. PathOf() uses the same mapping.
TPaneView *ListOf(bool right)
{
    return right ? PaneList(1) : PaneList(0);
}

QLineEdit *PathOf(bool right)
{
    return right ? PanePathBox(1) : PanePathBox(0);
}

/// Selects exactly the entries named, in the order given.
void Select(TPaneView *list, const QStringList &captions)
{
    // SetSelected() below adds to the selection, so what was selected before has to go first. An
    // empty caption list therefore just clears the selection.
    list->clearSelection();
    for (const QString &c : captions) {
        const int row = Row(list, c);
        // A failed check leaves only this helper: the test is marked as failed, but its body runs
        // on after the call.
        QVERIFY2(row >= 0, qPrintable(c));
        list->SetSelected(row, true);
    }
}

// The result is in viewport coordinates, so mouse events built from it must go to list->viewport()
// and not to the list itself. The caption must be in the list, as the row is not checked here.
QPoint RowCenter(TPaneView *list, const QString &caption)
{
    return list->visualRect(list->Model()->index(Row(list, caption), 0)).center();
}

/// Gives \a widget the keyboard focus inside the active main window.
void List(bool right, const QString &folder)
{
    // Lists through the pane object, without the path box or a key, so a test can set its starting
    // point apart from the input it checks. The mask "*.*" also takes names without a dot, such as
    // "prog".
    PaneOf(ListOf(right)).GetFileList(folder, QStringLiteral("*.*"));
}

/// A double click as the system delivers it: a click, then the second press as a double click.
void DoubleClick(QWidget *target, QPoint pos)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(target, Qt::LeftButton, {}, pos);
}

// Builds one event by hand so that a test controls each press, move and release. The button
// argument is the one that changed, buttons are those held after the event: a move passes
// Qt::NoButton plus the held ones, a release passes the button plus what is still down.
// sendEvent() returns after the handlers have run, so results can be checked at once.
void SendMouse(QWidget *target,
               QEvent::Type type,
               QPoint pos,
               Qt::MouseButton button,
               Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

/// Records the drags that the panes start instead of running the platform's drag loop.
struct TDragRecorder
{
    // Holds copies of what the drag carried, so a test can look at them after the drag object is
    // gone. The recorder fills it by position, so the order of the fields must match the braces in
    // the constructor.
    struct TOffer
    {
        QList<QUrl> urls;
        QString text;
        Qt::DropActions actions;
        Qt::DropAction defaultAction;
        QObject *source;
    };
    QList<TOffer> offers;

    // Installs a runner shared by all panes, so one recorder at a time is the rule: a second one
    // would take over the first one's drags. The lambda keeps this pointer, hence a recorder must
    // not be copied or moved.
    TDragRecorder()
    {
        TDragSource::SetRunner([this](QDrag *drag, Qt::DropActions actions, Qt::DropAction def) {
            offers.append(
                {drag->mimeData()->urls(), drag->mimeData()->text(), actions, def, drag->source()});
            // Answers as if a target had accepted a copy, which lets the code after the drag run
            // to its end.
            return Qt::CopyAction;
        });
    }
    // Puts an empty runner in place, since the installed lambda would otherwise point to a
    // destroyed recorder when a later test drags.
    ~TDragRecorder() { TDragSource::SetRunner({}); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot named like a test plus "_data" fills the table
// first, and the test then runs once for each row. The fixtures are locals of the test body, so
// each row starts with a new folder tree and a new application state.
class TestNavigation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    // ---- entering and leaving folders ---------------------------------------------------

    void entersFolderAndGoesBackByParentEntry_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("left, double click") << false << true;
        QTest::newRow("left, Enter") << false << false;
        QTest::newRow("right, double click") << true << true;
        QTest::newRow("right, Enter") << true << false;
    }
    // Walks root, sub, inner and back through "[..]" twice, checking the path box after each step.
    // Both panes start in the same folder, so an action that reached the wrong pane would show up
    // in the comparison at the end.
    void entersFolderAndGoesBackByParentEntry()
    {
        QFETCH(bool, right);
        QFETCH(bool, byMouse);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        TPaneView *list = ListOf(right);
        TPaneView *other = ListOf(!right);
        const QStringList otherBefore = Captions(other);

        // The mouse way aims at the row in the viewport. The key way selects the entry first,
        // because Enter acts on the selection and not on a position.
        auto open = [&](const QString &caption) {
            if (byMouse) {
                DoubleClick(list->viewport(), RowCenter(list, caption));
            } else {
                Select(list, {caption});
                QTest::keyClick(list, Qt::Key_Return);
            }
        };
        open(QStringLiteral("sub"));
        QCOMPARE(PathOf(right)->text(), tree.sub);
        // The path box alone could change without a listing; an entry that exists only in sub/
        // proves that the list followed.
        QVERIFY(Row(list, QStringLiteral("x.txt")) >= 0);
        open(QStringLiteral("inner"));
        QCOMPARE(PathOf(right)->text(), tree.inner);
        open(QStringLiteral("[..]"));
        QCOMPARE(PathOf(right)->text(), tree.sub);
        open(QStringLiteral("[..]"));
        QCOMPARE(PathOf(right)->text(), tree.root);
        // The other pane stayed where it was.
        QCOMPARE(PathOf(!right)->text(), tree.root);
        QCOMPARE(Captions(other), otherBefore);
        // Folders are entered by the pane itself, without a call to the shell.
        QVERIFY(app.shell.calls.isEmpty());
    }

    void opensFilesThroughTheShell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("document") << "b.txt";
        QTest::newRow("program") << "prog";
    }
    void opensFilesThroughTheShell()
    {
        QFETCH(QString, name);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        // The answer has to be queued before the double click, since the question is asked while
        // the click is being handled.
        app.dialogs.messageAnswers.push_back(Mb::IdYes); // a script asks first: "Запустить"
        DoubleClick(PaneList(0)->viewport(), RowCenter(PaneList(0), name));
        QCOMPARE(app.shell.calls.size(), 1);
        QCOMPARE(app.shell.calls[0].what, QStringLiteral("open"));
        // The shell gets the full path, folder plus name, and not just the caption of the row.
        QCOMPARE(app.shell.calls[0].path, tree.root + name);
        // Opening a file never lists the pane anew.
        QCOMPARE(PanePathBox(0)->text(), tree.root);
    }

    // "First" means the topmost row, not the entry selected first: c.txt is selected before b.txt,
    // yet b.txt is the one opened. Qt::Key_Enter is the keypad key, so this also covers the second
    // Enter key.
    void enterOpensOnlyTheFirstSelected()
    {
        TTree tree;
        TAppFixture app;
        List(true, tree.root);
        Select(PaneList(1), {QStringLiteral("c.txt"), QStringLiteral("b.txt")});
        QTest::keyClick(PaneList(1), Qt::Key_Enter);
        QCOMPARE(app.shell.calls.size(), 1);
        QCOMPARE(app.shell.calls[0].path, tree.root + QStringLiteral("b.txt"));
    }

    void doubleClickOnEmptySpaceDoesNothing()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        TPaneView *list = PaneList(0);
        Select(list, {QStringLiteral("sub")});
        const QRect last = list->visualRect(list->Model()->index(list->Count() - 1, 0));
        // A point 20 pixels under the last row, at the same horizontal position, where no entry
        // lies.
        const QPoint below(last.center().x(), last.bottom() + 20);
        // Guards the test itself: if the rows filled the viewport, the point would fall outside it
        // and the click would prove nothing.
        QVERIFY(list->viewport()->rect().contains(below));
        // Listing the same folder again would leave the path box unchanged, so the model's reset
        // signal is what tells a repeated listing from none.
        QSignalSpy resets(list->Model(), &QAbstractItemModel::modelReset);
        DoubleClick(list->viewport(), below);
        // The click on empty space does have one effect: it drops the selection of "sub".
        QCOMPARE(list->SelCount(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(PanePathBox(0)->text(), tree.root);
        QVERIFY(app.shell.calls.isEmpty());
    }

    void goesUpByButtonAndBackspace_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("left up button") << false << false;
        QTest::newRow("left Backspace") << false << true;
        QTest::newRow("right up button") << true << false;
        QTest::newRow("right Backspace") << true << true;
    }
    // Starts both panes in inner/ and goes up twice, so the used pane passes sub/ and ends in root
    // while the other must still show inner/.
    void goesUpByButtonAndBackspace()
    {
        QFETCH(bool, right);
        QFETCH(bool, byKey);
        TTree tree;
        TAppFixture app;
        List(false, tree.inner);
        List(true, tree.inner);
        TPaneView *list = ListOf(right);
        // The key goes to the list and the click to the button of the same pane; both must lead to
        // the same result.
        auto up = [&] {
            if (byKey)
                QTest::keyClick(list, Qt::Key_Backspace);
            else
                (right ? Pane(1).UpBtn() : Pane(0).UpBtn())->click();
        };
        up();
        QCOMPARE(PathOf(right)->text(), tree.sub);
        QVERIFY(Row(list, QStringLiteral("x.txt")) >= 0);
        up();
        QCOMPARE(PathOf(right)->text(), tree.root);
        QCOMPARE(PathOf(!right)->text(), tree.inner);

        // At "/" there is nowhere to go: nothing is listed again.
        List(right, QStringLiteral("/"));
        QCOMPARE(PathOf(right)->text(), QStringLiteral("/"));
        // Created after "/" was listed, so that listing is not counted and the expected number is
        // zero.
        QSignalSpy resets(list->Model(), &QAbstractItemModel::modelReset);
        up();
        QCOMPARE(PathOf(right)->text(), QStringLiteral("/"));
        QCOMPARE(resets.count(), 0);
    }

    // Backspace with Ctrl and Shift held goes up from sub/ to root just as the plain key does.
    void modifiersDoNotChangeKeys()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.sub);
        QTest::keyClick(PaneList(0), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(PanePathBox(0)->text(), tree.root);
    }

    void vanishedFolderGoesUpButOpensNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("up button") << "button";
        QTest::newRow("Backspace") << "backspace";
        QTest::newRow("Enter on [..]") << "parent";
        QTest::newRow("double click on a file") << "file";
    }
    // The folder is deleted behind the pane's back, which leaves old entries on screen. Three rows
    // go up from there and must end in root; the fourth tries to open a file that no longer exists
    // and must leave path and captions alone. All of them stay silent, without a shell call or a
    // dialog.
    void vanishedFolderGoesUpButOpensNothing()
    {
        QFETCH(QString, how);
        TTree tree;
        TAppFixture app;
        const QString gone = tree.dir.MakeDir(QStringLiteral("gone"));
        tree.dir.MakeFile(QStringLiteral("gone/f.txt"), "f");
        List(false, gone);
        // Has to come after the listing: the pane must still show "f.txt" and "[..]" for the
        // actions below to have something to act on.
        QVERIFY(QDir(gone).removeRecursively());
        TPaneView *list = PaneList(0);
        const QStringList before = Captions(list);
        if (how == QLatin1String("button")) {
            Pane(0).UpBtn()->click();
        } else if (how == QLatin1String("backspace")) {
            QTest::keyClick(list, Qt::Key_Backspace);
        } else if (how == QLatin1String("parent")) {
            Select(list, {QStringLiteral("[..]")});
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            Select(list, {QStringLiteral("f.txt")});
            // Calls the handler of the double click directly, so it works on the selected entry
            // and needs no mouse position.
            PaneOf(list).LVDblClick();
        }
        // Up still leads out of a folder that is gone, to the nearest one that is there.
        if (how == QLatin1String("file")) {
            QCOMPARE(PanePathBox(0)->text(), gone);
            QCOMPARE(Captions(list), before);
        } else {
            QCOMPARE(PanePathBox(0)->text(), tree.root);
            // Root was listed afresh and not restored from memory: the deleted folder is missing
            // and the surviving one is there.
            QVERIFY(Row(list, QStringLiteral("gone")) < 0);
            QVERIFY(Row(list, QStringLiteral("sub")) >= 0);
        }
        QVERIFY(app.shell.calls.isEmpty());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // ---- path and mask boxes -------------------------------------------------------------

    void pathBoxListsOnEnter_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("keypad");
        QTest::newRow("left, Return") << false << false;
        QTest::newRow("right, Return") << true << false;
        QTest::newRow("right, keypad Enter") << true << true;
    }
    // Typing must not list anything before Enter confirms it, and only the pane that owns the box
    // may change.
    void pathBoxListsOnEnter()
    {
        QFETCH(bool, right);
        QFETCH(bool, keypad);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        QLineEdit *box = PathOf(right);
        box->clear();
        // Typed without the trailing "/": the listing adds it.
        QTest::keyClicks(box, tree.inner.chopped(1));
        // The path is typed in full at this point, yet a.txt of the old folder is still listed.
        QCOMPARE(Row(ListOf(right), QStringLiteral("a.txt")) >= 0, true);
        QTest::keyClick(box, keypad ? Qt::Key_Enter : Qt::Key_Return);
        QCOMPARE(box->text(), tree.inner);
        // The folder inner/ is empty, so the parent entry is the whole listing.
        QCOMPARE(Captions(ListOf(right)), QStringList{QStringLiteral("[..]")});
        QCOMPARE(PathOf(!right)->text(), tree.root);
    }

    void maskBoxListsTheFolderWithTheMask_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    // Enter in the mask box lists the folder of the same pane's path box again, now filtered. With
    // "*.txt" the file a.txt stays, and "prog" goes as it has no such ending.
    void maskBoxListsTheFolderWithTheMask()
    {
        QFETCH(bool, right);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        QLineEdit *mask = right ? PaneMaskBox(1) : PaneMaskBox(0);
        mask->clear();
        QTest::keyClicks(mask, QStringLiteral("*.txt"));
        QTest::keyClick(mask, Qt::Key_Return);
        QCOMPARE(mask->text(), QStringLiteral("*.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(Row(list, QStringLiteral("a.txt")) >= 0);
        QCOMPARE(Row(list, QStringLiteral("prog")), -1);
        // Folders always pass a mask.
        QVERIFY(Row(list, QStringLiteral("sub")) >= 0);
        // Each pane has its own mask: the other one still shows the file that this mask hides.
        QVERIFY(Row(ListOf(!right), QStringLiteral("prog")) >= 0);
    }

    // A path that cannot be listed changes nothing: the old captions stay, no dialog appears, and
    // the typed text is left in the box for the user to correct.
    void boxWithNoFolderKeepsEverything()
    {
        TTree tree;
        TAppFixture app;
        List(true, tree.root);
        const QStringList before = Captions(PaneList(1));
        const QString typed = tree.root + QStringLiteral("no such folder");
        PanePathBox(1)->setText(typed);
        QTest::keyClick(PanePathBox(1), Qt::Key_Return);
        QCOMPARE(PanePathBox(1)->text(), typed);
        QCOMPARE(Captions(PaneList(1)), before);
        // A file is no folder either.
        PanePathBox(1)->setText(tree.root + QStringLiteral("a.txt"));
        // Enter goes to the mask box here, which takes the folder from the path box, so a bad path
        // must be turned down on this way in too.
        QTest::keyClick(PaneMaskBox(1), Qt::Key_Return);
        QCOMPARE(Captions(PaneList(1)), before);
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void relativePathBoxBecomesTheWholePath()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        // The current folder belongs to the whole process, so it is kept here and put back before
        // the first check. A failing QCOMPARE returns from the test at once and would skip a later
        // restore.
        const QString cwd = QDir::currentPath();
        // Makes the relative name "sub" lead to the sub/ of the test tree.
        QDir::setCurrent(tree.root);
        PanePathBox(0)->setText(QStringLiteral("sub"));
        QTest::keyClick(PanePathBox(0), Qt::Key_Return);
        // Opening a program changes the current folder: the pane must keep naming its own.
        QDir::setCurrent(tree.inner);
        // Read while the current folder is already another one: a box that still held "sub" would
        // now name a different place, while the full path stays correct.
        const QString shown = PanePathBox(0)->text();
        QDir::setCurrent(cwd);
        QCOMPARE(shown, tree.sub);
        QVERIFY(Row(PaneList(0), QStringLiteral("x.txt")) >= 0);
    }

    // ---- refresh -----------------------------------------------------------------------

    void refreshListsTheFocusedPane_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("left list") << "LeftLV" << true << false;
        QTest::newRow("right list") << "RightLV" << false << true;
        QTest::newRow("a path box") << "LPath" << false << false;
        QTest::newRow("a mask box") << "RMask" << false << false;
    }
    // The focus picks the pane to refresh. With a list focused only that list gains the new file;
    // with a path or mask box focused neither does. The columns left and right say which list is
    // expected to show it.
    void refreshListsTheFocusedPane()
    {
        QFETCH(QString, focus);
        QFETCH(bool, left);
        QFETCH(bool, right);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        QVERIFY(FocusOn(MainForm->findChild<QWidget *>(focus)));
        // Made after both listings, so the name can appear only in a pane that was listed again.
        tree.dir.MakeFile(QStringLiteral("new.txt"));
        Find<QToolButton>("RefreshBtn")->click();
        QCOMPARE(Row(PaneList(0), QStringLiteral("new.txt")) >= 0, left);
        QCOMPARE(Row(PaneList(1), QStringLiteral("new.txt")) >= 0, right);
    }

    // ---- selection snapshot ------------------------------------------------------------

    void selectionSnapshotFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("leftSel");
        QTest::addColumn<QStringList>("rightSel");
        QTest::addColumn<QString>("from"); // the list of the snapshot, empty for none
        QTest::addColumn<QStringList>("names");
        const QStringList none;
        // Selected as c.txt, a.txt but expected as a.txt, c.txt: the snapshot follows the rows of
        // the list and not the order of selecting.
        QTest::newRow("left focused, list order")
            << "LeftLV" << QStringList{"c.txt", "a.txt"} << QStringList{"b.txt"} << "LeftLV"
            << QStringList{"a.txt", "c.txt"};
        QTest::newRow("right focused")
            << "RightLV" << QStringList{"a.txt"} << QStringList{"b.txt", "sub"} << "RightLV"
            << QStringList{"sub", "b.txt"};
        QTest::newRow("parent entry taken like any other")
            << "LeftLV" << QStringList{"a.txt", "[..]"} << none << "LeftLV"
            << QStringList{"[..]", "a.txt"};
        QTest::newRow("focus in a path box")
            << "LPath" << QStringList{"a.txt"} << QStringList{"b.txt"} << "" << none;
        QTest::newRow("left focused, only right selected")
            << "LeftLV" << none << QStringList{"b.txt"} << "" << none;
    }
    // Checks the results of GetSelFN() together: the return value, the pane, the records in
    // SelList and the joined text. The focused list is the only source, so a selection in the
    // other list does not count, and focus in an edit box gives no snapshot at all.
    void selectionSnapshotFollowsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QStringList, leftSel);
        QFETCH(QStringList, rightSel);
        QFETCH(QString, from);
        QFETCH(QStringList, names);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        QVERIFY(FocusOn(MainForm->findChild<QWidget *>(focus)));
        Select(PaneList(0), leftSel);
        Select(PaneList(1), rightSel);
        // Something from an earlier snapshot that a new call must not leave behind.
        Find<TMyList>("SelList")->Items().Add()->Caption = QStringLiteral("stale");

        // The pointer is set only when the call succeeds, so it must not be used before ok is
        // checked.
        TPane *pane = nullptr;
        QString text = QStringLiteral("stale");
        const bool ok = GetSelFN(Pane(0), Pane(1), *Find<TMyList>("SelList"), pane, text);
        TPaneView *list = ok ? pane->LV() : nullptr;
        QCOMPARE(ok, !from.isEmpty());
        QCOMPARE(Find<TMyList>("SelList")->Items().Count(), names.size());
        QString expectedText;
        for (int i = 0; i < names.size(); ++i) {
            const TMyListItem *record = Find<TMyList>("SelList")->Items()[i];
            QCOMPARE(record->Caption, names[i]);
            TPaneView *source = MainForm->findChild<TPaneView *>(from);
            // imageIndex carries the row of the entry in its list, not a picture number.
            QCOMPARE(record->imageIndex, Row(source, names[i]));
            QVERIFY(record->Subitems.isEmpty());
            // Each name is followed by a carriage return, the last one too: a.txt and c.txt give
            // "a.txt\rc.txt\r".
            expectedText += names[i] + QLatin1Char('\r');
        }
        if (ok) {
            QCOMPARE(list->objectName(), from);
            QCOMPARE(text, expectedText);
        } else {
            // In these rows one of the panes does have a selection, so the call clears the old
            // record and text before it finds nothing to take. With no selection in either pane
            // they are left alone, see snapshotKeptWhenNothingIsSelected().
            QVERIFY(text.isEmpty());
            QCOMPARE(list, nullptr);
        }
    }

    // With no selection in either pane the call returns false and touches none of its outputs. The
    // records of the last successful call remain in SelList, so callers must go by the return
    // value and not by whether the list is empty.
    void snapshotKeptWhenNothingIsSelected()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        List(true, tree.root);
        QVERIFY(FocusOn(PaneList(0)));
        Select(PaneList(0), {QStringLiteral("b.txt")});
        TMyList &snapshot = *Find<TMyList>("SelList");
        TPane *pane = nullptr;
        QString names;
        QVERIFY(GetSelFN(Pane(0), Pane(1), snapshot, pane, names));
        PaneList(0)->clearSelection();
        QString again = QStringLiteral("previous");
        // Starts with the right pane although the left one has the focus, so an assignment made by
        // the failing call would be noticed.
        TPane *unchanged = &Pane(1);
        QVERIFY(!GetSelFN(Pane(0), Pane(1), snapshot, unchanged, again));
        QCOMPARE(again, QStringLiteral("previous"));
        QCOMPARE(unchanged, &Pane(1));
        QCOMPARE(Find<TMyList>("SelList")->Items().Count(), 1);
        QCOMPARE(Find<TMyList>("SelList")->Items()[0]->Caption, QStringLiteral("b.txt"));
    }

    // ---- keys of the lists -------------------------------------------------------------

    void functionKeysReachTheirCommands_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("key");
        for (const bool right : {false, true}) {
            const char *side = right ? "right" : "left";
            QTest::addRow("%s F1", side) << right << int(Qt::Key_F1);
            QTest::addRow("%s F3", side) << right << int(Qt::Key_F3);
            QTest::addRow("%s F4", side) << right << int(Qt::Key_F4);
        }
    }
    // Both panes must react alike: F3 turns the right half into the viewer and F4 the left half
    // into the search page, whichever list had the key. F1 leaves its trace in a message instead.
    void functionKeysReachTheirCommands()
    {
        QFETCH(bool, right);
        QFETCH(int, key);
        TTree tree;
        TAppFixture app;
        List(right, tree.root);
        QVERIFY(FocusOn(ListOf(right)));
        QTest::keyClick(ListOf(right), Qt::Key(key));
        switch (key) {
        case Qt::Key_F1:
            QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Файл справки не найден")});
            break;
        case Qt::Key_F3:
            QCOMPARE(Halves().Right(), TRightPage::Viewer);
            QCOMPARE(Halves().Left(), TLeftPage::Files);
            break;
        case Qt::Key_F4:
            QCOMPARE(Halves().Left(), TLeftPage::Search);
            QCOMPARE(Halves().Right(), TRightPage::Files);
            break;
        }
        if (key != Qt::Key_F1)
            QVERIFY(app.dialogs.shown.isEmpty());
        // Switching a page or showing a message must not move the pane to another folder.
        QCOMPARE(PathOf(right)->text(), tree.root);
    }

    void commandsOfLaterWorkDoNothingYet_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F10, no command") << int(Qt::Key_F10);
    }
    void commandsOfLaterWorkDoNothingYet()
    {
        QFETCH(int, key);
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        // Gives a command something to work on, so that "nothing happened" is not merely the
        // effect of an empty selection.
        Select(PaneList(0), {QStringLiteral("a.txt")});
        QTest::keyClick(PaneList(0), Qt::Key(key));
        QCOMPARE(PanePathBox(0)->text(), tree.root);
        QCOMPARE(Halves().Left(), TLeftPage::Files);
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(app.shell.calls.isEmpty());
    }

    void f2EditRenamesTheEntry_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    // Runs the whole way from F2 through the editor in the list to the file on disk. Of two
    // selected entries only the upper one, b.txt, is edited.
    void f2EditRenamesTheEntry()
    {
        QFETCH(bool, right);
        TTree tree;
        TAppFixture app;
        List(right, tree.root);
        TPaneView *list = ListOf(right);
        QVERIFY(FocusOn(list));
        Select(list, {QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        QTest::keyClick(list, Qt::Key_F2);
        // The view deletes its editor when the edit ends.
        QPointer<QLineEdit> editor = list->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("b.txt"));
        editor->setText(QStringLiteral("renamed.txt"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Either outcome counts as closed: the guarded pointer becomes null once the editor is
        // deleted, and until then it may just be hidden. The macro runs the event loop while it
        // waits, which a deferred deletion needs.
        QTRY_VERIFY(!editor || !editor->isVisible());
        // Through the rename command (failures: tst_gui_fileops).
        QTRY_VERIFY(Row(list, QStringLiteral("renamed.txt")) >= 0);
        QCOMPARE(Row(list, QStringLiteral("b.txt")), -1);
        // The list alone could show a new name without a rename, so the disk is checked for both
        // the old and the new one.
        QVERIFY(!QFile::exists(tree.root + QStringLiteral("b.txt")));
        QVERIFY(QFile::exists(tree.root + QStringLiteral("renamed.txt")));
    }

    void f2WithNothingSelectedOpensNoEdit()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.root);
        PaneList(0)->clearSelection();
        QTest::keyClick(PaneList(0), Qt::Key_F2);
        const QLineEdit *editor = PaneList(0)->viewport()->findChild<QLineEdit *>();
        // No editor at all and a hidden one are equally good: what matters is that none is open.
        QVERIFY(!editor || !editor->isVisible());
    }

    // ---- path history ------------------------------------------------------------------

    void rememberAndChooseInThePaneOfTheButton_data()
    {
        QTest::addColumn<bool>("rightButton"); // which history button opens the menu
        QTest::addColumn<int>("mouseButton");
        QTest::newRow("left history, left mouse button") << false << int(Qt::LeftButton);
        QTest::newRow("left history, right mouse button") << false << int(Qt::RightButton);
        QTest::newRow("right history, right mouse button") << true << int(Qt::RightButton);
        QTest::newRow("right history, middle mouse button") << true << int(Qt::MiddleButton);
    }
    // Remembers a folder in the left pane, then picks it from the menu opened by either history
    // button. The data rows vary the mouse button, as each of the three opens the menu.
    void rememberAndChooseInThePaneOfTheButton()
    {
        QFETCH(bool, rightButton);
        QFETCH(int, mouseButton);
        TTree tree;
        const QString amp = tree.dir.MakeDir(QStringLiteral("Tom & Jerry"));
        tree.dir.MakeFile(QStringLiteral("Tom & Jerry/cat.txt"));
        TAppFixture app;
        const QString histFile = app.programDir.File(QStringLiteral("HistList.lst"));

        List(false, amp);
        Pane(0).RemBtn()->click();
        QCOMPARE(Find<TPathHistory>()->HistList()->actions().size(), 1);
        QAction *item = Find<TPathHistory>()->HistList()->actions().first();
        // A single "&" in a menu text marks a shortcut letter and would not be shown. "Tom &
        // Jerry/" therefore becomes "Tom && Jerry/" in the item, while the stored path keeps the
        // single sign.
        QCOMPARE(item->text(), QString(amp).replace(QStringLiteral("&"), QStringLiteral("&&")));
        QCOMPARE(Find<TPathHistory>()->HistPaths(), QStringList{amp});
        QFile file(histFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds UTF-8 text with one path to a line, each closed by CR LF, the last one
        // included.
        QCOMPARE(file.readAll(), (amp + QStringLiteral("\r\n")).toUtf8());
        file.close();

        // The focus plays no part: the button that opened the menu chooses the pane.
        List(false, tree.root);
        List(true, tree.sub);
        // Focuses the pane that must not change, so a choice that followed the focus would fail
        // the checks below.
        QVERIFY(FocusOn(rightButton ? PaneList(0) : PaneList(1)));
        QToolButton *hist = rightButton ? Pane(1).HistBtn() : Pane(0).HistBtn();
        // Sends only a release, without a press before it: the release over the button is what
        // opens the menu.
        QTest::mouseRelease(hist, Qt::MouseButton(mouseButton), {}, hist->rect().center());
        QTRY_VERIFY(Find<TPathHistory>()->HistList()->isVisible());
        // The menu is shared by both panes. Its Tag property holds the index of the pane whose
        // button opened it, and choosing an item reads the target from there.
        QCOMPARE(Find<TPathHistory>()->HistList()->property("Tag").toInt(), rightButton ? 1 : 0);
        item->trigger();
        Find<TPathHistory>()->HistList()->hide();
        QCOMPARE(PathOf(rightButton)->text(), amp);
        QCOMPARE(Captions(ListOf(rightButton)), (QStringList{"[..]", "cat.txt"}));
        QCOMPARE(PathOf(!rightButton)->text(), rightButton ? tree.root : tree.sub);
    }

    void releaseOutsideTheButtonOpensNothing()
    {
        TAppFixture app;
        QToolButton *hist = Pane(0).HistBtn();
        // The point lies 30 pixels past the button's width, as when the user presses the button
        // and drags away before letting go.
        QTest::mouseRelease(hist, Qt::LeftButton, {}, QPoint(hist->width() + 30, 5));
        QVERIFY(!Find<TPathHistory>()->HistList()->isVisible());
    }

    // Entries are not merged: remembering the same folder twice gives two equal paths in memory
    // and two equal lines in the file.
    void rememberingTwiceGivesTwoItems()
    {
        TTree tree;
        TAppFixture app;
        List(true, tree.sub);
        Pane(1).RemBtn()->click();
        Pane(1).RemBtn()->click();
        QCOMPARE(Find<TPathHistory>()->HistPaths(), (QStringList{tree.sub, tree.sub}));
        QFile file(app.programDir.File(QStringLiteral("HistList.lst")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), (tree.sub + "\r\n" + tree.sub + "\r\n").toUtf8());
    }

    // The remembered path comes from the last listing and not from the text in the box. Two
    // different unconfirmed texts, one of them naming an existing file, both lead to sub/ being
    // kept.
    void rememberTakesTheListedFolderNotTypedText()
    {
        TTree tree;
        TAppFixture app;
        List(false, tree.sub);
        // Typed but never confirmed: the pane still lists sub/, and that is what is kept.
        PanePathBox(0)->setText(tree.root + QStringLiteral("typed but not there/"));
        Pane(0).RemBtn()->click();
        PanePathBox(0)->setText(tree.root + QStringLiteral("a.txt"));
        Pane(0).RemBtn()->click();
        QCOMPARE(Find<TPathHistory>()->HistPaths(), QStringList({tree.sub, tree.sub}));
        // A listed folder that is gone is not kept.
        List(true, tree.inner);
        // Removed after it was listed, so the pane still names it. The history must stay at two
        // entries, and no dialog says why.
        QVERIFY(QDir(tree.inner).removeRecursively());
        Pane(1).RemBtn()->click();
        QCOMPARE(Find<TPathHistory>()->HistPaths(), QStringList({tree.sub, tree.sub}));
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void historyLoadsAtStartUpAndIsSavedWhole()
    {
        TTree tree;
        const QString amp = tree.dir.MakeDir(QStringLiteral("R&D"));
        const QString cyr = tree.dir.MakeDir(QStringLiteral("Документы"));
        const QString vanished = tree.root + QStringLiteral("vanished/");
        // LF and CR LF line ends mixed, an empty line in the middle.
        const QByteArray content = (amp + "\r\n\r\n" + vanished + "\n" + cyr + "\r\n").toUtf8();
        // The callback gets the program folder before the application starts up, which is the only
        // moment to place a history file that the start will read.
        TAppFixture app([&](const QString &programDir) {
            QFile f(programDir + QStringLiteral("HistList.lst"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        });
        // The content has four lines and gives four entries. The empty line counts as one, so the
        // indexes of items and paths stay in step, while the line end after the last path adds no
        // fifth.
        QCOMPARE(Find<TPathHistory>()->HistPaths(), (QStringList{amp, QString(), vanished, cyr}));
        const QList<QAction *> items = Find<TPathHistory>()->HistList()->actions();
        QCOMPARE(items[0]->text(), tree.root + QStringLiteral("R&&D/"));
        QCOMPARE(items[3]->text(), cyr);

        List(false, tree.root);
        const QStringList before = Captions(PaneList(0));
        // No button opened the menu here, so the target pane, 0 for the left, is set by hand
        // before the items are triggered.
        Find<TPathHistory>()->HistList()->setProperty("Tag", 0);
        // Such entries stay in the menu, but choosing them leaves the pane as it was and shows no
        // dialog.
        for (const int i : {1, 2}) { // the empty line and the folder that is gone
            items[i]->trigger();
            QCOMPARE(PanePathBox(0)->text(), tree.root);
            QCOMPARE(Captions(PaneList(0)), before);
        }
        QVERIFY(app.dialogs.shown.isEmpty());
        items[0]->trigger();
        QCOMPARE(PanePathBox(0)->text(), amp);
        items[3]->trigger();
        QCOMPARE(PanePathBox(0)->text(), cyr);

        // Remembering rewrites the whole list, the empty line and the lost folder included.
        Pane(0).RemBtn()->click();
        QFile file(app.programDir.File(QStringLiteral("HistList.lst")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Four loaded entries plus the newly remembered one make five lines. The plain LF after
        // the vanished folder has become CR LF, so loading and saving evens out the line ends.
        QCOMPARE(file.readAll(),
                 (amp + "\r\n\r\n" + vanished + "\r\n" + cyr + "\r\n" + cyr + "\r\n").toUtf8());
    }

    void historyFileThatCannotBeWrittenIsReported()
    {
        TTree tree;
        TAppFixture app;
        // A folder in the file's place can be neither replaced nor written.
        QVERIFY(QDir().mkpath(app.programDir.File(QStringLiteral("HistList.lst"))));
        List(false, tree.root);
        Pane(0).RemBtn()->click();
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY2(app.dialogs.Errors()[0].contains(QStringLiteral("HistList.lst")),
                 qPrintable(app.dialogs.Errors()[0]));
    }

    void historyFileThatCannotBeReadIsReportedAndEndsTheStartUpSequence()
    {
        TAppFixture app([](const QString &programDir) {
            // Here the folder is in place before the start, so it is reading that fails and not
            // writing.
            QVERIFY(QDir().mkpath(programDir + QStringLiteral("HistList.lst")));
        });
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY(app.dialogs.Errors()[0].contains(QStringLiteral("HistList.lst")));
        QVERIFY(Find<TPathHistory>()->HistList()->actions().isEmpty());
        // The steps after the history are skipped; showing the window still lists the panes.
        QVERIFY(Options().ImageExts.isEmpty());
        QCOMPARE(PanePathBox(0)->text(), QStringLiteral("/"));
        QVERIFY(PaneList(0)->Count() > 0);
    }

    // ---- dragging files out ------------------------------------------------------------

    void dragStartsAtTenPixels_data()
    {
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("drags");
        const int left = Qt::LeftButton, right = Qt::RightButton, none = Qt::NoModifier;
        // Each axis is measured by itself: (9, 9) is about 12.7 pixels away in a straight line and
        // still starts nothing, while 10 along one axis is enough, in any of the four directions.
        QTest::newRow("9 both ways") << QPoint(9, 9) << left << none << false;
        QTest::newRow("-9 both ways") << QPoint(-9, -9) << left << none << false;
        QTest::newRow("10 right") << QPoint(10, 0) << left << none << true;
        QTest::newRow("10 down") << QPoint(0, 10) << left << none << true;
        QTest::newRow("10 left") << QPoint(-10, 3) << left << none << true;
        QTest::newRow("10 up") << QPoint(0, -10) << left << none << true;
        QTest::newRow("right mouse button") << QPoint(10, 0) << right << none << true;
        // The rows from here on move 20 pixels, well past the limit, so that only the modifier or
        // the choice of buttons can be what prevents the drag.
        QTest::newRow("Ctrl") << QPoint(20, 0) << left << int(Qt::ControlModifier) << false;
        QTest::newRow("Shift") << QPoint(20, 0) << left << int(Qt::ShiftModifier) << false;
        QTest::newRow("Alt") << QPoint(20, 0) << right << int(Qt::AltModifier) << false;
        QTest::newRow("two buttons") << QPoint(20, 0) << (left | right) << none << false;
        QTest::newRow("middle button") << QPoint(20, 0) << int(Qt::MiddleButton) << none << false;
    }
    // Sends press, move and release on a selected entry and counts the offers. The movement is
    // taken from the point of the press.
    void dragStartsAtTenPixels()
    {
        QFETCH(QPoint, move);
        QFETCH(int, buttons);
        QFETCH(int, modifiers);
        QFETCH(bool, drags);
        TTree tree;
        TAppFixture app;
        TDragRecorder recorder;
        List(false, tree.root);
        TPaneView *list = PaneList(0);
        Select(list, {QStringLiteral("b.txt")});
        const QPoint start = RowCenter(list, QStringLiteral("b.txt"));
        const auto mouseButtons = Qt::MouseButtons(buttons);
        // The press can name just one button, so with both held the left one is taken. The second
        // button then shows up in the state of the move, which is enough to prevent the drag.
        const Qt::MouseButton pressed = mouseButtons & Qt::LeftButton    ? Qt::LeftButton
                                        : mouseButtons & Qt::RightButton ? Qt::RightButton
                                                                         : Qt::MiddleButton;
        const auto mods = Qt::KeyboardModifiers(modifiers);
        SendMouse(list->viewport(), QEvent::MouseButtonPress, start, pressed, pressed, mods);
        SendMouse(list->viewport(), QEvent::MouseMove, start + move, Qt::NoButton, mouseButtons,
                  mods);
        QCOMPARE(recorder.offers.size(), drags ? 1 : 0);
        // Ends the press in each row, so no half-finished drag is left in the list when the window
        // is closed.
        SendMouse(list->viewport(), QEvent::MouseButtonRelease, start + move, pressed, Qt::NoButton,
                  mods);
        // A right press that did not become a drag shows the popup menu on release, and an open
        // menu must not outlive the row.
        Find<QMenu>("PopupMenu1")->hide();
    }

    void dragOffersTheSelectedPathsInListOrder_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    // Selected as c.txt, sub, a.txt but offered as sub, a.txt, c.txt, the order of the rows. The
    // same paths go out twice, as file URLs and as plain text with one path to a line.
    void dragOffersTheSelectedPathsInListOrder()
    {
        QFETCH(bool, right);
        TTree tree;
        TAppFixture app;
        TDragRecorder recorder;
        List(right, tree.root);
        TPaneView *list = ListOf(right);
        Select(list, {QStringLiteral("c.txt"), QStringLiteral("sub"), QStringLiteral("a.txt")});
        const QStringList before = Captions(list);
        QSignalSpy resets(list->Model(), &QAbstractItemModel::modelReset);
        // Pressing on one of several selected entries keeps them all for the drag.
        const QPoint start = RowCenter(list, QStringLiteral("c.txt"));
        SendMouse(list->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton,
                  Qt::LeftButton);
        // Four pixels are below the limit, so nothing is offered yet, and the press stays pending
        // for the next move.
        SendMouse(list->viewport(), QEvent::MouseMove, start + QPoint(4, 0), Qt::NoButton,
                  Qt::LeftButton);
        QCOMPARE(recorder.offers.size(), 0);
        // Counted from the press and not from the move before: 12 pixels across reach the limit,
        // though this step alone covers only 8.
        SendMouse(list->viewport(), QEvent::MouseMove, start + QPoint(12, 8), Qt::NoButton,
                  Qt::LeftButton);
        QCOMPARE(recorder.offers.size(), 1);
        const TDragRecorder::TOffer &offer = recorder.offers[0];
        // The folder is offered without its trailing "/", unlike the paths the panes use among
        // themselves.
        const QStringList paths = {tree.sub.chopped(1), tree.root + QStringLiteral("a.txt"),
                                   tree.root + QStringLiteral("c.txt")};
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(QUrl::fromLocalFile(p));
        QCOMPARE(offer.urls, urls);
        QCOMPARE(offer.text, paths.join(QLatin1Char('\n')));
        // Copy is the only action on offer, so a target cannot ask for the files to be moved.
        QCOMPARE(offer.actions, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(offer.defaultAction, Qt::CopyAction);
        QCOMPARE(offer.source, list);
        // After the drop the pane is as it was: not listed again.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(Captions(list), before);
        QCOMPARE(PathOf(right)->text(), tree.root);
    }

    // The parent entry is dropped from the offer even when the drag starts on it. If nothing else
    // is selected, no drag starts at all, so the count stays at one after the second try.
    void dragLeavesOutTheParentEntry()
    {
        TTree tree;
        TAppFixture app;
        TDragRecorder recorder;
        List(false, tree.sub);
        TPaneView *list = PaneList(0);
        const QPoint start = RowCenter(list, QStringLiteral("[..]"));
        // Uses the right button with a 15 pixel move down and hides the menu at the end, because
        // the second try ends as a plain right click.
        auto drag = [&] {
            SendMouse(list->viewport(), QEvent::MouseButtonPress, start, Qt::RightButton,
                      Qt::RightButton);
            SendMouse(list->viewport(), QEvent::MouseMove, start + QPoint(0, 15), Qt::NoButton,
                      Qt::RightButton);
            SendMouse(list->viewport(), QEvent::MouseButtonRelease, start, Qt::RightButton,
                      Qt::NoButton);
            Find<QMenu>("PopupMenu1")->hide();
        };
        Select(list, {QStringLiteral("[..]"), QStringLiteral("x.txt")});
        drag();
        QCOMPARE(recorder.offers.size(), 1);
        QCOMPARE(recorder.offers[0].urls, QList<QUrl>{QUrl::fromLocalFile(tree.sub + "x.txt")});
        Select(list, {QStringLiteral("[..]")});
        drag();
        QCOMPARE(recorder.offers.size(), 1);
    }

    // A right press can become either a menu or a drag, and which one is known only at the release
    // or at the move. The list therefore holds back the request for the menu until then.
    void rightPressShowsTheMenuOnReleaseUnlessADragStarted()
    {
        TTree tree;
        TAppFixture app;
        TDragRecorder recorder;
        List(false, tree.root);
        TPaneView *list = PaneList(0);
        QSignalSpy menus(list, &QWidget::customContextMenuRequested);
        const QPoint at = RowCenter(list, QStringLiteral("a.txt"));
        auto pressWithMenu = [&] {
            SendMouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton,
                      Qt::RightButton);
            // X11 asks for the context menu right after the press.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &menu);
        };
        pressWithMenu();
        // The request arrived while the button was still down, so it must have no visible effect
        // yet.
        QCOMPARE(menus.count(), 0);
        SendMouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        QCOMPARE(menus.count(), 1);
        // The menu belongs at the place of the press, in the coordinates the signal hands on.
        QCOMPARE(menus[0][0].toPoint(), at);
        QVERIFY(Find<QMenu>("PopupMenu1")->isVisible());
        Find<QMenu>("PopupMenu1")->hide();
        // Nothing was selected before, so the right press itself selected the entry the menu will
        // act on.
        QCOMPARE(list->SelCount(), 1);
        QCOMPARE(list->FirstSelected(), Row(list, QStringLiteral("a.txt")));

        pressWithMenu();
        SendMouse(list->viewport(), QEvent::MouseMove, at + QPoint(10, 0), Qt::NoButton,
                  Qt::RightButton);
        QCOMPARE(recorder.offers.size(), 1);
        SendMouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        // The move of 10 pixels turned the second press into a drag, which uses up the held-back
        // request: the count still stands at the one from the first press.
        QCOMPARE(menus.count(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class has Q_OBJECT inside a
// source file, so the generated code has to be included after it.
QTEST_MAIN(TestNavigation)
#include "tst_gui_navigation.moc"
