#pragma once

// A network namespace of the test's own and real smbd servers inside it.
//
// The test program re-runs itself inside a namespace "tavrix-LABEL-PID" made here (lo up,
// 127.0.0.2-5 on lo, /etc/netns/NAME/hosts naming them, an empty resolv.conf so no lookup leaves
// it), waits for that run and removes the namespace and its /etc/netns folder. Inside, every
// address is the namespace's own loopback. Where no namespace can be made, the program runs
// as it is and NetnsSkipReason() says why, so those tests skip.

#include "Netns.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace SmbFixture {

/// The hosts file of the namespace: name per address.
inline const char *HostsFile()
{
    return "127.0.0.1 localhost\n"
           "127.0.0.2 alpha\n"
           "127.0.0.3 hidonly\n"
           "127.0.0.4 noshare\n"
           "127.0.0.5 mute\n"
           "127.0.0.6 drop1\n"
           "127.0.0.7 drop2\n"
           "127.0.0.8 drop3\n"
           "127.0.0.9 drop4\n";
}

using Netns::Sh;

/// Call first in main(): returns the exit code of the run inside the namespace, or -1 to go on
/// in this process (inside it already, or none could be made).
inline int RunInNetns(int argc, char **argv, const char *label)
{
    std::vector<std::string> addresses;
    for (int i = 2; i <= 5; ++i)
        addresses.push_back("127.0.0." + std::to_string(i) + "/8");
    return Netns::RunInNetns(
        argc, argv,
        {.name = std::string("tavrix-") + label + "-" + std::to_string(getpid()),
         .insideVar = "TAVRIX_NETNS",
         .skipVar = "TAVRIX_NETNS_SKIP",
         .commands = {"smbd"},
         .notRootWhy = "not root: no network namespace, no smbd",
         .missingWhy = "ip or smbd is not installed",
         .hosts = HostsFile(),
         .addresses = addresses});
}

/// Why the namespace tests skip, or empty when they run inside one.
inline QString NetnsSkipReason()
{
    return Netns::SkipReason("TAVRIX_NETNS", "TAVRIX_NETNS_SKIP",
                             QStringLiteral("not inside a test network namespace"));
}

/// The processes, other than this one, whose command line names \a conf (a server's
/// configuration file).
inline QList<pid_t> ProcessesOf(const QString &conf)
{
    QList<pid_t> pids;
    for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = p.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(p));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(conf.toUtf8()))
            pids << pid_t(pid);
    }
    return pids;
}

/// A share of a test smbd.
struct TShare
{
    QString name;
    QString folder = {}; ///< made under the server's folder when empty
    bool guest = true;
    bool writable = true;
    QString validUser = {}; ///< only this account (with the server's password) when set
};

/// One smbd bound to one address of the namespace, with its own config and state folders, in
/// its own process group, stopped by its process id.
class TSmbServer
{
public:
    static constexpr const char *UserName = "nobody";
    static constexpr const char *Password = "Secret-7x";

