// Views 200 pictures of 4000x3000 pixels one after another in the real window, then a 100 MB
// text file (refused), then plays a video for 5 s, and prints the program's memory: the peak,
// and the resident size after the first and after the last picture. Last, 49 quick Down presses
// in the left pane (one each 30 ms, queued as a keyboard queues them) run through 50 such
// pictures with the viewer following, and the time from the last press until the last picture
// is on the screen is printed (goal under 0.3 s).
//
//   bench_viewer [picture count, default 200] [press interval in ms, default 30]

#include "BenchSupport.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "viewer/TImageView.h"
#include "viewer/TViewerPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// Finds the line of /proc/self/status that starts with the key, drops the key and reads the first
// word after it, so the key must carry its colon: "VmRSS:   51200 kB" gives 51200. Returns -1 when
// the file can't be opened or no line matches.
long StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

double InMb(long kb)
{
    return kb / 1024.0;
}

// The refused text's message box is answered at once.
class TQuietDialogs : public TDialogs
{
public:
    // MessageBox and ErrorBox both append here; main looks for the refusal text in it after
    // opening the big file.
    QStringList messages;
    int MessageBox(const QString &text, const QString &, int) override
    {
        messages << text;
        return Mb::IdOk;
    }
    // The questions below are answered false or cancel, with the output arguments left as they
    // were, so nothing waits for a user.
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override { messages << text; }
    bool SelectFolder(const QString &, const QString &, bool, QString &) override { return false; }
    bool ChoosePath(QString &) override { return false; }
    int AskReplace(const QString &, const QString &) override { return Mb::IdCancel; }
};

// Handling one event can post others, hence several passes. It doesn't wait for timers or work
// that isn't due yet; use RunUntil for those.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

/// Runs the event loop until \a done holds or \a ms passed; false on the time-out.
bool RunUntil(const std::function<bool()> &done, int ms)
{
    return RunLoopUntil(done, ms);
}

/// Takes the event posted after the last key: the window has handled every press by then.
class TSentinel : public QObject
{
public:
    // The key thread posts the event, but event() sets this on the thread the sentinel was created
    // in.
    std::atomic<bool> seen{false};
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        seen = true;
        return true;
    }
};

struct TArrowRun
{
    // Stays -1 on every early return of QuickArrows and on its time-out; main takes a negative
    // value as a failed run.
    double settleMs = -1;
    // From the start of the clock to the last press: about 48 * 30 = 1440 ms for 50 pictures at 30
    // ms.
    double pressesMs = 0;
    QString shown;
};

/// 49 Down presses queued every \a intervalMs from a thread of their own, as the window system
/// queues keys whatever the window is doing; then the time until the last entry is drawn.
TArrowRun QuickArrows(const QString &folder, int pictures, int intervalMs)
{
    TArrowRun run;
    TPaneView *list = MainForm->findChild<TPaneView *>(QStringLiteral("LeftLV"));
    const TPane &pane = PaneOf(list);
    PaneOf(list).GetFileList(folder, QStringLiteral("*.*"));
    if (!RunUntil([&pane] { return !pane.IsListing(); }, 30000))
        return run;
    const QString first = QStringLiteral("arrow00.jpg");
    // Padded to two digits like the files main makes: 50 pictures give arrow49.jpg.
    const QString last = QStringLiteral("arrow%1.jpg").arg(pictures - 1, 2, 10, QLatin1Char('0'));
    // The row is looked up by name, since the list may hold entries other than the pictures.
    int row = -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Caption(i) == first)
            row = i;
    if (row < 0)
        return run;
    MainForm->activateWindow();
    list->setFocus();
    list->clearSelection();
    list->SetSelected(row, true);
    // Down moves from the current index, so it has to stand on the first picture for the presses
    // to end on the last.
    list->setCurrentIndex(list->model()->index(row, 0));
    Halves().Show(TRightPage::Viewer);
    emit PaneList(0)->Click();
    TViewerPage &viewer = *Find<TViewerPage>();
    // The condition never holds, so this simply runs the event loop for 500 ms, giving the first
    // picture time to load before the clock starts.
    RunUntil([] { return false; }, 500);

    TSentinel sentinel;
    QInputDevice::primaryKeyboard(); // made here: the key thread's events only name it
    QElapsedTimer clock;
    // Nanoseconds on the clock, overwritten at each press, so the last press remains. Atomic
    // because the key thread writes it and this thread reads it.
    std::atomic<qint64> lastPress{0};
    clock.start();
    std::thread keys([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pictures - 1; ++i) {
            // Wakes at absolute times counted from the start, so a late wake-up doesn't push back
            // the presses after it.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i * intervalMs));
            // postEvent may be called from any thread and takes ownership of the event; the key
            // thread touches the list in no other way.
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
            lastPress = clock.nsecsElapsed();
        }
        // Posted events of equal priority are delivered in the order posted, so this one arrives
        // behind all the keys.
        QCoreApplication::postEvent(&sentinel, new QEvent(QEvent::User));
    });
    const QString lastPath = folder + last;
    const bool settled = RunUntil(
        [&] {
            // Not decoding could also be true between two pictures, so the path must be the last
            // one's as well. The folder has to end in a slash for the paths to match.
            return sentinel.seen && !viewer.ViewImage->IsDecoding() &&
                   viewer.ViewImage->PicturePath() == lastPath;
        },
        60000);
    // Joined before any return: destroying a joinable std::thread terminates the program, and the
    // thread uses locals of this function by reference.
    keys.join();
    if (!settled)
        return run;
    // repaint() draws at once instead of queueing an update, so the drawing is inside the measured
    // time.
    viewer.ViewImage->repaint();
    run.settleMs = (clock.nsecsElapsed() - lastPress) / 1e6;
    run.pressesMs = lastPress / 1e6;
    run.shown = viewer.ViewImage->PicturePath().mid(folder.size());
    return run;
}

} // namespace

