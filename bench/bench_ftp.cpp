// FTP speed beside curl, in one run against the same loopback pyftpdlib server: download and
// upload of a 256 MiB file in active mode (curl with --ftp-port -), the longest gap of the
// window's event loop during our transfers, 500 files of 4 KiB one after another on one
// connection (curl given all 500 URLs at once), and a 20,000-entry listing into FTPLV. The data
// lives under the build tree and is deleted at the end; the server is stopped by its pid.
// Then the same file down and up over FTPS against vsftpd with a test certificate (TLS session
// reuse demanded), passive, beside curl --ssl-reqd, when vsftpd is installed and we are root,
// and the 20,000-entry listing into FTPLV over FTPS. Then over SFTP against an OpenSSH sshd of
// the bench's own on loopback (its config and keys made here, stopped by its pid): the same file
// down and up beside OpenSSH's sftp with the same cipher, the window's longest event-loop gap
// while ours runs on its worker thread, and the 20,000-entry listing through the page. The SFTP
// and FTPS rows print the range of three runs.
#include "ftp/FtpTestServer.h"
#include "ftp/SshdFixture.h"
#include "ftp/TFtpClient.h"
#include "ftp/TFtpHost.h"
#include "ftp/TFtpListModel.h"
#include "ftp/TFtpPage.h"
#include "ftp/TSftpClient.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// The LL suffix keeps the product in 64 bits. MiBps() divides this size by the time, so
// RateRange() and MiBps() fit only transfers of the big file, not the small files or the listings.
constexpr qint64 kBigSize = 256LL * 1024 * 1024;
// Each timing vector gets one element per round. The best and range helpers dereference the result
// of min_element or minmax_element, so this has to stay at 1 or more.
constexpr int kRounds = 3;
// Used both to make the files and to check the listings. The check is for equality, so one row too
// many in the model stops the bench just as a missing one does.
constexpr int kEntries = 20000;
constexpr int kSmallFiles = 500;
constexpr qint64 kSmallSize = 4096;

// Answers the program's dialogs from code, so no modal window waits for a click while the bench
// runs unattended.
class TQuietDialogs : public TDialogs
{
public:
    // A Yes/No question (a server's certificate or key) is answered yes.
    int MessageBox(const QString &, const QString &, int flags) override
    {
        // The test is for exactly Mb::YesNo. Other flag values, including YesNo combined with
        // something else, get IdOk.
        return flags == Mb::YesNo ? Mb::IdYes : Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    int AskReplace(const QString &, const QString &) override { return Mb::IdCancel; }
};

// The host TFtpPage is built with. There is no left pane or main window here, so its queries give
// empty values and its actions do nothing; only connecting and listing go through the page.
class TBenchHost : public TFtpHost
{
public:
    QString LeftFolder() const override { return QString(); }
    bool LeftPaneShown() const override { return true; }
    void ListLeftAgain() override {}
    TLeftSelection LeftFocusedSelection() const override { return {}; }
    void CloseFtpPage() override {}
};

// Ties the pyftpdlib process to a scope: once the constructor returns, the port is known and the
// server can be reached, and the destructor ends the process. The block around the object in
// main() therefore decides how long the server runs.
class TServer
{
public:
    TServer(const QString &root, const QString &log)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TAVRIX_FTP_SERVER), root, log});
        m_process.start();
        QDeadlineTimer deadline(15000);
        // Waits in slices of 200 ms until a whole line has arrived, for 15 s at most. The state
        // test ends the wait early when python exits at once, for instance because a module is
        // missing.
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        // The first line the script prints is taken as its port number. toInt() gives 0 for an
        // empty or non-numeric line, so the one test below also covers a timeout and an early
        // exit.
        m_port = m_process.readLine().trimmed().toInt();
        if (m_port <= 0)
            qFatal("pyftpdlib did not start");
    }
    ~TServer()
    {
        // processId() is 0 once the process has ended, and kill(0, ...) would signal the bench's
        // own process group, hence the tests for a positive pid. The value is kept in a local so
        // that both signals go to the same process.
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        // SIGTERM gets five seconds to work before SIGKILL. waitForFinished() also returns false
        // for a process that was not running at all; pid is 0 then and the kill is skipped.
        if (!m_process.waitForFinished(5000) && pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    int Port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Fills a file with pseudo-random bytes, which do not compress, so no layer on the way can make
// the transfer look faster. The fixed seed gives the same bytes in each run, and small files begin
// with the same bytes as the big one.
void WriteNoise(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    QRandomGenerator gen(7);
    // The last piece is cut to what remains. 256 MiB takes 64 passes of 4 MiB; a 4096-byte file
    // takes one pass that writes min(4194304, 4096) = 4096 bytes.
    for (qint64 done = 0; done < size; done += buffer.size()) {
        // fillRange() counts in 32-bit words, so 4194304 bytes are 1048576 words. The buffer size
        // has to remain a multiple of 4, or its last bytes would stay uninitialized.
        gen.fillRange(reinterpret_cast<quint32 *>(buffer.data()), buffer.size() / 4);
        f.write(buffer.constData(), std::min<qint64>(buffer.size(), size - done));
    }
}

// Compares the length only, not the contents. A file that does not exist has size 0 and so fails
// for the sizes used here.
bool SameSize(const QString &a, qint64 size)
{
    return QFileInfo(a).size() == size;
}

// Turns the milliseconds of one big-file transfer into a rate: 2000 ms gives 256 / 2 = 128 MiB/s.
// A time of 0 ms gives 0 instead of a division by zero.
double MiBps(qint64 ms)
{
    return ms > 0 ? (kBigSize / 1048576.0) / (ms / 1000.0) : 0;
}

/// The longest gap between ticks of a 5 ms timer while \a work runs.
qint64 TimedWithGap(const std::function<void()> &work, qint64 &gap)
{
    // Restarted at each tick, so it cannot also measure the whole run; a second timer does that.
    // It has to be running before the first tick, because restart() on a timer never started is
    // undefined.
    QElapsedTimer sinceTick;
    gap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    // restart() returns the time since the previous tick and starts again in one step. Ticks at 5
    // ms and 42 ms give a gap of 37, and an idle loop still shows about 5, the timer's own
    // interval.
    QObject::connect(&ticker, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart()); });
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start();
    work();
    // Counts the stretch after the last tick too. If the work never lets the event loop run, no
    // tick fires at all and the gap is the whole duration of the work.
    gap = std::max(gap, sinceTick.elapsed());
    return t.elapsed();
}

