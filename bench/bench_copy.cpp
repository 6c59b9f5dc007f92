// Copy speed beside cp -r (and cp -r followed by a sync of the file system), in one run on the
// same data: one 1 GiB file, a tree of 20,000 small files (about 200 MB) into a new folder and
// into its folders that are there already, and a 5 GiB sparse image holding 12 KiB of data (with
// the space each copy takes). Both of the program's copy paths go through CopyFileDir as the
// copy command uses it. The data lives under the build tree and is deleted at the end.
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "fileops/TCopyJob.h"
#include "platform/Dialogs.h"
#include "settings/TSetUpForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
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

long MaxRssKiB()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void WriteNoise(const QString &path, qint64 size, quint32 seed, QByteArray &buffer)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator gen(seed);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(buffer.size(), size - done);
        gen.fillRange(reinterpret_cast<quint32 *>(buffer.data()), n / 4);
        f.write(buffer.constData(), n);
        done += n;
    }
}

// Space a file or tree takes on disk, in KiB.
long long AllocatedKiB(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    long long kib = (long long)st.st_blocks / 2;
    if (S_ISDIR(st.st_mode))
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                        QDir::Hidden | QDir::System))
            kib += AllocatedKiB(path + QLatin1Char('/') + name);
    return kib;
}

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
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString root = QStringLiteral(TAVRIX_BENCH_DATA "/bench-copy/");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("program"));
    qputenv("TAVRIX_DIR", QFile::encodeName(root + QStringLiteral("program")));
    InitApplication();
    TQuietDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();

    std::printf("preparing data in %s\n", qPrintable(root));
    {
        QByteArray buffer(16 << 20, Qt::Uninitialized);
        QDir().mkpath(root + QStringLiteral("big"));
        WriteNoise(root + QStringLiteral("big/big.bin"), qint64(1) << 30, 1, buffer);
        buffer.resize(10'000);
        for (int d = 0; d < 100; ++d) {
            const QString folder =
                root + QStringLiteral("tree/d%1/").arg(d, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int i = 0; i < 200; ++i)
                WriteNoise(folder + QStringLiteral("f%1.dat").arg(i), 10'000, d * 1000 + i, buffer);
        }
        // A disk image: three small data regions in 5 GiB of holes.
        QDir().mkpath(root + QStringLiteral("sparse"));
        QFile image(root + QStringLiteral("sparse/disk.img"));
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(5) << 30))
            qFatal("cannot write the sparse image");
        buffer.resize(4096);
        for (const qint64 at : {qint64(0), qint64(2) << 30, (qint64(5) << 30) - 8192}) {
            QRandomGenerator(quint32(at >> 20))
                .fillRange(reinterpret_cast<quint32 *>(buffer.data()), buffer.size() / 4);
            image.seek(at);
            image.write(buffer);
        }
    }
    ::sync();
    const long rssBefore = MaxRssKiB();

    struct TCase
    {
        const char *name;
        QString source;
        bool intoItsFolders = false; // the target holds the tree's folders already
    };
    const TCase cases[] = {
        {"1 GiB file", root + QStringLiteral("big/big.bin")},
        {"20,000 files, 200 MB", root + QStringLiteral("tree")},
        {"20,000 files into their existing folders", root + QStringLiteral("tree"), true},
        {"5 GiB sparse image, 12 KiB data", root + QStringLiteral("sparse/disk.img")}};
    // cp leaves its data to the kernel's write-back; the copy syncs it before the final names,
    // so cp with a sync of the file system after it is the fair reference for that part.
    const char *engines[] = {"cp -r", "cp -r+sync", "OS copy", "own copy"};
    constexpr int engineCount = 4;
    int failures = 0;
    for (const TCase &c : cases) {
        std::vector<double> times[engineCount];
        long long allocated[engineCount] = {};
        for (int round = 0; round < rounds; ++round) {
            for (int e = 0; e < engineCount; ++e) {
                const QString target = root + QStringLiteral("out/");
                QDir(target).removeRecursively();
                QDir().mkpath(target);
                for (int d = 0; c.intoItsFolders && d < 100; ++d)
                    QDir().mkpath(target +
                                  QStringLiteral("tree/d%1").arg(d, 3, 10, QLatin1Char('0')));
                ::sync(); // every run starts with the previous one's writes on disk
                QElapsedTimer clock;
                clock.start();
                bool ok = true;
                if (e <= 1) {
                    ok = QProcess::execute(QStringLiteral("cp"),
                                           {QStringLiteral("-r"), c.source, target}) == 0;
                    if (e == 1)
                        ok = ok && QProcess::execute(QStringLiteral("sync"),
                                                     {QStringLiteral("-f"), target}) == 0;
                } else {
                    SetUpForm->CheckBox1->setChecked(e == 2);
                    // The system's copy runs as a job: the time is until it reports its end.
                    bool ended = false;
                    ok = MainForm->CopyFileDir(c.source, target, [&](bool done) {
                        ok = done;
                        ended = true;
                    });
                    while (ok && !ended)
                        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                }
                times[e].push_back(clock.nsecsElapsed() / 1e9);
                const QString name = c.source.mid(c.source.lastIndexOf(QLatin1Char('/')) + 1);
                allocated[e] = AllocatedKiB(target + name);
                if (!ok) {
                    ++failures;
                    std::printf("  %s failed\n", engines[e]);
                }
            }
        }
        const double reference = Median(times[0]);
        std::printf("%s (median of %d):\n", c.name, rounds);
        for (int e = 0; e < engineCount; ++e)
            std::printf("  %-10s %7.3f s  %5.2fx  %10lld KiB on disk\n", engines[e],
                        Median(times[e]), Median(times[e]) / reference, allocated[e]);
    }
    std::printf("max RSS: %ld KiB after preparing the data, %ld KiB after all copies\n", rssBefore,
                MaxRssKiB());
    FreeForms();
    SetDialogs(nullptr);
    QDir(root).removeRecursively();
    return failures == 0 ? 0 : 1;
}
