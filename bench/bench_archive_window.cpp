// The window's longest event-loop gap (goal: under 50 ms) while it lists a zip of many entries
// (Enter on it, index not yet read), copies every file of a tar.zst out of it with F5's copy,
// and packs a tree to tar.zst with "В архив...", beside the idle loop's own longest gap and
// the same work's time by bsdtar (extract and pack: the best of three). The data lives under the
// build tree and is deleted at the end. Usage: bench_archive_window [folder] [megabytes, default
// 256] [files, default 20000]
//                             [list-entries, default 100000]
#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "archive/TArchiveFolder.h"
#include "components/TJobWindow.h"
#include "fileops/CopySources.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"
#include "fileops/TCopier.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Yes to every question, the queued text to every input box.
class TYesDialogs : public TDialogs
{
public:
    QStringList inputs;
    int MessageBox(const QString &, const QString &, int) override { return Mb::IdYes; }
    bool InputQuery(const QString &, const QString &, QString &value) override
    {
        if (inputs.isEmpty())
            return false;
        value = inputs.takeFirst();
        return true;
    }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    bool SelectFolder(const QString &, const QString &, bool, QString &) override { return false; }
    int AskReplace(const QString &, const QString &) override { return Mb::IdReplaceAll; }
};

void Tool(const QString &folder, const QString &command)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("failed: %s: %s", qPrintable(command), process.readAllStandardError().constData());
}

double Seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Runs the loop until \a done, measuring its longest gap; the seconds it took.
double Gap(TGapClock &gaps, const std::function<bool()> &done, double &gapMs)
{
    QElapsedTimer timer;
    timer.start();
    gaps.Start();
    // The gap clock's 1 ms tick wakes the loop: a wait with a time limit would spin instead.
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    gapMs = gaps.StopMs();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const QString given = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString base = (given.isEmpty() ? QStringLiteral(TAVRIX_BENCH_DATA) : given) +
                         QStringLiteral("/bench-archive-window");
    const qint64 megabytes = argc > 2 ? std::atoll(argv[2]) : 256;
    const int files = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int listEntries = argc > 4 ? std::atoi(argv[4]) : 100000;
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/tree"));
    QDir().mkpath(base + QStringLiteral("/many"));
    QDir().mkpath(base + QStringLiteral("/out"));
    QDir().mkpath(base + QStringLiteral("/program"));
    qputenv("TAVRIX_DIR", QFile::encodeName(base + QStringLiteral("/program")));

    std::printf("making %d files of %lld MiB in all, and a zip of %d entries ...\n", files,
                megabytes, listEntries);
    const qint64 each = megabytes * 1024 * 1024 / files;
    QByteArray data(std::max<qint64>(each, 4), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString dir = base + QStringLiteral("/tree/d%1").arg(i / 500);
        if (i % 500 == 0)
            QDir().mkpath(dir);
        WriteNoise(dir + QStringLiteral("/f%1.bin").arg(i), each, quint32(i), data);
    }
    for (int i = 0; i < listEntries; ++i) {
        const QString dir = base + QStringLiteral("/many/d%1").arg(i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(dir);
        QFile(dir + QStringLiteral("/e%1.txt").arg(i)).open(QIODevice::WriteOnly);
    }
    Tool(base + QStringLiteral("/many"), QStringLiteral("zip -qr ../many.zip ."));
    Tool(base + QStringLiteral("/tree"), QStringLiteral("bsdtar -caf ../tree.tar.zst ."));

    QApplication app(argc, argv);
    InitApplication();
    TYesDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();
    MainForm->show();
    QApplication::processEvents();
    TPane &left = Pane(0), &right = Pane(1);
    TGapClock gaps;
    double idleGap = 0, gap = 0;
    {
        QElapsedTimer idle;
        idle.start();
        Gap(
            gaps, [&] { return idle.elapsed() >= 1000; }, idleGap);
    }
    std::printf("idle loop: longest gap %.1f ms\n", idleGap);

    // Listing: the zip's index read afresh, as when the archive is first entered; three runs,
    // each beside the two tools.
    double listGap = 0;
    std::vector<double> listed, bsdtarList, unzipList;
    for (int run = 0; run < 3; ++run) {
        TArchiveFolder::ForgetIndexes();
        left.GetFileList(base + QStringLiteral("/"), QStringLiteral("*.*"));
        Gap(
            gaps, [&] { return !left.IsListing(); }, gap);
        left.GetFileList(base + QStringLiteral("/many.zip/"), QStringLiteral("*.*"));
        listed.push_back(Gap(
            gaps, [&] { return !left.IsListing(); }, gap));
        listGap = std::max(listGap, gap);
        if (left.LV()->Count() != (listEntries + 999) / 1000 + 1)
            qFatal("the pane lists %d rows of the zip", left.LV()->Count());
        bsdtarList.push_back(
            Seconds([&] { Tool(base, QStringLiteral("bsdtar -tvf many.zip > /dev/null")); }));
        unzipList.push_back(
            Seconds([&] { Tool(base, QStringLiteral("unzip -l many.zip > /dev/null")); }));
    }
    auto range = [](const std::vector<double> &v) {
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return QStringLiteral("%1-%2 s").arg(*low, 0, 'f', 3).arg(*high, 0, 'f', 3);
    };
    std::printf("list a zip of %d entries, 3 runs: %s (bsdtar -tvf %s, unzip -l %s), longest "
                "gap %.1f ms\n",
                listEntries, qPrintable(range(listed)), qPrintable(range(bsdtarList)),
                qPrintable(range(unzipList)), listGap);

    // Extracting all of the tar.zst with F5's copy.
    const QString inside = base + QStringLiteral("/tree.tar.zst/");
    left.GetFileList(inside, QStringLiteral("*.*"));
    Gap(
        gaps, [&] { return !left.IsListing(); }, gap);
    QStringList sources;
    for (const QString &name :
         QDir(base + QStringLiteral("/tree")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sources << inside + name;
    right.GetFileList(base + QStringLiteral("/out/"), QStringLiteral("*.*"));
    const QString out = base + QStringLiteral("/out");
    auto clearOut = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        Tool(base, QStringLiteral("sync"));
    };
    // Each the best of three, one after another, so that the machine's noise weighs alike.
    double extracted = 1e9, bsdtarExtract = 1e9, bsdtarSync = 1e9, extractGap = 0;
    for (int run = 0; run < 3; ++run) {
        clearOut();
        bool copied = false;
        Find<TCopier>()->CopyFileDir(MakeSourceList(sources), out + QLatin1Char('/'),
                                     [&](bool) { copied = true; });
        extracted =
            std::min(extracted, Gap(
                                    gaps, [&] { return copied && RunningFileJobs() == 0; }, gap));
        extractGap = std::max(extractGap, gap);
        clearOut();
        bsdtarExtract =
            std::min(bsdtarExtract,
                     Seconds([&] { Tool(out, QStringLiteral("bsdtar -xf ../tree.tar.zst")); }));
        // The copy makes its files durable before they get their names; bsdtar followed by a
        // sync is the like for like.
        clearOut();
        bsdtarSync = std::min(bsdtarSync, Seconds([&] {
                                  Tool(out, QStringLiteral("bsdtar -xf ../tree.tar.zst && sync"));
                              }));
    }
    std::printf("extract %lld MiB in %d files from tar.zst: %.3f s (bsdtar -xf %.3f s, with a sync "
                "after it %.3f s), longest gap %.1f ms\n",
                megabytes, files, extracted, bsdtarExtract, bsdtarSync, extractGap);

    // Packing the tree with "В архив...".
    left.GetFileList(base + QStringLiteral("/"), QStringLiteral("*.*"));
    Gap(
        gaps, [&] { return !left.IsListing(); }, gap);
    left.LV()->clearSelection();
    for (int i = 0; i < left.LV()->Count(); ++i)
        if (left.LV()->Caption(i) == QLatin1String("tree"))
            left.LV()->SetSelected(i, true);
    double packed = 1e9, bsdtarPack = 1e9, packGap = 0;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(base + QStringLiteral("/packed.tar.zst"));
        QFile::remove(base + QStringLiteral("/again.tar.zst"));
        dialogs.inputs = {QStringLiteral("packed.tar.zst")};
        Find<QAction>("PackMenu1")->trigger();
        packed = std::min(packed, Gap(
                                      gaps, [&] { return RunningFileJobs() == 0; }, gap));
        packGap = std::max(packGap, gap);
        bsdtarPack = std::min(bsdtarPack, Seconds([&] {
                                  Tool(base, QStringLiteral("bsdtar -caf again.tar.zst tree"));
                              }));
        // The pane lists the folder again; the row is found anew.
        Gap(
            gaps, [&] { return !left.IsListing(); }, gap);
        left.LV()->clearSelection();
        for (int i = 0; i < left.LV()->Count(); ++i)
            if (left.LV()->Caption(i) == QLatin1String("tree"))
                left.LV()->SetSelected(i, true);
    }
    std::printf("pack %lld MiB in %d files to tar.zst: %.3f s (bsdtar -caf %.3f s), longest gap "
                "%.1f ms\n",
                megabytes, files, packed, bsdtarPack, packGap);
    MainForm->close();
    FreeForms();
    QDir(base).removeRecursively();
    return 0;
}
