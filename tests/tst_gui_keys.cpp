// The habits that users of dual-pane file managers bring with them, on the real main window:
// keyboard first, the place kept, the window as it was left.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "search/TSearchPage.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// hasFocus() is true only inside the active window, so the tests that send keys or check the focus
// call this first. The result is false if the window is not active when the wait runs out.
bool Activate()
{
    MainForm->activateWindow();
    return QTest::qWaitForWindowActive(MainForm);
}

// No current entry gives -1, which no real row can equal.
int CurrentRow(TPaneView *list)
{
    return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

// The names keep the order of SelectedIndexes(), and the comparisons below expect that to be the
// order of the rows.
QStringList SelectedCaptions(TPaneView *list)
{
    QStringList names;
    for (const int i : list->SelectedIndexes())
        names.append(list->Caption(i));
    return names;
}

// The QSettings object is local, so its destructor writes the file out before this function
// returns and the next window can read it.
void WritePlace(const QString &config, const QRect &geometry)
{
    QSettings ini(config + QStringLiteral("/tavrix/window.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Window/Geometry"), geometry);
}

} // namespace

// init() gives each test a fresh folder. The fixtures are locals of the tests, so their windows
// are gone by the time cleanup() removes it.
class TestKeys : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;

    void List(int side, const QString &folder)
    {
        Pane(side).GetFileList(folder, QStringLiteral("*.*"));
    }

