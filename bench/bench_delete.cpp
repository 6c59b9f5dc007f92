// Trashes 10,000 selected entries of a 100,000-entry folder with the pane's Delete, beside
// `gio trash` on the same files in the same run, and prints both times. Both use a trash of
// their own under the bench folder (XDG_DATA_HOME), never the user's.
//
//   bench_delete [file count, default 100000] [selected, default 10000] [runs, default 1]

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

    std::vector<double> gio, ours;
    for (int r = 0; r < runs; ++r) {
        QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
        FillFolder(folder, count);
        QStringList args{QStringLiteral("trash")};
        for (int i = 0; i < count; ++i)
            if (Selected(i, count, selected))
                args << folder + Name(i);
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("gio"), args);
        p.waitForFinished(-1);
        gio.push_back(t.nsecsElapsed() / 1e6);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "gio trash failed: %s\n", p.readAllStandardError().constData());

        QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
        FillFolder(folder, count);
        TPaneView *list = Pane(0).LV();
        PaneOf(list).GetFileList(folder, QStringLiteral("*.*"));
        QItemSelection selection;
        for (int row = 0; row < list->Count(); ++row) {
            const QString caption = list->Caption(row);
            if (caption.startsWith(QLatin1String("file_")) &&
                Selected(caption.mid(5, 6).toInt(), count, selected))
                selection.select(list->Model()->index(row, 0), list->Model()->index(row, 0));
        }
        list->selectionModel()->select(selection,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
        t.restart();
        Find<QToolButton>("DelBtn")->click();
        // The delete runs as a job; the time is until the pane has dropped the rows.
        while (RunningFileJobs() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (before - list->Count() != selected) {
            std::fprintf(stderr, "the pane removed %d rows, not %d\n", before - list->Count(),
                         selected);
            return 1;
        }
    }
    QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
    for (size_t r = 0; r < ours.size(); ++r)
        std::printf("run %zu: pane Delete %.1f ms, gio trash %.1f ms\n", r + 1, ours[r], gio[r]);
    const double gioMs = Median(gio), oursMs = Median(ours);
    std::printf("trashed %d of %d entries\n", selected, count);
    std::printf("pane Delete median:       %.1f ms\n", oursMs);
    std::printf("gio trash median:         %.1f ms\n", gioMs);
    std::printf("ratio:                    %.2fx (goal <= 0.50x)\n", oursMs / gioMs);
    SetDialogs(nullptr);
    FreeForms();
    return 0;
}