/// "min-max" of \a v as MiB/s of the big file.
QString RateRange(const std::vector<qint64> &v)
{
    // The shortest time is the highest rate, so the two ends swap places in the text: times of
    // 2000 and 4000 ms print as "64.0-128.0".
    const auto [fast, slow] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1-%2").arg(MiBps(*slow), 0, 'f', 1).arg(MiBps(*fast), 0, 'f', 1);
}

/// "min-max" of the ratios ours/theirs, run by run.
QString RatioRange(const std::vector<qint64> &ours, const std::vector<qint64> &theirs)
{
    // Pairs the runs by index, so both vectors must be filled in the same round order. Their time
    // over our time equals our speed over theirs: 3000 ms against our 2000 ms is 1.50, and a value
    // above 1 means ours was faster.
    double low = 1e9, high = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const double r = ours[i] > 0 ? double(theirs[i]) / double(ours[i]) : 0;
        low = std::min(low, r);
        high = std::max(high, r);
    }
    return QStringLiteral("%1-%2").arg(low, 0, 'f', 2).arg(high, 0, 'f', 2);
}

/// "min-max ms" of \a v.
QString MsRange(const std::vector<qint64> &v)
{
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1-%2 ms").arg(*low).arg(*high);
}

/// Runs \a start and the event loop until \a client reports the operation's end; its error.
QString RunSftp(TSftpClient &client, const std::function<void()> &start)
{
    // Makes one asynchronous SFTP operation look like a blocking call. The nested loop keeps
    // timers and queued signals going meanwhile, which is what lets TimedWithGap() see its ticks
    // during the transfer.
    QEventLoop loop;
    QString error;
    const auto c =
        QObject::connect(&client, &TSftpClient::Finished, &loop, [&](int, const QString &e) {
            error = e;
            loop.quit();
        });
    // The signal is connected before the operation starts, so its end cannot be missed. The end
    // has to arrive through the running loop: a quit() called before exec() has no effect, and
    // exec() would then wait on.
    start();
    loop.exec();
    // The handler writes to locals by reference, so it is cut off before they go out of scope. The
    // client lives on and emits Finished for later operations.
    QObject::disconnect(c);
    return error;
}

