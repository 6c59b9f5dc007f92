// The smb:// layer against a loopback smbd in a network namespace of its own, beside smbclient
// on the same data: listing a share folder of 10,000 files, reading and writing a 512 MiB file
// through the layer, the copy engine copying that file and a folder of 2,000 small files from
// and to the share (beside smbclient get/put and recurse mget/mput), and a scan of
// 127.0.0.1-127.0.0.254 in that namespace; then the same listing and a 256 MiB copy to one host
// while a second host's smbd is stopped (SIGSTOP) with a call waiting on it, beside the same
// with no stopped host, and how soon a scan with a host that accepts and never answers reports
// the healthy ones. Prints medians.
//
//   bench_smb [runs, default 5]   (as root: it makes the namespace and runs smbd)

#include "BenchSupport.h"
#include "fileops/TCopyJob.h"
#include "netscan/NetScan.h"
#include "netscan/TScanThread.h"
#include "panes/FolderReader.h"
#include "panes/PaneTexts.h"
#include "platform/IconList.h"
#include "smb/SmbFixture.h"
#include "smb/TShareFolder.h"
#include "smb/TSmbClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace SmbFixture;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Runs of smbclient or of our copy that failed: their times compare with nothing.
int g_failedRuns = 0;

/// smbclient as a guest on \a share with \a command; seconds, or -1 when it failed.
double SmbClient(const QString &share, const QString &command, const QString &localDir)
{
    QProcess p;
    p.setWorkingDirectory(localDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("smbclient"), {QStringLiteral("//127.0.0.2/") + share,
                                          QStringLiteral("-N"), QStringLiteral("-c"), command});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("smbclient failed: %s\n", p.readAll().constData());
        ++g_failedRuns;
        return -1;
    }
    return Seconds(t);
}

} // namespace

