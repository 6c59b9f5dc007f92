// The remembered window place: what is read back from a file the user or a crash may have left.
#include "CoreSupport.h"

#include "settings/TWindowState.h"

#include <QTest>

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
        QTest::newRow("mostly right of the screen") << QRect(1700, 300, 640, 400) << true;
        QTest::newRow("title above the screen") << QRect(100, -300, 640, 400) << false;
        QTest::newRow("on a screen that is gone") << QRect(3000, 100, 640, 400) << false;
        QTest::newRow("second screen") << QRect(2000, 1200, 640, 400) << true;
        QTest::newRow("empty") << QRect() << false;
    }
    void placeOnScreen()
    {
        QFETCH(QRect, place);
        QFETCH(bool, used);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 1080, 1024, 768)};
        QCOMPARE(PlaceIsOnScreen(place, screens), used);
    }

    void roundTripAndJunk()
    {
        CoreSupport::TDir dir(QStringLiteral("window"));
        const QString file = dir.File(QStringLiteral("tavrix/window.ini"));
        QCOMPARE(LoadWindowState(file).splitPermille, 500);

        TWindowState state;
        state.geometry = QRect(10, 20, 700, 500);
        state.splitPermille = 333;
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
        QCOMPARE(junk.splitPermille, 100);
        QVERIFY(junk.columns[0].isEmpty());
        QVERIFY(junk.columns[1].isEmpty());
        QVERIFY(!junk.geometry.isValid());
    }
};

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_core_windowstate.moc"
