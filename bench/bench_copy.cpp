// Copy speed beside cp -r (and cp -r followed by a sync of the file system), in one run on the
// same data: one 1 GiB file, a tree of 20,000 small files (about 200 MB) into a new folder and
// into its folders that are there already, and a 5 GiB sparse image holding 12 KiB of data (with
// the space each copy takes). Both of the program's copy paths go through CopyFileDir as the
// copy command uses it. Then one 2 GiB file from pane to pane by F5, each copy path beside the
// copy core run alone, with median, range and every run ("bench_copy 9 f5" runs only that). The
// data lives under the build tree and is deleted at the end.
#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TCopyJob.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "settings/TSetUpForm.h"

#include "BenchSupport.h"
#include "fileops/TCopier.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

class TQuietDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &, int flags) override
    {
        // The copy command's question is answered yes; anything else is told.
        if ((flags & 0xf) == Mb::YesNo)
            return Mb::IdYes;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    int AskReplace(const QString &, const QString &) override { return Mb::IdCancel; }
};

long MaxRssKiB()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Space a file or tree takes on disk, in KiB.
long long AllocatedKiB(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    long long kib = (long long)st.st_blocks / 2;
    if (S_ISDIR(st.st_mode))
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                        QDir::Hidden | QDir::System))
            kib += AllocatedKiB(path + QLatin1Char('/') + name);
    return kib;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TPaneView *PaneList(int side)
{
    return MainForm->findChild<TPaneView *>(side == 0 ? QStringLiteral("LeftLV")
                                                      : QStringLiteral("RightLV"));
}

