// Search speed beside grep, rg and find, in one run on the same data: a content search of a 1 GB
// tree of 10,000 files for a text in 1% of them against `LC_ALL=C grep -rliF` and `rg` (all
// threads and -j1, when ripgrep is installed; the finder alone on its pool and on one thread),
// and a name search
// "*.txt" of a tree of 200,000 entries against `find -iname`. Both go through the search page
// (its finder, the real hand-overs, a filled result list, the window offscreen) and print the
// longest stretch the window's event loop went without running. A last row times Stop while the
// finder reads a folder of 1,000,000 entries, beside one whole reading of that folder
// ("bench_finder stop" runs that row alone). The data lives under the build tree and is deleted
// at the end.
#include "components/TOpenFolder.h"
#include "platform/Dialogs.h"
#include "search/TFinder.h"
#include "search/TSearchHost.h"
#include "search/TSearchModel.h"
#include "search/TSearchPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TQuietDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &, int) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

class TBenchHost : public TSearchHost
{
public:
    void ShowLeftPane() override {}
    QString RightFolder() const override { return {}; }
    void ListRightPane(const QString &) override {}
    bool CopyFileDir(const QString &, const QString &) override { return false; }
    bool ViewerShown() const override { return false; }
    void ViewFile(const QString &) override {}
    void FastSeeBtnClick() override {}
    void ViewFileAsText(const QString &) override {}
    void CopyBtnClick() override {}
    void DelBtnClick() override {}
    QStringList OpenWithList() const override { return {}; }
    QPixmap ShellIconBitmap(const QString &) override { return {}; }
    bool ScanTreeEmpty() const override { return true; }
    QList<TScannedShare> ScannedShares() const override { return {}; }
};

void WriteFile(const QByteArray &path, const char *data, size_t size)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != ssize_t(size))
        qFatal("cannot write %s", path.constData());
    close(fd);
}

const char kHidden[] = "TAVRIX-needle-TEXT";
const char kTyped[] = "tavrix-NEEDLE-text";

// 100 folders of 100 files of about 100 KiB: lowercase words, the text in every hundredth.
int MakeContentTree(const QString &root)
{
    QRandomGenerator gen(7);
    const int fileSize = 1000 * 1000 * 1000 / 10000;
    QByteArray buffer(fileSize, Qt::Uninitialized);
    int withText = 0;
    for (int d = 0; d < 100; ++d) {
        const QByteArray dir = QFile::encodeName(root + QStringLiteral("d%1/").arg(d));
        QDir().mkpath(QFile::decodeName(dir));
        for (int f = 0; f < 100; ++f) {
            for (int i = 0; i < fileSize; ++i) {
                const quint32 r = gen.generate();
                buffer[i] = (r & 7) == 0 ? ' ' : char('a' + (r >> 3) % 26);
            }
            const bool hit = (d * 100 + f) % 100 == 37;
            if (hit) {
                const int at = int(gen.bounded(fileSize - 64));
                memcpy(buffer.data() + at, kHidden, sizeof kHidden - 1);
                ++withText;
            }
            WriteFile(dir + "f" + QByteArray::number(f) + ".txt", buffer.constData(),
                      size_t(buffer.size()));
        }
    }
    return withText;
}

// 2,000 folders of 99 empty files (every tenth "*.txt", some in capitals): 200,000 entries.
int MakeNameTree(const QString &root)
{
    int txt = 0;
    for (int d = 0; d < 2000; ++d) {
        const QByteArray dir = QFile::encodeName(root + QStringLiteral("n%1/").arg(d));
        QDir().mkpath(QFile::decodeName(dir));
        for (int f = 0; f < 99; ++f) {
            const bool isTxt = f % 10 == 0;
            txt += isTxt;
            const QByteArray name =
                "e" + QByteArray::number(f) + (isTxt ? (f % 20 == 0 ? ".TXT" : ".txt") : ".dat");
            WriteFile(dir + name, "", 0);
        }
    }
    return txt;
}

struct TToolRun
{
    double seconds = 0;
    int lines = 0;
};

// Set when a reference tool failed: its times compare with nothing.
int g_toolFailures = 0;

TToolRun RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    const bool finished = p.waitForFinished(-1);
    TToolRun run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.lines = int(p.readAllStandardOutput().count('\n'));
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ++g_toolFailures;
        std::printf("%s %s failed (exit %d): %s\n", qPrintable(program),
                    qPrintable(args.join(QLatin1Char(' '))), p.exitCode(),
                    qPrintable(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    }
    return run;
}

struct TPageRun
{
    double seconds = 0;
    int results = 0;
    double longestGapMs = 0;
    /// The start button's handler itself (it writes the histories), apart from the search.
    double startMs = 0;
};

