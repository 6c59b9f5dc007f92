// Lists folders of many files into a pane with GetFileList, beside the machine's floor
// (bench_listing_floor: getdents64 and statx on the same threads) and `ls -la` on the same
// folder in the same run, and prints the median times, the memory per entry and the peak memory
// of each size. Each size runs in its own process, so a peak belongs to its own listing.
//
//   bench_listing [sizes, default 10000,100000,1000000] [runs, default 5] [data folder]
//
// The data folder defaults to /dev/shm/tavrix-bench-data (tmpfs) when /dev/shm exists, else
// ./bench-data; the folders are made once and kept.

#include "TestSupport.h"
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
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/ptrace.h>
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
    std::printf("creating %d files in %s ...\n", count, qPrintable(folder));
    std::fflush(stdout);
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
    bool ok = false;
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
    const int spawned = posix_spawnp(&pid, "ls", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    return {t.nsecsElapsed() / 1e6, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// ls -la's own peak resident size (kB), or -1 when it failed. A child's ru_maxrss also holds
// the peak of the process it was started from (the kernel carries it over the exec), so the
// peak is read from ls's /proc status while it stops on its way out, under ptrace.
long LsPeakKb(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execlp("ls", "ls", "-la", path.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    long peakKb = -1;
    int status = 0;
    // Stopped at the exec; from there on to the stop at its exit.
    if (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                QFile f(QStringLiteral("/proc/%1/status").arg(pid));
                if (f.open(QIODevice::ReadOnly))
                    for (const QByteArray &line : f.readAll().split('\n'))
                        if (line.startsWith("VmHWM:"))
                            peakKb = line.mid(6).trimmed().split(' ').value(0).toLong();
                ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            } else {
                ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(WSTOPSIG(status))));
            }
        }
    } else {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peakKb : -1;
}

long HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

struct TFloorRun
{
    double ms = -1;
    long peakKb = 0;
};

