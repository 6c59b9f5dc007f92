// The viewer's extension lists when Tavrix.ini has none: every format in them is one this
// platform can show (Qt's image readers, the GStreamer plugins the program installs), common
// formats are in, and a list the user saved is used as written.
#include "settings/TIniFile.h"
#include "settings/TOptions.h"
#include "viewer/ViewerLogic.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QImageReader>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Cuts a list such as ".avi.mp4" at its dots and puts the dot back on each part, giving ".avi" and
// ".mp4". Empty parts are skipped, so the leading dot adds no entry of its own and an empty list
// gives no entries.
QStringList Exts(const QString &list)
{
    QStringList exts;
    for (const QString &ext : list.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        exts.append(QLatin1Char('.') + ext);
    return exts;
}

TViewExts Defaults()
{
    return {TOptions::DefaultImageExts, TOptions::DefaultTextExts, TOptions::DefaultVideoExts,
            TOptions::DefaultAudioExts};
}

// Turns the flags of ViewSteps into letters in the fixed order i, t, v, a, so one string compare
// checks all four. A name taken as both video and audio would give "va" and fail a row that
// expects "v"; an empty result means no flag is set.
QString Steps(const QString &name)
{
    const TViewSteps s = ViewSteps(QStringLiteral("/x/") + name, Defaults());
    // The first operand is made a QString so that each + joins strings; two plain literals cannot
    // be added.
    return QString(s.image ? QStringLiteral("i") : QString()) + (s.text ? "t" : "") +
           (s.video ? "v" : "") + (s.audio ? "a" : "");
}

// Short sample files made by GStreamer's own encoders, one per extension of the media lists.
const char kVideo[] = "videotestsrc num-buffers=15 ! video/x-raw,width=64,height=48,framerate=15/1";
const char kAudio[] = "audiotestsrc num-buffers=15 ! audioconvert ! audioresample";

struct TSample
{
    const char *ext;
    // Its words are parted by spaces because defaultMediaPlays splits it there into arguments; a
    // value holding a space would be torn in two.
    QByteArray pipeline; ///< up to the muxer; the file sink follows
    /// The file tells its length when it loads; a bare ADTS stream has none to tell, and its
    /// guess comes only while it plays, if at all.
    bool toldLength = true;
};

// The video samples last one second, 15 frames at 15 per second, which keeps encoding quick yet
// leaves a length above zero to check.
QList<TSample> Samples()
{
    const QByteArray v = kVideo, a = kAudio;
    return {
        {".avi", v + " ! avenc_mpeg4 ! avimux"},
        {".mp4", v + " ! avenc_mpeg4 ! mp4mux"},
        {".m4v", v + " ! avenc_mpeg4 ! mp4mux"},
        {".mov", v + " ! avenc_mpeg4 ! qtmux"},
        {".mkv", v + " ! avenc_mpeg4 ! matroskamux"},
        {".webm", v + " ! vp8enc ! webmmux"},
        {".ogv", v + " ! theoraenc ! oggmux"},
        {".flv", v + " ! avenc_flv ! flvmux"},
        {".3gp", v + " ! avenc_mpeg4 ! 3gppmux"},
        {".wav", a + " ! wavenc"},
        // A Xing header, as encoders write one: a bare stream's length is only guessed as it plays.
        {".mp3", a + " ! lamemp3enc ! xingmux"},
        {".ogg", a + " ! vorbisenc ! oggmux"},
        {".oga", a + " ! vorbisenc ! oggmux"},
        {".opus", a + " ! opusenc ! oggmux"},
        {".flac", a + " ! flacenc"},
        {".m4a", a + " ! avenc_aac ! mp4mux"},
        {".aac", a + " ! avenc_aac ! aacparse ! audio/mpeg,stream-format=adts", false},
    };
}

} // namespace

// The tests share one temporary folder, removed along with this object. Their file names differ
// (sample plus extension, noise.mkv, Tavrix.ini), so no test overwrites the file of another.
class TestViewFormats : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/formats-XXXXXX")};

