// Lists a folder of many files into a pane with GetFileList, beside `ls -l` on the same folder,
// and prints the median times and the program's peak memory.
//
//   bench_listing [file count, default 100000] [runs, default 5]

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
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
    const char *exts[] = {".txt", ".jpg", ".cpp", ".pdf", ".tar.gz", ".mp3", "", ".log"};
    for (int i = 0; i < count; ++i) {
        const QByteArray name =
            QFile::encodeName(folder) + "/file_" + QByteArray::number(i) + exts[i % 8];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            if (i % 3 == 0)
                (void)!::write(fd, "some bytes of data\n", 19);
            ::close(fd);
        }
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
    const QString folder = base + QStringLiteral("/listing-%1").arg(count);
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
        MainForm->GetFileList(folder, QStringLiteral("*.*"), MainForm->Pane(0).LV());
        QApplication::processEvents(); // the view's first paint of the new content
        ours.push_back(t.nsecsElapsed() / 1e6);
    }
    const int listed = MainForm->Pane(0).LV()->Count();
    const double oursMs = Median(ours), lsMs = Median(ls);
    std::printf("entries listed:           %d\n", listed);
    std::printf("GetFileList median:       %.1f ms\n", oursMs);
    std::printf("ls -l median:             %.1f ms\n", lsMs);
    std::printf("ratio:                    %.2fx (goal <= 1.50x)\n", oursMs / lsMs);
    std::printf("peak memory of program:   %.1f MB (goal < 150 MB)\n", PeakKb() / 1024.0);
    FreeForms();
    return listed >= count ? 0 : 1;
}
