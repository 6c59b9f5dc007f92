/*
 * Drives the viewer page through the whole application window and checks what it shows: pictures,
 * text, GIFs, sound and video. Sample files are written once into one temporary tree, and each
 * test then makes its own TAppFixture, lists a folder in a pane and reaches the viewer by keys or
 * list clicks. Results are read back from the page's widgets, its player and the dialogs that the
 * fixture recorded. Decoding and media opening finish through the event loop, so tests wait on
 * signals or conditions before they compare. Tests that need a working player skip themselves when
 * the probe made at the start found none.
 */
#include "TestSupport.h"
#include "ViewerFixtures.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TAnchorPanel.h"
#include "components/TCoolTrackBar.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "settings/TOptions.h"
#include "viewer/TGifView.h"
#include "viewer/TImageView.h"
#include "viewer/TViewerPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QMediaPlayer>
#include <QMenu>
#include <QMovie>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

#include <cmath>

using namespace ViewerFixtures;

namespace {

// The pointer from Find is dereferenced without a check, so the Page call has to come first.
TViewerPage &Viewer()
{
    Halves().Page(TRightPage::Viewer); // built when first reached
    return *Find<TViewerPage>();
}

// Null until a sound or video is first opened, which nothingBeforeAnyMedia checks. Tests may use
// the pointer only after a media file was viewed, even one that failed to open.
QMediaPlayer *Player()
{
    return Viewer().MediaPlayer1;
}

// Leaves exactly one row selected and makes it the current one, so that a key pressed next starts
// from that row. A missing caption fails the test, but the QtTest macro returns only from this
// helper, and the caller runs on until its own next check.
void Select(TPaneView *list, const QString &caption)
{
    list->clearSelection();
    const int row = Row(list, caption);
    QVERIFY2(row >= 0, qPrintable(caption));
    list->SetSelected(row, true);
    list->setCurrentIndex(list->model()->index(row, 0));
}

// Fills the pane directly instead of typing a path. Tests go on to select "README" and "Docs" from
// such a listing, so the mask has to let names without a dot through.
void List(int side, const QString &folder)
{
    Pane(side).GetFileList(folder, QStringLiteral("*.*"));
}

/// Selects \a caption in pane \a side and presses a key there.
void KeyOn(int side, const QString &caption, Qt::Key key)
{
    // The selection is set before the focus and the key, because the key handler acts on the
    // selected entry. keyClick sends both a press and a release, so handlers of either one run.
    Select(PaneList(side), caption);
    QVERIFY(FocusOn(PaneList(side)));
    QTest::keyClick(PaneList(side), key);
}

QString MemoText()
{
    return Viewer().memo1->toPlainText();
}

// h rounds halves to even and top truncates toward zero, computed apart from the program's own.
QRect ExpectedVideoRect(QSize video, QSize monitor)
{
    // The height is in percent of the width: for a 320x240 video r is 75, and in a 500x300 monitor
    // h is 5 * 75 = 375. The top is then (300 - 375) / 2 = -37, since integer division drops the
    // half. A negative top means that the video is taller than the monitor. The video width must
    // not be zero.
    const double r = (100.0 / video.width()) * video.height();
    const int h = int(std::nearbyint((monitor.width() / 100.0) * r));
    return QRect(0, (monitor.height() - h) / 2, monitor.width(), h);
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot named with _data
// supplies the rows for the slot of the same name. The sample tree belongs to this object, so a
// file made by one test is still there for the later ones.
class TestViewer : public QObject
{
    Q_OBJECT
    TTestDir m_tree;
    // Set by initTestCase and read through REQUIRE_MEDIA. The probe's result holds for the whole
    // run.
    QString m_mediaProblem; ///< why sound and video cannot be tested here; empty when they can

    QString Path(const QString &name) const { return m_tree.File(name); }

    // Has to be at least 2, so that the red first picture and the blue last one are different
    // files. With 8 there are six red copies in between, which must be passed over.
    static constexpr int kLargeCount = 8;

    /// Opens the viewer on \a name of the left pane, or makes an open viewer follow it.
    void View(const QString &name)
    {
        // The folder is listed again on each call, so files that a test has just made, such as
        // bad.wav, can be found.
        List(0, m_tree.Path());
        // F3 only opens the viewer when it is hidden. Pressed in the left pane while the viewer
        // shows, it would close it, so an open viewer is moved on by a list click instead.
        if (!Halves().Shows(TRightPage::Viewer))
            KeyOn(0, name, Qt::Key_F3);
        else {
            Select(PaneList(0), name);
            // Emits the list's own signal, so no mouse position has to be worked out for the row.
            emit PaneList(0)->Click();
        }
    }

    /// Views a sound or video file and waits until the player has it open.
    bool ViewMedia(const QString &name, bool expectOk = true)
    {
        // The spy is made before the file is viewed, so that an open which finishes early is still
        // recorded. OpenFinished carries the path first and the success flag second.
        QSignalSpy finished(&Viewer(), &TViewerPage::OpenFinished);
        View(name);
        // wait() only counts signals that arrive after it starts, so it can return false although
        // the signal came during View; the isEmpty test covers that. The two extra seconds let the
        // viewer's own timeout report first.
        if (!finished.wait(TViewerPage::kOpenTimeoutMs + 2000) && finished.isEmpty())
            return false;
        // True means that the open ended as expected, so a failed open gives true when expectOk is
        // false. No signal at all gives false in both cases.
        return finished.last().at(1).toBool() == expectOk;
    }

    /// Frames and positions of the player start a little after play is asked.
    static bool WaitPosition(qint64 atLeast)
    {
        // Runs the event loop while it polls, for at most five seconds. Positions are in
        // milliseconds.
        return QTest::qWaitFor([atLeast] { return Player()->position() >= atLeast; }, 5000);
    }

// A macro and not a function, because QSKIP has to return from the test itself. It expands to a
// bare if, so it must stand as a statement of its own with no else after it.
#define REQUIRE_MEDIA()                                                                            \
    if (!m_mediaProblem.isEmpty())                                                                 \
    QSKIP(qPrintable(m_mediaProblem))

private slots:
    // Runs once before the tests, and a failure here keeps all of them from running. The order
    // matters in places: whole.jpg must exist before cut.jpg is taken from it, and tone.wav before
    // the probe plays it.
    void initTestCase()
    {
        InitTestApplication();
        // Smaller than the view, so it is drawn at its own size. The capital extension lets the
        // tests check how the letter case of names is treated.
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QVERIFY(photo.save(m_tree.File(QStringLiteral("photo.JPG")), "JPEG"));
        QImage big(900, 600, QImage::Format_RGB32);
        big.fill(Qt::darkGreen);
        QVERIFY(big.save(m_tree.File(QStringLiteral("big.png")), "PNG"));
        QByteArray jpeg;
        {
            // The block closes the file, which the image writer opened, and so flushes it before
            // the next block reads the bytes back.
            QImage large(400, 300, QImage::Format_RGB32);
            large.fill(Qt::blue);
            QFile f(m_tree.File(QStringLiteral("whole.jpg")));
            QVERIFY(large.save(&f, "JPEG"));
        }
        {
            QFile f(m_tree.File(QStringLiteral("whole.jpg")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            jpeg = f.readAll();
        }
        // Only the first third of the bytes is kept, so the JPEG starts properly and breaks off in
        // its data.
        m_tree.MakeFile(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 3));
        // The size is only claimed by the file. At four bytes a pixel it would need 60000 * 60000
        // * 4 bytes, about 14.4 GB, so it has to be refused and not allocated.
        m_tree.MakeFile(QStringLiteral("huge.png"), MakeClaimingPng(60000, 60000));
        m_tree.MakeFile(QStringLiteral("empty.png"));
        m_tree.MakeFile(QStringLiteral("notes.t"), "заметки\n");
        m_tree.MakeFile(QStringLiteral("README"), "no extension");
        // The two sides of the text size limit: 256000 bytes are still shown, and one byte more is
        // refused.
        m_tree.MakeFile(QStringLiteral("exact.txt"), QByteArray(256000, 'a'));
        m_tree.MakeFile(QStringLiteral("over.txt"), QByteArray(256001, 'a'));
        // The length is given because a plain literal would end at its first zero byte and leave
        // just "a".
        m_tree.MakeFile(QStringLiteral("nul.txt"), QByteArray("a\0b\0\0c", 6));
        // The first byte opens a two-byte UTF-8 sequence, but the second is no continuation byte.
        // The text is therefore not valid UTF-8 and can only be read as Windows-1251.
        m_tree.MakeFile(QStringLiteral("cp1251.txt"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"));
        m_tree.MakeFile(QStringLiteral("utf8.txt"), "Привет");
        m_tree.MakeFile(QStringLiteral("data.dat"), "shown as text");
        m_tree.MakeFile(QStringLiteral("bad.avi"), "this is text, not a video\n");
        m_tree.MakeDir(QStringLiteral("Docs"));
        m_tree.MakeFile(QStringLiteral("tone.wav"), MakeWav(3));
        m_tree.MakeFile(QStringLiteral("clip.avi"), MakeAvi(QSize(320, 240), 20));
        m_tree.MakeFile(QStringLiteral("tall.avi"), MakeAvi(QSize(240, 320), 10));
        m_tree.MakeFile(QStringLiteral("thin.avi"), MakeAvi(QSize(100, 400), 10));
        m_tree.MakeFile(QStringLiteral("wide.avi"), MakeAvi(QSize(400, 100), 10));
        // Claims the same size as the large pictures below, so it is taken to the separate
        // decoding and fails there, not at once.
        m_tree.MakeFile(QStringLiteral("claims.png"), MakeClaimingPng(4000, 3000));
        m_tree.MakeDir(QStringLiteral("follow"));
        // Numbers are padded to two digits, so 7 gives f07.txt and name order is number order.
        // Each file holds its own name, so the text shown tells which file was loaded.
        for (int i = 1; i <= 40; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            m_tree.MakeFile(QStringLiteral("follow/") + name, name.toUtf8());
        }

        // Large pictures, red but the last, which is blue, in a folder for each format.
        for (const char *format : {"jpg", "png"}) {
            const QString ext = QLatin1String(format);
            const QString folder = m_tree.MakeDir(QStringLiteral("large-") + ext);
            QImage large(4000, 3000, QImage::Format_RGB32);
            for (int i = 0; i < kLargeCount; ++i) {
                const QString name = folder + QStringLiteral("/large%1.").arg(i) + ext;
                // Only the first and the last picture are encoded, as encoding 4000x3000 pixels is
                // slow. The first must be saved before the copies are made from it.
                if (i == 0 || i == kLargeCount - 1) {
                    large.fill(i == 0 ? Qt::red : Qt::blue);
                    QVERIFY(large.save(name, format));
                } else {
                    QVERIFY(QFile::copy(folder + QStringLiteral("/large0.") + ext, name));
                }
            }
        }

        // Frame 0 fills the screen red and stays; frame 1 puts blue in the top-left quarter and
        // is cleared to the background after; frame 2 puts green in the bottom-right quarter.
        const QVector<QColor> palette{Qt::red, Qt::blue, Qt::green, Qt::black};
        // SolidFrame takes the place, the palette index and the disposal: 1 leaves the frame
        // standing and 2 clears its place to the background. The quarters don't overlap, so one
        // pixel in each shows which frames are on the screen.
        m_tree.MakeFile(
            QStringLiteral("modes.gif"),
            MakeGif(QSize(8, 8), palette,
                    {SolidFrame(QRect(0, 0, 8, 8), 0, 1), SolidFrame(QRect(0, 0, 4, 4), 1, 2),
                     SolidFrame(QRect(4, 4, 4, 4), 2, 1)}));
        QVector<TTestGifFrame> many;
        // One-pixel frames keep the file small. Frame 10, for example, lies at x = 2 in colour 1,
        // blue.
        for (int i = 0; i < 1000; ++i)
            many.append(SolidFrame(QRect(i % 8, 0, 1, 1), i % 3, 1));
        m_tree.MakeFile(QStringLiteral("many.gif"), MakeGif(QSize(8, 8), palette, many));

        // Whether this machine plays sound at all, tried on a player of its own.
        TViewerPage::ChooseMediaBackend();
        // Made after ChooseMediaBackend, so that choice is already in place when the probe is
        // created.
        QMediaPlayer probe;
        QSignalSpy status(&probe, &QMediaPlayer::mediaStatusChanged);
        probe.setSource(QUrl::fromLocalFile(Path(QStringLiteral("tone.wav"))));
        // Failure states end the wait as well, so a machine without sound doesn't have to sit out
        // the full five seconds.
        const bool loaded = QTest::qWaitFor(
            [&] {
                return probe.mediaStatus() == QMediaPlayer::LoadedMedia ||
                       probe.mediaStatus() == QMediaPlayer::InvalidMedia ||
                       probe.error() != QMediaPlayer::NoError;
            },
            5000);
        // A timeout counts as a problem too. The fixed prefix keeps the text non-empty even when
        // the player gives no error string, and REQUIRE_MEDIA depends on that.
        if (!loaded || probe.mediaStatus() != QMediaPlayer::LoadedMedia)
            m_mediaProblem =
                QStringLiteral("no working media backend: %1").arg(probe.errorString());
        if (!m_mediaProblem.isEmpty())
            qWarning("%s", qPrintable(m_mediaProblem));
    }

    // ---- choosing the file and the dispatch -------------------------------------------

    void dispatch_data()
    {
        QTest::addColumn<QString>("before"); // viewed first; empty for none
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("imageExts"); // empty: the default
        // Index of the viewer's tab: 0 holds pictures and GIFs, 1 the text, and 2 sound and video.
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("message");

        const QString none;
        QTest::newRow("photo.JPG")
            << none << "photo.JPG" << none << 0 << QSize(40, 30) << none << none;
        // With a list in capitals even photo.JPG is not taken as a picture, so the list has to
        // hold the extensions in small letters. The viewer still opens, on its first page with no
        // picture.
        QTest::newRow("capitals-only list") << none << "photo.JPG"
                                            << ".JPG.PNG" << 0 << QSize(0, 0) << none << none;
        QTest::newRow("notes.t") << none << "notes.t" << none << 1 << QSize(0, 0) << "заметки\n"
                                 << none;
        // A file without an extension matches nothing, so both the page and the text of the file
        // before it stay.
        QTest::newRow("no extension keeps the last")
            << "notes.t"
            << "README" << none << 1 << QSize(0, 0) << "заметки\n"
            << none;
        QTest::newRow("256000") << none << "exact.txt" << none << 1 << QSize(0, 0)
                                << QString(256000, QLatin1Char('a')) << none;
        // The old text is dropped before the size is refused, so the memo ends up empty and
        // doesn't go on showing notes.t under the message.
        QTest::newRow("256001 clears first") << "notes.t"
                                             << "over.txt" << none << 1 << QSize(0, 0) << none
                                             << "Файл слишком велик, для просмотра его как текст";
        // The zero bytes are left out and the rest is joined: the six bytes give "abc".
        QTest::newRow("NUL bytes")
            << none << "nul.txt" << none << 1 << QSize(0, 0) << "abc" << none;
        QTest::newRow("UTF-8") << none << "utf8.txt" << none << 1 << QSize(0, 0) << "Привет"
                               << none;
        QTest::newRow("Windows-1251")
            << none << "cp1251.txt" << none << 1 << QSize(0, 0) << "Привет" << none;
        QTest::newRow("big picture")
            << none << "big.png" << none << 0 << QSize(900, 600) << none << none;
    }
    void dispatch()
    {
        QFETCH(QString, before);
        QFETCH(QString, file);
        QFETCH(QString, imageExts);
        QFETCH(int, page);
        QFETCH(QSize, picture);
        QFETCH(QString, memo);
        QFETCH(QString, message);
        // The fixture has to exist before the options are changed, so that the change applies to
        // the application under test.
        TAppFixture app;
        if (!imageExts.isEmpty())
            Options().ImageExts = imageExts;
        if (!before.isEmpty())
            View(before);
        View(file);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QCOMPARE(Viewer().ViewPC->currentIndex(), page);
        QCOMPARE(Viewer().ViewImage->Picture().size(), picture);
        QCOMPARE(MemoText(), memo);
        // The whole list is compared, so an extra message fails the row as surely as a missing
        // one.
        QCOMPARE(app.dialogs.Messages(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(app.dialogs.Errors().isEmpty());
        // isVisibleTo asks whether the widget would show if ImagesPage did, so the check also
        // holds for rows that end on the text page.
        QVERIFY(Viewer().ViewImage->isVisibleTo(Viewer().ImagesPage));
        QVERIFY(!Viewer().gif->isVisibleTo(Viewer().ImagesPage));
        QVERIFY(Viewer().PlayerFileName().isEmpty());
    }

    void pictureFitsTheView()
    {
        TAppFixture app;
        View(QStringLiteral("big.png"));
        TImageView *view = Viewer().ViewImage;
        QTRY_VERIFY(view->isVisible());
        const QRect drawn = view->PictureRect();
        // Scaled down to fit, proportions kept, centred.
        QVERIFY(drawn.width() <= view->width() && drawn.height() <= view->height());
        // At least one side has to touch the view's edge; otherwise the picture was shrunk more
        // than needed.
        QVERIFY(drawn.width() == view->width() || drawn.height() == view->height());
        // Compares the proportions without dividing. At a width of 500 the exact height is 333.3,
        // and 333 gives 300000 - 299700 = 300. The limit of 900 allows one pixel of rounding in
        // the height.
        QVERIFY(std::abs(drawn.width() * 600 - drawn.height() * 900) <= 900);
        QCOMPARE(drawn.center().x(), view->rect().center().x());
        // A small one keeps its own size, and the view follows a resize.
        View(QStringLiteral("photo.JPG"));
        QCOMPARE(view->PictureRect().size(), QSize(40, 30));
        View(QStringLiteral("big.png"));
        const QSize before = view->PictureRect().size();
        MainForm->resize(MainForm->width() + 200, MainForm->height() + 100);
        // The resize reaches the view through the event loop, so the new size is waited for.
        QTRY_VERIFY(view->PictureRect().size() != before);
    }

    void badPictures_data()
    {
        QTest::addColumn<QString>("file");
        // True where the decoder may either refuse the file or give a picture from the part it
        // has. Both outcomes are then accepted, and where it is false only the error is.
        QTest::addColumn<bool>("mayDecode");
        QTest::newRow("PNG claiming 60000x60000") << "huge.png" << false;
        QTest::newRow("zero bytes") << "empty.png" << false;
        QTest::newRow("truncated JPEG") << "cut.jpg" << true;
        QTest::newRow("PNG claiming 4000x3000, decoded aside") << "claims.png" << false;
    }
    void badPictures()
    {
        QFETCH(QString, file);
        QFETCH(bool, mayDecode);
        TAppFixture app;
        View(QStringLiteral("photo.JPG"));
        // QImage shares its data and copies on write, so this keeps the earlier picture even if
        // the view's own is changed or replaced.
        const QImage before = Viewer().ViewImage->Picture();
        View(file);
        // The error of a picture that is decoded aside arrives later, so neither the dialogs nor
        // the picture mean anything before this.
        QTRY_VERIFY(!Viewer().ViewImage->IsDecoding());
        QCOMPARE(Viewer().ViewPC->currentIndex(), 0);
        if (!app.dialogs.Errors().isEmpty() || !mayDecode) {
            // The standard error box, and the picture before stays whole.
            QCOMPARE(app.dialogs.Errors().size(), 1);
            QVERIFY(app.dialogs.Errors().first().contains(file));
            QCOMPARE(Viewer().ViewImage->Picture(), before);
        } else {
            // libjpeg fills the missing rows; what it gives is shown at the file's size.
            QCOMPARE(Viewer().ViewImage->Picture().size(), QSize(400, 300));
        }
    }

    void largePicturesDecodeTheLastAtTheDrawnSize_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("JPEG, decoded at a fraction") << "jpg";
        QTest::newRow("PNG, scaled after decoding") << "png";
    }
    void largePicturesDecodeTheLastAtTheDrawnSize()
    {
        QFETCH(QString, ext);
        TAppFixture app;
        const QString folder = m_tree.File(QStringLiteral("large-") + ext);
        auto name = [&ext](int i) { return QStringLiteral("large%1.").arg(i) + ext; };
        List(0, folder);
        KeyOn(0, name(0), Qt::Key_F3);
        TImageView *view = Viewer().ViewImage;
        QTRY_COMPARE(view->PicturePath(), folder + QLatin1Char('/') + name(0));
        // The first picture must be finished before the spy below is made, or its Shown signal
        // would be counted with the ones after it.
        QTRY_VERIFY(!view->IsDecoding());
        QSignalSpy shown(view, &TImageView::Shown);
        // Quick arrows: each entry is current for a moment, the window never idle between.
        for (int i = 1; i < kLargeCount; ++i) {
            // The event loop isn't run between these steps, so the requests pile up as they do
            // with a held arrow key. Each new one has to replace the one before it.
            Select(PaneList(0), name(i));
            emit PaneList(0)->Click();
        }
        const QString last = folder + QLatin1Char('/') + name(kLargeCount - 1);
        QTRY_VERIFY(!view->IsDecoding());
        // One signal for seven clicks: the pictures passed over are never reported as shown.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), last);
        QCOMPARE(view->PicturePath(), last);
        // PictureSize keeps the dimensions of the file, while Picture holds the smaller image
        // decoded for the screen.
        QCOMPARE(view->PictureSize(), QSize(4000, 3000));
        // Decoded at the size it is drawn, which fits the view.
        const QRect drawn = view->PictureRect();
        QCOMPARE(view->Picture().size(), drawn.size());
        QVERIFY(drawn.width() <= view->width() && drawn.height() <= view->height());
        QVERIFY(drawn.width() == view->width() || drawn.height() == view->height());
        // The limits leave room for the colour loss of JPEG. One of the passed-over pictures would
        // be red here and fail.
        const QColor centre = view->Picture().pixelColor(drawn.width() / 2, drawn.height() / 2);
        QVERIFY2(centre.blue() > 200 && centre.red() < 60, qPrintable(centre.name()));
        // A larger view gets the picture decoded again for its size.
        MainForm->resize(MainForm->width() + 300, MainForm->height() + 200);
        QTRY_VERIFY(view->PictureRect().width() > drawn.width());
        QTRY_COMPARE(view->Picture().size(), view->PictureRect().size());
        // Decoding the same picture again for a new size is no new showing, so the count stays at
        // one.
        QCOMPARE(shown.size(), 1);
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void f3_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<TRightPage>("rightPage");
        // The panes differ on purpose: F3 on a folder does nothing in the right pane, while in the
        // left pane it opens the viewer without loading anything.
        QTest::newRow("right pane, folder: nothing") << 1 << "Docs" << TRightPage::Files;
        QTest::newRow("right pane, [..]: nothing") << 1 << "[..]" << TRightPage::Files;
        QTest::newRow("left pane, folder: viewer opens") << 0 << "Docs" << TRightPage::Viewer;
    }
    void f3()
    {
        QFETCH(int, side);
        QFETCH(QString, entry);
        QFETCH(TRightPage, rightPage);
        TAppFixture app;
        List(side, m_tree.Path());
        KeyOn(side, entry, Qt::Key_F3);
        // A folder has no content to show, so in all rows the picture and the text below must
        // still be empty.
        QCOMPARE(Halves().Right(), rightPage);
        QCOMPARE(Viewer().ViewPC->currentIndex(), 0);
        QVERIFY(Viewer().ViewImage->Picture().isNull());
        QVERIFY(MemoText().isEmpty());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void f3OnTheRightPaneShowsItsFile()
    {
        TAppFixture app;
        List(1, m_tree.Path());
        KeyOn(1, QStringLiteral("photo.JPG"), Qt::Key_F3);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QCOMPARE(Viewer().ViewImage->Picture().size(), QSize(40, 30));
        // From the left pane, F3 with the viewer showing closes it and shows nothing.
        List(0, m_tree.Path());
        // Here F3 acts as a toggle. The selected notes.t must not be loaded on the way out, which
        // the empty memo proves.
        KeyOn(0, QStringLiteral("notes.t"), Qt::Key_F3);
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QVERIFY(MemoText().isEmpty());
    }

    void leftListFollowsWhileShowing()
    {
        TAppFixture app;
        List(0, m_tree.Path());
        // Hidden viewer: a click shows nothing.
        Select(PaneList(0), QStringLiteral("notes.t"));
        emit PaneList(0)->Click();
        QVERIFY(MemoText().isEmpty());
        View(QStringLiteral("photo.JPG"));
        Select(PaneList(0), QStringLiteral("notes.t"));
        QVERIFY(FocusOn(PaneList(0)));
        // The release of an arrow key follows the selection too.
        QTest::keyRelease(PaneList(0), Qt::Key_Down);
        // No click is sent for this selection, so the change from the picture to the text page
        // comes from the key release.
        QCOMPARE(Viewer().ViewPC->currentIndex(), 1);
    }

    void leftListKeysFollow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("from");
        // Home can only reach "[..]", which shows nothing, so it has no row of its own here.
        QTest::newRow("End") << int(Qt::Key_End) << "f01.txt";
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << "f01.txt";
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << "f40.txt";
        QTest::newRow("Down") << int(Qt::Key_Down) << "f01.txt";
    }
    void leftListKeysFollow()
    {
        QFETCH(int, key);
        QFETCH(QString, from);
        TAppFixture app;
        const QString folder = m_tree.File(QStringLiteral("follow"));
        List(0, folder);
        KeyOn(0, from, Qt::Key_F3);
        QCOMPARE(MemoText(), from);
        // The viewer is already open here. The press moves the selection in the list, and the
        // release makes the viewer follow it.
        KeyOn(0, from, Qt::Key(key));
        const int now = PaneList(0)->FirstSelected();
        QVERIFY(now >= 0);
        // The entry reached is read from the list and not fixed in the data, because a page step
        // depends on how many rows fit the window.
        const QString entry = PaneList(0)->Caption(now);
        QVERIFY(entry != from);
        QCOMPARE(MemoText(), entry);
    }

    void textPageKeysClose_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::newRow("F3 in the text") << "memo1" << int(Qt::Key_F3);
        QTest::newRow("Esc in the text") << "memo1" << int(Qt::Key_Escape);
        QTest::newRow("Esc on the word wrap box") << "CheckBox1" << int(Qt::Key_Escape);
    }
    void textPageKeysClose()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        TAppFixture app;
        View(QStringLiteral("notes.t"));
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        // The controls are looked up by object name inside the text tab, so renaming one of those
        // objects breaks the rows above.
        QWidget *target = Viewer().ViewTab->findChild<QWidget *>(control);
        QVERIFY(target);
        QVERIFY(FocusOn(target));
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(Halves().Right(), TRightPage::Files);
        // The keys go on to the right pane's list in the viewer's place.
        QTRY_COMPARE(QApplication::focusWidget(), PaneList(1));
        // Shown again, the text is still there.
        KeyOn(0, QStringLiteral("Docs"), Qt::Key_F3);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        // Docs loads nothing when it reopens the viewer, so this text can only be what was left
        // from before the close.
        QCOMPARE(MemoText(), QStringLiteral("заметки\n"));
    }

    void f6ShowsAnyFileAsText_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void f6ShowsAnyFileAsText()
    {
        QFETCH(int, side);
        TAppFixture app;
        List(side, m_tree.Path());
        KeyOn(side, QStringLiteral("data.dat"), Qt::Key_F6);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QCOMPARE(Viewer().ViewPC->currentIndex(), 1);
        QCOMPARE(MemoText(), QStringLiteral("shown as text"));
        // On a folder nothing happens.
        Viewer().memo1->clear();
        // The memo was emptied by hand just before, so text in it after this key could only come
        // from a new load.
        KeyOn(side, QStringLiteral("Docs"), Qt::Key_F6);
        QVERIFY(MemoText().isEmpty());
    }

    void wordWrapAndTextBox()
    {
        TAppFixture app;
        QPlainTextEdit *memo = Viewer().memo1;
        QVERIFY(Viewer().CheckBox1->isChecked());
        QCOMPARE(Viewer().CheckBox1->text(), QStringLiteral("Перенос по словам"));
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->font().pixelSize(), 13);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        View(QStringLiteral("notes.t"));
        // The first click starts from the checked default, so it turns wrapping off, and the
        // second brings it back.
        Viewer().CheckBox1->click();
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        Viewer().CheckBox1->click();
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    // ---- GIF ------------------------------------------------------------------------------

    void gifDrawingModes()
    {
        TAppFixture app;
        View(QStringLiteral("modes.gif"));
        TGifView *gif = Viewer().gif;
        QVERIFY(gif->isVisibleTo(Viewer().ImagesPage));
        QVERIFY(!Viewer().ViewImage->isVisibleTo(Viewer().ImagesPage));
        QCOMPARE(gif->Movie()->state(), QMovie::Running);
        QCOMPARE(gif->DrawStyle(), TGifView::dsOverDraw);

        QVERIFY(gif->JumpToFrame(1));
        // The pixels belong to the frame the movie stands on, so its number is waited for before
        // they are compared.
        QTRY_COMPARE(gif->Movie()->currentFrameNumber(), 1);
        // Over-draw: frame 1's blue over frame 0's red, which stayed.
        QCOMPARE(gif->CurrentImage().pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(gif->CurrentImage().pixelColor(6, 6), QColor(Qt::red));
        QVERIFY(gif->JumpToFrame(2));
        QTRY_COMPARE(gif->Movie()->currentFrameNumber(), 2);
        // Frame 1's place went back to the background; frame 0's red is still under frame 2.
        QVERIFY(gif->CurrentImage().pixelColor(1, 1) != QColor(Qt::blue));
        QCOMPARE(gif->CurrentImage().pixelColor(6, 6), QColor(Qt::green));
        QCOMPARE(gif->CurrentImage().pixelColor(6, 1), QColor(Qt::red));

        // Draw-one: the frame alone, repainted at once.
        Viewer().N32->trigger();
        // Nothing is jumped to after the style changes, so the checks below show that frame 2 was
        // redrawn in place. Only its own quarter has colour; the rest is transparent, with alpha
        // 0.
        QCOMPARE(gif->DrawStyle(), TGifView::dsDrawOne);
        QCOMPARE(gif->CurrentImage().pixelColor(6, 6), QColor(Qt::green));
        QCOMPARE(gif->CurrentImage().pixelColor(6, 1).alpha(), 0);
        QVERIFY(gif->JumpToFrame(1));
        QTRY_COMPARE(gif->Movie()->currentFrameNumber(), 1);
        QCOMPARE(gif->CurrentImage().pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(gif->CurrentImage().pixelColor(6, 6).alpha(), 0);

        Viewer().N31->trigger();
        QCOMPARE(gif->DrawStyle(), TGifView::dsOverDraw);
        // Still on frame 1: the red that frame 0 left has to be put back under it, although only
        // frame 1 was being drawn before.
        QCOMPARE(gif->CurrentImage().pixelColor(6, 6), QColor(Qt::red));
        QCOMPARE(Viewer().PopupMenu5->actions().size(), 2);
        QCOMPARE(Viewer().N31->text(), QStringLiteral("Наложение"));
        QCOMPARE(Viewer().N32->text(), QStringLiteral("Перекрытие"));
    }

    void gifLoopsAndManyFrames()
    {
        TAppFixture app;
        View(QStringLiteral("many.gif"));
        TGifView *gif = Viewer().gif;
        QCOMPARE(gif->Movie()->frameCount(), 1000);
        QVERIFY(gif->JumpToFrame(999));
        QTRY_COMPARE(gif->Movie()->currentFrameNumber(), 999);
        // Lets the movie run on from its last frame. A number below 999 can then only come from a
        // return to the start.
        gif->Movie()->setPaused(false);
        // Past the last frame the animation starts over.
        QTRY_VERIFY_WITH_TIMEOUT(gif->Movie()->currentFrameNumber() < 999, 3000);
        // A picture after the GIF swaps the views back.
        View(QStringLiteral("photo.JPG"));
        QVERIFY(!gif->isVisibleTo(Viewer().ImagesPage));
        QVERIFY(Viewer().ViewImage->isVisibleTo(Viewer().ImagesPage));
    }

    // ---- sound and video ------------------------------------------------------------------

    void failedVideoKeepsTheOtherPages()
    {
        TAppFixture app;
        View(QStringLiteral("photo.JPG"));
        View(QStringLiteral("notes.t"));
        // Needs no working backend, since a failed open is just what is expected. The true result
        // means that the viewer reported the failure itself.
        QVERIFY(ViewMedia(QStringLiteral("bad.avi"), false));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Ошибка загрузки видео")});
        QCOMPARE(Viewer().ViewPC->currentIndex(), 2);
        QCOMPARE(Viewer().ViewImage->Picture().size(), QSize(40, 30));
        QCOMPARE(MemoText(), QStringLiteral("заметки\n"));
        // The failed path stays the player's file name; no file stays open.
        QCOMPARE(Viewer().PlayerFileName(), Path(QStringLiteral("bad.avi")));
        QVERIFY(Player()->source().isEmpty());
        // The timer goes on polling quietly.
        Viewer().MediaTimerTimer();
        Viewer().SpeedButton2->click();
        // The load message is still the only dialog, so neither the timer nor the play button
        // complained about the missing media.
        QCOMPARE(app.dialogs.shown.size(), 1);
    }

    void failedSoundHasItsOwnMessage()
    {
        TAppFixture app;
        m_tree.MakeFile(QStringLiteral("bad.wav"), "not a sound");
        QVERIFY(ViewMedia(QStringLiteral("bad.wav"), false));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Ошибка загрузки аудио")});
    }

    void textThenSoundInListOrder()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        // Puts the sound's extension in the text list as well, so one file is handled by two kinds
        // of page.
        Options().TextExts += QStringLiteral(".wav");
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        // Loaded as text first (zero bytes dropped), then played; the last page set shows.
        QVERIFY(MemoText().startsWith(QStringLiteral("RIFF")));
        QCOMPARE(Viewer().ViewPC->currentIndex(), 2);
        QVERIFY(WaitPosition(200));
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
    }

    void newViewReplacesTheOpening()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        QSignalSpy finished(&Viewer(), &TViewerPage::OpenFinished);
        View(QStringLiteral("tone.wav"));
        QVERIFY(Viewer().IsOpening());
        View(QStringLiteral("clip.avi"));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 7000);
        // The opening that was replaced ends without a signal, so the single one belongs to the
        // second file.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), Path(QStringLiteral("clip.avi")));
        QCOMPARE(Viewer().PlayerFileName(), Path(QStringLiteral("clip.avi")));
    }

    void pictureWhileOpeningPlaysNothing()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        QSignalSpy finished(&Viewer(), &TViewerPage::OpenFinished);
        View(QStringLiteral("tone.wav"));
        View(QStringLiteral("photo.JPG"));
        QVERIFY(finished.wait(7000));
        // The opening itself isn't cancelled and still succeeds, but it must neither start the
        // sound nor take the page from the picture.
        QVERIFY(finished.first().at(1).toBool());
        QVERIFY(Player()->playbackState() != QMediaPlayer::PlayingState);
        QCOMPARE(Viewer().ViewPC->currentIndex(), 0);
    }

    void videoRectangle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("video");
        QTest::newRow("320x240") << "clip.avi" << QSize(320, 240);
        QTest::newRow("taller than wide") << "tall.avi" << QSize(240, 320);
    }
    void videoRectangle()
    {
        REQUIRE_MEDIA();
        QFETCH(QString, file);
        QFETCH(QSize, video);
        TAppFixture app;
        // The video can be placed while ViewMedia is still waiting for the open to finish, so this
        // spy has to be there first.
        QSignalSpy placed(&Viewer(), &TViewerPage::VideoPlaced);
        QVERIFY(ViewMedia(file));
        QVERIFY(Player()->hasVideo());
        // A platform that delivers no frame can't be tested here, so the test is skipped and not
        // failed.
        if (!placed.wait(5000) && placed.isEmpty())
            QSKIP("the player gave no video frame on this platform");
        const QSize monitor = Viewer().Monitor->size();
        const QRect rect = Viewer().VideoRectangle();
        QCOMPARE(rect, ExpectedVideoRect(video, monitor));
        // The surface is the rectangle's part inside Monitor.
        QCOMPARE(Viewer().VideoSurface->geometry(), rect & QRect(QPoint(), monitor));
        // A 240x320 video is 4/3 as high as the monitor is wide. In a monitor lower than that it
        // runs over both edges, and its top is negative.
        if (video.height() > video.width())
            QVERIFY(rect.top() < 0);
        // Computed once: a resize later leaves it.
        MainForm->resize(MainForm->width() + 120, MainForm->height() + 60);
        // Waits until the resize has really reached the monitor; before that an unchanged
        // rectangle would prove nothing.
        QTRY_VERIFY(Viewer().Monitor->size() != monitor);
        QCOMPARE(Viewer().VideoRectangle(), rect);
    }

    void videoSurfaceStaysInsideTheMonitor_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("320x240") << "clip.avi";
        QTest::newRow("240x320, portrait") << "tall.avi";
        QTest::newRow("100x400") << "thin.avi";
        QTest::newRow("400x100") << "wide.avi";
    }
    void videoSurfaceStaysInsideTheMonitor()
    {
        REQUIRE_MEDIA();
        QFETCH(QString, file);
        TAppFixture app;
        QSignalSpy placed(&Viewer(), &TViewerPage::VideoPlaced);
        QVERIFY(ViewMedia(file));
        if (!placed.wait(5000) && placed.isEmpty())
            QSKIP("the player gave no video frame on this platform");
        QWidget *surface = Viewer().VideoSurface;
        QVERIFY(surface->isVisible());
        auto inside = [surface] {
            return QRect(QPoint(), Viewer().Monitor->size()).contains(surface->geometry());
        };
        // Names the first control that the surface lies over, or gives an empty string. Positions
        // are mapped to the main window, because the widgets have different parents and their own
        // coordinates can't be compared.
        auto covered = [surface]() -> QString {
            const QRect on(surface->mapTo(MainForm, QPoint()), surface->size());
            const QList<QWidget *> controls{Viewer().ViewPC->tabBar(), Viewer().BitBtn1,
                                            Viewer().SpeedButton2, Viewer().SpeedButton3,
                                            Viewer().PlayerTB};
            for (QWidget *control : controls)
                if (on.intersects(QRect(control->mapTo(MainForm, QPoint()), control->size())))
                    return control->objectName();
            return {};
        };
        QVERIFY(inside());
        QCOMPARE(covered(), QString());
        // A smaller window cuts it again.
        const QSize monitor = Viewer().Monitor->size();
        MainForm->resize(MainForm->width() - 100, MainForm->height() - 150);
        QTRY_VERIFY(Viewer().Monitor->size() != monitor);
        // Checked without another wait, so the surface has to be cut again by the time the monitor
        // reports its new size.
        QVERIFY(inside());
        QCOMPARE(covered(), QString());
    }

