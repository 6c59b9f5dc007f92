// Start-up with long list files: the main window made over a program folder whose HistList.lst,
// lpmem.lst or FastRun.lst holds N lines, against the same window over an empty folder. Prints
// the median of the extra time the list costs, per file and length.
//
//   bench_lists [runs, default 3] [lengths, default 100000,200000]

#include "app/Forms.h"
#include "app/TMainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Milliseconds to make the windows over \a folder (and to free them, which is not counted).
double TimeStart(const QString &folder)
{
    qputenv("TAVRIX_DIR", QFile::encodeName(folder + QLatin1Char('/')));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/.config")));
    QElapsedTimer timer;
    timer.start();
    CreateForms();
    const double ms = timer.nsecsElapsed() / 1e6;
    FreeForms();
    return ms;
}

void WriteLines(const QString &path, int count, const std::function<QByteArray(int)> &line)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += line(i) + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

struct TList
{
    const char *file;
    std::function<QByteArray(int)> line;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitApplication();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::vector<int> lengths{100000, 200000};
    if (argc > 2) {
        lengths.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')))
            lengths.push_back(n.toInt());
    }
    const std::vector<TList> lists{
        {"HistList.lst", [](int i) { return "/srv/data/folder " + QByteArray::number(i); }},
        {"lpmem.lst", [](int i) { return "user" + QByteArray::number(i) + "\x05\x05"; }},
        // Targets that are gone: the bar drops them, as it drops any line it cannot use.
        {"FastRun.lst",
         [](int i) {
             return "prog" + QByteArray::number(i) + "\x05/nowhere/prog" + QByteArray::number(i) +
                    "\x05\x05";
         }},
    };
    QTemporaryDir empty;
    std::printf("%-14s %8s %10s %10s\n", "list", "lines", "extra ms", "empty ms");
    for (const TList &list : lists) {
        for (const int n : lengths) {
            QTemporaryDir full;
            WriteLines(full.path() + QLatin1Char('/') + QLatin1String(list.file), n, list.line);
            std::vector<double> extra, base;
            for (int r = 0; r < runs; ++r) {
                const double bare = TimeStart(empty.path());
                const double with = TimeStart(full.path());
                base.push_back(bare);
                extra.push_back(with - bare);
            }
            std::printf("%-14s %8d %10.0f %10.0f\n", list.file, n, Median(extra), Median(base));
            std::fflush(stdout);
        }
    }
    return 0;
}