    TSmbServer(const QString &address, const QList<TShare> &shares)
        : m_dir(QStringLiteral(TAVRIX_TEST_TMP "/smbd-XXXXXX"))
        , m_address(address)
    {
        const QString root = m_dir.path();
        // Guest sessions run as another account than the share's user and must reach the shares.
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        for (const char *sub : {"state", "lock", "private", "cache", "pid", "ncalrpc", "log"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QString conf = QStringLiteral("[global]\n"
                                      "server role = standalone server\n"
                                      "interfaces = %1\n"
                                      "bind interfaces only = yes\n"
                                      "smb ports = 445\n"
                                      "disable netbios = yes\n"
                                      "load printers = no\n"
                                      "printing = bsd\n"
                                      "printcap name = /dev/null\n"
                                      "disable spoolss = yes\n"
                                      "state directory = %2/state\n"
                                      "lock directory = %2/lock\n"
                                      "private dir = %2/private\n"
                                      "cache directory = %2/cache\n"
                                      "pid directory = %2/pid\n"
                                      "ncalrpc dir = %2/ncalrpc\n"
                                      "log file = %2/log/log.%m\n"
                                      "passdb backend = tdbsam:%2/private/passdb.tdb\n"
                                      "map to guest = Bad User\n"
                                      "guest account = daemon\n"
                                      "restrict anonymous = 0\n"
                                      "store dos attributes = yes\n"
                                      "unix charset = UTF-8\n")
                           .arg(address, root);
        for (TShare s : shares) {
            if (s.folder.isEmpty()) {
                s.folder = root + QStringLiteral("/share-") + QString::number(m_folders.size());
                QDir().mkpath(s.folder);
                QFile::setPermissions(s.folder, QFileDevice::Permissions(0x7777));
            }
            m_folders.append(s.folder);
            conf +=
                QStringLiteral("[%1]\npath = %2\nguest ok = %3\nread only = %4\n")
                    .arg(s.name, s.folder, s.guest ? QStringLiteral("yes") : QStringLiteral("no"),
                         s.writable ? QStringLiteral("no") : QStringLiteral("yes"));
            if (!s.validUser.isEmpty())
                conf += QStringLiteral("valid users = %1\n").arg(s.validUser);
            // Files made by any session stay usable by the others and by the test.
            conf += QStringLiteral("force create mode = 0666\nforce directory mode = 0777\n");
        }
        m_conf = root + QStringLiteral("/smb.conf");
        QFile f(m_conf);
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        f.close();

        QProcess pw;
        pw.start(QStringLiteral("smbpasswd"),
                 {QStringLiteral("-c"), m_conf, QStringLiteral("-s"), QStringLiteral("-a"),
                  QString::fromLatin1(UserName)});
        pw.waitForStarted();
        pw.write(QByteArray(Password) + '\n' + QByteArray(Password) + '\n');
        pw.closeWriteChannel();
        pw.waitForFinished();

        m_smbd.setProgram(QStringLiteral("smbd"));
        m_smbd.setArguments({QStringLiteral("--foreground"), QStringLiteral("-s"), m_conf});
        m_smbd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_smbd.setStandardOutputFile(root + QStringLiteral("/log/stdout"));
        // Without --no-process-group smbd makes its own session and process group, which it
        // signals as a whole when it ends; the test runner stays outside it.
        m_smbd.start();
        if (!m_smbd.waitForStarted())
            return;
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_smbd.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(address, 445);
            if (probe.waitForConnected(200)) {
                m_ready = true;
                break;
            }
            QThread::msleep(50);
        }
    }

    ~TSmbServer() { Stop(); }

    bool Ready() const { return m_ready; }
    /// The server's main process, which takes each new connection (SIGSTOP it to make a host
    /// that accepts and never answers).
    qint64 Pid() const { return m_smbd.processId(); }
    QString Log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/log/log.smbd"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(2000)) : QString();
    }
    /// The local folder of the share number \a i of the constructor's list, ending in "/".
    QString Folder(int i) const { return m_folders.value(i) + QLatin1Char('/'); }

    /// Cuts every client's connection (the server's process per client, by its id), as a
    /// network that fails mid-copy would; the server itself goes on.
    int DropConnections()
    {
        const qint64 main = m_smbd.processId();
        int dropped = 0;
        const QStringList procs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &p : procs) {
            bool number = false;
            const int pid = p.toInt(&number);
            if (!number || pid == main)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(p));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "smbd" ||
                !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == main) {
                ::kill(pid, SIGKILL);
                ++dropped;
            }
        }
        return dropped;
    }

    void Stop()
    {
        const qint64 pid = m_smbd.processId();
        if (pid > 0 && m_smbd.state() != QProcess::NotRunning) {
            ::kill(pid_t(pid), SIGCONT); // a test may have stopped it
            ::kill(pid_t(pid), SIGTERM);
            if (!m_smbd.waitForFinished(5000)) {
                ::kill(pid_t(pid), SIGKILL);
                m_smbd.waitForFinished(2000);
            }
        }
        // The RPC helpers smbd started for this config, each by its own process id.
        for (const pid_t other : ProcessesOf(m_conf))
            ::kill(other, SIGTERM);
    }

private:
    QTemporaryDir m_dir;
    QString m_address;
    QString m_conf;
    QStringList m_folders;
    QProcess m_smbd;
    bool m_ready = false;
};

/// A started smbd on 127.0.0.2 serving \a shares (a guest share by default), or null with
/// \a why the test skips: no namespace, or smbd did not start.
inline std::unique_ptr<TSmbServer>
StartServer(QString &why, const QList<TShare> &shares = {{QStringLiteral("guest")}})
{
    why = NetnsSkipReason();
    if (!why.isEmpty())
        return nullptr;
    auto server = std::make_unique<TSmbServer>(QStringLiteral("127.0.0.2"), shares);
    if (server->Ready())
        return server;
    why = QStringLiteral("smbd did not start: ") + server->Log();
    return nullptr;
}

} // namespace SmbFixture
