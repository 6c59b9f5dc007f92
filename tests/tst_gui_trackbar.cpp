/*
 * Drives a track bar with simulated mouse input and property calls on a shown window, then checks
 * the pick's position, the value and the signals that result. Most expected numbers follow from
 * one scale: a bar 322 wide less a pick 8 wide leaves 314 pixels of travel, which MulDiv maps to
 * and from the range Min to Max. Each test starts from a newly built bar 322 by 14, so later tests
 * can rely on the defaults. Mouse positions are local to the widget that gets the event, either
 * the track or the pick.
 */
#include "components/TCoolTrackBar.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {
// The point is in the pick's own coordinates, so it stays valid as a drag moves the pick. For the
// 8 by 9 ball it is (3, 4).
QPoint PickCentre(TCoolTrackBar &bar)
{
    return bar.PickView()->rect().center();
}
} // namespace

// Qt Test runs each private slot as a test, except init and cleanup, which it calls around every
// test and every data row, and the slots ending in _data, which supply the rows. The helpers above
// the slots are plain methods so that they are not run as tests.
class TestTrackBar : public QObject
{
    Q_OBJECT
private:
    // Owns the bar through Qt's parent and child relation; rebuilt for every test.
    QWidget *m_parent = nullptr;
    TCoolTrackBar *m_bar = nullptr;

    // The track has no accessor used here, so it is looked up by object name. The name must match
    // the one the bar gives its child, or findChild returns null.
    QWidget *Track() { return m_bar->findChild<QWidget *>(QStringLiteral("TrackView")); }
    QWidget *Pick() { return m_bar->PickView(); }

private slots:
    void init()
    {
        m_parent = new QWidget;
        m_parent->resize(400, 40);
        m_bar = new TCoolTrackBar(m_parent, QStringLiteral("PlayerTB"));
        // The sizes behind the expected numbers: 322 - 8 = 314 pixels of travel across, and 14 - 9
        // = 5 spare rows around the pick. Changing this geometry changes most results below.
        m_bar->setGeometry(69, 6, 322, 14);
        m_parent->show();
        // When this check fails in init, Qt Test skips the test function instead of running it on
        // a window that never appeared.
        QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    }
    void cleanup()
    {
        // Deleting the parent deletes the bar and its track and pick too, so the bar must not be
        // deleted separately.
        delete m_parent;
        m_parent = nullptr;
    }

    void defaults()
    {
        QCOMPARE(m_bar->Min(), 0);
        QCOMPARE(m_bar->Max(), 100);
        QCOMPARE(m_bar->Value(), 0);
        // The getter yields an int, and QCOMPARE wants both sides to have the same type, hence the
        // casts of the enumerators.
        QCOMPARE(m_bar->Orientation(), int(TCoolTrackBar::orHorizontal));
        QCOMPARE(m_bar->LineStyleDraw(), int(TCoolTrackBar::lsTitleHor));
        QVERIFY(!m_bar->Transparent());
        QVERIFY(!m_bar->TrackingChange());
        QVERIFY(!m_bar->AutoSize());
        QCOMPARE(m_bar->Color(), QApplication::palette().color(QPalette::Base));
        QCOMPARE(m_bar->Anchors(), 3);
        // Reads through the meta-object by name, so this also fails if Max stops being a declared
        // property: an unknown name gives an invalid variant, which converts to 0.
        QCOMPARE(m_bar->property("Max").toInt(), 100);
        QCOMPARE(Pick()->pos(), QPoint(0, 2)); // top (14 - 9) div 2
    }