// Times a whole process from launch to exit. Its error output goes straight to the bench's own, so
// readAll() holds just the standard output. A failed run ends the bench, since its time would
// describe an incomplete transfer.
qint64 TimedRun(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAll().constData());
    return t.elapsed();
}

qint64 TimedCurl(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    // execute() blocks until curl has ended and returns a negative value when it cannot start or
    // crashes, so the one test for non-zero covers those cases as well as curl's own errors.
    const int rc = QProcess::execute(QStringLiteral("curl"), args);
    const qint64 ms = t.elapsed();
    if (rc != 0)
        qFatal("curl failed: %d", rc);
    return ms;
}

/// The listing of "/many" as the page does it (CWD, PWD, LIST, parse, sort, into the model), in
/// milliseconds for each of kRounds rounds, over the connection the host box's \a hostText names.
std::vector<qint64> PageListing(const QString &hostText,
                                int port,
                                const QString &user,
                                const QString &password)
{
    // The declaration order matters at the end of the function: the page object goes first, then
    // the host it refers to, and last the window, which deletes its child widget.
    QWidget window;
    auto *page = new QWidget(&window);
    TBenchHost host;
    TFtpPage ftp(page, host);
    ftp.ftphost->setText(hostText);
    ftp.ftpport->setText(QString::number(port));
    ftp.FtpUN->setEditText(user);
    // Null and empty differ here. The FTPS call passes a null password, which leaves the box as
    // the page set it up, while an empty but non-null one would be written into it.
    if (!password.isNull())
        ftp.ftpPWD->setEditText(password);
    // The connection is made before any clock starts, so the rounds time the listing alone.
    ftp.ftpconbtnClick();
    std::vector<qint64> listing;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Over FTP and FTPS this call blocks until the model is filled, as the count is read right
        // after it with no event loop in between. Over SFTP the listing finishes later, which is
        // why that part of main() waits with RunSftp() instead of using this function.
        ftp.GetFtpList(QStringLiteral("/many"));
        listing.push_back(t.elapsed());
        if (ftp.FTPLVModel->Count() != kEntries)
            qFatal("listed %d entries from %s", ftp.FTPLVModel->Count(), qPrintable(hostText));
    }
    ftp.ftpconbtnClick();
    return listing;
}

} // namespace

