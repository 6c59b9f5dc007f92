// Marks in the panes as users of dual-pane managers know them, on the real main window: once
// entries are marked, the arrows move the cursor and keep the marks, the commands act on the
// marks, and the viewer follows the cursor.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "viewer/TViewerPage.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// Gives the row of the cursor, which is kept apart from the selection: once there are marks, the
// two may be on different entries. Without a cursor the result is -1.
int CurrentRow(TPaneView *list)
{
    return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

// Joins the captions in the order SelectedIndexes() gives them. The expected texts are in list
// order and are split at commas again later, so no test file may have a comma in its name.
QString SelectedNames(TPaneView *list)
{
    QStringList names;
    for (const int i : list->SelectedIndexes())
        names.append(list->Caption(i));
    return names.join(QLatin1Char(','));
}

// One step of a key sequence: "Down", "Up", "End", "PgDn", "Ins", "S+Down" (Shift), "C+b.txt"
// (Ctrl+click on the entry), "b.txt" (plain click on the entry).
void Step(TPaneView *list, const QString &step)
{
    // A word found in this table is a key; any other is taken as the caption of an entry. A test
    // file must therefore not be called "End" or "Ins".
    static const QHash<QString, Qt::Key> keys = {
        {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("End"), Qt::Key_End},       {QStringLiteral("Home"), Qt::Key_Home},
        {QStringLiteral("PgDn"), Qt::Key_PageDown}, {QStringLiteral("Ins"), Qt::Key_Insert}};
    QString name = step;
    Qt::KeyboardModifiers mods;
    // The prefix is cut off before the table is asked: "S+Down" becomes "Down" with Shift,
    // "C+b.txt" becomes "b.txt" with Ctrl, which is no key and so ends as a click.
    if (name.startsWith(QLatin1String("S+"))) {
        mods = Qt::ShiftModifier;
        name = name.mid(2);
    } else if (name.startsWith(QLatin1String("C+"))) {
        mods = Qt::ControlModifier;
        name = name.mid(2);
    }
    if (keys.contains(name)) {
        QTest::keyClick(list, keys.value(name), mods);
        return;
    }
    // visualRect() answers in coordinates of the viewport, and item views take their mouse events
    // there, so the click goes to the viewport and not to the list. The entry has to be scrolled
    // into view for its centre to be hit.
    const QRect rect = list->visualRect(list->model()->index(Row(list, name), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, rect.center());
}

} // namespace

// Runs the marks against a folder of small files on disk. Shared state is only m_dir, renewed
// around every test and every data row, because a row of arrowsKeepTheMarks ends by deleting files
// that the next row needs again.
class TestMarks : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;

    // Fills the folder, lists it in the left pane and returns that list with the focus, or null if
    // it did not get it. It hands back null because QVERIFY cannot leave a function that returns a
    // value; callers check the result. The fixture has to exist already, as Pane(0) is part of its
    // window.
    TPaneView *Show()
    {
        // Each file holds its own name, "text of a.txt" and so on, by which the viewer test tells
        // whose text is shown.
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            m_dir->MakeFile(QString::fromLatin1(name), QByteArray("text of ") + name);
        Pane(0).GetFileList(m_dir->Path(), QStringLiteral("*.*"));
        TPaneView *list = PaneList(0);
        if (!FocusOn(list))
            return nullptr;
        return list;
    }

private slots:
    void initTestCase() { InitTestApplication(); }
    void init() { m_dir = std::make_unique<TTestDir>(); }
    // The fixture is a local of the test, so the window is gone before the folder it was showing.
    void cleanup() { m_dir.reset(); }

    // In each row, steps are typed from "[..]", marked is the selection they have to leave, and
    // current is the entry under the cursor. "Down Ins" goes to a.txt, marks it and moves on,
    // hence a.txt marked and b.txt current.
    void arrowsKeepTheMarks_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("current");
        // The list starts on "[..]" with nothing selected.
        QTest::newRow("Down, Insert marks the row the arrow went to") << "Down Ins"
                                                                      << "a.txt"
                                                                      << "b.txt";
        QTest::newRow("Insert, then arrows move only the cursor") << "Down Ins Down Down"
                                                                  << "a.txt"
                                                                  << "d.txt";
        QTest::newRow("two marks survive Up, End and Home") << "Down Ins Ins Up End Home"
                                                            << "a.txt,b.txt"
                                                            << "[..]";
        // The five files fit on one page, so Page Down lands on the last of them, e.txt.
        QTest::newRow("Page Down keeps the marks") << "Down Ins PgDn"
                                                   << "a.txt"
                                                   << "e.txt";
        QTest::newRow("Ctrl+click marks, arrows keep them") << "C+b.txt C+d.txt Down Up Up"
                                                            << "b.txt,d.txt"
                                                            << "c.txt";
        QTest::newRow("Shift+arrows mark, plain arrows keep them") << "Down S+Down S+Down Down Down"
                                                                   << "a.txt,b.txt,c.txt"
                                                                   << "e.txt";
        // Down selects a.txt, Shift+Down adds b.txt, two plain arrows reach d.txt without touching
        // either, Insert adds d.txt and steps to e.txt, and Up returns to d.txt.
        QTest::newRow("Insert after Shift+arrows adds to the marks")
            << "Down S+Down Down Down Ins Up"
            << "a.txt,b.txt,d.txt"
            << "d.txt";
        // The click leaves c.txt as an ordinary selection, not a mark. The arrow after it
        // therefore takes the selection along to d.txt.
        QTest::newRow("a plain click ends the marks") << "Down Ins Ins c.txt Down"
                                                      << "d.txt"
                                                      << "d.txt";
        // Without marks an arrow still selects the entry it goes to.
        QTest::newRow("no marks: the arrow selects") << "Down Down"
                                                     << "b.txt"
                                                     << "b.txt";
        // The second Insert falls on a.txt again and unmarks it. With no mark left, the ordinary
        // rule is back: b.txt, where Insert moved the cursor, becomes the selection.
        QTest::newRow("the last mark taken off: the cursor's entry is selected")
            << "Down Ins Up Ins"
            << "b.txt"
            << "b.txt";
    }

    void arrowsKeepTheMarks()
    {
        QFETCH(QString, steps);
        QFETCH(QString, marked);
        QFETCH(QString, current);
        TAppFixture app;
        TPaneView *list = Show();
        QVERIFY(list);
        QCOMPARE(list->Caption(CurrentRow(list)), QStringLiteral("[..]"));
        for (const QString &step : steps.split(QLatin1Char(' ')))
            Step(list, step);
        QCOMPARE(SelectedNames(list), marked);
        QCOMPARE(list->Caption(CurrentRow(list)), current);

        // Delete asks about exactly the marked entries and removes them, whatever the cursor
        // is on.
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(list, Qt::Key_Delete);
        // Rebuilds the whole question: a blank line after the heading, then every name ended by a
        // carriage return. For "a.txt,b.txt" the tail is "a.txt\rb.txt\r". Comparing with a list
        // of one also proves that it was asked only once.
        QString asked = QStringLiteral("удаляемые файлы:\r\r");
        for (const QString &name : marked.split(QLatin1Char(',')))
            asked += name + QLatin1Char('\r');
        QCOMPARE(app.dialogs.Messages(), QStringList{asked});
        // Deleting runs as a job of its own, so the disk may be looked at only when no job is
        // left.
        QTRY_COMPARE(RunningFileJobs(), 0);
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            const QString n = QString::fromLatin1(name);
            // Works in both directions: a marked file has to be gone and an unmarked one has to be
            // there still, including the one under the cursor.
            QCOMPARE(QFile::exists(m_dir->File(n)), !marked.split(QLatin1Char(',')).contains(n));
        }
    }

    // The viewer shows the file the cursor is on, not the first mark; Enter opens it.
    void viewerAndEnterFollowTheCursor()
    {
        TAppFixture app;
        TPaneView *list = Show();
        QVERIFY(list);
        Step(list, QStringLiteral("Down"));
        QTest::keyClick(list, Qt::Key_F3);
        QTRY_COMPARE(Halves().Right(), TRightPage::Viewer);
        QPlainTextEdit *text = Find<TViewerPage>()->memo1;
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("text of a.txt"));
        Step(list, QStringLiteral("Ins")); // marks a.txt, the cursor goes to b.txt
        // Down and Up leave the selection at a.txt throughout, so no selection change could prompt
        // the viewer. It has to react to the cursor, which is back on b.txt.
        Step(list, QStringLiteral("Down"));
        Step(list, QStringLiteral("Up"));
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("text of b.txt"));
        Step(list, QStringLiteral("Down"));
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("text of c.txt"));
        QCOMPARE(SelectedNames(list), QStringLiteral("a.txt"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(app.shell.calls.size(), 1);
        // Enter opened c.txt under the cursor, although a.txt is the only marked entry.
        QCOMPARE(app.shell.calls.front().path, m_dir->File(QStringLiteral("c.txt")));
    }

    // The total is 4 for one folder and three files; "[..]" is not counted. Two Downs pass "sub"
    // and select a.txt, 2048 bytes or 2 KB. Of four Inserts the first only steps off "[..]"; the
    // others mark sub, a.txt and b.txt, and 2048 + 3072 bytes make 5 KB.
    void statusLineTellsTheSelection_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing") << QStringList{} << "Выделено 0 из 4, 0 КБ";
        QTest::newRow("arrows select a file")
            << QStringList{"Down", "Down"} << "Выделено 1 из 4, 2 КБ";
        QTest::newRow("a folder and two files marked")
            << QStringList{"Ins", "Ins", "Ins", "Ins"} << "Выделено 3 из 4, 5 КБ";
        QTest::newRow("everything") << QStringList{"CtrlA"} << "Выделено 4 из 4, 5 КБ";
    }
    void statusLineTellsTheSelection()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, status);
        TTestDir dir;
        dir.MakeDir(QStringLiteral("sub"));
        // An uncounted folder adds nothing to the sum. If these 50000 bytes were included, the
        // rows with "sub" would show over 50 KB instead of 5.
        dir.MakeFile(QStringLiteral("sub/inside.bin"), QByteArray(50000, 'i'));
        dir.MakeFile(QStringLiteral("a.txt"), QByteArray(2048, 'a'));
        dir.MakeFile(QStringLiteral("b.txt"), QByteArray(3072, 'b'));
        dir.MakeFile(QStringLiteral("c.txt"), QByteArray(100, 'c'));
        TAppFixture app;
        TPaneView *list = PaneList(1);
        QVERIFY(ShowAndSelect(list, dir.Path(), {}));
        for (const QString &key : keys) {
            if (key == QLatin1String("CtrlA"))
                QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            else
                Step(list, key);
        }
        QTRY_COMPARE(Pane(1).StatusLine()->text(), status);
    }

    void spaceCountsFolderSizesOnAWorker()
    {
        TTestDir dir;
        dir.MakeFile(QStringLiteral("big/f1"), QByteArray(4096, 'x'));
        dir.MakeFile(QStringLiteral("big/deep/er/f2"), QByteArray(8192, 'x'));
        // A link is counted as itself: its target is never walked into.
        QVERIFY(QFile::link(QStringLiteral("/usr"), dir.File(QStringLiteral("big/usr"))));
        dir.MakeFile(QStringLiteral("small/f"), QByteArray(3000, 'x'));
        dir.MakeFile(QStringLiteral("other/f"), QByteArray(1024, 'x'));
        dir.MakeFile(QStringLiteral("a.txt"), QByteArray(1024, 'a'));
        TAppFixture app;
        TPaneView *list = PaneList(0);
        TPane &pane = Pane(0);
        QVERIFY(ShowAndSelect(list, dir.Path(), {}));
        QCOMPARE(Captions(list), (QStringList{"[..]", "big", "other", "small", "a.txt"}));
        // Looks the row up by name at every call, so it stays right after the list has been read
        // again.
        auto size = [&](const char *name) {
            return list->Model()->Entry(Row(list, QString::fromLatin1(name))).SubText(0);
        };
        QVERIFY(size("big").isEmpty());

        // The current folder.
        Step(list, QStringLiteral("Down"));
        QTest::keyClick(list, Qt::Key_Space);
        // 4096 + 8192 bytes from two depths are exactly 12 KB. Anything taken from behind the link
        // would push the figure up.
        QTRY_COMPARE(size("big"), QStringLiteral("12 KB"));
        QTRY_COMPARE(pane.StatusLine()->text(), QStringLiteral("Выделено 1 из 4, 12 КБ"));
        QVERIFY(size("small").isEmpty());

        // Esc stops a count: nothing is shown for it, later counts still are.
        Step(list, QStringLiteral("Down"));
        QTest::keyClick(list, Qt::Key_Space);
        // Asked without waiting: counting has to be on as soon as Space is handled, and off as
        // soon as Esc is.
        QVERIFY(pane.IsCountingSizes());
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!pane.IsCountingSizes());
        Step(list, QStringLiteral("Down"));
        QTest::keyClick(list, Qt::Key_Space);
        // 3000 bytes are 2.9 KB and show as 2: sizes are rounded down.
        QTRY_COMPARE(size("small"), QStringLiteral("2 KB"));
        // Looked at only after a later count has arrived, so a late result of the stopped one
        // would have had time to show.
        QVERIFY(size("other").isEmpty());

        // The marked folders, one after another; a file among them is left alone. A count is
        // kept across a refresh of the folder.
        for (const char *name : {"[..]", "big", "other", "small"})
            QVERIFY(Row(list, QString::fromLatin1(name)) >= 0);
        // "small" is still selected from the step above. Starting from an empty selection on
        // "[..]", the first of five Inserts only steps down and the other four mark everything
        // else.
        list->clearSelection();
        Step(list, QStringLiteral("Home"));
        for (int i = 0; i < 5; ++i)
            Step(list, QStringLiteral("Ins"));
        QCOMPARE(SelectedNames(list), QStringLiteral("big,other,small,a.txt"));
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(size("other"), QStringLiteral("1 KB"));
        QTRY_VERIFY(!pane.IsCountingSizes());
        // The sum is 12288 + 1024 + 3000 + 1024 = 17336 bytes, 16.9 KB, shown as 16. The file
        // brings its own size, the folders their counted ones.
        QTRY_COMPARE(pane.StatusLine()->text(), QStringLiteral("Выделено 4 из 4, 16 КБ"));
        pane.List();
        QCOMPARE(size("big"), QStringLiteral("12 KB"));
        QVERIFY(size("a.txt") == QStringLiteral("1 KB"));
    }
};

QTEST_MAIN(TestMarks)
#include "tst_gui_marks.moc"
