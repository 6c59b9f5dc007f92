// Going back and forward, the saved paths from the keyboard and the path box's keys, on the
// real main window.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

TPane &PaneOf(int side)
{
    return Pane(side);
}

// The key is an int because the data-driven test keeps its keys in int columns; it becomes a
// Qt::Key again here.
void Key(int side, int key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(PaneList(side), Qt::Key(key), mods);
}

// The texts come in menu order, so comparing them with a list checks the entries, their order and
// that there are no extra ones.
QStringList ActionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts.append(a->text());
    return texts;
}

} // namespace

// Where a test needs folders of its own, it creates the TTestDir before the TAppFixture. Locals
// are destroyed in reverse order, so the window is gone before the folders it shows.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void backAndForwardPerPane()
    {
        TTestDir dir;
        // Folder() reports paths with a slash at the end, so one is added to what MakeDir returns;
        // the comparisons below are of whole strings.
        const QString root = dir.Path(), a = dir.MakeDir(QStringLiteral("a")) + QLatin1Char('/'),
                      b = dir.MakeDir(QStringLiteral("a/b")) + QLatin1Char('/'),
                      c = dir.MakeDir(QStringLiteral("c")) + QLatin1Char('/');
        TAppFixture app;
        TPane &left = PaneOf(0);
        QVERIFY(FocusOn(PaneList(0)));
        // The folder the pane started in is part of its trail too, and turns up as the oldest
        // entry in the menu below.
        const QString start = left.Folder();
        for (const QString &folder : {root, a, b})
            left.GetFileList(folder, QStringLiteral("*.*"));
        PaneOf(1).GetFileList(c, QStringLiteral("*.*"));

        // The trail is now start, root, a, b with b current. Two steps back reach root, and one
        // forward stops at a, with b still ahead.
        Key(0, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(left.Folder(), a);
        Key(0, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(left.Folder(), root);
        Key(0, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(left.Folder(), a);
        // The other pane has its own list.
        QCOMPARE(PaneOf(1).Folder(), c);

        // Alt+Down: the folders newest first, the current one ticked; a choice goes there.
        Key(0, Qt::Key_Down, Qt::AltModifier);
        QMenu *menu = left.TrailMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // With a current, the newest-first order puts it at index 1, between b at 0 and root at 2;
        // start is at 3, the entry triggered below.
        QCOMPARE(ActionTexts(menu), (QStringList{b, a, root, start}));
        QVERIFY(menu->actions().at(1)->isChecked());
        menu->actions().at(3)->trigger();
        menu->close();
        QCOMPARE(left.Folder(), start);
        // The choice from the menu moved along the trail without cutting it: root still lies ahead
        // of start.
        Key(0, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(left.Folder(), root);

        // A folder gone meanwhile is stepped over; a new folder drops what was ahead.
        QVERIFY(QDir(b).removeRecursively());
        QVERIFY(QDir(a).removeRecursively());
        // Both entries ahead of root, a and b, are gone from the disk, so there is nothing to step
        // to and the pane stays where it is.
        Key(0, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(left.Folder(), root);
        left.GetFileList(c, QStringLiteral("*.*"));
        // c was opened from root and is now the end of the trail, so forward changes nothing and
        // back gives root.
        Key(0, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(left.Folder(), c);
        Key(0, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(left.Folder(), root);
    }

    void savedPathsOpenWithCtrlD()
    {
        TTestDir dir;
        const QString saved = dir.MakeDir(QStringLiteral("saved")) + QLatin1Char('/');
        // The callback receives the program folder and puts the list file there, one UTF-8 path to
        // a line; the menu must show exactly this one entry.
        TAppFixture app([&](const QString &programDir) {
            QFile list(programDir + QStringLiteral("HistList.lst"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(saved.toUtf8() + '\n');
        });
        QVERIFY(FocusOn(PaneList(1)));
        Key(1, Qt::Key_D, Qt::ControlModifier);
        QMenu *menu = Find<TPathHistory>()->HistList();
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(ActionTexts(menu), QStringList{saved});
        menu->actions().at(0)->trigger();
        menu->close();
        QCOMPARE(PaneOf(1).Folder(), saved);
        // The path opens in the pane whose list had the focus, here the right one, and the left
        // pane must not follow.
        QVERIFY(PaneOf(0).Folder() != saved);
    }

    void pathBoxKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier);
        QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier);
    }
    void pathBoxKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        TAppFixture app;
        // Both sides are tried in one window. The second round begins with the focus in the left
        // path box, so it has to be moved to the right list first.
        for (int side : {0, 1}) {
            QVERIFY(FocusOn(PaneList(side)));
            Key(side, key, Qt::KeyboardModifiers(mods));
            QLineEdit *box = PanePathBox(side);
            QTRY_VERIFY(box->hasFocus());
            QVERIFY(!box->text().isEmpty());
            // The whole path must be selected, so that typing replaces it.
            QCOMPARE(box->selectedText(), box->text());
        }
    }

    void tildeMeansHome_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // relative to home; empty: the pane stays
        QTest::newRow("home") << "~"
                              << "";
        QTest::newRow("below home") << "~/docs"
                                    << "docs/";
        QTest::newRow("another user") << "~nobody-here"
                                      << "-";
    }
    void tildeMeansHome()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TTestDir home;
        home.MakeDir(QStringLiteral("docs"));
        const QByteArray oldHome = qgetenv("HOME");
        // Home becomes the temporary folder before the window is built, so "~/docs" has a real
        // folder to lead to whatever the user's own home holds.
        qputenv("HOME", QFile::encodeName(home.Path()));
        TAppFixture app;
        TPane &left = PaneOf(0);
        const QString before = left.Folder();
        QVERIFY(FocusOn(PanePathBox(0)));
        PanePathBox(0)->setText(typed);
        QTest::keyClick(PanePathBox(0), Qt::Key_Return);
        // The real home is put back before the comparison, because a failed QCOMPARE returns at
        // once and would leave the next rows with the temporary one.
        qputenv("HOME", oldHome);
        // For "~/docs" the expected folder is home.Path() with "docs/" added; "-" marks the row
        // where the pane must still show the folder it had before Return.
        QCOMPARE(left.Folder(), shown == QLatin1String("-") ? before : home.Path() + shown);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_gui_history.moc"
