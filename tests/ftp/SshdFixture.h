#pragma once

// A real OpenSSH sshd of the test's own on 127.0.0.1: its own sshd_config, host key and user
// keys made by ssh-keygen in the test's folder. It runs in a mount namespace of its own (unshare),
// where a tmpfs on /run gives it /run/sshd and a shadow file of the test's own gives root the
// password "secret": the system's files stay as they are. Its SFTP is chrooted into the test's
// root folder, so nothing outside that folder is reachable. Stopped by its own pid.

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <signal.h>
#include <unistd.h>

namespace SshdFixture {

constexpr const char *kPassword = "secret";

inline QString Program()
{
    return QStringLiteral("/usr/sbin/sshd");
}

/// Why the sshd tests cannot run here, or empty.
inline QString SkipReason()
{
    if (!QFileInfo(Program()).isExecutable())
        return QStringLiteral("sshd is not installed (openssh-server)");
    if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty())
        return QStringLiteral("ssh-keygen is not installed (openssh-client)");
    if (::geteuid() != 0)
        return QStringLiteral("sshd needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare is not installed");
    return {};
}

/// Runs \a program with \a arguments to its end; false (with its output as a warning) when it
/// failed.
inline bool Run(const QString &program,
                const QStringList &arguments,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << p.readAll();
        return false;
    }
    return true;
}

/// A key pair at \a path (and path.pub) of \a type, its private half under \a passphrase.
inline bool MakeKey(const QString &path,
                    const QString &type = QStringLiteral("ed25519"),
                    const QString &passphrase = QString())
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    return Run(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
                QStringLiteral("-C"), QStringLiteral("tavrix-test"), QStringLiteral("-f"), path});
}

/// One sshd: a folder of its own under \a folder named \a name, with its config, host key,
/// authorized keys and chroot "root".
class TSshd
{
    /// Where sshd sees the server's folder: bound there in its own mount namespace, since sshd
    /// refuses a chroot with any parent writable by others, and the test's folder may lie under
    /// /tmp. The folder, not "root", is bound: tests make "root" anew.
    static constexpr const char *kFolderSeen = "/run/tavrix-sftp";

public:
    /// \a extraConfig lines go at the config's end (Ciphers, MACs...).
    TSshd(const QString &folder,
          const QString &name,
          const QString &extraConfig = QString(),
          const QString &hostKeyType = QStringLiteral("ed25519"))
        : m_dir(folder + QLatin1Char('/') + name)
    {
        QDir().mkpath(Root());
        // The chroot and its parents must be root's and writable by nobody else.
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
        QFile::setPermissions(Root(), QFile::permissions(m_dir));
        if (!MakeKey(HostKey(), hostKeyType))
            return;
        QFile keys(AuthorizedKeys());
        keys.open(QIODevice::WriteOnly | QIODevice::Append);
        keys.close();
        QProcess hash;
        hash.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"),
                                               QString::fromLatin1(kPassword)});
        if (!hash.waitForFinished(30000) || hash.exitCode() != 0)
            return;
        QFile shadow(Path(QStringLiteral("shadow")));
        shadow.open(QIODevice::WriteOnly);
        shadow.write("root:" + hash.readAllStandardOutput().trimmed() + ":19000:0:99999:7:::\n");
        shadow.close();
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return;
        m_port = probe.serverPort();
        probe.close();
        QFile config(Path(QStringLiteral("sshd_config")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("Port %1\n"
                                    "ListenAddress 127.0.0.1\n"
                                    "HostKey %2\n"
                                    "PidFile none\n"
                                    "UsePAM no\n"
                                    "PermitRootLogin yes\n"
                                    "PasswordAuthentication yes\n"
                                    "KbdInteractiveAuthentication no\n"
                                    "PubkeyAuthentication yes\n"
                                    "AuthorizedKeysFile %3\n"
                                    "StrictModes no\n"
                                    "MaxAuthTries 30\n"
                                    "MaxStartups 100\n"
                                    "ChrootDirectory %4\n"
                                    "ForceCommand internal-sftp -d /\n"
                                    "Subsystem sftp internal-sftp\n"
                                    "AllowUsers root\n"
                                    "LogLevel VERBOSE\n")
                         .arg(m_port)
                         .arg(HostKey(), AuthorizedKeys(), QLatin1String(kFolderSeen) + QStringLiteral("/root"))
                         .toUtf8() +
                     extraConfig.toUtf8());
        config.close();
        Start();
    }
    ~TSshd() { Stop(); }
    TSshd(const TSshd &) = delete;
    TSshd &operator=(const TSshd &) = delete;

    bool IsRunning() const { return m_process.state() == QProcess::Running && m_listening; }
    int Port() const { return m_port; }
    /// The folder the SFTP session sees as "/".
    QString Root() const { return m_dir + QStringLiteral("/root"); }
    QString Path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    QString HostKey() const { return Path(QStringLiteral("host_key")); }
    QString AuthorizedKeys() const { return Path(QStringLiteral("authorized_keys")); }
    /// The public key file \a pub may log in.
    void Authorize(const QString &pub) const
    {
        QFile in(pub);
        QFile out(AuthorizedKeys());
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write(in.readAll());
    }
    /// What sshd said on its standard error so far.
    QString Log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    /// The host key's "type base64" as a known_hosts line wants it.
    QByteArray PublicKey() const
    {
        QFile f(HostKey() + QStringLiteral(".pub"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
        return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QByteArray();
    }
    /// "[127.0.0.1]:port", as known_hosts names this server.
    QString KnownName() const { return QStringLiteral("[127.0.0.1]:%1").arg(m_port); }

    /// Sends \a signal to the listener and its sessions (every descendant), or to the sessions
    /// alone: SIGSTOP makes a server that accepts and then says nothing.
    void Signal(int signal, bool sessionsOnly) const
    {
        const pid_t listener = pid_t(m_process.processId());
        QList<pid_t> pids{listener};
        for (qsizetype i = 0; i < pids.size(); ++i) {
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pids[i]));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' '))
                if (const int pid = child.trimmed().toInt(); pid > 0)
                    pids.append(pid_t(pid));
        }
        for (const pid_t pid : pids)
            if (!sessionsOnly || pid != listener)
                ::kill(pid, signal);
    }

    void Stop()
    {
        // A stopped server takes no SIGTERM until it goes on.
        Signal(SIGCONT, false);
        if (m_process.state() == QProcess::NotRunning)
            return;
        // By its own pid: unshare and sh exec into sshd, so the pid is sshd's.
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(30000)) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(30000);
        }
    }