private slots:
    void commonFormatsInOthersOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("steps"); // i image, t text, v video, a audio
        for (const char *name : {"a.jpeg", "a.JPG", "a.webp", "a.png", "a.gif"})
            QTest::newRow(name) << name << "i";
        for (const char *name : {"a.mp4", "a.mkv", "a.webm", "a.avi", "a.mov"})
            QTest::newRow(name) << name << "v";
        for (const char *name : {"a.ogg", "a.flac", "a.opus", "a.mp3", "a.wav", "a.m4a"})
            QTest::newRow(name) << name << "a";
        for (const char *name : {"a.md", "a.sh", "a.py", "a.json", "a.log", "a.txt", "a.t"})
            QTest::newRow(name) << name << "t";
        // Nothing of the platform reads these.
        for (const char *name : {"a.mid", "a.wmf", "a.emf", "a.cda", "a.svg"})
            QTest::newRow(name) << name << "";
    }
    void commonFormatsInOthersOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, steps);
        QCOMPARE(Steps(name), steps);
    }

    void everyDefaultImageIsReadByQt()
    {
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        // Qt names its formats without a dot and in lower case, so ".png" is looked up as "png".
        // The lookup minds case: an entry in capitals would fail.
        for (const QString &ext : Exts(TOptions::DefaultImageExts))
            QVERIFY2(readable.contains(ext.mid(1).toLatin1()), qPrintable(ext));
    }

    // An extension added to the default media lists fails here until Samples() has a row for it.
    // The opposite case, a sample whose extension is in neither list, fails in defaultMediaPlays.
    void everyDefaultMediaHasASample()
    {
        QStringList sampled;
        for (const TSample &sample : Samples())
            sampled.append(QString::fromLatin1(sample.ext));
        // The two lists can be joined directly because each extension brings its own leading dot.
        for (const QString &ext : Exts(TOptions::DefaultVideoExts + TOptions::DefaultAudioExts))
            QVERIFY2(sampled.contains(ext), qPrintable(ext + QStringLiteral(" has no sample")));
    }

    void defaultMediaPlays_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QByteArray>("pipeline");
        QTest::addColumn<bool>("toldLength");
        for (const TSample &sample : Samples())
            QTest::newRow(sample.ext)
                << QString::fromLatin1(sample.ext) << sample.pipeline << sample.toldLength;
    }
    void defaultMediaPlays()
    {
        QFETCH(QString, ext);
        QFETCH(QByteArray, pipeline);
        QFETCH(bool, toldLength);
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (launcher.isEmpty())
            QSKIP("gst-launch-1.0 is not installed");
        QVERIFY(Exts(TOptions::DefaultVideoExts + TOptions::DefaultAudioExts).contains(ext));
        const QString file = m_dir.filePath(QStringLiteral("sample") + ext);
        QProcess make;
        // The location is added after the split, so a folder name with spaces stays within one
        // argument. No shell is involved, and each "!" reaches the launcher as it stands.
        make.start(launcher, QStringList{QStringLiteral("-q")} +
                                 QString::fromLatin1(pipeline + " ! filesink")
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts) +
                                 QStringList{QStringLiteral("location=") + file});
        // False if the launcher cannot start or runs beyond a minute, so the exit code below is
        // read only from a finished run.
        QVERIFY(make.waitForFinished(60000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
        QVERIFY(QFile(file).size() > 0);

        QMediaPlayer player;
        QAudioOutput audio;
        audio.setVolume(0);
        player.setAudioOutput(&audio);
        player.setSource(QUrl::fromLocalFile(file));
        // Failure ends the wait as well as success, so a file that cannot be loaded is reported at
        // once by the checks below, with the player's own error text, and not as a timeout after
        // 30 seconds. Loading is enough for this; play() is not called.
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                     player.mediaStatus() == QMediaPlayer::BufferedMedia ||
                                     player.mediaStatus() == QMediaPlayer::InvalidMedia ||
                                     player.error() != QMediaPlayer::NoError,
                                 30000);
        QVERIFY2(player.error() == QMediaPlayer::NoError, qPrintable(player.errorString()));
        QVERIFY(player.mediaStatus() != QMediaPlayer::InvalidMedia);
        // The length may come a moment after the status.
        if (toldLength)
            QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 30000);
    }

    void noiseDoesNotPlay()
    {
        // The check above tells a file that plays from one that does not.
        const QString file = m_dir.filePath(QStringLiteral("noise.mkv"));
        QFile noise(file);
        QVERIFY(noise.open(QIODevice::WriteOnly));
        QByteArray bytes(65536, 0);
        // A fixed formula gives the same bytes on every run: byte 0 is 0, byte 1 is 7919 & 0xff =
        // 239, and byte 8 is (63352 + 104729) & 0xff = 145. The largest sum, about 1.38 billion,
        // still fits a 32-bit int.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
        noise.write(bytes);
        // Closing writes out what is still buffered, before the player opens the file by name.
        noise.close();
        QMediaPlayer player;
        player.setSource(QUrl::fromLocalFile(file));
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::InvalidMedia ||
                                     player.error() != QMediaPlayer::NoError,
                                 30000);
    }

    // The saved values include .wmf, .emf and .mid, which the defaults leave out, so a pass shows
    // that saved lists are not filtered. Spaces around a value are dropped while its capitals
    // stay, and a key saved empty gives an empty list, not the default one.
    void savedListsAreUsedAsWritten()
    {
        QFile ini(m_dir.filePath(QStringLiteral("Tavrix.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Exts]\r\nImage=.wmf.emf\r\nAudio=.mid\r\nText= .TXT \r\nVideo=\r\n");
        ini.close();
        TOptions options;
        options.LoadExts(TIniFile(ini.fileName()));
        QCOMPARE(options.ImageExts, QStringLiteral(".wmf.emf"));
        QCOMPARE(options.AudioExts, QStringLiteral(".mid"));
        QCOMPARE(options.TextExts, QStringLiteral(".TXT"));
        QCOMPARE(options.VideoExts, QString());
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc output has to be included after it, as the
// next line does.
QTEST_MAIN(TestViewFormats)
#include "tst_gui_viewformats.moc"
