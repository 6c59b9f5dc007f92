/*
 * Checks the viewer's decisions and decoders by their results, without opening a window: which
 * views a path gets, how a text file's bytes become a string, where a video is placed, what a
 * quick-view command does, and how GIF frames decode. Most tests take their cases from a table of
 * rows, feed them to one call and compare the outcome. The text and file-kind tests go through
 * real files in one temporary folder shared by the class, while the GIF tests build their bytes in
 * memory. No test needs what another one left behind.
 */
#include "ViewerFixtures.h"
#include "platform/Errors.h"
#include "viewer/TGifFrames.h"
#include "viewer/ViewerLogic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ViewerFixtures;

// Qt Test finds the tests as private slots. A slot named like a test plus "_data" fills the table,
// and the test then runs once for each row. QFETCH looks a column up by name and type, so a column
// renamed or retyped in one place must change in the other too.
class TestCoreViewer : public QObject
{
    Q_OBJECT
private:
    // Made together with the test object and removed with it. Tests with a table write the same
    // file name again for each row, so a file's content lasts only until the next row.
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/viewer-XXXXXX")};

    // Replaces an existing file of that name, as WriteOnly truncates. A failure aborts the run,
    // since QVERIFY returns without a value and cannot be used in a function that returns one. The
    // file is closed on return, so the caller reads the complete bytes.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so a temporary folder that
    // could not be made shows up once, here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void extension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::newRow("capitals") << "/a/photo.JPG"
                                  << ".jpg";
        QTest::newRow("last dot") << "/a/arch.tar.GZ"
                                  << ".gz";
        QTest::newRow("no dot") << "/a/README"
                                << "";
        // The search for the dot stops at the last slash: ".d/README" must not come out as an
        // extension.
        QTest::newRow("dot in the folder only") << "/a.d/README"
                                                << "";
        // A leading dot counts like any other, so the whole name of a dot file is its extension.
        QTest::newRow("dot file") << "/a/.bashrc"
                                  << ".bashrc";
        // A lone dot is returned as it is, which keeps "name." distinct from a name without a dot.
        QTest::newRow("trailing dot") << "/a/name."
                                      << ".";
    }
    void extension()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QCOMPARE(ViewExt(path), ext);
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("imageExts");
        QTest::addColumn<QString>("textExts");
        QTest::addColumn<QString>("audioExts");
        QTest::addColumn<QString>("steps"); // i image, g gif, t text, v video, a audio
        const TViewExts d;
        QTest::newRow("photo.JPG")
            << "/x/photo.JPG" << d.ImageExts << d.TextExts << d.AudioExts << "i";
        // The path's extension is lowered to ".jpg" but the list is taken as written, and the
        // comparison minds case. A list in capitals therefore matches nothing.
        QTest::newRow("capitals-only list") << "/x/photo.JPG"
                                            << ".JPG.PNG" << d.TextExts << d.AudioExts << "";
        QTest::newRow("notes.t") << "/x/notes.t" << d.ImageExts << d.TextExts << d.AudioExts << "t";
        // A list is one string searched for the extension, not split into items: ".jp" is found at
        // the start of ".jpg", so the file counts as an image.
        QTest::newRow(".jp inside .jpg")
            << "/x/a.jp" << d.ImageExts << d.TextExts << d.AudioExts << "i";
        // An empty extension would be found in any string, so a substring search alone would
        // switch on the listed views; a name without a dot must give no step.
        QTest::newRow("no extension")
            << "/x/Makefile" << d.ImageExts << d.TextExts << d.AudioExts << "";
        QTest::newRow("empty list") << "/x/a.txt" << d.ImageExts << "" << d.AudioExts << "";
        // A GIF takes the image step and the gif step together; the second does not replace the
        // first.
        QTest::newRow("gif") << "/x/anim.GIF" << d.ImageExts << d.TextExts << d.AudioExts << "ig";
        QTest::newRow("text and audio")
            << "/x/song.wav" << d.ImageExts << ".txt.wav" << d.AudioExts << "ta";
        // No column holds a video list: ".avi" is recognised with the three lists at their
        // defaults, and the next row shows that an audio match does not displace it.
        QTest::newRow("video") << "/x/film.avi" << d.ImageExts << d.TextExts << d.AudioExts << "v";
        QTest::newRow("video and audio") << "/x/film.avi" << d.ImageExts << d.TextExts << ".avi"
                                         << "va";
        QTest::newRow("unknown") << "/x/a.xyz" << d.ImageExts << d.TextExts << d.AudioExts << "";
    }
    void dispatch()
    {
        QFETCH(QString, path);
        QFETCH(QString, imageExts);
        QFETCH(QString, textExts);
        QFETCH(QString, audioExts);
        QFETCH(QString, steps);
        TViewExts exts;
        exts.ImageExts = imageExts;
        exts.TextExts = textExts;
        exts.AudioExts = audioExts;
        const TViewSteps s = ViewSteps(path, exts);
        // Letters are appended in a fixed order, so the comparison covers which steps are set and
        // says nothing of the order they run in.
        QString got;
        if (s.image)
            got += 'i';
        if (s.gif)
            got += 'g';
        if (s.text)
            got += 't';
        if (s.video)
            got += 'v';
        if (s.audio)
            got += 'a';
        QCOMPARE(got, steps);
    }

    void memoLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("shown");
        // The default limit is inclusive: 256000 bytes are shown and one more is refused. An empty
        // file gives an empty text, which differs from no value.
        QTest::newRow("256000") << 256000 << true;
        QTest::newRow("256001") << 256001 << false;
        QTest::newRow("empty") << 0 << true;
    }
    void memoLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, shown);
        const QString path = Write(QStringLiteral("limit.txt"), QByteArray(size, 'x'));
        const std::optional<QString> text = ReadMemoText(path);
        QCOMPARE(text.has_value(), shown);
        // Holds because an 'x' is one byte and one character; text outside ASCII would have fewer
        // characters than bytes.
        if (shown)
            QCOMPARE(text->size(), size);
    }

    void memoBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The explicit length matters, as the constructor would otherwise stop at the first zero.
        // Of the 8 bytes three are zero, which leaves the five characters of "abc\r\n".
        QTest::newRow("zero bytes dropped") << QByteArray("a\0b\0\0c\r\n", 8) << "abc\r\n";
        QTest::newRow("utf-8") << QByteArray("Привет") << "Привет";
        // 0xCF opens a two-byte UTF-8 sequence, but 0xF0 cannot continue it, so the bytes are not
        // UTF-8 and are read as windows-1251.
        QTest::newRow("windows-1251") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << "Привет";
        QTest::newRow("invalid utf-8 as 1251") << QByteArray("\xd0\xcf\xf0") << "РПр";
        // Zeros go before the encoding is judged: D0 00 9F becomes D0 9F, which is valid UTF-8 for
        // "П". Decoding first would break the pair apart.
        QTest::newRow("zero inside utf-8") << QByteArray("\xd0\0\x9f", 3) << "П";
        // "Привет\r\n" as Notepad saves it, in both byte orders; a zero character is dropped.
        QTest::newRow("utf-16 LE with mark")
            << QByteArray("\xff\xfe\x1f\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\r\0\n\0", 18)
            << "Привет\r\n";
        // 18 bytes are the 2-byte mark and 8 characters of 2 bytes. Here the high byte comes
        // first, so 04 1F is "П".
        QTest::newRow("utf-16 BE with mark")
            << QByteArray("\xfe\xff\x04\x1f\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\0\r\0\n", 18)
            << "Привет\r\n";
        // After the mark come 61 00, 00 00 and 62 00. Zeros are dropped as characters, not bytes,
        // since dropping bytes would destroy the pairs of "a" and "b". The literal is split
        // because "\xfea" would be read as a single hex escape.
        QTest::newRow("utf-16 zero character") << QByteArray("\xff\xfe"
                                                             "a\0\0\0b\0",
                                                             8)
                                               << "ab";
    }
    void memoBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString path = Write(QStringLiteral("bytes.txt"), bytes);
        // A refused file becomes a visible marker, so a wrong refusal fails as a readable
        // mismatch.
        QCOMPARE(ReadMemoText(path).value_or(QStringLiteral("<refused>")), text);
    }

    void memoReadsNoMoreThanTheLimit()
    {
        // A file larger than the limit that the size check let through (it grew in between)
        // is cut at the limit: here the check is passed by giving a larger limit than read.
        const QString path = Write(QStringLiteral("grown.txt"), QByteArray(5000, 'y'));
        QCOMPARE(ReadMemoText(path, 5000)->size(), 5000);
        // One byte over the limit refuses the file outright: the result is no value, not a text of
        // 4999 characters.
        QVERIFY(!ReadMemoText(path, 4999).has_value());
    }

    void memoUnreadableThrows()
    {
        // A missing file throws, whereas a file over the limit returns no value, so a caller can
        // tell the two apart.
        QVERIFY_THROWS_EXCEPTION(ETavrixError,
                                 ReadMemoText(m_dir.filePath(QStringLiteral("missing.txt"))));
    }

    void viewableOnlyRegularFiles()
    {
        const QString file = Write(QStringLiteral("plain.txt"), "x");
        QVERIFY(ViewableFile(file));
        // A folder, a missing name and an empty path answer false without an exception.
        QVERIFY(!ViewableFile(m_dir.path()));
        QVERIFY(!ViewableFile(m_dir.filePath(QStringLiteral("none.txt"))));
        QVERIFY(!ViewableFile(QString()));
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("294.75") << 294.75 << qint64(295);
        // 2.5 and 3.5 tell this rounding from the usual half-up, which would give 3 and 4; here a
        // tie goes to the even neighbour, 2 and 4, and the same holds below zero.
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("-3.5") << -3.5 << qint64(-4);
        QTest::newRow("1.49") << 1.49 << qint64(1);
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        QCOMPARE(RoundHalfEven(value), rounded);
    }

    void videoRect_data()
    {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<QRect>("rect");
        // The width is filled and the height follows the ratio: 393 / 320 * 240 = 294.75, rounded
        // to 295, and the top is (357 - 295) / 2 = 31.
        QTest::newRow("320x240 in 393x357")
            << QSize(320, 240) << QSize(393, 357) << QRect(0, 31, 393, 295);
        // r 133.33, h 524, top (357 - 524) / 2 = -83.5 truncated toward zero.
        QTest::newRow("tall video")
            << QSize(240, 320) << QSize(393, 357) << QRect(0, -83, 393, 524);
        // (393 / 100) * 50 = 196.5 goes to the even 196; (391 / 100) * 50 = 195.5 to 196.
        QTest::newRow("half to even down")
            << QSize(200, 100) << QSize(393, 300) << QRect(0, 52, 393, 196);
        // The two tie rows work as a pair: rounding half up would give 197 in the row above, and
        // cutting the fraction would give 195 here.
        QTest::newRow("half to even up")
            << QSize(200, 100) << QSize(391, 300) << QRect(0, 52, 391, 196);
    }
    void videoRect()
    {
        QFETCH(QSize, video);
        QFETCH(QSize, monitor);
        QFETCH(QRect, rect);
        QCOMPARE(VideoRect(video, monitor), std::optional<QRect>(rect));
    }
    void videoRectWithoutPicture()
    {
        // A size of zero or less has no ratio to scale by, so no rectangle is returned.
        QVERIFY(!VideoRect(QSize(0, 0), QSize(393, 357)));
        QVERIFY(!VideoRect(QSize(-1, -1), QSize(393, 357)));
    }

    void fastSee_data()
    {
        QTest::addColumn<bool>("rightFocused");
        QTest::addColumn<QString>("rightCaption");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<TLeftPage>("leftPage");
        QTest::addColumn<QString>("leftCaption");
        QTest::addColumn<QString>("searchCaption");
        QTest::addColumn<std::optional<TRightPage>>("rightPage");
        QTest::addColumn<QStringList>("paths");
        // Existing files: /r/file and /l/file and /s/file; anything else is a folder or gone.
        QTest::newRow("right file")
            << true << "file" << false << TLeftPage::Files << ""
            << "" << std::optional(TRightPage::Viewer) << QStringList{"/r/file"};
        QTest::newRow("right file while showing")
            << true << "file" << true << TLeftPage::Files << ""
            << "" << std::optional(TRightPage::Viewer) << QStringList{"/r/file"};
        // A folder selected in the focused right panel ends the matter: no page change, and the
        // file selected on the left is not taken instead.
        QTest::newRow("right folder: nothing")
            << true << "folder" << false << TLeftPage::Files << "file"
            << "" << std::optional<TRightPage>() << QStringList{};
        // With nothing selected on the right, a viewer already showing is closed, again without
        // looking at the left file.
        QTest::newRow("right focused, nothing selected, showing")
            << true << "" << true << TLeftPage::Files << "file"
            << "" << std::optional(TRightPage::Files) << QStringList{};
        QTest::newRow("showing closes") << false << "" << true << TLeftPage::Files << "file"
                                        << "" << std::optional(TRightPage::Files) << QStringList{};
        QTest::newRow("left file")
            << false << "" << false << TLeftPage::Files << "file"
            << "" << std::optional(TRightPage::Viewer) << QStringList{"/l/file"};
        // The viewer page opens even when there is no file to show; the path list is simply empty.
        QTest::newRow("left folder opens anyway")
            << false << "" << false << TLeftPage::Files << "folder"
            << "" << std::optional(TRightPage::Viewer) << QStringList{};
        QTest::newRow("left nothing selected")
            << false << "" << false << TLeftPage::Files << ""
            << "" << std::optional(TRightPage::Viewer) << QStringList{};
        // Both captions say "file", so the path tells which folder was used: on the search page it
        // must be /s/file, not /l/file.
        QTest::newRow("search result")
            << false << "" << false << TLeftPage::Search << "file"
            << "file" << std::optional(TRightPage::Viewer) << QStringList{"/s/file"};
        QTest::newRow("scan page") << false << "" << false << TLeftPage::Scan << "file"
                                   << "file" << std::optional(TRightPage::Viewer) << QStringList{};
    }
    void fastSee()
    {
        QFETCH(bool, rightFocused);
        QFETCH(QString, rightCaption);
        QFETCH(bool, showing);
        QFETCH(TLeftPage, leftPage);
        QFETCH(QString, leftCaption);
        QFETCH(QString, searchCaption);
        QFETCH(std::optional<TRightPage>, rightPage);
        QFETCH(QStringList, paths);
        TFastSeeInput in;
        in.rightFocused = rightFocused;
        // An empty cell stands for nothing selected: the field keeps its default instead of
        // receiving an empty name.
        if (!rightCaption.isEmpty())
            in.rightCaption = rightCaption;
        in.rightFolder = QStringLiteral("/r"); // the "/" is added
        in.viewerShowing = showing;
        in.leftPage = leftPage;
        if (!leftCaption.isEmpty())
            in.leftCaption = leftCaption;
        // This folder already ends in a slash. A second one would give "/l//file", which the list
        // of files below does not contain.
        in.leftFolder = QStringLiteral("/l/");
        if (!searchCaption.isEmpty())
            in.searchCaption = searchCaption;
        in.searchFolder = QStringLiteral("/s/");
        const QStringList files{"/r/file", "/l/file", "/s/file"};
        // The lambda stands in for the file check, so these paths need not exist on disk.
        const TFastSeeAction a =
            FastSeeAction(in, [&](const QString &p) { return files.contains(p); });
        QCOMPARE(a.rightPage, rightPage);
        QCOMPARE(a.paths, paths);
    }

    void gifFramesAlone()
    {
        const QVector<QColor> palette{Qt::red, Qt::blue, Qt::green, Qt::black};
        // Covers pixels 2 to 4 both ways. Its index 1 is yellow in its own palette but blue in the
        // shared one, so the colour shows which palette was used.
        TTestGifFrame local = SolidFrame(QRect(2, 2, 3, 3), 1, 1);
        local.localPalette = {Qt::white, Qt::yellow};
        const QByteArray gif =
            MakeGif(QSize(8, 8), palette,
                    {SolidFrame(QRect(0, 0, 8, 8), 0, 1), SolidFrame(QRect(0, 0, 4, 4), 1, 2),
                     SolidFrame(QRect(4, 4, 4, 4), 2, 1, 3), local});
        TGifFrames frames;
        QVERIFY(frames.Load(gif));
        QCOMPARE(frames.ScreenSize(), QSize(8, 8));
        QCOMPARE(frames.FrameCount(), 4);
        QCOMPARE(frames.Frame(1).disposal, int(TGifFrames::RestoreBackground));
        QCOMPARE(frames.Frame(0).delayMs, 100);
        const QImage f1 = frames.FrameImage(1);
        QCOMPARE(f1.pixelColor(1, 1), QColor(Qt::blue));
        // The first frame painted the whole screen red, yet this pixel is transparent: a frame
        // image holds that frame's own pixels and nothing of the earlier ones.
        QCOMPARE(f1.pixelColor(6, 6).alpha(), 0);
        // Index 2 is green, but 3 (transparent) is not drawn: the frame is all green.
        const QImage f2 = frames.FrameImage(2);
        QCOMPARE(f2.pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(f2.pixelColor(1, 1).alpha(), 0);
        const QImage f3 = frames.FrameImage(3);
        QCOMPARE(f3.pixelColor(3, 3), QColor(Qt::yellow));
        QCOMPARE(f3.pixelColor(0, 0).alpha(), 0);
    }

    void gifInterlacedAndPatterned()
    {
        // 16 colours over 9 rows in four passes: every pixel must land in its own place.
        QVector<QColor> palette;
        for (int i = 0; i < 16; ++i)
            palette << QColor(i * 16, 255 - i * 16, (i * 37) % 256);
        TTestGifFrame f;
        // Nine rows are the least that give the first interlace pass two rows: 0 and 8, then 4,
        // then 2 and 6, then 1, 3, 5 and 7.
        f.rect = QRect(0, 0, 7, 9);
        f.interlaced = true;
        // Indices are in display order, top to bottom. Rows are shifted by 3 modulo 16, so no two
        // of the nine are alike and a misplaced row is noticed.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 7; ++x)
                f.indices.append(char((x + 3 * y) % 16));
        TGifFrames frames;
        QVERIFY(frames.Load(MakeGif(QSize(7, 9), palette, {f})));
        const QImage image = frames.FrameImage(0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(image.pixelColor(x, y), palette[(x + 3 * y) % 16]);
    }

    void gifDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        const QByteArray good =
            MakeGif(QSize(8, 8), {Qt::red, Qt::blue}, {SolidFrame(QRect(0, 0, 8, 8), 1, 0)});
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("GIF is a word, not a picture") << false;
        // 13 bytes are the 6-byte signature and the 7-byte screen descriptor; with no frame after
        // them the load fails.
        QTest::newRow("header only") << good.left(13) << false;
        // A file that lost its end still loads.
        QTest::newRow("cut in the data") << good.left(good.size() - 6) << true;
        QByteArray huge = good;
        // Width and height are the two little-endian pairs at bytes 6 to 9. At 4 bytes a pixel
        // such a screen would take about 16 GiB, so a frame may come back null though the load
        // succeeds.
        huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF); // a 65535 x 65535 screen
        QTest::newRow("huge screen") << huge << true;
        QByteArray badCode = good;
        // 0x2C opens the image descriptor: that byte, 8 bytes of position and size and 1 of flags
        // put the code size at offset 10, as this frame has no palette of its own.
        badCode[good.indexOf(char(0x2C)) + 10] = char(15); // minimum code size out of range
        QTest::newRow("bad code size") << badCode << true;
    }
    void gifDamaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        TGifFrames frames;
        QCOMPARE(frames.Load(bytes), loads);
        // Whatever is damaged, asking for a frame returns a picture or nothing.
        for (int i = 0; i < frames.FrameCount(); ++i) {
            const QImage image = frames.FrameImage(i);
            // A picture that does come back has the size of the screen, not of the frame's own
            // rectangle.
            if (!image.isNull())
                QCOMPARE(image.size(), frames.ScreenSize());
        }
        // The index one past the last gives a null image; after a load without frames this asks
        // for frame 0.
        QVERIFY(frames.FrameImage(frames.FrameCount()).isNull());
    }
};

// Starts a QCoreApplication only, so the tests run without a display; QImage and QColor do not
// need more.
QTEST_GUILESS_MAIN(TestCoreViewer)
#include "tst_core_viewer.moc"
