// A pane follows what another program does in its folder, on the real main window.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/IconList.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <thread>

namespace {

QStringList SelectedCaptions(TPaneView *list)
{
    QStringList names;
    for (const int i : list->SelectedIndexes())
        names.append(list->Caption(i));
    return names;
}

/// What another program does, on a thread of its own; its success.
bool Elsewhere(const std::function<bool()> &work)
{
    bool done = false;
    std::thread([&] { done = work(); }).join();
    return done;
}

} // namespace

class TestWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void changesShowWithTheCursorAndMarksKept()
    {
        TTestDir dir;
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            dir.MakeFile(QString::fromLatin1(name), "x");
        TAppFixture app;
        TPaneView *list = PaneList(0);
        Pane(0).GetFileList(dir.Path(), QStringLiteral("*.*"));
        Pane(1).GetFileList(dir.Path(), QStringLiteral("*.*"));
        QVERIFY(FocusOn(list));
        for (int i = 0; i < 3; ++i) // [..] is passed over, a and b are marked
            QTest::keyClick(list, Qt::Key_Insert);
        QCOMPARE(SelectedCaptions(list), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(Pane(0).CurrentCaption(), QStringLiteral("c.txt"));

        QVERIFY(Elsewhere([&] {
            QFile e(dir.File(QStringLiteral("e.txt")));
            return QFile(dir.File(QStringLiteral("d.txt"))).remove() &&
                   e.open(QIODevice::WriteOnly) && e.write(QByteArray(5000, 'e')) == 5000;
        }));
        const QStringList after{"[..]", "a.txt", "b.txt", "c.txt", "e.txt"};
        QTRY_COMPARE(Captions(list), after);
        QTRY_COMPARE(Captions(PaneList(1)), after);
        // The size of a file written and closed, not of its first moment.
        QTRY_COMPARE(list->Model()->Entry(4).SubText(0), QStringLiteral("4 KB"));
        // Icons from the one list both panes draw from.
        QCOMPARE(list->Model()->Entry(0).imageIndex, Pane(1).UpIconIndex());
        QCOMPARE(list->Model()->Entry(4).imageIndex,
                 TShellIconList::Shared().IndexFor(QStringLiteral("e.txt"), TIconKind::File));
        QCOMPARE(list->Model()->Entry(4).imageIndex, list->Model()->Entry(1).imageIndex);
        QCOMPARE(SelectedCaptions(list), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(list->HasMarks());
        QCOMPARE(Pane(0).CurrentCaption(), QStringLiteral("c.txt"));
        // The arrows still keep the marks.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(Pane(0).CurrentCaption(), QStringLiteral("e.txt"));
        QCOMPARE(SelectedCaptions(list), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void aWatchedFolderRemovedEmptiesThePaneAsRefreshDoes()
    {
        TTestDir dir;
        const QString gone = dir.MakeDir(QStringLiteral("gone"));
        dir.MakeFile(QStringLiteral("gone/f.txt"), "f");
        TAppFixture app;
        Pane(1).GetFileList(gone, QStringLiteral("*.*"));
        const QString shown = Pane(1).Folder();
        QVERIFY(Row(PaneList(1), QStringLiteral("f.txt")) >= 0);
        QVERIFY(Elsewhere([&] { return QDir(gone).removeRecursively(); }));
        QTRY_COMPARE(PaneList(1)->Count(), 0);
        QCOMPARE(PanePathBox(1)->text(), shown);
        QCOMPARE(Pane(1).Folder(), shown);
        QVERIFY(app.dialogs.shown.isEmpty());

        // Made anew under its name and listed again, it is followed again.
        QVERIFY(QDir().mkpath(gone));
        Pane(1).List();
        QVERIFY(Elsewhere(
            [&] { return QFile(gone + QStringLiteral("/new.txt")).open(QIODevice::WriteOnly); }));
        QTRY_VERIFY(Row(PaneList(1), QStringLiteral("new.txt")) >= 0);
    }
};

QTEST_MAIN(TestWatch)
#include "tst_gui_watch.moc"
