// Archive speed beside bsdtar and unzip, in one run on the same data: listing a zip of 100,000
// entries (every folder of it, as the panes would open them) against `bsdtar -tvf` and
// `unzip -l`; reading every file of a tar.zst and of a zip of 1 GiB in 20,000 files in the
// listing's order, once the archive was listed (as F5 from a pane does), against `bsdtar -xOf`
// to /dev/null; packing that tree to tar.zst against
// `bsdtar -caf`. Each row is run three times and gives the best and the range. The data lives
// under the build tree (or the folder given as the first argument) and is deleted at the end.
// Usage: bench_archive [folder] [megabytes] [files] [list-entries]
#include "archive/ArchivePack.h"
#include "archive/TArchiveFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>

namespace {
/// Three runs' times in seconds.
struct TRuns
{
    double best = 1e9, worst = 0;
};

TRuns ThreeRuns(const std::function<void()> &work)
{
    TRuns runs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.nsecsElapsed() / 1e9;
        runs.best = std::min(runs.best, seconds);
        runs.worst = std::max(runs.worst, seconds);
    }
    return runs;
}

void Tool(const QString &folder, const QString &command)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("failed: %s: %s", qPrintable(command), process.readAllStandardError().constData());
}

std::int64_t ReadEverything(TArchiveFolder &system, const QString &folder)
{
    std::int64_t bytes = 0;
    static char buffer[256 * 1024];
    for (const TFolderEntry &entry : system.List(folder)) {
        const QString path = folder + entry.name;
        if (entry.IsFolder()) {
            bytes += ReadEverything(system, path + QLatin1Char('/'));
            continue;
        }
        const auto file = system.OpenRead(path);
        while (const std::int64_t got = file->Read(buffer, sizeof buffer))
            bytes += got;
    }
    return bytes;
}

int CountEntries(TArchiveFolder &system, const QString &folder)
{
    int count = 0;
    for (const TFolderEntry &entry : system.List(folder)) {
        ++count;
        if (entry.IsFolder())
            count += CountEntries(system, folder + entry.name + QLatin1Char('/'));
    }
    return count;
}

void Row(const char *what, TRuns own, const char *reference, TRuns theirs)
{
    std::printf("%-40s Tavrix %6.3f s (%.3f-%.3f)   %-14s %6.3f s (%.3f-%.3f)   %.2fx "
                "(%.2f-%.2fx)\n",
                what, own.best, own.best, own.worst, reference, theirs.best, theirs.best,
                theirs.worst, own.best / theirs.best, own.best / theirs.worst,
                own.worst / theirs.best);
}
} // namespace

int main(int argc, char **argv)
{
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(TAVRIX_BENCH_DATA "/bench-archive");
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int files = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int listEntries = argc > 4 ? std::atoi(argv[4]) : 100000;
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/tree"));
    QDir().mkpath(base + QStringLiteral("/list"));

    // Text of random letters: it packs to about 60%, as source files and documents do, so that
    // neither side gets a free ride on data that is all repeats.
    const std::int64_t fileSize = std::int64_t(megabytes) * 1024 * 1024 / files;
    QRandomGenerator random(42);
    QByteArray data(int(fileSize), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString folder = base + QStringLiteral("/tree/d%1").arg(i / 200);
        if (i % 200 == 0)
            QDir().mkpath(folder);
        for (char &c : data)
            c = "abcdefghijklmnopqrstuvwxyz  \n.,"[random.bounded(32)];
        QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    for (int i = 0; i < listEntries; ++i) {
        const QString folder = base + QStringLiteral("/list/d%1").arg(i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/e%1").arg(i));
        f.open(QIODevice::WriteOnly);
    }
    Tool(base, QStringLiteral(
                   "cd list && zip -qr ../list.zip . && cd ../tree && zip -qr -1 ../tree.zip . && "
                   "bsdtar -caf ../tree.tar.zst ."));
    std::printf("data: %d files of %lld bytes (%d MiB), a zip of %d entries\n", files,
                qlonglong(fileSize), megabytes, listEntries);

    const QString listZip = base + QStringLiteral("/list.zip");
    int counted = 0;
    const TRuns ownList = ThreeRuns([&] {
        TArchiveFolder::ForgetIndexes();
        TArchiveFolder system;
        counted = CountEntries(system, listZip + QLatin1Char('/'));
    });
    std::printf("listed %d entries\n", counted);
    // The same archive's index as libarchive alone reads it: what listing cost before the zip
    // reader of our own.
    bool own = false;
    const TRuns throughLibarchive = ThreeRuns([&] {
        TArchiveFolder system;
        system.ReadIndex(listZip, TArchiveFolder::TReading::LibarchiveOnly);
    });
    const TRuns ownIndex = ThreeRuns([&] {
        TArchiveFolder system;
        own = system.ReadIndex(listZip, TArchiveFolder::TReading::Fastest)->readByOwnZipReader;
    });
    if (!own)
        qFatal("the zip was not read by our own reader");
    Row("index of the zip alone", ownIndex, "libarchive", throughLibarchive);
    Row("list a zip of all entries", ownList, "bsdtar -tvf",
        ThreeRuns([&] { Tool(base, QStringLiteral("bsdtar -tvf list.zip > /dev/null")); }));
    Row("list a zip of all entries", ownList, "unzip -l",
        ThreeRuns([&] { Tool(base, QStringLiteral("unzip -l list.zip > /dev/null")); }));

    for (const char *name : {"tree.tar.zst", "tree.zip"}) {
        const QString archive = base + QLatin1Char('/') + QLatin1String(name);
        std::int64_t bytes = 0;
        // As F5 does it: the pane has listed the archive, the copy reads its files.
        TArchiveFolder::ForgetIndexes();
        TArchiveFolder().List(archive + QLatin1Char('/'));
        const TRuns own = ThreeRuns([&] {
            TArchiveFolder system;
            bytes = ReadEverything(system, archive + QLatin1Char('/'));
        });
        std::printf("read %lld bytes from %s\n", qlonglong(bytes), name);
        Row(qPrintable(QStringLiteral("read every file of %1").arg(QLatin1String(name))), own,
            "bsdtar -xOf", ThreeRuns([&] {
                Tool(base, QStringLiteral("bsdtar -xOf %1 > /dev/null").arg(QLatin1String(name)));
            }));
    }

    const QString packed = base + QStringLiteral("/packed.tar.zst");
    const TRuns ownPack = ThreeRuns([&] {
        QFile::remove(packed);
        PackArchive(packed, TPackFormat::TarZst, {base + QStringLiteral("/tree")});
    });
    Row("pack the tree to tar.zst", ownPack, "bsdtar -caf", ThreeRuns([&] {
            Tool(base, QStringLiteral("rm -f ref.tar.zst && bsdtar -caf ref.tar.zst tree"));
        }));
    if (!qEnvironmentVariableIsSet("TAVRIX_BENCH_KEEP"))
        QDir(base).removeRecursively();
    return 0;
}