TPageRun RunPage(TSearchPage &page, const QString &folder, const QString &mask, const QString &text)
{
    page.ComboBox1->setEditText(folder);
    page.ComboBox2->setEditText(mask);
    page.Edit3->setText(text);
    QElapsedTimer gapClock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = gapClock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QElapsedTimer clock;
    tick.start();
    gapClock.start();
    clock.start();
    page.StartSFBtn->click();
    TPageRun run;
    run.startMs = gapClock.nsecsElapsed() / 1e6;
    last = gapClock.nsecsElapsed();
    while (!page.StartSFBtn->isEnabled() ||
           page.SearchLV->model()->rowCount() != page.SearchLV->Model()->Count())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    tick.stop();
    longest = std::max(longest, gapClock.nsecsElapsed() - last);
    run.results = page.SearchLV->Model()->Count();
    run.longestGapMs = longest / 1e6;
    return run;
}

// The finder alone, its events only counted: what the walk costs without the page's list.
TPageRun RunCore(const QString &folder, const QString &mask, const QString &text, int threads = 0)
{
    TFinder finder;
    finder.Threads = threads;
    finder.SetDirectoryes({folder});
    finder.FileMask = mask;
    finder.ContainingText = text;
    TPageRun run;
    bool done = false;
    finder.OnFileFound = [&](QObject *, const QString &, const TSearchRec &) { ++run.results; };
    finder.OnCompleted = [&](QObject *) { done = true; };
    QElapsedTimer clock;
    clock.start();
    finder.Start();
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One folder of \a count empty files.
void MakeWideFolder(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const int dirFd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "w" + QByteArray::number(i);
        const int fd = openat(dirFd, name.constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            close(fd);
    }
    close(dirFd);
}

// One reading of the folder's names, as the finder's walk reads them.
double ReadWholeMs(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    std::size_t bytes = 0;
    while (const dirent *d = readdir(dir))
        bytes += std::strlen(d->d_name);
    closedir(dir);
    if (bytes == 0)
        std::printf("  (the folder is empty)\n");
    return clock.nsecsElapsed() / 1e6;
}

// Stop while the worker reads the folder: from Stop until the worker has ended. The worker
// names the folder before it opens it, so once that name has arrived it is reading.
double StopWhileReadingMs(const QString &folder)
{
    TFinder finder;
    finder.SetDirectoryes({folder});
    finder.FileMask = QStringLiteral("*.no-such-name");
    finder.SearchSubDir = false;
    bool entered = false;
    finder.OnChangeDirectory = [&](QObject *, const QString &) { entered = true; };
    finder.Start();
    while (!entered)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer clock;
    clock.start();
    finder.Stop();
    finder.Worker()->wait();
    return clock.nsecsElapsed() / 1e6;
}

void StopRow(const QString &base, int rounds)
{
    const QString wide = base + QStringLiteral("wide/");
    constexpr int kWide = 1'000'000;
    MakeWideFolder(wide, kWide);
    ReadWholeMs(wide); // into the cache
    std::vector<double> reads, stops;
    for (int r = 0; r < rounds; ++r) {
        reads.push_back(ReadWholeMs(wide));
        stops.push_back(StopWhileReadingMs(wide));
    }
    std::printf("stop while reading one folder of %d entries (median of %d)\n", kWide, rounds);
    std::printf("  reading it whole %7.1f ms  (readdir loop)\n", Median(reads));
    std::printf("  Stop to end      %7.1f ms  (longest %.1f ms)\n", Median(stops),
                *std::max_element(stops.begin(), stops.end()));
    QDir(wide).removeRecursively();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const bool stopOnly = argc > 1 && QByteArray(argv[1]) == "stop";
    const int roundsArg = stopOnly ? 2 : 1;
    const int rounds = argc > roundsArg ? std::max(1, atoi(argv[roundsArg])) : 3;
    TQuietDialogs dialogs;
    SetDialogs(&dialogs);
    const QString base = QStringLiteral(TAVRIX_BENCH_DATA "/bench-finder/");
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("program"));
    qputenv("TAVRIX_DIR", QFile::encodeName(base + QStringLiteral("program")));

    if (stopOnly) {
        StopRow(base, rounds);
        QDir(base).removeRecursively();
        SetDialogs(nullptr);
        return 0;
    }

    TBenchHost host;
    QWidget window;
    window.resize(420, 700);
    TOpenFolder picker;
    auto *page = new TSearchPage(&window, host, picker);
    window.show();

    const QString content = base + QStringLiteral("content/");
    const QString names = base + QStringLiteral("names/");
    std::printf("making the data under %s ...\n", qPrintable(base));
    std::fflush(stdout);
    const int withText = MakeContentTree(content);
    const int txtFiles = MakeNameTree(names);

    // The new data goes to disk first: the history files the page writes at each start are
    // synced, and behind a gigabyte of dirty pages that sync alone would take a second.
    sync();
    // Warm the cache for both trees first.
    RunTool(QStringLiteral("grep"),
            {QStringLiteral("-rliF"), QString::fromLatin1(kTyped), content});
    RunTool(QStringLiteral("find"), {names, QStringLiteral("-iname"), QStringLiteral("*.txt")});

    std::vector<double> grepTimes, finderTimes, findTimes, nameTimes, coreContent, coreName,
        findStatTimes, rgTimes, rgOneTimes, coreContentOne;
    const bool haveRg = !QStandardPaths::findExecutable(QStringLiteral("rg")).isEmpty();
    double contentGap = 0, nameGap = 0, contentStart = 0, nameStart = 0;
    int grepLines = 0, findLines = 0, contentResults = 0, nameResults = 0;
    for (int r = 0; r < rounds; ++r) {
        const TToolRun g = RunTool(QStringLiteral("grep"),
                                   {QStringLiteral("-rliF"), QString::fromLatin1(kTyped), content});
        grepTimes.push_back(g.seconds);
        grepLines = g.lines;
        const TPageRun c =
            RunPage(*page, content, QStringLiteral("*"), QString::fromLatin1(kTyped));
        finderTimes.push_back(c.seconds);
        contentResults = c.results;
        contentGap = std::max(contentGap, c.longestGapMs);
        contentStart = std::max(contentStart, c.startMs);
        coreContent.push_back(
            RunCore(content, QStringLiteral("*"), QString::fromLatin1(kTyped)).seconds);
        coreContentOne.push_back(
            RunCore(content, QStringLiteral("*"), QString::fromLatin1(kTyped), 1).seconds);
        if (haveRg) {
            const QStringList rg{QStringLiteral("-l"),        QStringLiteral("-i"),
                                 QStringLiteral("-F"),        QStringLiteral("-uuu"),
                                 QString::fromLatin1(kTyped), content};
            rgTimes.push_back(RunTool(QStringLiteral("rg"), rg).seconds);
            rgOneTimes.push_back(
                RunTool(QStringLiteral("rg"), QStringList{QStringLiteral("-j1")} + rg).seconds);
        }

        const TToolRun f = RunTool(QStringLiteral("find"),
                                   {names, QStringLiteral("-iname"), QStringLiteral("*.txt")});
        findTimes.push_back(f.seconds);
        findLines = f.lines;
        // find that also reads each match's size and time, as every result of the finder does.
        findStatTimes.push_back(RunTool(QStringLiteral("find"),
                                        {names, QStringLiteral("-iname"), QStringLiteral("*.txt"),
                                         QStringLiteral("-printf"), QStringLiteral("%s %T@\n")})
                                    .seconds);
        const TPageRun n = RunPage(*page, names, QStringLiteral("*.txt"), QString());
        nameTimes.push_back(n.seconds);
        nameResults = n.results;
        nameGap = std::max(nameGap, n.longestGapMs);
        nameStart = std::max(nameStart, n.startMs);
        coreName.push_back(RunCore(names, QStringLiteral("*.txt"), QString()).seconds);
    }

    const double grepS = Median(grepTimes), finderS = Median(finderTimes);
    const double findS = Median(findTimes), nameS = Median(nameTimes);
    std::printf("content search, 10,000 files of 1 GB, text in %d (median of %d)\n", withText,
                rounds);
    std::printf("  grep -rliF      %7.3f s  %d files\n", grepS, grepLines);
    std::printf("  Tavrix finder   %7.3f s  %d results  (%.2fx grep)  longest event-loop gap "
                "%.1f ms\n",
                finderS, contentResults, finderS / grepS, contentGap);
    std::printf("  start button    %7.1f ms at most (history files written)\n", contentStart);
    std::printf("  finder alone    %7.3f s  (no result list, %u reading threads)\n",
                Median(coreContent), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    if (haveRg)
        std::printf("  rg -l -i -F -uuu %6.3f s  (all threads; finder alone %.2fx)\n",
                    Median(rgTimes), Median(coreContent) / Median(rgTimes));
    std::printf("  finder, 1 thread %6.3f s  (no result list)\n", Median(coreContentOne));
    if (haveRg)
        std::printf("  rg -j1          %7.3f s  (one thread; finder alone %.2fx)\n",
                    Median(rgOneTimes), Median(coreContentOne) / Median(rgOneTimes));
    std::printf("name search \"*.txt\", 200,000 entries, %d of them *.txt (median of %d)\n",
                txtFiles, rounds);
    std::printf("  find -iname     %7.3f s  %d entries\n", findS, findLines);
    std::printf("  find -printf    %7.3f s  (size and time of each match read)\n",
                Median(findStatTimes));
    std::printf("  Tavrix finder   %7.3f s  %d results  (%.2fx find)  longest event-loop gap "
                "%.1f ms\n",
                nameS, nameResults, nameS / findS, nameGap);
    std::printf("  start button    %7.1f ms at most (history files written)\n", nameStart);
    std::printf("  finder alone    %7.3f s  (no result list)\n", Median(coreName));

    delete page;
    StopRow(base, rounds);
    QDir(base).removeRecursively();
    SetDialogs(nullptr);
    const bool same = contentResults == grepLines && nameResults == findLines;
    if (!same)
        std::printf("RESULTS DIFFER from the reference tools\n");
    if (g_toolFailures > 0)
        std::printf("A REFERENCE TOOL FAILED %d times: the ratios above are void\n",
                    g_toolFailures);
    return same && g_toolFailures == 0 ? 0 : 1;
}
