// Lists a folder of many files into a pane with GetFileList, beside `ls -l` on the same folder,
// and prints the median times and the program's peak memory.
//
//   bench_listing [file count, default 100000] [runs, default 5]

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPaneView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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
    const char *exts[] = {".txt", ".jpg", ".JPG", ".cpp", ".h", ".pdf", ".tar.gz", ".mp3",
                          ".png", ".docx", ".xlsx", ".log", ".zip", ".mkv", ".py", ".html",
                          ".json", ".so", ".c", ".md", "", ".bak", ".ini", ".svg"};
    const char *stems[] = {"IMG_", "report ", "file_", "Отчёт ", "backup-", "notes.", "track ",
                           "data", "Screenshot from 2024-", "lib", ".hidden_", "~tmp"};
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QByteArray stem = stems[rng() % std::size(stems)];
        const QByteArray name = QFile::encodeName(folder) + "/" + stem + QByteArray::number(i) +
                                (i % 100 == 7 ? QByteArray() : QByteArray(exts[rng() % std::size(exts)]));
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = now - static_cast<std::int64_t>(rng() % (20LL * 365 * 86400));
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/listing-real-%1").arg(count);
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    std::printf("creating %d files in %s ...\n", count, qPrintable(folder));
    MakeFolder(folder, count);

    InitApplication();
    CreateForms();
    MainForm->show();
    QApplication::processEvents();

    std::vector<double> ours, ls;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
        p.waitForFinished(-1);
        ls.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        MainForm->GetFileList(folder, QStringLiteral("*.*"), MainForm->LeftLV);
        QApplication::processEvents(); // the view's first paint of the new content
        ours.push_back(t.nsecsElapsed() / 1e6);
    }
    const int listed = MainForm->LeftLV->Count();
    const double oursMs = Median(ours), lsMs = Median(ls);
    std::printf("entries listed:           %d\n", listed);
    std::printf("GetFileList median:       %.1f ms\n", oursMs);
    std::printf("ls -l median:             %.1f ms\n", lsMs);
    std::printf("ratio:                    %.2fx (goal <= 1.50x)\n", oursMs / lsMs);
    std::printf("peak memory of program:   %.1f MB (goal < 150 MB)\n", PeakKb() / 1024.0);
    FreeForms();
    return listed >= count ? 0 : 1;
}