double ThreadCpuSeconds()
{
    struct timespec t = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the event loop until \a ready holds; false after a minute. It sleeps between events:
// processEvents with a time limit drops WaitForMoreEvents and spins, which took a core from the
// copy it timed.
template <typename F> bool WaitFor(F ready)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the loop to look at the clock
    tick.start(1000);
    while (!ready()) {
        if (clock.elapsed() > 60'000)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // What a copy's end let go of goes now, as the program's own loop would let it: this loop
    // alone never deletes it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

bool ShowFolder(int side, const QString &folder)
{
    TPaneView *list = PaneList(side);
    PaneOf(list).GetFileList(folder, QStringLiteral("*.*"));
    const TPane &pane = PaneOf(list);
    return WaitFor([&pane] { return !pane.IsListing(); });
}

// The option "Копировать средствами OS" chose the path that ran: the system's copy goes on as a
// job with its progress dialog after the call returned, the own copy window returns at its end.
bool RanSelectedPath(bool osCopy, bool runsOn)
{
    const bool dialog =
        MainForm->findChild<QProgressDialog *>(QStringLiteral("ShellCopyProgress")) != nullptr;
    if (runsOn == osCopy && dialog == osCopy)
        return true;
    std::printf("  %s copy expected, the other path ran\n", osCopy ? "OS" : "own");
    return false;
}

int RowOf(TPaneView *list, const QString &caption)
{
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->Caption(row) == caption)
            return row;
    return -1;
}

// One 2 GiB file from the left pane to the right one by F5, as the user copies it, through
// both copy paths, beside the copy core run directly, cp, and cp followed by a sync: each copy
// ends with its data on the disk, so cp+sync is the like-for-like reference. The time of a
// path through the window runs from the key to the copy's end and the receiving pane listed
// again with the file in it.
int PaneToPane(const QString &root, int rounds)
{
    const QString from = root + QStringLiteral("f5/from/");
    const QString to = root + QStringLiteral("f5/to/");
    const QString name = QStringLiteral("big2.bin");
    QDir().mkpath(from);
    {
        QByteArray buffer(16 << 20, Qt::Uninitialized);
        WriteNoise(from + name, qint64(2) << 30, 2, buffer);
    }
    ::sync();
    MainForm->show();
    const char *rows[] = {"cp", "cp+sync", "copy core alone", "F5, OS copy", "F5, own copy"};
    constexpr int rowCount = 5;
    std::vector<double> times[rowCount];
    std::vector<double> windowCpu[2]; // of the window's thread, through each path
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < rowCount; ++r) {
            QDir(to).removeRecursively();
            QDir().mkpath(to);
            bool ok = true;
            if (r >= 3) {
                SetUpForm->CheckBox1->setChecked(r == 3);
                ok = ShowFolder(0, from) && ShowFolder(1, to);
                TPaneView *list = PaneList(0);
                list->clearSelection();
                list->SetSelected(RowOf(list, name), true);
                MainForm->activateWindow();
                list->setFocus();
                ok = ok && WaitFor([list] { return list->hasFocus(); });
            }
            ::sync(); // every run starts with the previous one's writes on disk
            const double cpuAtStart = ThreadCpuSeconds();
            QElapsedTimer clock;
            clock.start();
            if (r <= 1) {
                ok = QProcess::execute(QStringLiteral("cp"), {from + name, to}) == 0;
                if (r == 1)
                    ok = ok &&
                         QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), to}) == 0;
            } else if (r == 2) {
                TCopyJob job({from + name}, to);
                job.Run();
                ok = job.Succeeded();
            } else {
                TPaneView *target = PaneList(1);
                const TPane &pane = PaneOf(target);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                QApplication::sendEvent(PaneList(0), &press);
                if (!RanSelectedPath(r == 3, RunningFileJobs() > 0))
                    ++failures;
                ok = ok && WaitFor([&] {
                         return RunningFileJobs() == 0 && !pane.IsListing() &&
                                RowOf(target, name) >= 0;
                     });
            }
            times[r].push_back(clock.nsecsElapsed() / 1e9);
            if (r >= 3)
                windowCpu[r - 3].push_back(ThreadCpuSeconds() - cpuAtStart);
            if (!ok || QFileInfo(to + name).size() != qint64(2) << 30) {
                ++failures;
                std::printf("  %s failed\n", rows[r]);
            }
        }
    }
    const double core = Median(times[2]);
    std::printf("2 GiB file pane to pane, F5 (median, min-max of %d):\n", rounds);
    for (int r = 0; r < rowCount; ++r) {
        const auto [low, high] = std::minmax_element(times[r].begin(), times[r].end());
        std::printf("  %-16s %7.3f s  (%.3f-%.3f)  %5.2fx the copy core alone  runs:", rows[r],
                    Median(times[r]), *low, *high, Median(times[r]) / core);
        for (const double t : times[r])
            std::printf(" %.3f", t);
        std::printf("\n");
    }
    // Each run's time through the window over the copy core's of the same round.
    for (int r = 3; r < rowCount; ++r) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round)
            ratios.push_back(times[r][round] / times[2][round]);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  %-16s %5.2fx the copy core of the same round (%.2f-%.2f); the window's "
                    "thread busy %.0f ms\n",
                    rows[r], Median(ratios), *low, *high, Median(windowCpu[r - 3]) * 1000);
    }
    QDir(root + QStringLiteral("f5")).removeRecursively();
    return failures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // "f5" runs only the copy from pane to pane.
    const bool onlyPanes = argc > 2 && qstrcmp(argv[2], "f5") == 0;
    const QString root = QStringLiteral(TAVRIX_BENCH_DATA "/bench-copy/");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("program"));
    qputenv("TAVRIX_DIR", QFile::encodeName(root + QStringLiteral("program")));
    InitApplication();
    TQuietDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();

    if (onlyPanes) {
        const int failed = PaneToPane(root, rounds);
        FreeForms();
        SetDialogs(nullptr);
        QDir(root).removeRecursively();
        return failed == 0 ? 0 : 1;
    }
    std::printf("preparing data in %s\n", qPrintable(root));
    {
        QByteArray buffer(16 << 20, Qt::Uninitialized);
        QDir().mkpath(root + QStringLiteral("big"));
        WriteNoise(root + QStringLiteral("big/big.bin"), qint64(1) << 30, 1, buffer);
        buffer.resize(10'000);
        for (int d = 0; d < 100; ++d) {
            const QString folder =
                root + QStringLiteral("tree/d%1/").arg(d, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int i = 0; i < 200; ++i)
                WriteNoise(folder + QStringLiteral("f%1.dat").arg(i), 10'000, d * 1000 + i, buffer);
        }
        // A disk image: three small data regions in 5 GiB of holes.
        QDir().mkpath(root + QStringLiteral("sparse"));
        QFile image(root + QStringLiteral("sparse/disk.img"));
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(5) << 30))
            qFatal("cannot write the sparse image");
        buffer.resize(4096);
        for (const qint64 at : {qint64(0), qint64(2) << 30, (qint64(5) << 30) - 8192}) {
            QRandomGenerator(quint32(at >> 20))
                .fillRange(reinterpret_cast<quint32 *>(buffer.data()), buffer.size() / 4);
            image.seek(at);
            image.write(buffer);
        }
    }
    ::sync();
    const long rssBefore = MaxRssKiB();

    struct TCase
    {
        const char *name;
        QString source;
        bool intoItsFolders = false; // the target holds the tree's folders already
    };
    const TCase cases[] = {
        {"1 GiB file", root + QStringLiteral("big/big.bin")},
        {"20,000 files, 200 MB", root + QStringLiteral("tree")},
        {"20,000 files into their existing folders", root + QStringLiteral("tree"), true},
        {"5 GiB sparse image, 12 KiB data", root + QStringLiteral("sparse/disk.img")}};
    // cp leaves its data to the kernel's write-back; the copy syncs it before the final names,
    // so cp with a sync of the file system after it is the fair reference for that part.
    const char *engines[] = {"cp -r", "cp -r+sync", "OS copy", "own copy"};
    constexpr int engineCount = 4;
    int failures = 0;
    for (const TCase &c : cases) {
        std::vector<double> times[engineCount];
        long long allocated[engineCount] = {};
        for (int round = 0; round < rounds; ++round) {
            for (int e = 0; e < engineCount; ++e) {
                const QString target = root + QStringLiteral("out/");
                QDir(target).removeRecursively();
                QDir().mkpath(target);
                for (int d = 0; c.intoItsFolders && d < 100; ++d)
                    QDir().mkpath(target +
                                  QStringLiteral("tree/d%1").arg(d, 3, 10, QLatin1Char('0')));
                ::sync(); // every run starts with the previous one's writes on disk
                QElapsedTimer clock;
                clock.start();
                bool ok = true;
                if (e <= 1) {
                    ok = QProcess::execute(QStringLiteral("cp"),
                                           {QStringLiteral("-r"), c.source, target}) == 0;
                    if (e == 1)
                        ok = ok && QProcess::execute(QStringLiteral("sync"),
                                                     {QStringLiteral("-f"), target}) == 0;
                } else {
                    SetUpForm->CheckBox1->setChecked(e == 2);
                    // The system's copy runs as a job: the time is until it reports its end.
                    bool ended = false, copied = false;
                    const bool started =
                        Find<TCopier>()->CopyFileDir(c.source, target, [&](bool done) {
                            copied = done;
                            ended = true;
                        });
                    if (!RanSelectedPath(e == 2, !ended))
                        ++failures;
                    ok = started && WaitFor([&ended] { return ended; }) && copied;
                }
                times[e].push_back(clock.nsecsElapsed() / 1e9);
                const QString name = c.source.mid(c.source.lastIndexOf(QLatin1Char('/')) + 1);
                allocated[e] = AllocatedKiB(target + name);
                if (!ok) {
                    ++failures;
                    std::printf("  %s failed\n", engines[e]);
                }
            }
        }
        const double reference = Median(times[0]);
        std::printf("%s (median of %d):\n", c.name, rounds);
        for (int e = 0; e < engineCount; ++e)
            std::printf("  %-10s %7.3f s  %5.2fx  %10lld KiB on disk\n", engines[e],
                        Median(times[e]), Median(times[e]) / reference, allocated[e]);
    }
    failures += PaneToPane(root, rounds);
    std::printf("max RSS: %ld KiB after preparing the data, %ld KiB after all copies\n", rssBefore,
                MaxRssKiB());
    FreeForms();
    SetDialogs(nullptr);
    QDir(root).removeRecursively();
    return failures == 0 ? 0 : 1;
}