private:
    void Start()
    {
        const QString script =
            QStringLiteral("mount -t tmpfs -o mode=755 tmpfs /run && mkdir /run/sshd && "
                           "mkdir %2 && mount --bind \"$3\" %2 && "
                           "mount --bind \"$1\" /etc/shadow && exec %1 -D -e -f \"$2\"")
                .arg(Program(), QLatin1String(kFolderSeen));
        m_process.start(QStringLiteral("unshare"),
                        {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                         script, QStringLiteral("sh"), Path(QStringLiteral("shadow")),
                         Path(QStringLiteral("sshd_config")), m_dir});
        if (!m_process.waitForStarted(30000))
            return;
        // sshd says it listens once its socket is bound; nothing is guessed about its time.
        while (m_process.state() == QProcess::Running) {
            if (Log().contains(QLatin1String("Server listening on"))) {
                m_listening = true;
                return;
            }
            m_process.waitForReadyRead(1000);
        }
        qWarning().noquote() << "sshd did not start:" << Log();
    }

    QString m_dir;
    QProcess m_process;
    QString m_log;
    int m_port = 0;
    bool m_listening = false;
};

/// An ssh-agent of the test's own on a socket in \a folder, holding the keys added to it;
/// stopped by its own pid.
class TSshAgent
{
public:
    explicit TSshAgent(const QString &folder)
        : m_socket(folder + QStringLiteral("/agent.sock"))
    {
        QFile::remove(m_socket);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("ssh-agent"),
                        {QStringLiteral("-D"), QStringLiteral("-a"), m_socket});
        if (!m_process.waitForStarted(30000))
            return;
        // It prints its environment lines once its socket listens.
        QByteArray said;
        while (m_process.state() == QProcess::Running && !said.contains("SSH_AUTH_SOCK")) {
            m_process.waitForReadyRead(1000);
            said += m_process.readAll();
        }
    }
    ~TSshAgent()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            m_process.waitForFinished(30000);
        }
        QFile::remove(m_socket);
    }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }
    QString Socket() const { return m_socket; }
    bool Add(const QString &key) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSH_AUTH_SOCK"), m_socket);
        return Run(QStringLiteral("ssh-add"), {QStringLiteral("-q"), key}, env);
    }

private:
    QString m_socket;
    QProcess m_process;
};

} // namespace SshdFixture