int main(int argc, char **argv)
{
    const int code = RunInNetns(argc, argv, "bench");
    if (code >= 0)
        return code;
    QCoreApplication app(argc, argv);
    const QString why = NetnsSkipReason();
    if (!why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TSmbServer alpha(QStringLiteral("127.0.0.2"),
                     {{QStringLiteral("big")}, {QStringLiteral("data")}});
    if (!alpha.Ready()) {
        std::printf("smbd did not start: %s\n", qPrintable(alpha.Log()));
        return 1;
    }
    const QString big = alpha.Folder(0);
    for (int i = 0; i < 10000; ++i) {
        QFile f(big + QStringLiteral("file-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    const QString local = alpha.Folder(1) + QStringLiteral("../bench-local/");
    QDir().mkpath(local);

    // Listing.
    std::vector<double> layer, pane, tool;
    TShellIconList icons;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const int n = int(TSmbClient(5000, false).List(QStringLiteral("smb://alpha/big/")).size());
        layer.push_back(Seconds(t));
        t.restart();
        // As the pane's listing job does: the share's entries, then the pane's entries.
        const size_t m =
            PaneListing(TShareFolder(5000, false).List(QStringLiteral("smb://alpha/big/")),
                        QStringLiteral("*.*"), icons, 0, true)
                .entries.size();
        pane.push_back(Seconds(t));
        tool.push_back(SmbClient(QStringLiteral("big"), QStringLiteral("ls"), local));
        if (n != 10000 || m != 10001) {
            std::printf("listing gave %d / %zu entries\n", n, m);
            ++g_failedRuns;
        }
    }
    std::printf("list 10,000 files: layer %.3f s, pane entries %.3f s, smbclient ls %.3f s "
                "(pane/smbclient %.2fx)\n",
                Median(layer), Median(pane), Median(tool), Median(pane) / Median(tool));

    // A 512 MiB file read and written through the layer, beside smbclient get and put.
    const qint64 size = 512LL << 20;
    {
        QFile f(local + QStringLiteral("big.bin"));
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, 'z');
        for (qint64 done = 0; done < size; done += chunk.size())
            f.write(chunk);
    }
    std::vector<double> put, get, toolPut, toolGet;
    QByteArray buffer(8 << 20, Qt::Uninitialized);
    for (int r = 0; r < std::min(runs, 3); ++r) {
        QFile src(local + QStringLiteral("big.bin"));
        src.open(QIODevice::ReadOnly);
        QElapsedTimer t;
        t.start();
        {
            TSmbClient c(30000, false);
            auto out = c.OpenWrite(QStringLiteral("smb://alpha/data/layer.bin"));
            qint64 n;
            while ((n = src.read(buffer.data(), buffer.size())) > 0)
                out->Write(buffer.constData(), n);
            out->Close();
        }
        put.push_back(Seconds(t));
        t.restart();
        {
            TSmbClient c(30000, false);
            auto in = c.OpenRead(QStringLiteral("smb://alpha/data/layer.bin"));
            QFile dst(local + QStringLiteral("layer-back.bin"));
            dst.open(QIODevice::WriteOnly);
            qint64 n;
            while ((n = in->Read(buffer.data(), buffer.size())) > 0)
                dst.write(buffer.constData(), n);
        }
        get.push_back(Seconds(t));
        toolPut.push_back(
            SmbClient(QStringLiteral("data"), QStringLiteral("put big.bin tool.bin"), local));
        toolGet.push_back(
            SmbClient(QStringLiteral("data"), QStringLiteral("get tool.bin tool-back.bin"), local));
    }
    const double mib = double(size) / (1 << 20);
    std::printf("512 MiB to the share: layer %.0f MiB/s, smbclient put %.0f MiB/s (%.2fx)\n",
                mib / Median(put), mib / Median(toolPut), Median(toolPut) / Median(put));
    std::printf("512 MiB from the share: layer %.0f MiB/s, smbclient get %.0f MiB/s (%.2fx)\n",
                mib / Median(get), mib / Median(toolGet), Median(toolGet) / Median(get));

    // The copy engine (both copy windows run it) on the same file, and on a folder of 2,000
    // small files, from and to the share.
    const QString shareData = alpha.Folder(1);
    {
        const QString tree = local + QStringLiteral("tree/");
        QDir().mkpath(tree);
        QByteArray small(3000, 'q');
        for (int i = 0; i < 2000; ++i) {
            QFile f(tree + QStringLiteral("small-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            small[0] = char('a' + i % 26);
            f.write(small);
        }
    }
    auto copy = [](const QString &from, const QString &to) {
        QElapsedTimer t;
        t.start();
        TCopyJob job({from}, to);
        job.Run();
        if (!job.Succeeded()) {
            std::printf("copy failed: %s\n", qPrintable(job.Errors().join('\n')));
            ++g_failedRuns;
        }
        return Seconds(t);
    };
    auto clean = [&] {
        QDir(shareData + QStringLiteral("tree")).removeRecursively();
        QFile::remove(shareData + QStringLiteral("big.bin"));
        QDir(local + QStringLiteral("back")).removeRecursively();
        QDir().mkpath(local + QStringLiteral("back"));
    };
    std::vector<double> cPut, cGet, tPut, tGet, fPut, fGet, tmPut, tmGet;
    // Each pair runs in both orders in turn: the one that goes second finds the data cached.
    auto ours = [&] {
        clean();
        cPut.push_back(
            copy(local + QStringLiteral("big.bin"), QStringLiteral("smb://alpha/data/")));
        cGet.push_back(
            copy(QStringLiteral("smb://alpha/data/big.bin"), local + QStringLiteral("back")));
        fPut.push_back(copy(local + QStringLiteral("tree"), QStringLiteral("smb://alpha/data/")));
        fGet.push_back(
            copy(QStringLiteral("smb://alpha/data/tree"), local + QStringLiteral("back")));
    };
    auto theirs = [&] {
        clean();
        tPut.push_back(
            SmbClient(QStringLiteral("data"), QStringLiteral("put big.bin big.bin"), local));
        tGet.push_back(
            SmbClient(QStringLiteral("data"), QStringLiteral("get big.bin back/big.bin"), local));
        tmPut.push_back(SmbClient(QStringLiteral("data"),
                                  QStringLiteral("recurse ON; prompt OFF; mput tree"), local));
        tmGet.push_back(SmbClient(QStringLiteral("data"),
                                  QStringLiteral("recurse ON; prompt OFF; lcd back; mget tree"),
                                  local));
    };
    // One round first, not counted: the share's file system and the page cache settle in it.
    ours();
    theirs();
    for (auto *v : {&cPut, &cGet, &fPut, &fGet, &tPut, &tGet, &tmPut, &tmGet})
        v->clear();
    for (int r = 0; r < std::max(runs, 2); ++r) {
        if (r % 2) {
            theirs();
            ours();
        } else {
            ours();
            theirs();
        }
    }
    clean();
    // Each run's own ratio, the pair run next to each other: the worst one counts too.
    auto each = [](const std::vector<double> &ours, const std::vector<double> &tool) {
        QString text;
        for (size_t i = 0; i < ours.size() && i < tool.size(); ++i)
            text += QStringLiteral(" %1x").arg(tool[i] / ours[i], 0, 'f', 2);
        return text.toStdString();
    };
    std::printf("copy 512 MiB to the share: %.0f MiB/s, smbclient put %.0f MiB/s (%.2fx; runs%s)\n",
                mib / Median(cPut), mib / Median(tPut), Median(tPut) / Median(cPut),
                each(cPut, tPut).c_str());
    std::printf("copy 512 MiB from the share: %.0f MiB/s, smbclient get %.0f MiB/s (%.2fx)\n",
                mib / Median(cGet), mib / Median(tGet), Median(tGet) / Median(cGet));
    std::printf("copy 2,000 files to the share: %.2f s, smbclient mput %.2f s (%.2fx; runs%s)\n",
                Median(fPut), Median(tmPut), Median(tmPut) / Median(fPut),
                each(fPut, tmPut).c_str());
    std::printf("copy 2,000 files from the share: %.2f s, smbclient mget %.2f s (%.2fx)\n",
                Median(fGet), Median(tmGet), Median(tmGet) / Median(fGet));
    QDir(local + QStringLiteral("tree")).removeRecursively();
    QDir(local + QStringLiteral("back")).removeRecursively();

    QFile::remove(local + QStringLiteral("big.bin"));
    QFile::remove(local + QStringLiteral("layer-back.bin"));
    QFile::remove(local + QStringLiteral("tool-back.bin"));

    // A scan of the whole loopback /24 of the namespace; with a mute host, how soon the
    // healthy one is reported.
    auto scan = [&](const char *what) {
        QObject target;
        auto hub = std::make_shared<TScanHub>(&target);
        int count = 0, ended = 0, hosts = 0;
        double firstHealthy = -1;
        QElapsedTimer t;
        hub->onCount = [&](int d) {
            count += d;
            if (d < 0)
                ++ended;
        };
        hub->onHost = [&](const QStringList &texts) {
            ++hosts;
            if (firstHealthy < 0 && texts.value(0) == QLatin1String("alpha"))
                firstHealthy = Seconds(t);
        };
        const TScanRange range =
            ParseScanRange(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.254"));
        t.start();
        TScanThread::StartAll(range.Addresses(), hub, TScanServices::System());
        RunLoopUntil([&] { return ended >= 254; }, 120000);
        std::printf("scan of 127.0.0.1-127.0.0.254%s: alpha reported after %.2f s, %.2f s wall, "
                    "%d hosts with shares, %d ended\n",
                    what, firstHealthy, Seconds(t), hosts, ended);
        hub->Detach();
    };
    scan("");
    {
        // Accepts the connection (the kernel does) and never says a word.
        const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(445);
        sa.sin_addr.s_addr = htonl(0x7f000005);
        if (::bind(mute, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
            ::listen(mute, 16) == 0)
            scan(" with a mute host");
        ::close(mute);
    }

    // One host's smbd stopped, a call waiting on it, while another host is listed and copied.
    TSmbServer beta(QStringLiteral("127.0.0.3"), {{QStringLiteral("data")}});
    if (!beta.Ready()) {
        std::printf("second smbd did not start: %s\n", qPrintable(beta.Log()));
        return 1;
    }
    {
        QFile f(local + QStringLiteral("healthy.bin"));
        f.open(QIODevice::WriteOnly);
        const QByteArray piece(1 << 20, 'p');
        for (int i = 0; i < 256; ++i)
            f.write(piece);
    }
    auto healthy = [&](std::vector<double> &list, std::vector<double> &put) {
        QElapsedTimer t;
        t.start();
        const int n = int(TSmbClient(5000, false).List(QStringLiteral("smb://alpha/big/")).size());
        list.push_back(Seconds(t));
        QFile::remove(shareData + QStringLiteral("healthy.bin"));
        put.push_back(
            copy(local + QStringLiteral("healthy.bin"), QStringLiteral("smb://alpha/data/")));
        if (n != 10000) {
            std::printf("listing gave %d entries\n", n);
            ++g_failedRuns;
        }
    };
    std::vector<double> freeList, freePut, heldList, heldPut;
    // Each run with the host stopped follows one without, so that both see the same machine.
    for (int r = 0; r < std::max(runs, 5); ++r) {
        healthy(freeList, freePut);
        ::kill(pid_t(beta.Pid()), SIGSTOP);
        TSmbClient stuck(60000, false);
        std::atomic<bool> done{false};
        std::thread waiting([&] {
            try {
                stuck.List(QStringLiteral("smb://hidonly/data/"));
            } catch (const ESmbError &) {
            }
            done = true;
        });
        while (!SmbWorkerPid(QStringLiteral("hidonly")) && !done)
            QThread::msleep(1);
        healthy(heldList, heldPut);
        if (done)
            std::printf("the call on the stopped host ended early\n");
        stuck.Abort();
        waiting.join();
        ::kill(pid_t(beta.Pid()), SIGCONT);
    }
    std::printf("with a host stopped: list 10,000 files %.3f s (alone %.3f s, %.2fx), "
                "copy 256 MiB to it %.3f s (alone %.3f s, %.2fx)\n",
                Median(heldList), Median(freeList), Median(heldList) / Median(freeList),
                Median(heldPut), Median(freePut), Median(heldPut) / Median(freePut));
    QFile::remove(local + QStringLiteral("healthy.bin"));
    QFile::remove(shareData + QStringLiteral("healthy.bin"));
    StopSmbWorkers();
    if (g_failedRuns > 0) {
        std::printf("%d RUNS FAILED (smbclient or our copy): the ratios above are void\n",
                    g_failedRuns);
        return 1;
    }
    return 0;
}