private slots:
    void initTestCase() { InitTestApplication(); }
    void init() { m_dir = std::make_unique<TTestDir>(); }
    void cleanup() { m_dir.reset(); }

    void startsWithTheLeftListFocusedAndNothingSelected()
    {
        TAppFixture app;
        QVERIFY(Activate());
        TPaneView *left = PaneList(0);
        QTRY_VERIFY(left->hasFocus());
        QVERIFY(left->Count() > 0);
        // Current and selected are two things here: the cursor stands on row 0, yet that row does
        // not count as selected until a key is pressed.
        QCOMPARE(CurrentRow(left), 0);
        QVERIFY(left->SelectedIndexes().empty());
        // The arrows work at once.
        QTest::keyClick(left, Qt::Key_Down);
        QVERIFY(!left->SelectedIndexes().empty());
    }

    void goingUpShowsTheFolderYouCameFrom()
    {
        // The numbers are padded to three digits, d000 to d119, so they sort in numeric order.
        // That puts d110 far down a long list, where it is in view only if the list scrolls to it.
        for (int i = 0; i < 120; ++i)
            m_dir->MakeDir(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')));
        m_dir->MakeFile(QStringLiteral("d110/inner.txt"), "x");
        TAppFixture app;
        QVERIFY(Activate());
        TPaneView *left = PaneList(0);
        List(0, m_dir->Path() + QStringLiteral("d110"));
        QCOMPARE(CurrentRow(left), 0);
        QVERIFY(left->SelectedIndexes().empty());

        left->setFocus();
        QTest::keyClick(left, Qt::Key_Backspace);
        QCOMPARE(Pane(0).Folder(), m_dir->Path());
        QCOMPARE(left->Caption(CurrentRow(left)), QStringLiteral("d110"));
        QCOMPARE(SelectedCaptions(left), QStringList{QStringLiteral("d110")});
        // visualRect() is in viewport coordinates, so a row that is scrolled out of view lies
        // outside the viewport's own rectangle and fails the check.
        const QRect shown = left->visualRect(left->currentIndex());
        QVERIFY(left->viewport()->rect().intersects(shown));

        // Enter opens it again, its first entry current; the up button leads back the same way.
        QTest::keyClick(left, Qt::Key_Return);
        QCOMPARE(Pane(0).Folder(), m_dir->Path() + QStringLiteral("d110/"));
        QCOMPARE(CurrentRow(left), 0);
        // The button must restore the place just as Backspace did, so it is tried from the same
        // folder, entered anew with Enter.
        Pane(0).UpBtn()->click();
        QCOMPARE(left->Caption(CurrentRow(left)), QStringLiteral("d110"));
    }

    void insertCtrlAAndTypingSelect()
    {
        for (const char *name : {"apple.txt", "banana.txt", "cherry.txt"})
            m_dir->MakeFile(QString::fromLatin1(name), "x");
        TAppFixture app;
        QVERIFY(Activate());
        TPaneView *left = PaneList(0);
        List(0, m_dir->Path());
        left->setFocus();
        // The parent entry holds row 0, which puts the three files in rows 1 to 3.
        QCOMPARE(left->Caption(0), QStringLiteral("[..]"));

        // Insert on the parent entry selects nothing, then marks entries one by one.
        QTest::keyClick(left, Qt::Key_Insert);
        QVERIFY(left->SelectedIndexes().empty());
        // The first Insert marked nothing but still moved down to row 1. These two mark rows 1 and
        // 2 and leave the cursor on row 3, cherry.txt.
        QTest::keyClick(left, Qt::Key_Insert);
        QTest::keyClick(left, Qt::Key_Insert);
        QCOMPARE(SelectedCaptions(left),
                 (QStringList{QStringLiteral("apple.txt"), QStringLiteral("banana.txt")}));
        QCOMPARE(left->Caption(CurrentRow(left)), QStringLiteral("cherry.txt"));
        // Insert again on a marked entry unmarks it.
        left->selectionModel()->setCurrentIndex(left->model()->index(1, 0),
                                                QItemSelectionModel::NoUpdate);
        QTest::keyClick(left, Qt::Key_Insert);
        QCOMPARE(SelectedCaptions(left), QStringList{QStringLiteral("banana.txt")});

        // Select all takes the three files and leaves the parent entry out.
        QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedCaptions(left),
                 (QStringList{QStringLiteral("apple.txt"), QStringLiteral("banana.txt"),
                              QStringLiteral("cherry.txt")}));

        QTest::keyClicks(left, QStringLiteral("ch"));
        QCOMPARE(left->Caption(CurrentRow(left)), QStringLiteral("cherry.txt"));
    }

    void tabGoesToTheOtherHalfAndCtrlRLists()
    {
        TAppFixture app;
        QVERIFY(Activate());
        TPaneView *left = PaneList(0), *right = PaneList(1);
        List(0, m_dir->Path());
        // Both halves list the same folder, so the end of this test can tell a refresh of one pane
        // from a refresh of both.
        List(1, m_dir->Path());
        left->setFocus();
        QTRY_VERIFY(left->hasFocus());
        QTest::keyClick(left, Qt::Key_Tab);
        QTRY_VERIFY(right->hasFocus());
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so that is the pair sent
        // here.
        QTest::keyClick(right, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(left->hasFocus());
        QTest::keyClick(left, Qt::Key_Tab);
        QTRY_VERIFY(right->hasFocus());
        QTest::keyClick(right, Qt::Key_Tab);
        QTRY_VERIFY(left->hasFocus());
        // With the search page in the left half, its results are the list there.
        Halves().Show(TLeftPage::Search);
        right->setFocus();
        QTest::keyClick(right, Qt::Key_Tab);
        QWidget *results = Find<TSearchPage>()->SearchLV;
        QTRY_VERIFY(results->hasFocus());
        // From the results, both ways lead back across.
        QTest::keyClick(results, Qt::Key_Tab);
        QTRY_VERIFY(right->hasFocus());
        results->setFocus();
        QTRY_VERIFY(results->hasFocus());
        QTest::keyClick(results, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(right->hasFocus());
        // The file list has to be back in the left half before the FTP part, which starts from it
        // and returns to it.
        Halves().Show(TLeftPage::Files);
        // The FTP list in the right half, and back with Shift+Tab.
        Halves().Show(TRightPage::Ftp);
        left->setFocus();
        QTest::keyClick(left, Qt::Key_Tab);
        QWidget *ftp = MainForm->findChild<QWidget *>(QStringLiteral("FTPLV"));
        QTRY_VERIFY(ftp->hasFocus());
        QTest::keyClick(ftp, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(left->hasFocus());
        // A half that shows no list (the viewer) keeps the focus where it is.
        Halves().Show(TRightPage::Viewer);
        QTest::keyClick(left, Qt::Key_Tab);
        // When the focus must stay put there is no change to wait for, so the event loop runs for
        // a moment to let a late move show itself.
        QTest::qWait(20);
        QVERIFY(left->hasFocus());
        Halves().Show(TRightPage::Files);

        m_dir->MakeFile(QStringLiteral("new.txt"), "x");
        // The new file is not in the list yet, so its row after Ctrl+R can only come from reading
        // the folder again.
        QCOMPARE(Row(left, QStringLiteral("new.txt")), -1);
        QTest::keyClick(left, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(Row(left, QStringLiteral("new.txt")) >= 0);
        // Only the pane that got the key is read again; the other still lacks the file although it
        // shows the same folder.
        QCOMPARE(Row(right, QStringLiteral("new.txt")), -1);
    }

    void dragFromEmptySpaceDrawsASelection()
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            m_dir->MakeFile(QString::fromLatin1(name), "x");
        TAppFixture app;
        QVERIFY(Activate());
        TPaneView *left = PaneList(0);
        List(0, m_dir->Path());
        int drags = 0;
        // This runner takes the place of the real drag, whose exec() would block the test until a
        // drop. It counts the calls and reports that nothing was dropped.
        TDragSource::SetRunner([&](QDrag *, Qt::DropActions, Qt::DropAction) {
            ++drags;
            return Qt::IgnoreAction;
        });
        QWidget *viewport = left->viewport();
        const QRect last = left->visualRect(left->model()->index(left->Count() - 1, 0));
        // A point 30 pixels below the last row should hit no entry; the next check makes sure of
        // it, since a press on an entry would start a file drag instead.
        const QPoint empty(10, last.bottom() + 30);
        QVERIFY(!left->indexAt(empty).isValid());
        const QPoint onB = left->visualRect(left->model()->index(Row(left, "b.txt"), 0)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, empty);
        // The move event is built by hand because it must say that the left button is held, and
        // QTest::mouseMove has no argument for that.
        QMouseEvent move(QEvent::MouseMove, onB, viewport->mapToGlobal(onB), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onB);
        QCOMPARE(drags, 0);
        // The rectangle runs from below the last row up to the middle of b.txt. It touches c.txt
        // and b.txt but neither a.txt nor the parent entry.
        QCOMPARE(SelectedCaptions(left),
                 (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")}));

        // From an entry it is the file drag.
        const QPoint onA = left->visualRect(left->model()->index(Row(left, "a.txt"), 0)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, onA);
        // Forty pixels are well beyond Qt's default distance for starting a drag, so the move
        // cannot pass for a shaky click.
        const QPoint away = onA + QPoint(0, 40);
        QMouseEvent drag(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drag);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
        // The runner refers to the local counter, so it is taken out while that still exists.
        TDragSource::SetRunner({});
        QCOMPARE(drags, 1);
    }

    void sortedColumnShowsItsIndicator()
    {
        TAppFixture app;
        QHeaderView *header = PaneList(1)->header();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 0);
        // Column 2 comes twice on purpose: a second click on the same header must leave the order
        // ascending, not reverse it. The signal is emitted directly, so no header position has to
        // be worked out for a mouse click.
        for (const int column : {2, 2, 1}) {
            emit header->sectionClicked(column);
            QCOMPARE(header->sortIndicatorSection(), column);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        }
    }

    void windowIsAsItWasLeft()
    {
        const QString config = m_dir->Path() + QStringLiteral("config");
        // Every start in this test is pointed at the same configuration folder, so the next window
        // finds what the last one left. The folder lies in m_dir and outlives the fixtures.
        const auto shared = [&](const QString &) {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        };
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect place(area.left() + 20, area.top() + 40, 640, 400);
        {
            TAppFixture app(shared);
            MainForm->setGeometry(place);
            Pane(1).LV()->header()->resizeSection(1, 123);
            auto *handle = MainForm->findChild<QWidget *>(QStringLiteral("SplitHandle"));
            QVERIFY(handle);
            const QPoint grab = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, grab);
            // Dragging the handle 128 pixels to the left makes the left half the narrower one, a
            // difference the next start has to show again.
            const QPoint to = grab - QPoint(128, 0);
            QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
            QVERIFY(Find<QStackedWidget>("LeftPC")->width() < Find<QStackedWidget>("RightPC")->width());
        }
        // The file is looked for after the block, when the fixture and its window have been closed
        // down.
        QVERIFY(QFile::exists(config + QStringLiteral("/tavrix/window.ini")));
        int leftWidth = 0;
        {
            TAppFixture app(shared);
            QCOMPARE(MainForm->geometry(), place);
            QCOMPARE(Pane(1).LV()->header()->sectionSize(1), 123);
            leftWidth = Find<QStackedWidget>("LeftPC")->width();
            QVERIFY(leftWidth < Find<QStackedWidget>("RightPC")->width());
        }
        // A place on a screen that is gone is not used.
        WritePlace(config, QRect(area.right() + 5000, area.bottom() + 5000, 640, 400));
        {
            // The place was changed in the file while no window was open, so nothing could write
            // over it. It lies 5000 pixels past the right and bottom edges.
            TAppFixture app(shared);
            // The whole window must lie within the usable area; merely overlapping it would not be
            // enough.
            QVERIFY(area.contains(MainForm->geometry()));
        }
    }

    void windowFrameStateAndSortAreAsTheyWereLeft()
    {
        const QString config = m_dir->Path() + QStringLiteral("config-frame");
        const auto shared = [&](const QString &) {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        };
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint frame = area.topLeft() + QPoint(30, 50);
        QSize size;
        {
            TAppFixture app(shared);
            MainForm->resize(640, 400);
            // move() places the frame, while setGeometry() places the area inside it. The
            // difference is the title bar, which is what this test is about.
            MainForm->move(frame);
            // A window manager may carry out the move later, so the position is polled before
            // anything relies on it.
            QTRY_COMPARE(MainForm->frameGeometry().topLeft(), frame);
            // The size is read back instead of assumed, since the window may not end up at exactly
            // 640 by 400.
            size = MainForm->size();
            // The panes get different columns, 2 and 3, so settings swapped between them would be
            // noticed.
            emit PaneList(0)->header()->sectionClicked(2);
            emit PaneList(1)->header()->sectionClicked(3);
        }
        // The frame's own place is kept, not the client area's below the title bar.
        QCOMPARE(QSettings(config + QStringLiteral("/tavrix/window.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("Window/Frame"))
                     .toPoint(),
                 frame);
        // Restart after restart the window stays where it was left.
        for (int start = 0; start < 3; ++start) {
            // Each round also closes a window and so saves again. An error of one title bar's
            // height would add up from start to start and move the frame away from its place.
            TAppFixture app(shared);
            QCOMPARE(MainForm->frameGeometry().topLeft(), frame);
            QCOMPARE(MainForm->size(), size);
            QVERIFY(!MainForm->isMaximized());
            QCOMPARE(Pane(0).SortCol(), quint8(2));
            QCOMPARE(Pane(1).SortCol(), quint8(3));
            QCOMPARE(PaneList(0)->header()->sortIndicatorSection(), 2);
            QCOMPARE(PaneList(1)->header()->sortIndicatorSection(), 3);
            // Maximising waits for the last round and comes after its checks, so that the state
            // left for the loop below is a maximised window.
            if (start == 2) {
                MainForm->showMaximized();
                QTRY_VERIFY(MainForm->isMaximized());
            }
        }
        // A maximised window starts maximised, and keeps its place for when it is not.
        for (int start = 0; start < 2; ++start) {
            TAppFixture app(shared);
            QTRY_VERIFY(MainForm->isMaximized());
            // normalGeometry() is the place the window returns to when it is no longer maximised.
            // The second start shows that closing a maximised window did not replace that size
            // with the full screen's.
            QCOMPARE(MainForm->normalGeometry().size(), size);
        }
    }
};

QTEST_MAIN(TestKeys)
#include "tst_gui_keys.moc"
