// The scanner's logic: address texts, ranges, the progress rule, one address's scan with the
// test's own lookup and lister, the workers' hand-overs; then the real lookup and share lister
// in the test's own network namespace.
#include "netscan/NetScan.h"
#include "netscan/TScanThread.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"
#include "smb/SmbPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <thread>

using namespace SmbFixture;

namespace {

uint32_t Addr(const char *text)
{
    return InetAddr(QString::fromLatin1(text));
}

/// Names from a table; records every address it was asked about. A gate holds a name back.
class TTableLookup : public TScanLookup
{
public:
    // Filled before the workers start and only read afterwards, which is why HostName() reads it
    // without the lock. The same goes for gates.
    QHash<uint32_t, QString> names;
    std::mutex mutex;
    // Several workers append to it at once, so this is what the mutex guards.
    QList<uint32_t> asked;
    // The semaphores belong to the test. Each must live until the worker held by it has passed.
    QHash<uint32_t, QSemaphore *> gates;
    // Goes up when a worker reaches its gate and does not come down again. A test waits for it to
    // know that the lookup is really hanging.
    std::atomic<int> waiting{0};
    QString HostName(uint32_t address) override
    {
        {
            // The lock ends with this block, before the gate. Held any longer, one waiting address
            // would stop the lookups of all the others.
            std::lock_guard lock(mutex);
            asked.append(address);
        }
        // An address without a gate gives a null pointer and goes straight on.
        if (QSemaphore *gate = gates.value(address)) {
            ++waiting;
            gate->acquire();
        }
        // An address missing from the table gives an empty string, which stands for a host without
        // a name.
        return names.value(address);
    }
};

// Shares from a table, with the hosts asked about. The lock covers the whole call since nothing in
// it waits; an unknown host gives an empty list.
class TTableLister : public TShareLister
{
public:
    QHash<QString, QStringList> shares;
    std::mutex mutex;
    QStringList asked;
    QStringList Shares(const QString &host) override
    {
        std::lock_guard lock(mutex);
        asked.append(host);
        return shares.value(host);
    }
};

/// What the workers handed over, in order, on this thread.
struct TRecorder
{
    // Declared before hub, which is given its address, so it is built first and destroyed last.
    QObject target;
    // Shared, because the workers are given the hub as well and may outlast the recorder.
    std::shared_ptr<TScanHub> hub = std::make_shared<TScanHub>(&target);
    int count = 0;
    int peak = 0;
    int ended = 0;
    QList<QStringList> hosts;
    TRecorder()
    {
        // Both callbacks hold this recorder's address. A recorder that goes while workers still
        // run needs Detach() on the hub first.
        hub->onCount = [this](int delta) {
            // Workers report a change and not a total: one up when made, one down at the end.
            // count is therefore the number under way, and ended the number of downward steps.
            count += delta;
            peak = qMax(peak, count);
            if (delta < 0)
                ++ended;
        };
        hub->onHost = [this](const QStringList &texts) { hosts.append(texts); };
    }
};

} // namespace

class TestCoreNetScan : public QObject
{
    Q_OBJECT
private slots:
    void aHandOverHasRunWhenTheWorkerGoesOn()
    {
        TRecorder rec;
        // Atomic, since one flag is set on this thread and read on the worker's, and the other the
        // opposite way.
        std::atomic<bool> ran{false}, seenAfterCall{false};
        std::thread worker([&] {
            rec.hub->Call([&] { ran.store(true); });
            seenAfterCall.store(ran.load());
        });
        // Runs the event loop, which is what carries out the hand-over. Joining the worker first
        // would block this thread, and Call() would wait for it in turn.
        QTRY_VERIFY(ran.load());
        worker.join();
        QVERIFY2(seenAfterCall.load(), "Call returned before its hand-over ran");
    }

    void workersCountWhenMadeNotWhenTheyBegin()
    {
        auto lookup = std::make_shared<TTableLookup>();
        auto lister = std::make_shared<TTableLister>();
        TRecorder rec;
        TScanThread::StartAll({Addr("10.0.0.1"), Addr("10.0.0.2"), Addr("10.0.0.3")}, rec.hub,
                              {lookup, lister});
        // Before any worker could run: the scan is already under way for the window.
        QCOMPARE(rec.count, 3);
        QTRY_COMPARE(rec.ended, 3);
        QCOMPARE(rec.count, 0);
    }

    void addressTextsReadAsInetAddrReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dotted");
        QTest::newRow("plain") << "192.168.1.10"
                               << "192.168.1.10";
        // With fewer than four parts the last one fills the remaining bytes, so "10.1" is
        // 10.0.0.1.
        QTest::newRow("short form") << "10.1"
                                    << "10.0.0.1";
        QTest::newRow("hex part") << "0x7f.0.0.1"
                                  << "127.0.0.1";
        // A part above 255 makes the whole text unreadable, and the result is the same value as
        // for letters or an empty text.
        QTest::newRow("number too big") << "300.1.1.1"
                                        << "255.255.255.255";
        QTest::newRow("letters") << "abc"
                                 << "255.255.255.255";
        QTest::newRow("empty") << ""
                               << "255.255.255.255";
    }
    void addressTextsReadAsInetAddrReadsThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, dotted);
        QCOMPARE(AddressText(InetAddr(text)), dotted);
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("one address")
            << "192.168.1.10"
            << "192.168.1.10" << true << false << QStringList{"192.168.1.10"};
        // Both ends must share their first three parts; here 1 and 2 differ in the third.
        QTest::newRow("other network") << "192.168.1.1"
                                       << "192.168.2.1" << false << false << QStringList{};
        // A reversed range is still valid: both texts are addresses of one network, and the order
        // is reported separately.
        QTest::newRow("from above to") << "10.0.0.5"
                                       << "10.0.0.1" << true << true << QStringList{};
        QTest::newRow("three") << "10.1"
                               << "10.0.0.3" << true << false
                               << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
        // A text that is no address is no range, though inet_addr reads it as 255.255.255.255.
        QTest::newRow("letters both") << "abc"
                                      << "abc" << false << false << QStringList{};
        QTest::newRow("number too big both") << "300.1.1.1"
                                             << "300.1.1.5" << false << false << QStringList{};
        QTest::newRow("both empty") << ""
                                    << "" << false << false << QStringList{};
        QTest::newRow("letters and empty") << "abc"
                                           << "" << false << false << QStringList{};
        QTest::newRow("unreadable from") << "300.1.1.1"
                                         << "192.168.1.5" << false << false << QStringList{};
        QTest::newRow("unreadable to") << "255.255.255.1"
                                       << "abc" << false << false << QStringList{};
        // The counterpart: the same value as for an unreadable text, but typed as a real address,
        // so the range is valid.
        QTest::newRow("all ones is an address")
            << "255.255.255.255"
            << "255.255.255.255" << true << false << QStringList{"255.255.255.255"};
    }
    void ranges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, valid);
        QFETCH(bool, reversed);
        QFETCH(QStringList, addresses);
        const TScanRange r = ParseScanRange(from, to);
        QCOMPARE(r.valid, valid);
        // For an invalid range the other answers have no meaning and are not looked at.
        if (!valid)
            return;
        QCOMPARE(r.Reversed(), reversed);
        QStringList got;
        // Addresses are asked for only when the order is right; a reversed range is expected to
        // contribute none.
        if (!r.Reversed())
            for (const uint32_t a : r.Addresses())
                got << AddressText(a);
        QCOMPARE(got, addresses);
    }

    void upFromAShareFolderEndsAtTheHost_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("up");
        QTest::newRow("sub folder") << "smb://h/s/d/e/"
                                    << "smb://h/s/d/";
        QTest::newRow("share root") << "smb://h/Общие файлы/"
                                    << "smb://h/";
        // The host is the top: from there, and from a path that is no share, the way up is empty.
        QTest::newRow("host") << "smb://h/" << QString();
        QTest::newRow("host, no slash") << "smb://h" << QString();
        QTest::newRow("no host") << "smb://" << QString();
        QTest::newRow("local") << "/tmp/" << QString();
    }
    void upFromAShareFolderEndsAtTheHost()
    {
        QFETCH(QString, folder);
        QFETCH(QString, up);
        QCOMPARE(SmbParent(folder), up);
    }

    void progressOfNWorkers_data()
    {
        QTest::addColumn<int>("n");
        for (const int n : {1, 2, 5, 254})
            QTest::addRow("%d", n) << n;
    }
    void progressOfNWorkers()
    {
        QFETCH(int, n);
        TScanProgress p;
        QVERIFY(p.StartEnabled());
        p.SetScanCount(0);
        // The maximum is one less than the number of workers, fixed before the first is counted.
        p.Begin(n - 1);
        QVERIFY(!p.StartEnabled());
        // The count climbs while the workers are being made. The position must stay at 0
        // meanwhile, or the bar would move before anything is done.
        for (int k = 1; k <= n; ++k) {
            p.SetScanCount(k);
            QCOMPARE(p.Position(), 0);
        }
        QCOMPARE(p.Maximum(), n - 1);
        // With n = 5 the count falls through 4, 3, 2, 1 and the position goes 0, 1, 2, 3. With a
        // single worker this loop does not run.
        for (int k = 1; k < n; ++k) {
            p.SetScanCount(n - k);
            QCOMPARE(p.Position(), k - 1);
            QVERIFY(!p.StartEnabled());
        }
        // The last worker's end puts the bar back to 0 and frees the start button.
        p.SetScanCount(0);
        QCOMPARE(p.Position(), 0);
        QVERIFY(p.StartEnabled());
    }

    void oneAddressGivesItsHostAndShares()
    {
        TTableLookup lookup;
        TTableLister lister;
        lookup.names.insert(Addr("10.0.0.1"), "one");
        lookup.names.insert(Addr("10.0.0.2"), "bare");
        lister.shares.insert("one", {"docs", "C$", "IPC$"});
        // The host's name comes first and its shares follow in the lister's order, the hidden ones
        // with a '$' included.
        QCOMPARE(ScanAddress(Addr("10.0.0.1"), lookup, lister),
                 (QStringList{"one", "docs", "C$", "IPC$"}));
        QVERIFY(ScanAddress(Addr("10.0.0.2"), lookup, lister).isEmpty()); // no shares
        QVERIFY(ScanAddress(Addr("10.0.0.3"), lookup, lister).isEmpty()); // no name
        QVERIFY(ScanAddress(INADDR_NONE, lookup, lister).isEmpty());
        // The value for "no address" is turned away before the lookup, so no name is asked for it.
        QVERIFY(!lookup.asked.contains(INADDR_NONE));
        // An address without a name does not reach the lister; a host without shares does, and
        // gives nothing.
        QCOMPARE(lister.asked, (QStringList{"one", "bare"}));
    }

    void workersHandOverInTheOrderTheyFinish()
    {
        auto lookup = std::make_shared<TTableLookup>();
        auto lister = std::make_shared<TTableLister>();
        lookup->names.insert(Addr("10.0.0.1"), "first");
        lookup->names.insert(Addr("10.0.0.2"), "second");
        lister->shares.insert("first", {"a"});
        lister->shares.insert("second", {"b", "b$"});
        QSemaphore gate;
        // Set before the workers start. It holds the first address back, so the second has to be
        // handed over before it.
        lookup->gates.insert(Addr("10.0.0.1"), &gate);
        TRecorder rec;
        TScanThread::StartAll({Addr("10.0.0.1"), Addr("10.0.0.2"), Addr("10.0.0.3")}, rec.hub,
                              {lookup, lister});
        // Only the second can arrive while the gate is shut: the first is waiting and the third
        // has no name to report.
        QTRY_COMPARE(rec.hosts.size(), 1);
        QCOMPARE(rec.hosts[0], (QStringList{"second", "b", "b$"}));
        gate.release();
        // The nameless address counts as ended too, though it hands over no host.
        QTRY_COMPARE(rec.ended, 3);
        QCOMPARE(rec.count, 0);
        QCOMPARE(rec.hosts.size(), 2);
        QCOMPARE(rec.hosts[1], (QStringList{"first", "a"}));
    }

    void aGoneWindowDropsTheHandOversAndIsNotWaitedFor()
    {
        auto lookup = std::make_shared<TTableLookup>();
        auto lister = std::make_shared<TTableLister>();
        lookup->names.insert(Addr("10.0.0.1"), "late");
        lister->shares.insert("late", {"s"});
        QSemaphore gate;
        lookup->gates.insert(Addr("10.0.0.1"), &gate);
        // On the heap, so that it can go in the middle of the scan as a closed window would.
        auto rec = std::make_unique<TRecorder>();
        const std::shared_ptr<TScanHub> hub = rec->hub;
        auto *worker = new TScanThread(Addr("10.0.0.1"), hub, {lookup, lister});
        QSignalSpy finished(worker, &QThread::finished);
        worker->start();
        // From here on the worker hangs in its lookup, which is the moment the window has to go.
        // Without this wait the gate might not have been reached.
        QTRY_COMPARE(lookup->waiting.load(), 1);
        QCOMPARE(rec->count, 1);
        // The window goes while the lookup hangs: nothing waits for it.
        hub->Detach();
        rec.reset();
        gate.release();
        // finished comes from the worker's own thread, maybe before a wait() would start.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 5000);
        // The worker went on with its scan to the end after the gate opened; its results just had
        // nobody to go to.
        QCOMPARE(lister->asked, QStringList{"late"});
    }

    // The real lookup and lister, in the test's own namespace.
    void systemLookupAnswersFromTheNamespaceHostsFile()
    {
        // An empty reason means the namespace is there. Otherwise the lookups would ask the
        // machine's own network, and the names below would mean nothing.
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        TSystemLookup lookup;
        QCOMPARE(lookup.HostName(Addr("127.0.0.2")), QStringLiteral("alpha"));
        QCOMPARE(lookup.HostName(Addr("127.0.0.3")), QStringLiteral("hidonly"));
        QCOMPARE(lookup.HostName(Addr("127.0.0.20")), QString());
    }

    void addressesThatDropPacketsAreNotWaitedForOneByOne()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Packets to 127.0.0.6-9 go to a tun device of this namespace that nobody reads: they
        // are dropped without an answer, as a host that drops packets does.
        if (Sh("ip tuntap add tvxdrop mode tun") != 0)
            QSKIP("no tun device in this namespace");
        // Set up once the device exists, so it is removed on each way out from here. Its routes go
        // with it.
        auto undo = qScopeGuard([] { Sh("ip link del tvxdrop"); });
        QCOMPARE(Sh("ip link set tvxdrop up"), 0);
        // Linux normally refuses to send loopback addresses through another device; this setting
        // allows it.
        QCOMPARE(Sh("sysctl -qw net.ipv4.conf.tvxdrop.route_localnet=1 "
                    "net.ipv4.conf.all.route_localnet=1"),
                 0);
        for (int i = 6; i <= 9; ++i)
            QCOMPARE(
                Sh("ip route add table local 127.0.0." + std::to_string(i) + "/32 dev tvxdrop"), 0);
        {
            // A connection neither succeeds nor is refused, it times out.
            QTcpSocket probe;
            // Proves the set-up before the scan is timed: a refused connection would end at once,
            // and the time limit below would show nothing.
            probe.connectToHost(QStringLiteral("127.0.0.6"), 445);
            QVERIFY(!probe.waitForConnected(300));
            QCOMPARE(probe.error(), QAbstractSocket::SocketTimeoutError);
        }
        TRecorder rec;
        QElapsedTimer t;
        t.start();
        TScanThread::StartAll(
            ParseScanRange(QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.9")).Addresses(),
            rec.hub, {std::make_shared<TSystemLookup>(), std::make_shared<TSmbShareLister>(4000)});
        QTRY_COMPARE_WITH_TIMEOUT(rec.ended, 4, 60000);
        // One after another they would take four timeouts; side by side about one.
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(rec.hosts.isEmpty());
    }

    void aHostWithOnlyHiddenSharesIsFound()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        TSmbServer alpha(QStringLiteral("127.0.0.2"),
                         {{QStringLiteral("guest")}, {QStringLiteral("Общие файлы")}});
        TSmbServer hidden(QStringLiteral("127.0.0.3"),
                          {{QStringLiteral("C$")}, {QStringLiteral("ADMIN$")}});
        // Both servers' logs go into the skip message, as either of them may be the one that did
        // not start.
        if (!alpha.Ready() || !hidden.Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + alpha.Log() + hidden.Log()));
        TRecorder rec;
        // Ten addresses of which two have a server, so the count of ended workers below must come
        // to 10.
        const TScanRange r =
            ParseScanRange(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.10"));
        TScanThread::StartAll(r.Addresses(), rec.hub, TScanServices::System());
        QTRY_COMPARE_WITH_TIMEOUT(rec.ended, 10, 30000);
        QCOMPARE(rec.count, 0);
        // Keyed by host, since the workers finish in no fixed order.
        QHash<QString, QStringList> byHost;
        for (const QStringList &h : rec.hosts)
            byHost.insert(h.first(), h.mid(1));
        QCOMPARE(byHost.keys().size(), 2);
        // IPC$ was not among the shares asked for above; the server offers it by itself.
        QCOMPARE(byHost.value("alpha"), (QStringList{"guest", "Общие файлы", "IPC$"}));
        // Each name here ends in '$', and the host is reported all the same.
        QCOMPARE(byHost.value("hidonly"), (QStringList{"C$", "ADMIN$", "IPC$"}));
    }
};

// A main of its own in place of the Qt Test macro, so the tests run through the helper that deals
// with the network namespace.
int main(int argc, char **argv)
{
    return NetnsTestMain<QCoreApplication, TestCoreNetScan>(argc, argv, "scan");
}

#include "tst_core_netscan.moc"
