// The remembered window place: what is read back from a file the user or a crash may have left.
#include "CoreSupport.h"

#include "platform/NativeName.h"
#include "settings/TWindowState.h"

#include <QTest>

// Checks that a saved window state comes back as it was saved and that a bad value in the ini file
// falls back without spoiling the good ones beside it. The file tests write a file in a folder of
// their own, through SaveWindowState or by hand with MakeFile, and read it with LoadWindowState.
// PlaceIsOnScreen is fed made-up screens, so no display is needed and the guiless main is enough.
class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void placeOnScreen_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("used");
        QTest::newRow("inside") << QRect(100, 100, 640, 400) << true;
        QTest::newRow("top edge") << QRect(0, 0, 640, 400) << true;
        // Columns 1700 to 1919, 220 of the 640, are on the first screen, and that is enough.
        QTest::newRow("mostly right of the screen") << QRect(1700, 300, 640, 400) << true;
        // The lowest 100 rows (0 to 99) are still on the screen, yet the place is refused: what
        // counts is whether the top can be reached.
        QTest::newRow("title above the screen") << QRect(100, -300, 640, 400) << false;
        QTest::newRow("on a screen that is gone") << QRect(3000, 100, 640, 400) << false;
        QTest::newRow("second screen") << QRect(2000, 1200, 640, 400) << true;
        QTest::newRow("empty") << QRect() << false;
        // The corners give an ordinary 800 by 600, but the top is only 8 above the lowest int, so
        // taking any more off it would overflow.
        QTest::newRow("top near the lowest int")
            << QRect(QPoint(0, -2147483640), QPoint(799, -2147483041)) << false;
        // The top left corner is on the first screen and the width, 2147483548, still fits an int,
        // but right + 1 does not.
        QTest::newRow("right at the highest int")
            << QRect(QPoint(100, 100), QPoint(2147483647, 500)) << false;
    }
    void placeOnScreen()
    {
        QFETCH(QRect, place);
        QFETCH(bool, used);
        // The two screens touch only at the corner (1920, 1080). The second one ends at column
        // 2943, so a place at 3000 is on neither.
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 1080, 1024, 768)};
        QCOMPARE(PlaceIsOnScreen(place, screens), used);
    }

    void roundTripAndJunk()
    {
        CoreSupport::TDir dir(QStringLiteral("window"));
        const QString file = dir.File(QStringLiteral("tavrix/window.ini"));
        // Nothing has been written yet, so this is the default: an even split of 1000.
        QCOMPARE(LoadWindowState(file).splitPermille, 500);

        TWindowState state;
        state.geometry = QRect(10, 20, 700, 500);
        state.splitPermille = 333;
        // Only the second list is filled, so that the first shows an unset list coming back empty
        // and not as zeros.
        state.columns[1] = {150, 80, 90, 100, 40};
        QVERIFY(SaveWindowState(file, state));
        const TWindowState back = LoadWindowState(file);
        QCOMPARE(back.geometry, state.geometry);
        QCOMPARE(back.splitPermille, 333);
        QVERIFY(back.columns[0].isEmpty());
        QCOMPARE(back.columns[1], state.columns[1]);

        CoreSupport::MakeFile(file, "[Window]\nSplit=5\nColumns0=1, 2, x, 4, 5\n"
                                    "Columns1=1, 2, 3\nGeometry=junk\n");
        const TWindowState junk = LoadWindowState(file);
        // A number out of range is brought to the nearest bound, 5 to 100, and not to the default
        // of 500. A column list with one bad number, or with three instead of five, is dropped
        // whole.
        QCOMPARE(junk.splitPermille, 100);
        QVERIFY(junk.columns[0].isEmpty());
        QVERIFY(junk.columns[1].isEmpty());
        QVERIFY(!junk.geometry.isValid());
    }

    void geometryNumbersCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("usual") << QByteArray("@Rect(10 20 800 600)") << QRect(10, 20, 800, 600);
        QTest::newRow("left of the screen")
            << QByteArray("@Rect(-300 20 800 600)") << QRect(-300, 20, 800, 600);
        // Each of these overflowed where the rectangle's edges or its title strip were summed.
        QTest::newRow("top near the lowest int")
            << QByteArray("@Rect(0 -2147483640 800 600)") << QRect();
        // QRect keeps its right edge as left + width - 1, which here would be one below the lowest
        // int.
        QTest::newRow("left at the lowest int")
            << QByteArray("@Rect(-2147483648 0 0 600)") << QRect();
        QTest::newRow("left at the highest int")
            << QByteArray("@Rect(2147483647 0 800 600)") << QRect();
        // The right edge, 2147483646, would still fit; the width alone is refused.
        QTest::newRow("width at the highest int")
            << QByteArray("@Rect(0 0 2147483647 600)") << QRect();
        QTest::newRow("beyond 64 bits")
            << QByteArray("@Rect(0 0 800 99999999999999999999)") << QRect();
        QTest::newRow("negative height") << QByteArray("@Rect(0 0 800 -600)") << QRect();
        QTest::newRow("three numbers") << QByteArray("@Rect(0 0 800)") << QRect();
        QTest::newRow("a point") << QByteArray("@Point(0 0)") << QRect();
    }
    void geometryNumbersCheckedBeforeUse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QRect, geometry);
        CoreSupport::TDir dir(QStringLiteral("window-numbers"));
        const QString file = dir.File(QStringLiteral("tavrix/window.ini"));
        // Frame and Split are good in every row, so the checks below show what a bad Geometry
        // takes with it: the frame place goes, the split stays.
        CoreSupport::MakeFile(file,
                              "[Window]\nGeometry=" + text + "\nFrame=@Point(5 5)\nSplit=400\n");
        const TWindowState state = LoadWindowState(file);
        QCOMPARE(state.geometry, geometry);
        QCOMPARE(state.frame.has_value(), geometry.isValid());
        QCOMPARE(state.splitPermille, 400);
        // A refused geometry is the empty QRect(), which is on no screen. "left of the screen"
        // passes because 500 of its 800 columns are visible.
        QCOMPARE(PlaceIsOnScreen(state.geometry, {QRect(0, 0, 1920, 1080)}), geometry.isValid());
    }

    void frameMaximisedAndSortRoundTrip()
    {
        CoreSupport::TDir dir(QStringLiteral("window-frame"));
        const QString file = dir.File(QStringLiteral("tavrix/window.ini"));
        TWindowState state;
        state.geometry = QRect(12, 40, 700, 500);
        state.frame = QPoint(10, 16);
        state.sortColumns[0] = 3;
        state.sortColumns[1] = 4;
        QVERIFY(SaveWindowState(file, state));
        TWindowState back = LoadWindowState(file);
        QCOMPARE(back.frame, std::optional<QPoint>(QPoint(10, 16)));
        QVERIFY(!back.maximized);
        QCOMPARE(back.sortColumns[0], 3);
        QCOMPARE(back.sortColumns[1], 4);
        // Maximised: the place to go back to, but no frame place of its own.
        state.maximized = true;
        state.frame.reset();
        // The file still holds the frame place of the first save, so saving without one must also
        // get rid of the old value, or QPoint(10, 16) would come back.
        QVERIFY(SaveWindowState(file, state));
        back = LoadWindowState(file);
        QVERIFY(back.maximized);
        QCOMPARE(back.geometry, state.geometry);
        QVERIFY(!back.frame);
        CoreSupport::MakeFile(file, "[Window]\nGeometry=@Rect(1 20 640 400)\nFrame=@Point(1 x)\n"
                                    "Sort0=5\nSort1=-1\nMaximized=maybe\n");
        back = LoadWindowState(file);
        QCOMPARE(back.geometry, QRect(1, 20, 640, 400));
        QVERIFY(!back.frame);
        QVERIFY(!back.maximized);
        // 4 was accepted above, while 5 and -1 both fall back to column 0.
        QCOMPARE(back.sortColumns[0], 0);
        QCOMPARE(back.sortColumns[1], 0);
    }

    void paneFoldersRoundTripByteForByte()
    {
        CoreSupport::TDir dir(QStringLiteral("window-folders"));
        const QString file = dir.File(QStringLiteral("tavrix/window.ini"));
        TWindowState state;
        // Characters an ini file quotes or splits on, and a name that is not UTF-8.
        state.folders[0] = QStringLiteral("/tmp/a, b; \"c\" = %20 Папка/");
        // The byte E9 followed by a slash is not valid UTF-8. It has to survive the way into a
        // QString, through the file and back, so the result is compared as bytes.
        state.folders[1] = NameFromNative(QByteArray("/tmp/caf\xe9/"));
        QVERIFY(SaveWindowState(file, state));
        TWindowState back = LoadWindowState(file);
        QCOMPARE(back.folders[0], state.folders[0]);
        QCOMPARE(NativeName(back.folders[1]), QByteArray("/tmp/caf\xe9/"));
        // No folder saved, a relative one or junk: none.
        state.folders[0].clear();
        QVERIFY(SaveWindowState(file, state));
        QVERIFY(LoadWindowState(file).folders[0].isEmpty());
        // Percent-decoded, Folder1 is an absolute path with a null byte in the middle, which no
        // file name can hold.
        CoreSupport::MakeFile(file, "[Window]\nFolder0=relative/x\nFolder1=%2Fa%00b\n");
        back = LoadWindowState(file);
        QVERIFY(back.folders[0].isEmpty());
        QVERIFY(back.folders[1].isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_core_windowstate.moc"
