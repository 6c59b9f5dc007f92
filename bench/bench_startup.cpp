// Start-up to the first painted listing: the program's main window, beside a bare Qt window
// showing a tree view of the folder the left pane lists (bench_startup_bare), each started as a
// fresh process in the same run, alternately. Prints the median times from process start to
// the list's first paint. Runs offscreen, then under an Xvfb of its own when Xvfb is installed.
//
//   bench_startup [runs, default 15]

#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Ends the process at the first paint of a widget: the listing is on the screen.
class TFirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0); // the time to close is not start-up
            });
        return false;
    }
};

int RunTavrix(int argc, char *argv[])
{
    QElapsedTimer phase;
    phase.start();
    QApplication app(argc, argv);
    const double appMs = phase.nsecsElapsed() / 1e6;
    TFirstPaint painted;
    InitApplication();
    const double initMs = phase.nsecsElapsed() / 1e6;
    CreateForms();
    const double formsMs = phase.nsecsElapsed() / 1e6;
    Pane(0).LV()->viewport()->installEventFilter(&painted);
    QTimer::singleShot(20000, [] { std::_Exit(2); });
    MainForm->show();
    if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::fprintf(stderr, "application %.1f, init %.1f, forms %.1f, shown %.1f ms\n", appMs,
                     initMs, formsMs, phase.nsecsElapsed() / 1e6);
    return app.exec();
}

struct TRun
{
    double wallMs = 0;
    double cpuMs = 0; ///< user and system time of the child: steadier on a busy machine
};

TRun TimeChild(const QString &program, const QString &mode)
{
    const QByteArray path = QFile::encodeName(program), arg = mode.toLocal8Bit();
    char *args[] = {const_cast<char *>(path.constData()),
                    mode.isEmpty() ? nullptr : const_cast<char *>(arg.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), &actions, nullptr, args, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", path.constData());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TRun run;
    run.wallMs = t.nsecsElapsed() / 1e6;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s did not paint its list\n", path.constData(), arg.constData());
        std::exit(1);
    }
    return run;
}

/// The medians of \a runs starts of the program and of the bare window, alternately, on the
/// platform the environment names.
void RunSet(const QString &self, int runs, const QByteArray &platform)
{
    // The anchor is a program of its own that links only Qt's widgets, as a bare window would.
    const QString anchor = self + QStringLiteral("_bare");
    std::vector<double> ours, bare, oursCpu, bareCpu;
    TimeChild(self, QStringLiteral("--tavrix")); // warm the caches of both
    TimeChild(anchor, QString());
    for (int r = 0; r < runs; ++r) {
        const TRun b = TimeChild(anchor, QString());
        const TRun o = TimeChild(self, QStringLiteral("--tavrix"));
        bare.push_back(b.wallMs);
        bareCpu.push_back(b.cpuMs);
        ours.push_back(o.wallMs);
        oursCpu.push_back(o.cpuMs);
    }
    const double oursMs = Median(ours), bareMs = Median(bare);
    std::printf("%s:\n", platform.constData());
    std::printf("  start to first painted list: %.1f ms (cpu %.1f ms)\n", oursMs, Median(oursCpu));
    std::printf("  bare window with a tree view: %.1f ms (cpu %.1f ms)\n", bareMs, Median(bareCpu));
    std::printf("  ratio:                       %.2fx (goal <= 1.30x), cpu %.2fx\n",
                oursMs / bareMs, Median(oursCpu) / Median(bareCpu));
    std::fflush(stdout);
}

/// An X server of the bench's own on a display it picks itself (-displayfd), reachable only
/// through its local socket; its pid (0 when it failed) and its display name.
std::pair<pid_t, QByteArray> StartXvfb(const QString &program)
{
    int ready[2];
    if (pipe(ready) != 0)
        return {0, {}};
    const QByteArray path = QFile::encodeName(program), fd = QByteArray::number(ready[1]);
    const char *args[] = {path.constData(), "-displayfd", fd.constData(), "-nolisten", "tcp",
                          "-screen",        "0",          "1280x1024x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, path.constData(), &actions, nullptr,
                                     const_cast<char *const *>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    // The server writes its display number once it accepts connections.
    QByteArray number;
    char c = 0;
    while (started && read(ready[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    close(ready[0]);
    if (!started)
        return {0, {}};
    if (number.isEmpty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {0, {}};
    }
    return {pid, ':' + number};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--tavrix"))
        return RunTavrix(argc, argv);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString programDir = QDir::currentPath() + QStringLiteral("/bench-data/startup-program");
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    const QString self = QString::fromLocal8Bit(argv[0]);
    std::printf("runs:                          %d\n", runs);
    RunSet(self, runs, qgetenv("QT_QPA_PLATFORM"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        std::printf("no Xvfb installed: no run under X\n");
        return 0;
    }
    const auto [server, display] = StartXvfb(xvfb);
    if (server <= 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    RunSet(self, runs, "xcb, Xvfb " + display);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
