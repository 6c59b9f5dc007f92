// Lists a folder of many files into a pane with GetFileList, beside `ls -la` on the same folder
// in the same run, and prints the median times, the memory per entry of both and the program's
// peak memory.
//
//   bench_listing [file count, default 100000] [runs, default 5]

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneEntry.h"
#include "panes/TPaneView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long PeakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void MakeFolder(const QString &folder, int count)
{
    // A stamp beside the folder says it is complete; listing it here would inflate the peak.
    const QString stamp = folder + QStringLiteral(".complete");
    if (QFile::exists(stamp))
        return;
    QDir().mkpath(folder);
    // A folder as users have them: mixed extensions and name shapes, sizes from empty to
    // gigabytes (sparse, so the disk is not filled), dates over twenty years, 1% folders and a
    // few files with stored DOS attributes. A fixed seed keeps the runs comparable.
    std::mt19937_64 rng(20261222);
    const char *exts[] = {".txt",  ".jpg",  ".JPG",  ".cpp", ".h",   ".pdf", ".tar.gz", ".mp3",
                          ".png",  ".docx", ".xlsx", ".log", ".zip", ".mkv", ".py",     ".html",
                          ".json", ".so",   ".c",    ".md",  "",     ".bak", ".ini",    ".svg"};
    const char *stems[] = {"IMG_",   "report ",  "file_",
                           "Отчёт ", "backup-",  "notes.",
                           "track ", "data",     "Screenshot from 2024-",
                           "lib",    ".hidden_", "~tmp"};
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QByteArray stem = stems[rng() % std::size(stems)];
        const QByteArray name =
            QFile::encodeName(folder) + "/" + stem + QByteArray::number(i) +
            (i % 100 == 7 ? QByteArray() : QByteArray(exts[rng() % std::size(exts)]));
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec =
            now - static_cast<std::int64_t>(rng() % (20LL * 365 * 86400));
        times[0].tv_nsec = times[1].tv_nsec = 0;
        if (i % 100 == 7) {
            ::mkdir(name.constData(), 0755);
            ::utimensat(AT_FDCWD, name.constData(), times, 0);
            continue;
        }
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            continue;
        // Log-uniform sizes: most files are small, a few are large.
        const double exponent = std::uniform_real_distribution<double>(0.0, 31.0)(rng);
        const off_t size = rng() % 20 == 0 ? 0 : static_cast<off_t>(std::exp2(exponent));
        if (size > 0 && size < 4096)
            (void)!::write(fd, QByteArray(static_cast<int>(size), 'x').constData(), size);
        else if (size > 0)
            (void)!::ftruncate(fd, size);
        if (i % 97 == 0)
            (void)::fsetxattr(fd, "user.DOSATTRIB", "0x20", 5, 0);
        if (i % 53 == 0)
            ::fchmod(fd, 0444);
        ::futimens(fd, times);
        ::close(fd);
    }
    QFile(stamp).open(QIODevice::WriteOnly);
}

struct TLsRun
{
    double ms = 0;
    long peakKb = 0;
};

// ls -la lists the hidden entries too, as a pane does, so both do the same work.
TLsRun RunLs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QElapsedTimer t;
    t.start();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char *const args[] = {const_cast<char *>("ls"), const_cast<char *>("-la"),
                          const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "ls", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {t.nsecsElapsed() / 1e6, usage.ru_maxrss};
}

long HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/listing-real-%1").arg(count);
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    std::printf("creating %d files in %s ...\n", count, qPrintable(folder));
    MakeFolder(folder, count);

    const QString empty = base + QStringLiteral("/empty");
    QDir().mkpath(empty);
    // A child's peak counts the memory of the process it was started from until its exec, so
    // ls's memory is taken before the program has a window.
    const TLsRun lsEmpty = RunLs(empty), lsFull = RunLs(folder);
    QApplication app(argc, argv);

    InitApplication();
    CreateForms();
    MainForm->show();
    QApplication::processEvents();

    std::vector<double> ours, ls, nameClicks;
    long heapPerEntry = 0;
    for (int r = 0; r < runs; ++r) {
        ls.push_back(RunLs(folder).ms);

        MainForm->GetFileList(empty, QStringLiteral("*.*"), MainForm->Pane(0).LV());
        QApplication::processEvents();
        const long heapBefore = HeapBytes();
        QElapsedTimer t;
        t.start();
        MainForm->GetFileList(folder, QStringLiteral("*.*"), MainForm->Pane(0).LV());
        QApplication::processEvents(); // the view's first paint of the new content
        ours.push_back(t.nsecsElapsed() / 1e6);
        heapPerEntry = (HeapBytes() - heapBefore) / std::max(1, MainForm->Pane(0).LV()->Count());

        // A click on "Size" and back on "Name": the second sorts the ranks of the listing.
        MainForm->LeftLVColumnClick(1);
        t.restart();
        MainForm->LeftLVColumnClick(0);
        QApplication::processEvents();
        nameClicks.push_back(t.nsecsElapsed() / 1e6);
    }
    const int listed = MainForm->Pane(0).LV()->Count();
    const double oursMs = Median(ours), lsMs = Median(ls);
    std::printf("entries listed:           %d (hidden ones included, as ls -la)\n", listed);
    std::printf("GetFileList median:       %.1f ms (stat threads: %u cores)\n", oursMs,
                std::thread::hardware_concurrency());
    std::printf("ls -la median:            %.1f ms\n", lsMs);
    std::printf("ratio:                    %.2fx (goal <= 0.80x)\n", oursMs / lsMs);
    std::printf("name click after size:    %.1f ms\n", Median(nameClicks));
    std::printf("heap per listed entry:    %ld bytes (entry struct %zu)\n", heapPerEntry,
                sizeof(TPaneEntry));
    std::printf("ls -la memory per entry:  %ld bytes (peak RSS over an empty folder's)\n",
                (lsFull.peakKb - lsEmpty.peakKb) * 1024 / std::max(1, listed));
    std::printf("peak memory of program:   %.1f MB (goal < 150 MB)\n", PeakKb() / 1024.0);
    FreeForms();
    return listed >= count ? 0 : 1;
}
