// Move speed beside mv, in one run on the same data: one 1 GiB file and a tree of 20,000 small
// files (about 200 MB) across two file systems (two tmpfs mounted here), and within one file
// system the same tree as one folder and as 20,000 entries named one by one. The program's move
// goes through its window as the move command uses it. Each move goes the other way from the
// last, so both take turns on the same data. Needs root (it mounts in a namespace of its own).
#include "TestSupport.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "fileops/CopySources.h"
#include "fileops/TCopier.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

class TQuietDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &, int) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    int AskReplace(const QString &, const QString &) override { return Mb::IdCancel; }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "bench_move needs root: it mounts two tmpfs\n");
        return 2;
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString root = QStringLiteral(TAVRIX_BENCH_DATA "/bench-move/");
    QDir(root).removeRecursively();
    const QString disks[2] = {root + QStringLiteral("a/"), root + QStringLiteral("b/")};
    for (const QString &disk : disks) {
        QDir().mkpath(disk);
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2300m") != 0)
            qFatal("cannot mount a tmpfs at %s", qPrintable(disk));
    }
    QDir().mkpath(root + QStringLiteral("program"));
    qputenv("TAVRIX_DIR", QFile::encodeName(root + QStringLiteral("program")));
    InitApplication();
    TQuietDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();

    std::printf("preparing data in %s\n", qPrintable(disks[0]));
    QStringList flat; // the 20,000 entries of one folder, named one by one
    {
        QByteArray buffer(16 << 20, Qt::Uninitialized);
        WriteNoise(disks[0] + QStringLiteral("big.bin"), qint64(1) << 30, 1, buffer);
        buffer.resize(10'000);
        for (int d = 0; d < 100; ++d) {
            const QString folder =
                disks[0] + QStringLiteral("tree/d%1/").arg(d, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int i = 0; i < 200; ++i)
                WriteNoise(folder + QStringLiteral("f%1.dat").arg(i), 10'000, d * 1000 + i, buffer);
        }
        QDir().mkpath(disks[0] + QStringLiteral("flat"));
        for (int i = 0; i < 20'000; ++i) {
            flat.append(QStringLiteral("f%1.dat").arg(i, 5, 10, QLatin1Char('0')));
            WriteNoise(disks[0] + QStringLiteral("flat/") + flat.back(), 1000, i, buffer);
        }
    }
    struct TCase
    {
        const char *name;
        QString from[2]; // the folders the entries are in, turn by turn
        QStringList names;
    };
    const TCase cases[] = {
        {"1 GiB file, across two tmpfs", {disks[0], disks[1]}, {QStringLiteral("big.bin")}},
        {"20,000 files (200 MB) in 100 folders, across two tmpfs",
         {disks[0], disks[1]},
         {QStringLiteral("tree")}},
        {"the tree as one folder, within one tmpfs",
         {disks[0], disks[0] + QStringLiteral("into/")},
         {QStringLiteral("tree")}},
        {"one small file, within one tmpfs (the window's own time)",
         {disks[0] + QStringLiteral("flat/"), disks[0] + QStringLiteral("flat2/")},
         {flat.front()}},
        {"20,000 entries named one by one, within one tmpfs",
         {disks[0] + QStringLiteral("flat/"), disks[0] + QStringLiteral("flat2/")},
         flat},
    };
    QDir().mkpath(disks[0] + QStringLiteral("into"));
    QDir().mkpath(disks[0] + QStringLiteral("flat2"));
    const char *engines[] = {"mv", "own move"};
    int failures = 0;
    int turn = 0; // which of the two folders holds the entries now: 0 again after each round
    for (const TCase &c : cases) {
        std::vector<double> times[2];
        for (int round = 0; round < rounds; ++round) {
            for (int e = 0; e < 2; ++e) {
                const QString from = c.from[turn], to = c.from[1 - turn];
                QElapsedTimer clock;
                clock.start();
                bool ok = true;
                if (e == 0) {
                    QProcess mv;
                    mv.setWorkingDirectory(from);
                    mv.start(QStringLiteral("mv"), QStringList{QStringLiteral("-t"), to} + c.names);
                    ok = mv.waitForFinished(-1) && mv.exitStatus() == QProcess::NormalExit &&
                         mv.exitCode() == 0;
                } else {
                    QStringList sources;
                    sources.reserve(c.names.size());
                    for (const QString &name : c.names)
                        sources.append(from + name);
                    ok = Find<TCopier>()->MoveFileDir(MakeSourceList(sources), to);
                }
                times[e].push_back(clock.nsecsElapsed() / 1e9);
                if (!ok || !QFile::exists(to + c.names.front()) ||
                    QFile::exists(from + c.names.front())) {
                    ++failures;
                    std::printf("  %s failed\n", engines[e]);
                }
                turn = 1 - turn;
            }
        }
        const double reference = Median(times[0]);
        std::printf("%s (median of %d):\n", c.name, rounds);
        for (int e = 0; e < 2; ++e)
            std::printf("  %-9s %7.3f s  %5.2fx\n", engines[e], Median(times[e]),
                        Median(times[e]) / reference);
    }
    FreeForms();
    SetDialogs(nullptr);
    for (const QString &disk : disks)
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    QDir(root).removeRecursively();
    return failures == 0 ? 0 : 1;
}