// Makes the test files, measures pictures, text and video in one window, then runs the quick
// presses. Exits with 2 when a test file can't be made, 1 when a check at the end fails, and 0
// otherwise.
int main(int argc, char *argv[])
{
    // Has to precede QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 30;
    constexpr int kArrowPictures = 50;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/viewer/");
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(folder);
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));

    std::printf("making %d pictures of 4000x3000 in %s ...\n", count, qPrintable(folder));
    {
        // Takes 4000 * 3000 * 4 = 48,000,000 bytes; the block releases it before the resident size
        // is first read.
        QImage picture(4000, 3000, QImage::Format_RGB32);
        QPainter p(&picture);
        for (int y = 0; y < 3000; y += 100)
            for (int x = 0; x < 4000; x += 100)
                p.fillRect(x, y, 100, 100, QColor((x / 16) % 256, (y / 12) % 256, (x + y) % 256));
        p.end();
        const QString first = folder + QStringLiteral("pic0.jpg");
        // Pictures left by an earlier run are reused, so a change to the drawing shows only after
        // the old files are deleted.
        if (!QFile::exists(first) && !picture.save(first, "JPEG", 85))
            return 2;
        for (int i = 1; i < count; ++i) {
            const QString name = folder + QStringLiteral("pic%1.jpg").arg(i);
            if (!QFile::exists(name))
                QFile::copy(first, name);
        }
        // The quick presses run through photo-like pictures: fine grain makes a JPEG of a few
        // megabytes that decodes as slowly as a camera's.
        QDir().mkpath(folder + QStringLiteral("arrows"));
        const QString photo = folder + QStringLiteral("arrows/arrow00.jpg");
        if (!QFile::exists(photo)) {
            // A fixed seed gives the same grain on each run.
            quint32 seed = 12345;
            for (int y = 0; y < picture.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top six bits give 0 to 63, so the grain runs from -32 to 31. The first
                    // step from 12345 wraps to 87628868, whose top bits are 1: grain -31.
                    const int grain = int(seed >> 26) - 32;
                    const QRgb c = line[x];
                    // qRgb keeps only the low eight bits of a channel, so without the clamp a
                    // bright value would wrap to dark. With grain -31 a black pixel becomes (0, 0,
                    // 31), as blue takes the opposite sign.
                    line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255),
                                   std::clamp(qGreen(c) + grain, 0, 255),
                                   std::clamp(qBlue(c) - grain, 0, 255));
                }
            }
            if (!picture.save(photo, "JPEG", 90))
                return 2;
        }
        for (int i = 1; i < kArrowPictures; ++i) {
            const QString name =
                folder + QStringLiteral("arrows/arrow%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            if (!QFile::exists(name))
                QFile::copy(photo, name);
        }
    }
    const QString text = folder + QStringLiteral("big.txt");
    {
        QFile f(text);
        // Sets the length without writing any content.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(100LL * 1024 * 1024))
            return 2;
    }
    const QString video = folder + QStringLiteral("clip.avi");
    {
        QFile f(video);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(ViewerFixtures::MakeAvi(QSize(320, 240), 60)) < 0)
            return 2;
    }

    InitApplication();
    TQuietDialogs dialogs;
    // Installed before any file is viewed, so the refusal is recorded instead of waiting in a
    // modal box. The object lives in main and outlasts the forms.
    SetDialogs(&dialogs);
    CreateForms();
    MainForm->resize(1000, 700);
    MainForm->show();
    Settle();
    Halves().Show(TRightPage::Viewer);
    Settle();
    const long start = StatusKb("VmRSS:");

    TViewerPage &viewer = *Find<TViewerPage>();
    long afterFirst = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        Find<TViewerPage>()->ViewFile(folder + QStringLiteral("pic%1.jpg").arg(i));
        RunUntil([&viewer] { return !viewer.ViewImage->IsDecoding(); }, 10000);
        Settle();
        // The base for the growth figure: what the first picture loads once for good isn't counted
        // as growth.
        if (i == 0)
            afterFirst = StatusKb("VmRSS:");
    }
    const double picturesMs = t.nsecsElapsed() / 1e6;
    const long afterLast = StatusKb("VmRSS:");
    // Checks the last picture only.
    const bool picturesShown = viewer.ViewImage->PictureSize() == QSize(4000, 3000);

    Find<TViewerPage>()->ViewFile(text);
    Settle();
    const bool refused = dialogs.messages.contains(
        QStringLiteral("Файл слишком велик, для просмотра его как текст"));

    bool opened = false;
    {
        QEventLoop loop;
        // Connected before ViewFile so the signal can't be missed. With the loop as context the
        // connection ends with this block, and the timer below bounds the wait at 8 s.
        QObject::connect(&viewer, &TViewerPage::OpenFinished, &loop, [&](const QString &, bool ok) {
            opened = ok;
            loop.quit();
        });
        QTimer::singleShot(8000, &loop, &QEventLoop::quit);
        Find<TViewerPage>()->ViewFile(video);
        loop.exec();
    }
    if (opened) {
        QElapsedTimer play;
        play.start();
        RunLoopUntil([&play] { return play.elapsed() >= 5000; });
    }
    const qint64 position = viewer.MediaPlayer1->position();
    const long end = StatusKb("VmRSS:");
    // The high-water mark covers the process since its start, making the test files included.
    const long peak = StatusKb("VmHWM:");

    std::printf("pictures viewed:               %d in %.0f ms (%.1f ms each)\n", count, picturesMs,
                picturesMs / count);
    std::printf("resident at start:             %.1f MB\n", InMb(start));
    std::printf("resident after first picture:  %.1f MB\n", InMb(afterFirst));
    std::printf("resident after last picture:   %.1f MB (growth %.1f MB, goal < 20 MB)\n",
                InMb(afterLast), InMb(afterLast - afterFirst));
    std::printf("100 MB text refused:           %s\n", refused ? "yes" : "NO");
    std::printf("video played:                  %s, position %lld ms after 5 s\n",
                opened ? "yes" : "NO", static_cast<long long>(position));
    std::printf("resident at the end:           %.1f MB\n", InMb(end));
    std::printf("peak memory of program:        %.1f MB (goal < 300 MB)\n", InMb(peak));

    // Runs after the memory figures are read, so these pictures don't count in them.
    const TArrowRun arrows =
        QuickArrows(folder + QStringLiteral("arrows/"), kArrowPictures, interval);
    std::printf("49 quick Down presses:         one each %d ms, the last at %.0f ms\n", interval,
                arrows.pressesMs);
    std::printf("settled after the last press:  %.0f ms on %s (goal < 300 ms)\n", arrows.settleMs,
                qPrintable(arrows.shown));
    FreeForms();
    // The memory figures are in kB, so the limits are 307200 and 20480. The presses only have to
    // settle; their 300 ms goal is printed but doesn't decide the exit code, nor does the video.
    const bool ok = picturesShown && refused && peak < 300 * 1024 &&
                    afterLast - afterFirst < 20 * 1024 && arrows.settleMs >= 0;
    return ok ? 0 : 1;
}
