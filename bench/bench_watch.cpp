// A pane shows a folder of many files while another process creates more files in it; prints
// the window's longest event-loop gap (goal: under 50 ms) beside the longest gap of the same
// loop with the folder left alone, and how long after the writer ended the pane showed them all.
//
//   bench_watch [files in the folder, default 100000] [files the writer makes, default 10000]
//               [runs, default 3] [files between the writer's 10 ms pauses, default 0: none]
//
// With pauses the writer goes on for a few seconds, so the pane refreshes while it writes.

#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void MakeFolder(const QString &folder, int count)
{
    const QString stamp = folder + QStringLiteral(".complete");
    if (QFile::exists(stamp))
        return;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name =
            QFile::encodeName(folder) + "/file-" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    QFile(stamp).open(QIODevice::WriteOnly);
}

void RemoveWritten(const QString &folder)
{
    const QStringList written = QDir(folder).entryList({QStringLiteral("new-*")}, QDir::Files);
    for (const QString &name : written)
        QFile::remove(folder + QLatin1Char('/') + name);
}

pid_t StartWriter(const QString &folder, int count, int burst)
{
    // A shell loop: one process of its own, no process per file.
    const QByteArray pause =
        burst > 0 ? " if [ $((i % " + QByteArray::number(burst) + ")) -eq 0 ]; then sleep 0.01; fi;"
                  : QByteArray();
    const QByteArray script = "cd \"$1\" && i=0; while [ $i -lt " + QByteArray::number(count) +
                              " ]; do : > new-$i;" + pause + " i=$((i+1)); done";
    const QByteArray path = QFile::encodeName(folder);
    char *const args[] = {const_cast<char *>("sh"),
                          const_cast<char *>("-c"),
                          const_cast<char *>(script.constData()),
                          const_cast<char *>("sh"),
                          const_cast<char *>(path.constData()),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, args, environ) != 0)
        return -1;
    return pid;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int written = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const int burst = argc > 4 ? std::atoi(argv[4]) : 0;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/watch-%1").arg(count);
    const QString programDir = base + QStringLiteral("/program-watch");
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(programDir + QStringLiteral("/.config")));
    std::printf("creating %d files in %s ...\n", count, qPrintable(folder));
    MakeFolder(folder, count);
    RemoveWritten(folder);

    QApplication app(argc, argv);
    InitApplication();
    CreateForms();
    MainForm->show();
    QApplication::processEvents();
    TPane &pane = Pane(0);
    TPaneView *list = pane.LV();
    int refreshes = 0;
    QObject::connect(list->Model(), &QAbstractItemModel::modelReset, [&] { ++refreshes; });
    TGapClock gaps;

    std::vector<double> busyGaps, idleGaps, catchUps;
    for (int r = 0; r < runs; ++r) {
        pane.GetFileList(folder, QStringLiteral("*.*"));
        // The same loop, nothing written: what the machine itself costs.
        gaps.Start();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idleGaps.push_back(gaps.StopMs());

        refreshes = 0;
        const int wanted = count + 1 + written; // "[..]" too
        gaps.Start();
        const pid_t writer = StartWriter(folder, written, burst);
        if (writer < 0) {
            std::fprintf(stderr, "cannot start sh\n");
            return 1;
        }
        bool writerDone = false;
        QElapsedTimer total, afterWriter;
        total.start();
        while (list->Count() != wanted && total.elapsed() < 120000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            int status = 0;
            if (!writerDone && waitpid(writer, &status, WNOHANG) == writer) {
                writerDone = true;
                afterWriter.start();
            }
        }
        busyGaps.push_back(gaps.StopMs());
        if (!writerDone)
            waitpid(writer, nullptr, 0);
        catchUps.push_back(writerDone ? afterWriter.elapsed() : -1);
        std::printf("run %d: longest gap %.1f ms while written to (idle %.1f ms), %d refreshes, "
                    "all %d shown %lld ms after the writer ended (%.1f s in all)\n",
                    r + 1, busyGaps.back(), idleGaps.back(), refreshes, list->Count(),
                    writerDone ? afterWriter.elapsed() : -1LL, total.elapsed() / 1000.0);
        RemoveWritten(folder);
    }
    std::sort(busyGaps.begin(), busyGaps.end());
    std::printf("longest event-loop gap while written to: %.1f ms worst, %.1f ms median (goal < "
                "50 ms); idle loop worst %.1f ms\n",
                busyGaps.back(), busyGaps[busyGaps.size() / 2],
                *std::max_element(idleGaps.begin(), idleGaps.end()));
    MainForm->close();
    FreeForms();
    return 0;
}