    void soundAfterVideoHidesTheSurface()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        QVERIFY(ViewMedia(QStringLiteral("clip.avi")));
        QWidget *surface = Viewer().VideoSurface;
        QVERIFY(surface->isVisible());
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        // The surface is checked as soon as the open has finished, so it has to be hidden or shown
        // by then and not on a later timer tick.
        QVERIFY(!surface->isVisible());
        QVERIFY(WaitPosition(100));
        QVERIFY(ViewMedia(QStringLiteral("clip.avi")));
        QVERIFY(surface->isVisible());
        // Nothing open: nothing shown.
        QVERIFY(ViewMedia(QStringLiteral("bad.avi"), false));
        QVERIFY(!surface->isVisible());
    }

    void f3ClosesWithoutStoppingSoundTheCloseButtonStops()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        QVERIFY(WaitPosition(200));
        // The left pane's F3 with the viewer open closes it; the sound goes on.
        KeyOn(0, QStringLiteral("tone.wav"), Qt::Key_F3);
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
        // A folder reopens the viewer without loading a file, so the sound that is playing stays
        // the one from before.
        KeyOn(0, QStringLiteral("Docs"), Qt::Key_F3);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QVERIFY(Viewer().BitBtn1->isVisible());
        Viewer().BitBtn1->click();
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PausedState);
        // A pause, not a rewind.
        QVERIFY(Player()->position() > 0);
        QCOMPARE(Viewer().PlayerFileName(), Path(QStringLiteral("tone.wav")));
    }

    void picturesAndTextPauseThePlayer()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        QVERIFY(WaitPosition(200));
        View(QStringLiteral("notes.t"));
        // The pause takes effect within the call that shows the text, so nothing is waited for.
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PausedState);
        const qint64 at = Player()->position();
        QVERIFY(at > 0);
        Viewer().SpeedButton2->click();
        QTRY_COMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
        View(QStringLiteral("photo.JPG"));
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PausedState);
        // Resumed from where it was paused, so the position can only have stayed or grown. A
        // rewind on pause or play would bring it below.
        QVERIFY(Player()->position() >= at);
    }

    // ---- playback controls and the bar ----------------------------------------------------

    void nothingBeforeAnyMedia()
    {
        TAppFixture app;
        TViewerPage &v = Viewer();
        QVERIFY(v.MediaTimer->isActive());
        QCOMPARE(v.MediaTimer->interval(), 1000);
        v.SpeedButton2->click();
        v.SpeedButton3->click();
        // The tick is called directly, so the test doesn't wait a second for the timer.
        v.MediaTimerTimer();
        QTest::mouseClick(v.PlayerTB->findChild<QWidget *>(QStringLiteral("TrackView")),
                          Qt::LeftButton, {}, QPoint(100, 5));
        v.PlayerTBValueChanged();
        // Neither the tick nor the click has changed the range: with no media there is no length
        // to take over.
        QCOMPARE(v.PlayerTB->Max(), 100);
        QVERIFY(v.PlayerFileName().isEmpty());
        // The player is made when a sound or video is first opened.
        QVERIFY(!Player());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    void pauseThenPlayAndTheTimer()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        // Max follows the length from the first tick on; the pick moves with playback.
        QTRY_COMPARE_WITH_TIMEOUT(v.PlayerTB->Max(), int(Player()->duration()), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(v.PlayerTB->Value() > 0, 3000);
        v.SpeedButton3->click();
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PausedState);
        const qint64 at = Player()->position();
        v.SpeedButton2->click();
        QTRY_COMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
        // Continues from where it stood, not from the start.
        QVERIFY(Player()->position() >= at);
    }

    void endKeepsTheLastValueAndPlayRestarts()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        QTRY_COMPARE_WITH_TIMEOUT(Player()->mediaStatus(), QMediaPlayer::EndOfMedia, 8000);
        // A value the player could not have given, so the check after the tick shows whether the
        // bar was written to.
        v.PlayerTB->SetValue(1234);
        v.MediaTimerTimer();
        QCOMPARE(Player()->position(), Player()->duration());
        QCOMPARE(v.PlayerTB->Value(), 1234);
        v.SpeedButton2->click();
        QTRY_COMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
        // Anything in the first half proves that playback began again, with time allowed for the
        // wait above.
        QVERIFY(Player()->position() < Player()->duration() / 2);
    }

    void narrowedAtTheEndTheBarKeepsItsPick()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        TCoolTrackBar *bar = v.PlayerTB;
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        // A value above zero shows that a tick has already read the position, so the bar is in use
        // before the sound ends.
        QTRY_VERIFY_WITH_TIMEOUT(v.PlayerTB->Value() > 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(Player()->mediaStatus(), QMediaPlayer::EndOfMedia, 8000);
        bar->SetValue(bar->Max());
        const int width = bar->width();
        MainForm->resize(MainForm->width() - 150, MainForm->height());
        QTRY_VERIFY(bar->width() < width);
        // The narrower bar alone doesn't place the pick again, so the tick is run before its
        // position is checked.
        v.MediaTimerTimer();
        QVERIFY2(
            bar->rect().contains(bar->PickView()->geometry()),
            qPrintable(
                QStringLiteral("pick at %1 in %2").arg(bar->PickView()->x()).arg(bar->width())));
    }

    void heldPickAndReleaseSeeks()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        TCoolTrackBar *bar = v.PlayerTB;
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        QTRY_VERIFY(bar->isVisible());
        v.MediaTimerTimer();
        // The bar counts in milliseconds, so its values can be compared directly with the player's
        // positions below.
        QCOMPARE(bar->Max(), int(Player()->duration()));
        v.SpeedButton3->click();
        QWidget *pick = bar->PickView();
        const QPoint grip = pick->rect().center();
        QTest::mousePress(pick, Qt::LeftButton, {}, grip);
        // The button stays down through the checks that follow, which keeps the pick in its held
        // state.
        QTest::mouseMove(pick, grip + QPoint(bar->width() / 2, 0));
        const int held = bar->Value();
        const int left = pick->x();
        QVERIFY(held > 0);
        // A tick while the pick is held does not pull it back.
        Viewer().SpeedButton2->click();
        QVERIFY(WaitPosition(100));
        v.MediaTimerTimer();
        // Playback stands near its start here while the pick is about halfway, so a tick that
        // wrote the position would show clearly.
        QCOMPARE(bar->Value(), held);
        QCOMPARE(pick->x(), left);
        // The release seeks there and plays.
        QTest::mouseRelease(pick, Qt::LeftButton, {}, grip + QPoint(bar->width() / 2, 0));
        // The sound plays on after the seek, so the position is allowed to be up to 400 ms away.
        QTRY_VERIFY(std::abs(Player()->position() - held) < 400);
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);

        // Released without a move while paused: seeks to the bar's value and plays.
        v.SpeedButton3->click();
        bar->SetValue(500);
        QTest::mouseClick(pick, Qt::LeftButton, {}, pick->rect().center());
        QTRY_COMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(std::abs(Player()->position() - bar->Value()) < 400);
    }

    void farLeftClickSeeksToTheStart()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        // Playback must be well past 400 ms first, or the check after the click would hold without
        // any seek.
        QVERIFY(WaitPosition(600));
        v.MediaTimerTimer();
        // The click goes to the inner track widget, found by its object name. At x = 0 it asks for
        // the lowest value.
        QTest::mouseClick(v.PlayerTB->findChild<QWidget *>(QStringLiteral("TrackView")),
                          Qt::LeftButton, {}, QPoint(0, 5));
        QCOMPARE(v.PlayerTB->Value(), v.PlayerTB->Min());
        QTRY_VERIFY(Player()->position() < 400);
        QCOMPARE(Player()->playbackState(), QMediaPlayer::PlayingState);
    }

    void widenedBarKeepsThePickUntilTheTick()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        TViewerPage &v = Viewer();
        TCoolTrackBar *bar = v.PlayerTB;
        QVERIFY(ViewMedia(QStringLiteral("tone.wav")));
        QVERIFY(WaitPosition(600));
        // Paused so that the position stands still, and a later move of the pick can only come
        // from the bar's new width.
        v.SpeedButton3->click();
        v.MediaTimerTimer();
        const int left = bar->PickView()->x();
        const int width = bar->width();
        MainForm->resize(MainForm->width() + 200, MainForm->height());
        QTRY_VERIFY(bar->width() > width);
        QCOMPARE(bar->PickView()->x(), left);
        v.MediaTimerTimer();
        // The same value lies further right on a wider bar, and it is the tick that moves the pick
        // there.
        QVERIFY(bar->PickView()->x() > left);
    }

    void soundRemovedWhilePlaying()
    {
        REQUIRE_MEDIA();
        TAppFixture app;
        const QString copy = m_tree.MakeFile(QStringLiteral("gone.wav"), MakeWav(2));
        QVERIFY(ViewMedia(QStringLiteral("gone.wav")));
        QVERIFY(WaitPosition(100));
        QVERIFY(QFile::remove(copy));
        // Ticks, a pause and a play after the removal must all pass without an error box.
        for (int i = 0; i < 3; ++i)
            Viewer().MediaTimerTimer();
        Viewer().SpeedButton3->click();
        Viewer().SpeedButton2->click();
        // Players differ in whether they can finish a file that is gone, so both reaching the end
        // and reporting an error are accepted.
        QTRY_VERIFY_WITH_TIMEOUT(Player()->mediaStatus() == QMediaPlayer::EndOfMedia ||
                                     Player()->error() != QMediaPlayer::NoError,
                                 6000);
        QVERIFY(app.dialogs.Errors().isEmpty());
    }
};

// Supplies main with an application object and runs the class. The .moc file has to be included
// after it, because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestViewer)
#include "tst_gui_viewer.moc"