    void resourcePictures()
    {
        const QImage line = m_bar->Line().toImage();
        QCOMPARE(line.size(), QSize(1, 3));
        QCOMPARE(line.pixelColor(0, 0), QColor(0xF0, 0xD6, 0x81));
        QCOMPARE(line.pixelColor(0, 1), QColor(0xC5, 0x78, 0x16));
        QCOMPARE(line.pixelColor(0, 2), QColor(0x5C, 0x1B, 0x08));
        // Both balls share the size and corner checks; the flag only selects which colour must
        // dominate at the middle pixel, green for the pick at rest and red for the held one.
        for (const auto &[pick, green] :
             {std::pair{m_bar->MUPick(), true}, std::pair{m_bar->MDPick(), false}}) {
            const QImage image = pick.toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(8, 9));
            // Corners have the bottom-left pixel's colour and are not drawn.
            QCOMPARE(image.pixelColor(0, 8).alpha(), 0);
            QCOMPARE(image.pixelColor(7, 0).alpha(), 0);
            const QColor mid = image.pixelColor(3, 4);
            QCOMPARE(mid.alpha(), 255);
            if (green)
                QVERIFY(mid.green() > mid.red());
            else
                QVERIFY(mid.red() > mid.green());
        }
        // No picture given: the program's own is loaded again.
        m_bar->SetLine(QPixmap());
        QCOMPARE(m_bar->Line().size(), QSize(1, 3));
    }

    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        // 314 * 50 / 100 is exactly 157, the pick's left edge for the value 50.
        QTest::newRow("Value 50 at W 322") << 314 << 50 << 100 << 157;
        // 100 * 96 / 314 is about 30.57 and rounds to 31, the value for a left edge of 96.
        QTest::newRow("click at 100") << 100 << 96 << 314 << 31;
        QTest::newRow("half up") << 1 << 1 << 2 << 1;
        QTest::newRow("half away from zero") << -1 << 1 << 2 << -1;
        // 3 / -2 is -1.5, which rounds away from zero to -2, so the sign of the divisor must count
        // in the rounding.
        QTest::newRow("negative divisor") << 3 << 1 << -2 << -2;
        // A zero divisor gives -1 rather than a crash; maxAndMin relies on this when the range is
        // empty.
        QTest::newRow("divide by zero") << 5 << 1 << 0 << -1;
        // The product 6000000000 does not fit in 32 bits although the quotient does, so it has to
        // be formed in a wider type.
        QTest::newRow("64-bit product") << 2000000000 << 3 << 4 << 1500000000;
    }
    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(TCoolTrackBar::MulDiv(a, b, c), result);
    }

    void workedExample()
    {
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        m_bar->SetValue(50);
        QCOMPARE(Pick()->x(), 157);
        QCOMPARE(changed.count(), 0); // setting the value fires nothing
        // A track click centres the pick on the pointer: 100 less half the pick's width, 4, gives
        // the left edge 96, and the value is then worked out from that edge.
        QTest::mouseClick(Track(), Qt::LeftButton, {}, QPoint(100, 7));
        QCOMPARE(Pick()->x(), 96);
        QCOMPARE(m_bar->Value(), 31);
        QCOMPARE(changed.count(), 1);
        // The signal carries the bar itself, so one handler can tell several bars apart.
        QCOMPARE(changed.first().first().value<TCoolTrackBar *>(), m_bar);
    }

    void trackClicksAtTheEnds_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("value");
        // 1 - 4 = -3 would lie before the track and is held at 0.
        QTest::newRow("far left") << 1 << 0 << 0;
        // 321 - 4 = 317 would pass the end of travel and is held at 314.
        QTest::newRow("far right") << 321 << 314 << 100;
    }
    void trackClicksAtTheEnds()
    {
        QFETCH(int, x);
        QFETCH(int, left);
        QFETCH(int, value);
        // Starts from the middle so that both rows have to move the pick; from the default 0 the
        // far left row could pass without any change.
        m_bar->SetValue(50);
        QTest::mouseClick(Track(), Qt::LeftButton, {}, QPoint(x, 7));
        QCOMPARE(Pick()->x(), left);
        QCOMPARE(m_bar->Value(), value);
    }

    void trackClickFiresEvenWithTrackingChange()
    {
        m_bar->SetTrackingChange(true);
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        // Uses the right button on purpose: a track click works with it, unlike a press on the
        // pick. It also places the pick at once without starting a drag.
        QTest::mouseClick(Track(), Qt::RightButton, {}, QPoint(200, 7));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!m_bar->Dragging());
    }

    void setValueClampsAndPlaces()
    {
        m_bar->SetValue(150);
        QCOMPARE(m_bar->Value(), 100);
        QCOMPARE(Pick()->x(), 314);
        m_bar->SetValue(-5);
        QCOMPARE(m_bar->Value(), 0);
        QCOMPARE(Pick()->x(), 0);
    }

    void maxAndMin()
    {
        m_bar->SetValue(80);
        // 314 * 80 / 100 = 251.2, rounded to 251.
        QCOMPARE(Pick()->x(), 251);
        // A larger scale leaves the pick where it was until the next placement.
        m_bar->SetMax(1000);
        QCOMPARE(m_bar->Value(), 80);
        QCOMPARE(Pick()->x(), 251);
        m_bar->SetValue(80);
        // The same value on the longer scale: 314 * 80 / 1000 = 25.12, rounded to 25.
        QCOMPARE(Pick()->x(), 25);
        // A smaller Max pulls the value down and places the pick.
        m_bar->SetMax(40);
        QCOMPARE(m_bar->Value(), 40);
        QCOMPARE(Pick()->x(), 314);
        m_bar->SetMax(-10); // below Min: becomes Min
        QCOMPARE(m_bar->Max(), 0);
        QCOMPARE(m_bar->Value(), 0);
        // Max has to be raised first: with both limits at 0, SetMin(200) would be cut to 0 instead
        // of 100.
        m_bar->SetMax(100);
        m_bar->SetMin(200); // above Max: becomes Max
        QCOMPARE(m_bar->Min(), 100);
        QCOMPARE(m_bar->Value(), 100);
        QCOMPARE(Pick()->x(), -1); // MulDiv by a zero range, as the scale has no length
    }

    void dragWithoutTracking()
    {
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        QSignalSpy down(m_bar, &TCoolTrackBar::OnPickMsDown);
        QSignalSpy up(m_bar, &TCoolTrackBar::OnPickMsUp);
        m_bar->SetValue(10);
        // 314 * 10 / 100 = 31.4, so the drag starts at 31.
        const int startLeft = Pick()->x();
        QTest::mousePress(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QVERIFY(m_bar->Dragging());
        QCOMPARE(down.count(), 1);
        QCOMPARE(down.first().first().value<QObject *>(), Pick());
        // The held pick shows the other ball.
        QCOMPARE(Pick()->size(), m_bar->MDPick().size());
        QTest::mouseMove(Pick(), PickCentre(*m_bar) + QPoint(100, 0));
        QCOMPARE(Pick()->x(), startLeft + 100);
        // The left edge is now 131, and 100 * 131 / 314 is about 41.7, so the value is 42. It
        // follows the drag even though no change is signalled before the release.
        QCOMPARE(m_bar->Value(), TCoolTrackBar::MulDiv(100, startLeft + 100, 314));
        QCOMPARE(changed.count(), 0);
        // The timer's placement does not pull the held pick back.
        m_bar->SetValue(5);
        QCOMPARE(Pick()->x(), startLeft + 100);
        // Read after SetValue(5), so the last check compares the release with whatever value the
        // bar had just before it.
        const int held = m_bar->Value();
        QTest::mouseRelease(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QVERIFY(!m_bar->Dragging());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(up.count(), 1);
        QCOMPARE(m_bar->Value(), held);
    }

    void dragIsClampedToTheTrack()
    {
        QTest::mousePress(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QTest::mouseMove(Pick(), PickCentre(*m_bar) + QPoint(1000, 0));
        QCOMPARE(Pick()->x(), 314);
        QCOMPARE(m_bar->Value(), 100);
        // The pick now sits at 314, so the offset has to exceed that to reach past the start; 2000
        // does.
        QTest::mouseMove(Pick(), PickCentre(*m_bar) - QPoint(2000, 0));
        QCOMPARE(Pick()->x(), 0);
        QCOMPARE(m_bar->Value(), 0);
        QTest::mouseRelease(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
    }

    void dragWithTracking()
    {
        m_bar->SetTrackingChange(true);
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        QTest::mousePress(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QTest::mouseMove(Pick(), PickCentre(*m_bar) + QPoint(30, 0));
        // This offset counts from the pick's new place, not from where the drag began, so it is a
        // second step in the same direction rather than a step back.
        QTest::mouseMove(Pick(), PickCentre(*m_bar) + QPoint(10, 0));
        QCOMPARE(changed.count(), 2);
        QTest::mouseRelease(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QCOMPARE(changed.count(), 2); // none at the release
    }

    // A press and release on the pick counts as a change even when nothing moved, as long as
    // TrackingChange is off.
    void releaseWithoutMoveFires()
    {
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        m_bar->SetValue(40);
        QTest::mouseClick(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QCOMPARE(changed.count(), 1);
        // The value comes back from the pick's place: 40 on this scale stays 40.
        QCOMPARE(m_bar->Value(), 40);
    }

    void rightReleaseIsIgnored()
    {
        QSignalSpy up(m_bar, &TCoolTrackBar::OnPickMsUp);
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        QTest::mousePress(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        // The left button began the drag; a right release neither ends it nor signals anything.
        // The middle release further down does end it, so only the right button is singled out.
        QTest::mouseRelease(Pick(), Qt::RightButton, {}, PickCentre(*m_bar));
        QVERIFY(m_bar->Dragging());
        QCOMPARE(up.count(), 0);
        QCOMPARE(changed.count(), 0);
        QTest::mouseRelease(Pick(), Qt::MiddleButton, {}, PickCentre(*m_bar));
        QVERIFY(!m_bar->Dragging());
        QCOMPARE(up.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void rightClickOnThePickDoesNothing()
    {
        QSignalSpy changed(m_bar, &TCoolTrackBar::OnValueChanged);
        QSignalSpy down(m_bar, &TCoolTrackBar::OnPickMsDown);
        QSignalSpy up(m_bar, &TCoolTrackBar::OnPickMsUp);
        m_bar->SetValue(40);
        QTest::mouseClick(Pick(), Qt::RightButton, {}, PickCentre(*m_bar));
        QVERIFY(!m_bar->Dragging());
        QCOMPARE(down.count(), 0);
        QCOMPARE(up.count(), 0);
        QCOMPARE(changed.count(), 0);
        // Still the green ball, still following the value.
        const QColor ball = Pick()->grab().toImage().pixelColor(3, 4);
        QVERIFY2(ball.green() > ball.red(), qPrintable(ball.name()));
        // If the right click had left the pick held, this placement would be ignored, as it is
        // during a drag, and the pick would stay at 126.
        m_bar->SetValue(80);
        QCOMPARE(Pick()->x(), 251);
        // The next left click on the pick gives the value it shows, not the one of the right
        // click.
        QTest::mouseClick(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_bar->Value(), 80);
    }

    void pickStaysInsideAResizedBar_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("value");
        QTest::addColumn<QSize>("resized");
        QTest::newRow("at the end, narrowed")
            << int(TCoolTrackBar::orHorizontal) << QRect(69, 6, 322, 14) << 100 << QSize(200, 14);
        QTest::newRow("half way, narrowed past it")
            << int(TCoolTrackBar::orHorizontal) << QRect(69, 6, 322, 14) << 60 << QSize(120, 14);
        QTest::newRow("narrower than the pick")
            << int(TCoolTrackBar::orHorizontal) << QRect(69, 6, 322, 14) << 100 << QSize(6, 14);
        QTest::newRow("vertical at the start, shortened")
            << int(TCoolTrackBar::orVertical) << QRect(10, 0, 14, 200) << 0 << QSize(14, 80);
    }
    void pickStaysInsideAResizedBar()
    {
        QFETCH(int, orientation);
        QFETCH(QRect, geometry);
        QFETCH(int, value);
        QFETCH(QSize, resized);
        m_bar->setGeometry(geometry);
        m_bar->SetOrientation(orientation);
        // Must come after SetOrientation, since turning the bar resets the value to 0.
        m_bar->SetValue(value);
        m_bar->resize(resized);
        // Inside the bar, or at its start when the bar is narrower than the pick.
        const QRect pick = Pick()->geometry();
        const QString at = QStringLiteral("%1,%2").arg(pick.x()).arg(pick.y());
        QVERIFY2(pick.left() >= 0 && pick.left() <= std::max(0, resized.width() - pick.width()),
                 qPrintable(at));
        QVERIFY2(pick.top() >= 0 && pick.top() <= std::max(0, resized.height() - pick.height()),
                 qPrintable(at));
    }

    void widenedBarKeepsThePickUntilPlaced()
    {
        m_bar->SetValue(50);
        m_bar->resize(422, 14);
        QCOMPARE(Pick()->x(), 157);
        m_bar->SetValue(50);
        // 422 - 8 = 414 pixels of travel, half of which is 207. Widening alone cannot push the
        // pick outside, so it waits for the next SetValue.
        QCOMPARE(Pick()->x(), 207);
        m_bar->resize(422, 30);
        // (30 - 9) div 2 = 10, without a SetValue in between.
        QCOMPARE(Pick()->y(), 10); // the top follows the height at once
    }

    void lineStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QPoint>("lineAt");
        QTest::addColumn<QPoint>("emptyAt");
        QTest::newRow("title horizontal")
            << int(TCoolTrackBar::lsTitleHor) << QPoint(300, 6) << QPoint(300, 1);
        // A single copy sits at column (322 - 1) div 2 = 160; column 100 in the same row must be
        // empty, which rules out repetition.
        QTest::newRow("centre") << int(TCoolTrackBar::lsCenter) << QPoint(160, 6) << QPoint(100, 6);
        QTest::newRow("title vertical")
            << int(TCoolTrackBar::lsTitleVer) << QPoint(160, 12) << QPoint(100, 6);
        // A stretched picture covers the whole track, so there is no empty pixel to name; the
        // point (-1, -1) is never read because that style takes the other branch.
        QTest::newRow("stretch") << int(TCoolTrackBar::lsStretch) << QPoint(10, 13)
                                 << QPoint(-1, -1);
    }
    void lineStyles()
    {
        QFETCH(int, style);
        QFETCH(QPoint, lineAt);
        QFETCH(QPoint, emptyAt);
        m_bar->SetColor(QColor(10, 20, 30));
        m_bar->SetLineStyleDraw(style);
        const QImage image = m_bar->TrackImage();
        QCOMPARE(image.size(), QSize(322, 14));
        const QColor line = image.pixelColor(lineAt);
        // Stretching may blend neighbouring colours, so that style is let through here and judged
        // by its top and bottom rows instead.
        QVERIFY2(line == QColor(0xF0, 0xD6, 0x81) || line == QColor(0xC5, 0x78, 0x16) ||
                     line == QColor(0x5C, 0x1B, 0x08) || style == TCoolTrackBar::lsStretch,
                 qPrintable(line.name()));
        if (style == TCoolTrackBar::lsStretch) {
            QCOMPARE(image.pixelColor(10, 0), QColor(0xF0, 0xD6, 0x81));
            QCOMPARE(image.pixelColor(10, 13), QColor(0x5C, 0x1B, 0x08));
        } else {
            QCOMPARE(image.pixelColor(emptyAt), QColor(10, 20, 30));
        }
    }

    void transparentShowsTheParent()
    {
        m_parent->setAutoFillBackground(true);
        QPalette p = m_parent->palette();
        p.setColor(QPalette::Window, QColor(250, 250, 0));
        m_parent->setPalette(p);
        m_bar->SetColor(QColor(10, 20, 30));
        // Row 1 lies above the line, so it shows the bar's own colour while Transparent is off.
        QCOMPARE(m_bar->TrackImage().pixelColor(5, 1), QColor(10, 20, 30));
        m_bar->SetTransparent(true);
        QCOMPARE(m_bar->TrackImage().pixelColor(5, 1), QColor(250, 250, 0));
        // Row 6 is the middle row of the line, which is still drawn over the captured background.
        QCOMPARE(m_bar->TrackImage().pixelColor(5, 6), QColor(0xC5, 0x78, 0x16));
        // A move captures the background under the new place.
        p.setColor(QPalette::Window, QColor(0, 200, 200));
        m_parent->setPalette(p);
        // The new x differs from the 69 set in init; Qt sends no move event when the position
        // stays the same.
        m_bar->move(60, 6);
        QCOMPARE(m_bar->TrackImage().pixelColor(5, 1), QColor(0, 200, 200));
    }

    void vertical()
    {
        m_bar->setGeometry(10, 0, 14, 200);
        m_bar->SetValue(50);
        m_bar->SetOrientation(TCoolTrackBar::orVertical);
        QCOMPARE(m_bar->LineStyleDraw(), int(TCoolTrackBar::lsTitleVer));
        QCOMPARE(m_bar->Value(), 0);
        // Across: (14 - 8) div 2 = 3. Down: 200 - 9 = 191, the low end of a vertical bar.
        QCOMPARE(Pick()->pos(), QPoint(3, 191)); // centred across, at the bottom
        m_bar->SetValue(100);
        QCOMPARE(Pick()->y(), 0);
        QTest::mouseClick(Track(), Qt::LeftButton, {}, QPoint(7, 100));
        // 100 less half the pick's height, 9 div 2 = 4, gives 96.
        QCOMPARE(Pick()->y(), 96);
        // The scale runs upwards, so the distance from the top is subtracted from Max: 100 * 96 /
        // 191 is about 50.3, which leaves 50.
        QCOMPARE(m_bar->Value(), 100 - TCoolTrackBar::MulDiv(100, 96, 191));
        QTest::mousePress(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        QTest::mouseMove(Pick(), PickCentre(*m_bar) + QPoint(0, 500));
        QCOMPARE(Pick()->y(), 191);
        QCOMPARE(m_bar->Value(), 0);
        QTest::mouseRelease(Pick(), Qt::LeftButton, {}, PickCentre(*m_bar));
        // Turning back must also restore the matching line style and put the pick at the left, the
        // low end of a horizontal bar.
        m_bar->SetOrientation(TCoolTrackBar::orHorizontal);
        QCOMPARE(m_bar->LineStyleDraw(), int(TCoolTrackBar::lsTitleHor));
        QCOMPARE(Pick()->x(), 0);
    }
};

// Supplies main with the application object that widgets need before they can be built. The moc
// output is included after it because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(TestTrackBar)
#include "tst_gui_trackbar.moc"
