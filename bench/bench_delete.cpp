// Trashes 10,000 selected entries of a 100,000-entry folder with the pane's Delete, beside
// `gio trash` on the same files in the same run, and prints both times. Both use a trash of
// their own under the bench folder (XDG_DATA_HOME), never the user's.
//
//   bench_delete [file count, default 100000] [selected, default 10000] [runs, default 1]
//
// gio gets the paths in as few calls as the command-line limit allows; when it fails, or leaves
// a selected file behind, the bench says so and gives no ratio.

#include "BenchSupport.h"
#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QProcess>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Says Yes to the delete question.
class TYesDialogs : public TDialogs
{
public:
    int MessageBox(const QString &, const QString &, int) override { return Mb::IdYes; }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
};

QString Name(int i)
{
    return QStringLiteral("file_%1.txt").arg(i, 6, 10, QLatin1Char('0'));
}

// Makes the files that are missing, so each run starts from the full folder.
void FillFolder(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(folder + Name(i));
        const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            (void)!::write(fd, "x\n", 2);
            ::close(fd);
        }
    }
}

bool Selected(int i, int count, int selected)
{
    const int step = std::max(1, count / selected);
    return i % step == 0 && i / step < selected;
}

int CountLeft(const QString &folder, int count, int selected)
{
    int left = 0;
    for (int i = 0; i < count; ++i)
        left += Selected(i, count, selected) && QFile::exists(folder + Name(i));
    return left;
}

/// What `gio trash` did with a list of paths.
struct TGioRun
{
    double ms = 0;
    int calls = 0;
    QString error; ///< empty when every call succeeded
};

// gio takes the paths as arguments, and 100,000 of them pass the kernel's limit on a command
// line ("Argument list too long"): they go in batches that fit, as xargs makes them.
TGioRun GioTrash(const QStringList &paths)
{
    long envBytes = 0;
    for (char **e = environ; *e; ++e)
        envBytes += long(std::strlen(*e)) + 1 + long(sizeof(char *));
    const long budget = std::max(64L * 1024, ::sysconf(_SC_ARG_MAX) - envBytes - 4096);
    TGioRun run;
    QElapsedTimer t;
    t.start();
    for (qsizetype next = 0; next < paths.size() && run.error.isEmpty();) {
        QStringList args{QStringLiteral("trash")};
        long bytes = long(sizeof("gio trash")) + 3 * long(sizeof(char *));
        while (next < paths.size()) {
            const long more =
                long(QFile::encodeName(paths[next]).size()) + 1 + long(sizeof(char *));
            if (args.size() > 1 && bytes + more > budget)
                break;
            bytes += more;
            args << paths[next++];
        }
        QProcess p;
        p.start(QStringLiteral("gio"), args);
        const bool finished = p.waitForFinished(-1);
        ++run.calls;
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            run.error = why.isEmpty() ? p.errorString() : why;
        }
    }
    run.ms = t.nsecsElapsed() / 1e6;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int selected = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/delete-%1/").arg(count);
    const QString dataHome = base + QStringLiteral("/delete-data-home");
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(programDir);
    QDir().mkpath(dataHome);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QApplication app(argc, argv);

    InitApplication();
    CreateForms();
    MainForm->show();
    MainForm->activateWindow();
    TYesDialogs yes;
    SetDialogs(&yes);

    std::vector<double> gio, ours, gaps;
    int gioCalls = 0;
    for (int r = 0; r < runs; ++r) {
        QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
        FillFolder(folder, count);
        QStringList paths;
        for (int i = 0; i < count; ++i)
            if (Selected(i, count, selected))
                paths << folder + Name(i);
        const TGioRun g = GioTrash(paths);
        const int left = CountLeft(folder, count, selected);
        if (!g.error.isEmpty() || left != 0) {
            // Without the reference there is no ratio to give.
            std::printf("gio trash failed (run %d, call %d, %d of %d selected files left): %s\n",
                        r + 1, g.calls, left, selected,
                        g.error.isEmpty() ? "it reported success" : qPrintable(g.error));
            QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
            SetDialogs(nullptr);
            FreeForms();
            return 1;
        }
        gio.push_back(g.ms);
        gioCalls = g.calls;

        QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
        FillFolder(folder, count);
        TPaneView *list = Pane(0).LV();
        PaneOf(list).GetFileList(folder, QStringLiteral("*.*"));
        // One range a row, as Insert leaves them: the costliest form a selection takes. The
        // ranges span whole rows already, so no Rows flag (which merges each into all others).
        QItemSelection selection;
        const int lastColumn = list->Model()->columnCount() - 1;
        for (int row = 0; row < list->Count(); ++row) {
            const QString caption = list->Caption(row);
            if (caption.startsWith(QLatin1String("file_")) &&
                Selected(caption.mid(5, 6).toInt(), count, selected))
                selection.append(QItemSelectionRange(list->Model()->index(row, 0),
                                                     list->Model()->index(row, lastColumn)));
        }
        list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // A delete that lasted showed its window; offscreen, that took the activation along.
        MainForm->activateWindow();
        QApplication::setActiveWindow(MainForm);
        list->setFocus();
        QApplication::processEvents();
        if (!list->hasFocus() || list->SelCount() != selected) {
            std::fprintf(stderr, "could not select %d entries in the focused pane (%d, %s)\n",
                         selected, list->SelCount(), list->hasFocus() ? "focused" : "not focused");
            return 1;
        }
        const int before = list->Count();
        TGapClock gap;
        gap.Start();
        QElapsedTimer t;
        t.start();
        Find<QToolButton>("DelBtn")->click();
        // The delete runs as a job; the time is until the pane has dropped the rows.
        RunLoopUntil([] { return RunningFileJobs() == 0; });
        ours.push_back(t.nsecsElapsed() / 1e6);
        gaps.push_back(gap.StopMs());
        if (before - list->Count() != selected || CountLeft(folder, count, selected) != 0) {
            std::fprintf(stderr, "the pane removed %d rows, not %d; %d selected files left\n",
                         before - list->Count(), selected, CountLeft(folder, count, selected));
            return 1;
        }
    }
    QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
    for (size_t r = 0; r < ours.size(); ++r)
        std::printf(
            "run %zu: pane Delete %.1f ms (longest event-loop gap %.1f ms), gio trash %.1f ms\n",
            r + 1, ours[r], gaps[r], gio[r]);
    const double gioMs = Median(gio), oursMs = Median(ours);
    std::printf("trashed %d of %d entries\n", selected, count);
    std::printf("pane Delete median:       %.1f ms\n", oursMs);
    std::printf("gio trash median:         %.1f ms (%d call%s)\n", gioMs, gioCalls,
                gioCalls == 1 ? "" : "s, each as many paths as a command line takes");
    std::printf("ratio:                    %.2fx (goal <= 0.50x)\n", oursMs / gioMs);
    std::printf("longest event-loop gap:   %.1f ms (goal < 50 ms)\n",
                *std::max_element(gaps.begin(), gaps.end()));
    SetDialogs(nullptr);
    FreeForms();
    return 0;
}
