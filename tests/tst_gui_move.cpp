/*
 * Moves files between the two panes of the real window by key, toolbar, menu and drop, and
 * compares the folders on disk and the questions asked with what a move has to leave. Tests that
 * start from a pane list the target first and the source last, because the focus decides which
 * pane is moved from, and they queue the answer to the question before starting. Where a second
 * file system is needed, a tmpfs is mounted in a mount namespace entered once for the whole run,
 * and mounts are cleared after each test.
 */
#include "CoreSupport.h"
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <unistd.h>

using CoreSupport::ReadAll;
using CoreSupport::TMounts;
using CoreSupport::TreeNames;

namespace {

/// Lists \a folder in the pane of \a side and selects \a names there, the focus in that list.
bool Show(int side, const QString &folder, const QStringList &names)
{
    // The focus goes along with every call, so of two calls the later one sets the pane that the
    // next key acts on. An empty list of names just lists the folder.
    return ShowAndSelect(PaneList(side), folder, names);
}

} // namespace

class TestGuiMove : public QObject
{
    Q_OBJECT
    TMounts m_mounts;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        // Our own mount namespace: the test's file systems vanish with it, whatever happens.
        m_mounts.Enter();
    }
    // Runs after every test and data row, also after one that failed or was skipped, so no mount
    // is carried over to the next.
    void cleanup() { m_mounts.Clear(); }

    // "key" stands for Shift+F5; any other value is the object name of the button or menu action
    // to use. fromRight tells which pane is the source.
    void moveCommand_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fromRight");
        QTest::newRow("Shift+F5 left") << "key" << false;
        QTest::newRow("Shift+F5 right") << "key" << true;
        QTest::newRow("toolbar") << "MoveBtn" << false;
        QTest::newRow("left menu") << "MoveMenu1" << false;
        QTest::newRow("right menu") << "MoveMenu2" << true;
    }
    void moveCommand()
    {
        QFETCH(QString, how);
        QFETCH(bool, fromRight);
        TAppFixture app;
        TTestDir src, dst;
        src.MakeFile(QStringLiteral("a.txt"), "a");
        src.MakeFile(QStringLiteral("sub/in.txt"), "in");
        src.MakeFile(QStringLiteral("stays.txt"), "stays");
        dst.MakeFile(QStringLiteral("old.txt"), "old");
        // Panes are numbered 0 and 1, so 1 - from is the opposite one: 1 for a move from the left,
        // 0 from the right.
        const int from = fromRight ? 1 : 0;
        QVERIFY(Show(1 - from, dst.Path(), {}));
        QVERIFY(Show(from, src.Path(), {QStringLiteral("a.txt"), QStringLiteral("sub")}));
        // Has to be set before the command, which asks its question while it is being handled.
        app.dialogs.messageAnswers = {Mb::IdYes};
        if (how == QLatin1String("key"))
            QTest::keyClick(PaneList(from), Qt::Key_F5, Qt::ShiftModifier);
        else if (how == QLatin1String("MoveBtn"))
            Find<QToolButton>("MoveBtn")->click();
        else
            MainForm->findChild<QAction *>(how)->trigger();
        // Allows the jobs a minute rather than the default few seconds of QTRY_COMPARE, so a slow
        // machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().caption, QStringLiteral("Подтверждаете перемещение?"));
        // "sub" comes before a.txt although it was selected second: the names follow the order of
        // the pane, folders first. They are divided by carriage returns, and the target path
        // closes the text.
        QCOMPARE(app.dialogs.shown.front().text,
                 QStringLiteral("перемещаемые файлы:\r\rsub\ra.txt\r\rкуда:\r") + dst.Path());
        // The folder has arrived with its content, and old.txt, which was there before, is
        // untouched.
        QCOMPARE(TreeNames(dst.Path()), QStringList({"a.txt", "old.txt", "sub", "sub/in.txt"}));
        QCOMPARE(TreeNames(src.Path()), QStringList{"stays.txt"});
        // Both panes show what they hold now.
        QTRY_COMPARE(Captions(PaneList(from)), QStringList({"[..]", "stays.txt"}));
        QTRY_COMPARE(Captions(PaneList(1 - from)),
                     QStringList({"[..]", "sub", "a.txt", "old.txt"}));
    }

    // The question is the only dialog, and after No both trees have to be as they were, with no
    // message following.
    void moveAnsweredNoMovesNothing()
    {
        TAppFixture app;
        TTestDir src, dst;
        src.MakeFile(QStringLiteral("a.txt"), "a");
        QVERIFY(Show(1, dst.Path(), {}));
        QVERIFY(Show(0, src.Path(), {QStringLiteral("a.txt")}));
        app.dialogs.messageAnswers = {Mb::IdNo};
        QTest::keyClick(PaneList(0), Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(TreeNames(src.Path()), QStringList{"a.txt"});
        QCOMPARE(TreeNames(dst.Path()), QStringList{});
    }

    // Onto itself or into its own sub-folder: refused with a message, nothing moves.
    void refusedMoves_data()
    {
        QTest::addColumn<QString>("target"); // of the right pane, under the tree
        QTest::addColumn<QString>("words");
        // An empty target puts both panes on the same folder, so "sub" would land where it already
        // is. The other row aims at a folder inside the one being moved.
        QTest::newRow("onto itself") << ""
                                     << "сам в себя";
        QTest::newRow("into its own sub-folder") << "sub/deeper/"
                                                 << "вложенную папку";
    }
    void refusedMoves()
    {
        QFETCH(QString, target);
        QFETCH(QString, words);
        TAppFixture app;
        TTestDir tree;
        tree.MakeFile(QStringLiteral("sub/deeper/x.txt"), "x");
        // The target is appended to the path as it stands, which works because Path() ends with a
        // slash.
        QVERIFY(Show(1, tree.Path() + target, {}));
        QVERIFY(Show(0, tree.Path(), {QStringLiteral("sub")}));
        const QStringList before = TreeNames(tree.Path());
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5, Qt::ShiftModifier);
        // The first dialog is the usual question, answered Yes, and the second the refusal. So the
        // check comes after the confirmation, and the refusal is the last one shown.
        QCOMPARE(app.dialogs.shown.size(), 2);
        QVERIFY2(app.dialogs.shown.back().text.contains(words),
                 qPrintable(app.dialogs.shown.back().text));
        QCOMPARE(TreeNames(tree.Path()), before);
    }

    // Across two file systems: copied, then each source removed.
    void acrossTwoFileSystems()
    {
        TAppFixture app;
        TTestDir src, base;
        const QString other = base.File(QStringLiteral("disk/"));
        // A rename cannot cross from one file system to another, so a tmpfs as target forces the
        // data to be copied. Mounting needs rights the run may lack; then the test is skipped, not
        // failed.
        if (!m_mounts.Tmpfs(other, "16m"))
            QSKIP("needs root to mount a tmpfs");
        // 3 << 20 is 3145728 bytes, well within the 16 MB of the target, so space plays no part
        // here.
        src.MakeFile(QStringLiteral("big.bin"), QByteArray(3 << 20, 'b'));
        src.MakeFile(QStringLiteral("tree/a/1.txt"), "1");
        src.MakeFile(QStringLiteral("tree/2.txt"), "2");
        QVERIFY(Show(1, other, {}));
        QVERIFY(Show(0, src.Path(), {QStringLiteral("big.bin"), QStringLiteral("tree")}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(TreeNames(other),
                 QStringList({"big.bin", "tree", "tree/2.txt", "tree/a", "tree/a/1.txt"}));
        // Compares every byte, since a copy cut short would still have the right name in the tree.
        QCOMPARE(ReadAll(other + QStringLiteral("big.bin")), QByteArray(3 << 20, 'b'));
        QCOMPARE(TreeNames(src.Path()), QStringList{});
        QCOMPARE(Find<TCopier>()->Form()->windowTitle(), QStringLiteral("Перемещение файлов"));
    }

    // The target fills up: the file that did not fit leaves no part there and stays, as does
    // what came after it; the message names it.
    void aFullTargetKeepsTheRest()
    {
        TAppFixture app;
        TTestDir src, base;
        const QString small = base.File(QStringLiteral("small/"));
        if (!m_mounts.Tmpfs(small, "1m"))
            QSKIP("needs root to mount a tmpfs");
        // 1.bin fits into the 1048576 bytes of the target, but 400000 + 900000 does not, so 2.bin
        // fails part way. The 1000 bytes of 3.bin would still have found room: that it stays shows
        // that the move ends at the failure and does not go on to the next file.
        src.MakeFile(QStringLiteral("1.bin"), QByteArray(400000, '1'));
        src.MakeFile(QStringLiteral("2.bin"), QByteArray(900000, '2'));
        src.MakeFile(QStringLiteral("3.bin"), QByteArray(1000, '3'));
        QVERIFY(Show(1, small, {}));
        QVERIFY(Show(0, src.Path(),
                     {QStringLiteral("1.bin"), QStringLiteral("2.bin"), QStringLiteral("3.bin")}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(PaneList(0), Qt::Key_F5, Qt::ShiftModifier);
        // The confirmation and then the failure message. The move is over when the key press
        // returns, so nothing has to be waited for before the disk is checked.
        QCOMPARE(app.dialogs.shown.size(), 2);
        QVERIFY2(app.dialogs.shown.back().text.contains(small + QStringLiteral("2.bin")),
                 qPrintable(app.dialogs.shown.back().text));
        QCOMPARE(TreeNames(small), QStringList{"1.bin"});
        QCOMPARE(TreeNames(src.Path()), QStringList({"2.bin", "3.bin"}));
        // The source of the failed file has to be complete, as it is now the only copy.
        QCOMPARE(ReadAll(src.Path() + QStringLiteral("2.bin")), QByteArray(900000, '2'));
        QTRY_COMPARE(Captions(PaneList(0)), QStringList({"[..]", "2.bin", "3.bin"}));
    }

    // A stop half way ("Отменить" in the replace question): what went before is moved whole,
    // the rest is in its place.
    void aStopHalfWay_data()
    {
        QTest::addColumn<bool>("across");
        QTest::newRow("within one file system") << false;
        QTest::newRow("across file systems") << true;
    }
    void aStopHalfWay()
    {
        QFETCH(bool, across);
        TAppFixture app;
        TTestDir src, base;
        const QString target = base.File(QStringLiteral("target/"));
        // Mounts only in the row that asks for it; in the other, target stays an ordinary folder
        // beside the source. mkpath() below makes that folder and leaves an existing one alone.
        if (across && !m_mounts.Tmpfs(target, "16m"))
            QSKIP("needs root to mount a tmpfs");
        QDir().mkpath(target);
        QStringList names;
        for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            names.append(QString::fromLatin1(n));
            src.MakeFile(names.back(), QByteArray("new ") + n);
        }
        // An older c.txt in the target brings up the replace question at the third of four files:
        // a.txt and b.txt are through by then, and d.txt has not been begun.
        QFile taken(target + QStringLiteral("c.txt"));
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("old") == 3);
        taken.close();
        QVERIFY(Show(1, target, {}));
        QVERIFY(Show(0, src.Path(), names));
        app.dialogs.messageAnswers = {Mb::IdYes};
        int asked = 0;
        QTimer answer;
        // The key press below does not return until the move has ended, so the prompt can only be
        // answered from a timer that fires meanwhile. It looks every 5 ms and clicks when the
        // prompt is visible. The captured locals outlive the timer's last tick, as it is stopped
        // before they go.
        connect(&answer, &QTimer::timeout, this, [&] {
            TAskCopyFrm *prompt = Find<TCopier>()->Form()->Prompt();
            if (prompt->isVisible()) {
                ++asked;
                prompt->Btn4->click(); // "Отменить"
            }
        });
        answer.start(5);
        QTest::keyClick(PaneList(0), Qt::Key_F5, Qt::ShiftModifier);
        answer.stop();
        // Once and no more: the stop has to end the whole move, not just pass over c.txt.
        QCOMPARE(asked, 1);
        QCOMPARE(TreeNames(target), QStringList({"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(ReadAll(target + QStringLiteral("a.txt")), QByteArray("new a.txt"));
        QCOMPARE(ReadAll(target + QStringLiteral("c.txt")), QByteArray("old"));
        // c.txt and d.txt are still at the source, and the target keeps its "old" c.txt, so the
        // stopped file was neither replaced nor lost.
        QCOMPARE(TreeNames(src.Path()), QStringList({"c.txt", "d.txt"}));
        QCOMPARE(ReadAll(src.Path() + QStringLiteral("c.txt")), QByteArray("new c.txt"));
    }

    // Shift held at the drop moves; the drop asks its one question, worded for a move.
    void dropWithShiftMoves()
    {
        TAppFixture app;
        TTestDir src, dst;
        const QString file = src.MakeFile(QStringLiteral("one.txt"), "1");
        QVERIFY(Show(0, src.Path(), {}));
        QVERIFY(Show(1, dst.Path(), {}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        // The events below only point to this data and do not own it, so it has to live until both
        // have been handled.
        std::unique_ptr<QMimeData> data(TDragSource::MakeMimeData({file}));
        TPaneView *list = PaneList(1);
        // A point just above the lower edge of the list. The target folder is empty, so this lies
        // below its single row "[..]", and the drop is meant for the folder itself. It is mapped
        // to the main window because that is where the events are sent.
        const QPoint at =
            list->viewport()->mapTo(MainForm, QPoint(20, list->viewport()->height() - 4));
        // Entered first: the window takes a drop only as the drag's target.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::ShiftModifier);
        QApplication::sendEvent(MainForm, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::ShiftModifier);
        QApplication::sendEvent(MainForm, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction); // the source has nothing to delete
        // Waited for, as the question may come only after the drop event has returned. The single
        // queued Yes answers it.
        QTRY_COMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(app.dialogs.shown.front().text.startsWith(QStringLiteral("Переместить файлы:")));
        QTRY_COMPARE(TreeNames(dst.Path()), QStringList{"one.txt"});
        QCOMPARE(TreeNames(src.Path()), QStringList{});
        QTRY_VERIFY(Captions(PaneList(1)).contains(QStringLiteral("one.txt")));
    }
};

QTEST_MAIN(TestGuiMove)
#include "tst_gui_move.moc"