// Makes the shared data once, then runs the FTP, FTPS and SFTP parts one after another, each in
// its own block with its own server. Failed checks end the program through qFatal(), so a return
// of 0 means that each part either measured or printed why it was skipped.
int main(int argc, char **argv)
{
    // The page is a real widget: without a platform named, run offscreen instead of aborting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Static, so the address handed to SetDialogs() stays valid until the program ends, beyond the
    // locals of main().
    static TQuietDialogs dialogs;
    SetDialogs(&dialogs);

    const QString base = QStringLiteral(TAVRIX_BENCH_DATA "/bench_ftp/");
    // qFatal() ends the program without reaching the removal at the bottom, so data of an aborted
    // run can still be here. Starting empty also matters for QFile::copy() below, which refuses to
    // overwrite.
    QDir(base).removeRecursively();
    const QString root = base + QStringLiteral("root/");
    const QString local = base + QStringLiteral("local/");
    QDir().mkpath(root + QStringLiteral("many"));
    QDir().mkpath(local);
    // Both variables are set before the first client or page exists, so what these look up through
    // them lands under the bench folder and not in the user's own configuration.
    qputenv("TAVRIX_DIR", QFile::encodeName(base));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("config")));
    WriteNoise(root + QStringLiteral("big.bin"), kBigSize);
    QDir().mkpath(root + QStringLiteral("small"));
    for (int i = 0; i < kSmallFiles; ++i)
        WriteNoise(root + QStringLiteral("small/f%1.bin").arg(i), kSmallSize);
    // Empty files are enough, as only their directory entries are read. The names hold a space
    // ("entry 17.txt"), so the listing has to keep names with spaces whole.
    for (int i = 0; i < kEntries; ++i) {
        QFile f(root + QStringLiteral("many/entry %1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
    }

    {
        TServer server(root, base + QStringLiteral("server.log"));
        const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port());
        // "--ftp-port -" puts curl in active mode on the address of its control connection, the
        // mode our client uses here with Passive left at its default.
        const QStringList curlBase = {QStringLiteral("-s"), QStringLiteral("--ftp-port"),
                                      QStringLiteral("-"), QStringLiteral("-u"),
                                      QStringLiteral("user:secret")};

        TFtpClient client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.Port();
        client.Username = QStringLiteral("user");
        client.Password = QStringLiteral("secret");
        client.Connect();
        // Binary type has to be set before the transfers: in ASCII type line ends may be
        // converted, which would change the length of random data and fail the size checks.
        client.SetTransferType(TFtpClient::ftBinary);

        std::vector<qint64> ourGet, ourPut, curlGet, curlPut;
        qint64 getGap = 0, putGap = 0;
        for (int round = 0; round < kRounds; ++round) {
            qint64 gap = 0;
            const QString got = local + QStringLiteral("ours.bin");
            // The download comes first in each round because the upload below sends the file it
            // has just written. Our client is already logged in, so this time covers the transfer
            // command and its data only.
            ourGet.push_back(
                TimedWithGap([&] { client.Get(QStringLiteral("big.bin"), got, kBigSize); }, gap));
            // TimedWithGap() sets gap back to 0 on each call, so the worst value over the rounds
            // is kept in a variable of its own.
            getGap = std::max(getGap, gap);
            if (!SameSize(got, kBigSize))
                qFatal("our download is incomplete");
            ourPut.push_back(
                TimedWithGap([&] { client.Put(got, QStringLiteral("up-ours.bin")); }, gap));
            putGap = std::max(putGap, gap);
            if (!SameSize(root + QStringLiteral("up-ours.bin"), kBigSize))
                qFatal("our upload is incomplete");

            const QString curlGot = local + QStringLiteral("curl.bin");
            // Each curl time includes starting the process, connecting and logging in, besides the
            // transfer itself.
            curlGet.push_back(TimedCurl(curlBase + QStringList{QStringLiteral("-o"), curlGot,
                                                               url + QStringLiteral("big.bin")}));
            if (!SameSize(curlGot, kBigSize))
                qFatal("curl's download is incomplete");
            curlPut.push_back(
                TimedCurl(curlBase + QStringList{QStringLiteral("-T"), curlGot,
                                                 url + QStringLiteral("up-curl.bin")}));
            if (!SameSize(root + QStringLiteral("up-curl.bin"), kBigSize))
                qFatal("curl's upload is incomplete");
        }

        // Many small files: the cost per file, not the bandwidth.
        std::vector<qint64> ourSmall, curlSmall;
        QDir().mkpath(local + QStringLiteral("small-ours"));
        QDir().mkpath(local + QStringLiteral("small-curl"));
        QStringList curlSmallArgs = curlBase;
        // curl matches each -o with the URL in the same position, so the pairs must stay in step.
        // One process gets all 500 and can keep its connection between files.
        for (int i = 0; i < kSmallFiles; ++i)
            curlSmallArgs << QStringLiteral("-o")
                          << local + QStringLiteral("small-curl/f%1.bin").arg(i)
                          << url + QStringLiteral("small/f%1.bin").arg(i);
        // The names given to Get() below are relative to this folder, whereas curl's URLs carry
        // the full path.
        client.ChangeDir(QStringLiteral("/small"));
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kSmallFiles; ++i)
                client.Get(QStringLiteral("f%1.bin").arg(i),
                           local + QStringLiteral("small-ours/f%1.bin").arg(i), kSmallSize);
            ourSmall.push_back(t.elapsed());
            // The sizes are checked after the clock has been read, so 500 file lookups do not
            // count as transfer time.
            for (int i = 0; i < kSmallFiles; ++i)
                if (!SameSize(local + QStringLiteral("small-ours/f%1.bin").arg(i), kSmallSize))
                    qFatal("our small download %d is incomplete", i);
            curlSmall.push_back(TimedCurl(curlSmallArgs));
            for (int i = 0; i < kSmallFiles; ++i)
                if (!SameSize(local + QStringLiteral("small-curl/f%1.bin").arg(i), kSmallSize))
                    qFatal("curl's small download %d is incomplete", i);
        }
        client.Disconnect();

        auto best = [](const std::vector<qint64> &v) {
            return *std::min_element(v.begin(), v.end());
        };
        std::printf("256 MiB over loopback, active mode, best of %d\n", kRounds);
        std::printf("  download  tavrix %7.1f MiB/s   curl %7.1f MiB/s   ratio %.2f\n",
                    MiBps(best(ourGet)), MiBps(best(curlGet)),
                    MiBps(best(ourGet)) / MiBps(best(curlGet)));
        std::printf("  upload    tavrix %7.1f MiB/s   curl %7.1f MiB/s   ratio %.2f\n",
                    MiBps(best(ourPut)), MiBps(best(curlPut)),
                    MiBps(best(ourPut)) / MiBps(best(curlPut)));
        std::printf("  longest event-loop gap: download %lld ms, upload %lld ms\n",
                    static_cast<long long>(getGap), static_cast<long long>(putGap));
        std::printf("  ranges of %d runs: download tavrix %s MiB/s, curl %s MiB/s, ratio %s; "
                    "upload tavrix %s MiB/s, curl %s MiB/s, ratio %s\n",
                    kRounds, qPrintable(RateRange(ourGet)), qPrintable(RateRange(curlGet)),
                    qPrintable(RatioRange(ourGet, curlGet)), qPrintable(RateRange(ourPut)),
                    qPrintable(RateRange(curlPut)), qPrintable(RatioRange(ourPut, curlPut)));
        // These are times and not rates, so the ratio is turned round to read like the others: 400
        // ms of ours against 500 ms of curl gives 1.25.
        const qint64 small = best(ourSmall), smallCurl = best(curlSmall);
        std::printf("  %d files of 4 KiB  tavrix %5lld ms   curl %5lld ms   ratio %.2f "
                    "(goal 0.8 or more)\n",
                    kSmallFiles, static_cast<long long>(small), static_cast<long long>(smallCurl),
                    small > 0 ? double(smallCurl) / double(small) : 0.0);

        // The listing as the page does it: CWD, PWD, LIST, parse, sort, into the model.
        const std::vector<qint64> listing =
            PageListing(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("user"),
                        QStringLiteral("secret"));
        std::printf("  listing %d entries into FTPLV: best %lld ms\n", kEntries,
                    static_cast<long long>(best(listing)));
    }
    // Root is needed at least for the chown below. Both conditions have to hold; otherwise one
    // line reports the skip and the SFTP part still runs.
    if (QFileInfo(TVsftpd::Program()).isExecutable() && ::geteuid() == 0) {
        const QString tls = base + QStringLiteral("tls/");
        QDir().mkpath(tls);
        QDir().mkpath(root + QStringLiteral("up"));
        // The upload folder goes to the user ftp, under which anonymous sessions write, while the
        // served root keeps its owner. The certificate is self-signed, names the loopback address
        // the clients connect to, and has a key without a passphrase, so the server can start
        // unattended. If chown fails, openssl is not run.
        if (QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("ftp"), root + QStringLiteral("up")}) != 0 ||
            QProcess::execute(QStringLiteral("openssl"),
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", tls + "key.pem",
                               "-out", tls + "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
            qFatal("cannot prepare the FTPS server");
        TVsftpd server(tls, root, tls + QStringLiteral("cert.pem"),
                       tls + QStringLiteral("key.pem"));
        if (!server.IsRunning())
            qFatal("vsftpd did not start: %s", server.Output().constData());
        TFtpClient client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.Port();
        client.Username = QStringLiteral("anonymous");
        client.TlsMode = TFtpClient::tmRequired;
        // Passive, as curl's default: curl's active mode over TLS stalls against vsftpd.
        client.Passive = true;
        // Accepts the self-signed certificate made above, as -k does for curl. tmRequired likewise
        // pairs with --ssl-reqd, so both sides refuse to go on unencrypted.
        client.TrustCertificate = [](const QString &) { return true; };
        client.Connect();
        client.SetTransferType(TFtpClient::ftBinary);
        const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port());
        // With no user given curl logs in as anonymous, like our client, and with no --ftp-port it
        // uses passive mode.
        const QStringList curlBase = {QStringLiteral("-s"), QStringLiteral("--ssl-reqd"),
                                      QStringLiteral("-k")};
        std::vector<qint64> ourGet, ourPut, curlGet, curlPut;
        qint64 getGap = 0, putGap = 0;
        for (int round = 0; round < kRounds; ++round) {
            qint64 gap = 0;
            const QString got = local + QStringLiteral("tls-ours.bin");
            ourGet.push_back(
                TimedWithGap([&] { client.Get(QStringLiteral("big.bin"), got, kBigSize); }, gap));
            getGap = std::max(getGap, gap);
            if (!SameSize(got, kBigSize))
                qFatal("our FTPS download is incomplete");
            // Only /up is writable for the anonymous user, so the upload needs this change of
            // folder. The way back to "/" below is needed too, because the next round asks for
            // "big.bin" by a relative name.
            client.ChangeDir(QStringLiteral("/up"));
            ourPut.push_back(
                TimedWithGap([&] { client.Put(got, QStringLiteral("ours.bin")); }, gap));
            putGap = std::max(putGap, gap);
            client.ChangeDir(QStringLiteral("/"));
            if (!SameSize(root + QStringLiteral("up/ours.bin"), kBigSize))
                qFatal("our FTPS upload is incomplete");
            const QString curlGot = local + QStringLiteral("tls-curl.bin");
            curlGet.push_back(TimedCurl(curlBase + QStringList{QStringLiteral("-o"), curlGot,
                                                               url + QStringLiteral("big.bin")}));
            if (!SameSize(curlGot, kBigSize))
                qFatal("curl's FTPS download is incomplete");
            // Numbered by round (curl-0.bin, curl-1.bin, curl-2.bin), so curl creates a new file
            // each time and the size check cannot pass on an earlier round's upload.
            curlPut.push_back(TimedCurl(
                curlBase + QStringList{QStringLiteral("-T"), curlGot,
                                       url + QStringLiteral("up/curl-%1.bin").arg(round)}));
            if (!SameSize(root + QStringLiteral("up/curl-%1.bin").arg(round), kBigSize))
                qFatal("curl's FTPS upload is incomplete");
        }
        client.Disconnect();
        auto best = [](const std::vector<qint64> &v) {
            return *std::min_element(v.begin(), v.end());
        };
        std::printf("256 MiB over FTPS (vsftpd, TLS session reuse required), passive mode, best of "
                    "%d\n",
                    kRounds);
        std::printf("  download  tavrix %7.1f MiB/s   curl --ssl-reqd %7.1f MiB/s   ratio %.2f\n",
                    MiBps(best(ourGet)), MiBps(best(curlGet)),
                    MiBps(best(ourGet)) / MiBps(best(curlGet)));
        std::printf("  upload    tavrix %7.1f MiB/s   curl --ssl-reqd %7.1f MiB/s   ratio %.2f\n",
                    MiBps(best(ourPut)), MiBps(best(curlPut)),
                    MiBps(best(ourPut)) / MiBps(best(curlPut)));
        std::printf("  longest event-loop gap: download %lld ms, upload %lld ms\n",
                    static_cast<long long>(getGap), static_cast<long long>(putGap));
        std::printf("  ranges of %d runs: download tavrix %s MiB/s, curl %s MiB/s, ratio %s; "
                    "upload tavrix %s MiB/s, curl %s MiB/s, ratio %s\n",
                    kRounds, qPrintable(RateRange(ourGet)), qPrintable(RateRange(curlGet)),
                    qPrintable(RatioRange(ourGet, curlGet)), qPrintable(RateRange(ourPut)),
                    qPrintable(RateRange(curlPut)), qPrintable(RatioRange(ourPut, curlPut)));

        // The listing through the page over ftps://: the certificate is trusted by the dialogs.
        const std::vector<qint64> listing = PageListing(
            QStringLiteral("ftps://127.0.0.1"), server.Port(), QStringLiteral("anonymous"), {});
        std::printf("  listing %d entries into FTPLV over FTPS: %s (goal under 1 s)\n", kEntries,
                    qPrintable(MsRange(listing)));
    } else {
        std::printf("FTPS rows skipped: vsftpd is not installed or we are not root\n");
    }
    // An empty reason means the fixture can run. The variable stays in scope in the else branch,
    // which prints it.
    if (const QString why = SshdFixture::SkipReason(); why.isEmpty()) {
        // ~/.ssh of the bench's own: its key and the server's known key.
        const QString home = base + QStringLiteral("home");
        const QString sshDir = home + QStringLiteral("/.ssh");
        qputenv("HOME", QFile::encodeName(home));
        // Without an agent's socket in the environment, the login rests on the key made here and
        // not on keys the user's agent happens to hold.
        qunsetenv("SSH_AUTH_SOCK");
        if (!SshdFixture::MakeKey(sshDir + QStringLiteral("/id_ed25519")))
            qFatal("cannot make the user key");
        SshdFixture::TSshd server(base, QStringLiteral("sshd"));
        if (!server.IsRunning())
            qFatal("sshd did not start: %s", qPrintable(server.Log()));
        server.Authorize(sshDir + QStringLiteral("/id_ed25519.pub"));
        {
            QFile known(sshDir + QStringLiteral("/known_hosts"));
            // The line is the server's name, a space and its public key. The enclosing block
            // closes the file, so the line is on disk before a client reads it.
            known.open(QIODevice::WriteOnly);
            known.write(server.KnownName().toUtf8() + ' ' + server.PublicKey() + '\n');
        }
        const QString sroot = server.Root() + QLatin1Char('/');
        if (!QFile::copy(root + QStringLiteral("big.bin"), sroot + QStringLiteral("big.bin")))
            qFatal("cannot copy the big file for sshd");
        QDir().mkpath(sroot + QStringLiteral("many"));
        // The temporary QFile creates an empty file and closes it again at the end of the
        // statement.
        for (int i = 0; i < kEntries; ++i)
            QFile(sroot + QStringLiteral("many/entry %1.txt").arg(i)).open(QIODevice::WriteOnly);

        TSftpClient client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.Port();
        client.Username = QStringLiteral("root");
        QString security;
        // Connected before Connect() runs, since the line describing the encryption is needed from
        // that very connection. If several lines come, the last one is kept.
        QObject::connect(&client, &TSftpClient::Security,
                         [&](const QString &line) { security = line; });
        if (const QString e = RunSftp(client, [&] { client.Connect(); }); !e.isEmpty())
            qFatal("SFTP login failed: %s", qPrintable(e));
        // OpenSSH's sftp gets the cipher ours agreed on, so both pay for the same encryption.
        const QString cipher =
            security.section(QStringLiteral("шифр "), 1).section(QLatin1Char(';'), 0, 0);
        if (RunSftp(client, [&] { client.List(QStringLiteral("/")); }) != QString())
            qFatal("SFTP listing failed");
        const QString batch = base + QStringLiteral("sftp-batch");
        // OpenSSH takes the home folder from the user database and not from HOME, so the key and
        // the known hosts file are named outright. Strict checking makes an unknown host key an
        // error instead of a question.
        const QStringList sftpArgs = {QStringLiteral("-q"),
                                      QStringLiteral("-b"),
                                      batch,
                                      QStringLiteral("-P"),
                                      QString::number(server.Port()),
                                      QStringLiteral("-i"),
                                      sshDir + QStringLiteral("/id_ed25519"),
                                      QStringLiteral("-o"),
                                      QStringLiteral("UserKnownHostsFile=") + sshDir +
                                          QStringLiteral("/known_hosts"),
                                      QStringLiteral("-o"),
                                      QStringLiteral("StrictHostKeyChecking=yes"),
                                      QStringLiteral("-o"),
                                      QStringLiteral("Ciphers=") + cipher,
                                      QStringLiteral("root@127.0.0.1")};
        // Each call replaces the batch file with a single command and closes it before sftp
        // starts, so the command is complete on disk. In batch mode sftp exits with an error when
        // a transfer fails, and TimedRun() then ends the bench.
        auto runSftp = [&](const QByteArray &command) {
            QFile f(batch);
            f.open(QIODevice::WriteOnly);
            f.write(command + '\n');
            f.close();
            return TimedRun(QStringLiteral("sftp"), sftpArgs);
        };
        std::vector<qint64> ourGet, ourPut, refGet, refPut;
        qint64 getGap = 0, putGap = 0;
        for (int round = 0; round < kRounds; ++round) {
            qint64 gap = 0;
            const QString got = local + QStringLiteral("sftp-ours.bin");
            QString error;
            // Two layers: RunSftp() runs the event loop until the transfer ends, and
            // TimedWithGap() measures the ticks that loop delivers. The outer call returns only
            // the time, so the error text comes out through the captured variable.
            ourGet.push_back(TimedWithGap(
                [&] {
                    error = RunSftp(client, [&] { client.Get(QStringLiteral("big.bin"), got); });
                },
                gap));
            getGap = std::max(getGap, gap);
            if (!error.isEmpty() || !SameSize(got, kBigSize))
                qFatal("our SFTP download is incomplete: %s", qPrintable(error));
            ourPut.push_back(TimedWithGap(
                [&] {
                    error =
                        RunSftp(client, [&] { client.Put(got, QStringLiteral("up-ours.bin")); });
                },
                gap));
            putGap = std::max(putGap, gap);
            if (!error.isEmpty() || !SameSize(sroot + QStringLiteral("up-ours.bin"), kBigSize))
                qFatal("our SFTP upload is incomplete: %s", qPrintable(error));
            const QString refGot = local + QStringLiteral("sftp-ref.bin");
            // Like the curl times, this one includes the process start, the key exchange and the
            // login, while our client stays connected across the rounds.
            refGet.push_back(runSftp("get /big.bin " + QFile::encodeName(refGot)));
            if (!SameSize(refGot, kBigSize))
                qFatal("OpenSSH's sftp download is incomplete");
            refPut.push_back(runSftp("put " + QFile::encodeName(refGot) + " /up-ref.bin"));
            if (!SameSize(sroot + QStringLiteral("up-ref.bin"), kBigSize))
                qFatal("OpenSSH's sftp upload is incomplete");
        }
        client.Disconnect();
        std::printf("256 MiB over SFTP (OpenSSH sshd on loopback, %s), %d runs\n",
                    qPrintable(cipher), kRounds);
        std::printf("  download  tavrix %s MiB/s   OpenSSH sftp %s MiB/s   ratio %s\n",
                    qPrintable(RateRange(ourGet)), qPrintable(RateRange(refGet)),
                    qPrintable(RatioRange(ourGet, refGet)));
        std::printf("  upload    tavrix %s MiB/s   OpenSSH sftp %s MiB/s   ratio %s\n",
                    qPrintable(RateRange(ourPut)), qPrintable(RateRange(refPut)),
                    qPrintable(RatioRange(ourPut, refPut)));
        std::printf("  longest event-loop gap: download %lld ms, upload %lld ms (goal under 50 "
                    "ms)\n",
                    static_cast<long long>(getGap), static_cast<long long>(putGap));

        // The listing through the page over sftp://, from the command to the filled FTPLV.
        QWidget window;
        auto *page = new QWidget(&window);
        TBenchHost host;
        TFtpPage ftp(page, host);
        // The page's own client, found by object name, since its Finished signal tells when a
        // listing is done. If the name or type no longer matched, this would be null and the wait
        // below would never be woken.
        auto *sftp = ftp.findChild<TSftpClient *>(QStringLiteral("Sftp"));
        ftp.ftphost->setText(QStringLiteral("sftp://127.0.0.1"));
        ftp.ftpport->setText(QString::number(server.Port()));
        ftp.FtpUN->setEditText(QStringLiteral("root"));
        ftp.ftpPWD->setEditText(QString());
        {
            // Connect, then the page lists the folder box's folder by itself.
            QEventLoop loop;
            // Two operations end here, the connection and then the first listing. Leaving after
            // the first would let that listing run on into the timed rounds, so the count has to
            // match the number of operations the page starts on connecting.
            int ends = 0;
            const auto c = QObject::connect(sftp, &TSftpClient::Finished, &loop, [&] {
                if (++ends == 2)
                    loop.quit();
            });
            ftp.ftpconbtnClick();
            loop.exec();
            QObject::disconnect(c);
        }
        if (!sftp->Connected())
            qFatal("the page did not connect over SFTP");
        std::vector<qint64> listing, listingGap;
        for (int round = 0; round < kRounds; ++round) {
            qint64 gap = 0;
            QString error;
            // GetFtpList() only starts the listing over SFTP; RunSftp() waits for its end, so the
            // time runs from the command to the finished operation and the model is counted after
            // that.
            listing.push_back(TimedWithGap(
                [&] { error = RunSftp(*sftp, [&] { ftp.GetFtpList(QStringLiteral("/many")); }); },
                gap));
            // Kept for each round, unlike the transfer gaps above, because this row prints a range
            // and not just the worst value.
            listingGap.push_back(gap);
            if (!error.isEmpty() || ftp.FTPLVModel->Count() != kEntries)
                qFatal("listed %d entries over SFTP: %s", ftp.FTPLVModel->Count(),
                       qPrintable(error));
        }
        ftp.ftpconbtnClick();
        std::printf("  listing %d entries into FTPLV over SFTP: %s (goal under 1 s), longest "
                    "event-loop gap %s\n",
                    kEntries, qPrintable(MsRange(listing)), qPrintable(MsRange(listingGap)));
    } else {
        std::printf("SFTP rows skipped: %s\n", qPrintable(why));
    }
    // Runs after the blocks above have ended their servers, so none of them is still serving or
    // logging in the folder being deleted.
    QDir(base).removeRecursively();
    return 0;
}