// The floor program beside this one, run on \a threads threads; its own clock, its own peak.
TFloorRun RunFloor(const QByteArray &floorProgram, const QString &folder, int threads, bool xattr)
{
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray threadText = QByteArray::number(threads);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char *const args[] = {
        const_cast<char *>(floorProgram.constData()), const_cast<char *>(path.constData()),
        const_cast<char *>(threadText.constData()), const_cast<char *>(xattr ? "1" : "0"), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, floorProgram.constData(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    QByteArray out;
    char buffer[256];
    ssize_t n;
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    close(fds[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {out.split(' ').value(0).toDouble(), usage.ru_maxrss};
}

// Sets the peak (VmHWM) back to the present size, so the next peak is one listing's own.
bool ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The threads a listing's stat calls and sort keys are spread over (see panes/Parallel.h).
unsigned ListingThreads()
{
    return std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

namespace {

// One size in this process: the pane's listing runs, then one line of figures per measure.
int RunOneSize(int argc, char *argv[], int count, int runs, const QString &base, double floorMs)
{
    const QString folder = base + QStringLiteral("/listing-real-%1").arg(count);
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    const QString empty = base + QStringLiteral("/empty");
    QDir().mkpath(empty);
    const long lsEmptyKb = LsPeakKb(empty), lsFullKb = LsPeakKb(folder);
    if (lsEmptyKb < 0 || lsFullKb < 0) {
        std::printf("  ls -la failed: no figures beside it\n");
        return 1;
    }
    QApplication app(argc, argv);

    InitApplication();
    CreateForms();
    MainForm->show();
    QApplication::processEvents();
    const long rssBefore = RssKb();

    std::vector<double> ours, ls, nameClicks, sizeClicks;
    long heapPerEntry = 0, peakKb = 0, firstGrowthKb = -1;
    bool peakReset = true;
    for (int r = 0; r < runs; ++r) {
        const TLsRun lsRun = RunLs(folder);
        if (!lsRun.ok) {
            std::printf("  ls -la failed: no figures beside it\n");
            return 1;
        }
        ls.push_back(lsRun.ms);

        Pane(0).GetFileList(empty, QStringLiteral("*.*"));
        QApplication::processEvents();
        malloc_trim(0);
        const long heapBefore = HeapBytes();
        peakKb = std::max(peakKb, PeakKb());
        const long rssBeforeListing = RssKb();
        peakReset = ResetPeak() && peakReset;
        QElapsedTimer t;
        t.start();
        Pane(0).GetFileList(folder, QStringLiteral("*.*"));
        QApplication::processEvents(); // the view's first paint of the new content
        ours.push_back(t.nsecsElapsed() / 1e6);
        // The first listing, as ls's: later ones reuse memory the first left with malloc.
        if (r == 0)
            firstGrowthKb = PeakKb() - rssBeforeListing;
        heapPerEntry = (HeapBytes() - heapBefore) / std::max(1, Pane(0).LV()->Count());

        // A click on "Size" and back on "Name": the second sorts the ranks of the listing.
        t.restart();
        Pane(0).LVColumnClick(1);
        QApplication::processEvents();
        sizeClicks.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        Pane(0).LVColumnClick(0);
        QApplication::processEvents();
        nameClicks.push_back(t.nsecsElapsed() / 1e6);
    }
    const int listed = Pane(0).LV()->Count();
    const double oursMs = Median(ours), lsMs = Median(ls);
    peakKb = std::max(peakKb, PeakKb());
    const long lsGrowthKb = lsFullKb - lsEmptyKb;
    std::printf("  entries listed:           %d (hidden ones included, as ls -la)\n", listed);
    std::printf("  GetFileList median:       %.1f ms (min %.1f, max %.1f)\n", oursMs,
                *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()));
    if (floorMs > 0)
        std::printf("  ratio to the floor:       %.2fx (goal <= 1.5x)\n", oursMs / floorMs);
    std::printf("  ls -la median:            %.1f ms (ratio %.2fx)\n", lsMs, oursMs / lsMs);
    std::printf("  size click / name click:  %.1f ms / %.1f ms\n", Median(sizeClicks),
                Median(nameClicks));
    // Like with like: each side's peak resident size while it lists, over its size before.
    std::printf("  peak RSS growth:          Tavrix %.1f MB, %ld bytes per entry%s; ls -la %.1f "
                "MB, %ld bytes per entry (over an empty folder's); ratio %.2fx\n",
                firstGrowthKb / 1024.0, firstGrowthKb * 1024 / std::max(1, listed),
                peakReset ? "" : " (peak not reset: includes earlier peaks)", lsGrowthKb / 1024.0,
                lsGrowthKb * 1024 / std::max(1, listed),
                lsGrowthKb > 0 ? double(firstGrowthKb) / double(lsGrowthKb) : 0.0);
    std::printf("  live heap per entry:      %ld bytes after the listing (entry struct %zu)\n",
                heapPerEntry, sizeof(TPaneEntry));
    std::printf("  peak memory of program:   %.1f MB, %.1f MB over the shown window%s\n",
                peakKb / 1024.0, (peakKb - rssBefore) / 1024.0,
                count >= 1000000 ? " (goal < 250 MB)" : "");
    std::fflush(stdout);
    FreeForms();
    return listed >= count ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The child form: --one COUNT RUNS DATA FLOOR_MS.
    if (argc == 6 && std::strcmp(argv[1], "--one") == 0) {
        return RunOneSize(1, argv, std::atoi(argv[2]), std::atoi(argv[3]),
                          QString::fromLocal8Bit(argv[4]), std::atof(argv[5]));
    }
    const QString sizeList =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("10000,100000,1000000");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString base = argc > 3 ? QString::fromLocal8Bit(argv[3])
                         : QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/tavrix-bench-data")
                             : QDir::currentPath() + QStringLiteral("/bench-data");
    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        return 1;
    self[selfLength] = '\0';
    const QByteArray selfPath(self);
    const QByteArray floorProgram =
        selfPath.left(selfPath.lastIndexOf('/') + 1) + "bench_listing_floor";
    const unsigned threads = ListingThreads();
    std::printf("data in %s; listing threads: %u (%u cores); floor on the same %u threads\n",
                qPrintable(base), threads, std::thread::hardware_concurrency(), threads);
    int failures = 0;
    for (const QString &sizeText : sizeList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int count = sizeText.toInt();
        const QString folder = base + QStringLiteral("/listing-real-%1").arg(count);
        MakeFolder(folder, count);
        std::vector<double> floors, floorsNoXattr;
        long floorPeak = 0;
        for (int r = 0; r < runs; ++r) {
            const TFloorRun withXattr = RunFloor(floorProgram, folder, int(threads), true);
            const TFloorRun bare = RunFloor(floorProgram, folder, int(threads), false);
            if (withXattr.ms < 0 || bare.ms < 0) {
                std::printf("%d entries: the floor program failed\n", count);
                return 1;
            }
            floors.push_back(withXattr.ms);
            floorsNoXattr.push_back(bare.ms);
            floorPeak = std::max(floorPeak, withXattr.peakKb);
        }
        const double floorMs = Median(floors);
        std::printf("%d entries, %d runs:\n", count, runs);
        std::printf("  floor getdents+statx+xattr: %.1f ms (getdents+statx %.1f ms; peak %.1f "
                    "MB)\n",
                    floorMs, Median(floorsNoXattr), floorPeak / 1024.0);
        std::fflush(stdout);
        const QByteArray countText = QByteArray::number(count), runsText = QByteArray::number(runs),
                         baseText = QFile::encodeName(base),
                         floorText = QByteArray::number(floorMs, 'f', 3);
        char *const args[] = {const_cast<char *>(selfPath.constData()),
                              const_cast<char *>("--one"),
                              const_cast<char *>(countText.constData()),
                              const_cast<char *>(runsText.constData()),
                              const_cast<char *>(baseText.constData()),
                              const_cast<char *>(floorText.constData()),
                              nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, selfPath.constData(), nullptr, nullptr, args, environ) != 0)
            return 1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("  the listing of %d entries failed\n", count);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
