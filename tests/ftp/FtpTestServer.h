#pragma once

// FTP servers on 127.0.0.1 for the tests and the benchmark: the real pyftpdlib server, started
// as a process and stopped by its process id, and a scripted server of our own for what
// pyftpdlib cannot do (DOS listings, Windows-1251 names, hostile names and replies, silence,
// a data connection cut half-way). The scripted server runs on the test's own thread: the
// client keeps the event loop turning while it waits, so both sides make progress.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>

#include <signal.h>

/// pyftpdlib over \a root with the user "user"/"secret" and anonymous, logging at DEBUG; with
/// \a certFile (certificate and key) it demands explicit TLS.
class TPyFtpServer
{
public:
    /// \a limit narrows the TLS it offers (ftpserver.py's LIMIT).
    TPyFtpServer(const QString &root,
                 const QString &logFile,
                 const QString &certFile = {},
                 const QString &limit = {})
        : m_logFile(logFile)
    {
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/ftpserver.py");
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        QStringList arguments{script, root, logFile};
        if (!certFile.isEmpty())
            arguments.append(certFile);
        if (!limit.isEmpty())
            arguments.append(limit);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        // Python and pyftpdlib start slowly on a loaded machine: the wait ends on the port line
        // or on the server's end, never on a guess of time (CTest's time-out bounds the test).
        if (!m_process.waitForStarted(-1))
            return;
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(-1);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~TPyFtpServer() { Stop(); }

    bool IsRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    /// The server's log so far.
    QString Log() const
    {
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (!m_process.waitForFinished(5000) && pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QString m_logFile;
    int m_port = 0;
};

/// vsftpd on 127.0.0.1 over \a root for anonymous (no password; uploads into folders its ftp
/// user may write), demanding TLS with \a cert and \a key on every connection and the control
/// connection's TLS session on the data ones, started with a config file of its own in
/// \a folder and stopped by its process id. Not running where vsftpd is not installed.
class TVsftpd
{
public:
    static QString Program() { return QStringLiteral("/usr/sbin/vsftpd"); }

    TVsftpd(const QString &folder, const QString &root, const QString &cert, const QString &key)
    {
        if (!QFileInfo(Program()).isExecutable())
            return;
        // A port the system just gave away is free enough on loopback.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return;
        m_port = probe.serverPort();
        probe.close();
        QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
        const QString config = folder + QStringLiteral("/vsftpd.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                               "listen_port=%1\nbackground=NO\nanonymous_enable=YES\n"
                               "anon_root=%2\nno_anon_password=YES\nlocal_enable=NO\n"
                               "write_enable=YES\nanon_upload_enable=YES\n"
                               "anon_other_write_enable=YES\nssl_enable=YES\nallow_anon_ssl=YES\n"
                               "force_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                               "require_ssl_reuse=YES\nssl_ciphers=HIGH\nrsa_cert_file=%3\n"
                               "rsa_private_key_file=%4\nconnect_from_port_20=NO\n"
                               "seccomp_sandbox=NO\nxferlog_enable=NO\n"
                               "secure_chroot_dir=/var/run/vsftpd/empty\n")
                    .arg(m_port)
                    .arg(root, cert, key)
                    .toUtf8());
        f.close();
        m_process.setProgram(Program());
        m_process.setArguments({config});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(-1))
            return;
        // Ready once it takes a connection and greets, however long a loaded machine takes.
        while (m_process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
            if (s.waitForConnected(1000) && s.waitForReadyRead(2000) &&
                s.readAll().startsWith("220")) {
                m_ready = true;
                break;
            }
            m_process.waitForFinished(100);
        }
    }
    ~TVsftpd()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (!m_process.waitForFinished(5000) && pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    bool IsRunning() const { return m_ready && m_process.state() == QProcess::Running; }
    int Port() const { return m_port; }
    /// What vsftpd printed (its refusals to start).
    QByteArray Output() { return m_process.readAll(); }

private:
    QProcess m_process;
    int m_port = 0;
    bool m_ready = false;
};

/// A scripted FTP server: fixed replies per command, a listing and files served on the data
/// connection of active (PORT) mode, and switches for the misbehaviours under test.
class TScriptedFtpServer : public QObject
{
public:
    explicit TScriptedFtpServer(const QHostAddress &address = QHostAddress::LocalHost,
                                quint16 port = 0)
    {
        m_server.listen(address, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }

    quint16 Port() const { return m_server.serverPort(); }

    /// Raw greeting; empty sends nothing (a silent server).
    QByteArray greeting = "220 scripted server\r\n";
    /// Replies by command verb (upper case), sent as they are; they replace the defaults.
    std::map<QByteArray, QByteArray> replies;
    /// Raw bytes of the LIST data connection.
    QByteArray listing;
    /// When above zero, LIST streams this many bytes of long lines instead, as fast as the
    /// client takes them.
    qint64 streamedListing = 0;
    /// A multi-line reply of this many lines to the verb streamedReplyVerb.
    QByteArray streamedReplyVerb;
    int streamedReplyLines = 0;
    /// Control connections accepted.
    int accepted = 0;
    /// Files by their name's wire bytes, for RETR.
    std::map<QByteArray, QByteArray> files;
    /// RETR sends only the first half of a file, then closes the data connection.
    bool cutHalfWay = false;
    /// After a cut, "226" instead of "426".
    bool cutReplyOk = false;
    /// RETR sends the first half of a file, then nothing more, the connection left open.
    bool stallHalfWay = false;
    /// STOR takes the data connection but never reads from it.
    bool stallReceive = false;
    /// STOR of a name starting with a dot gets "553", as servers that forbid hidden files do.
    bool refuseHiddenStor = false;
    QByteArray pwd = "/";
    /// Every line received, as bytes.
    QList<QByteArray> commands;
    /// Bytes received by STOR, by name.
    std::map<QByteArray, QByteArray> stored;

    bool Received(const QByteArray &verb) const
    {
        for (const QByteArray &c : commands)
            if (c.startsWith(verb))
                return true;
        return false;
    }

private:
    void Accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            m_control = s;
            ++accepted;
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            if (!greeting.isEmpty())
                s->write(greeting);
        }
    }

    void Read(QTcpSocket *s)
    {
        while (s->canReadLine()) {
            QByteArray line = s->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            commands.append(line);
            Answer(s, line);
        }
    }

    void Answer(QTcpSocket *s, const QByteArray &line)
    {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1);
        if (!streamedReplyVerb.isEmpty() && verb == streamedReplyVerb) {
            StreamReply(s, verb);
            return;
        }
        if (auto it = replies.find(verb); it != replies.end()) {
            if (!it->second.isEmpty())
                s->write(it->second);
            return;
        }
        if (verb == "USER")
            s->write("331 Password required.\r\n");
        else if (verb == "PASS")
            s->write("230 Logged in.\r\n");
        else if (verb == "TYPE" || verb == "OPTS")
            s->write("200 OK.\r\n");
        else if (verb == "SYST")
            s->write("215 UNIX Type: L8\r\n");
        else if (verb == "FEAT")
            s->write("211-Features:\r\n MDTM\r\n211 End\r\n");
        else if (verb == "PWD")
            s->write("257 \"" + pwd + "\" is the current directory.\r\n");
        else if (verb == "CWD")
            s->write("250 OK.\r\n");
        else if (verb == "PORT") {
            const QList<QByteArray> p = arg.split(',');
            if (p.size() == 6) {
                m_dataHost =
                    QHostAddress(QString::fromLatin1(p[0] + '.' + p[1] + '.' + p[2] + '.' + p[3]));
                m_dataPort = static_cast<quint16>(p[4].toInt() * 256 + p[5].toInt());
            }
            s->write("200 PORT OK.\r\n");
        } else if (verb == "LIST" && streamedListing > 0) {
            StreamListing(s);
        } else if (verb == "LIST") {
            SendData(s, listing, false);
        } else if (verb == "RETR") {
            auto it = files.find(arg);
            if (it == files.end()) {
                s->write("550 No such file.\r\n");
                return;
            }
            SendData(s, it->second, cutHalfWay || stallHalfWay);
        } else if (verb == "STOR" && refuseHiddenStor && arg.startsWith('.')) {
            s->write("553 Prohibited file name.\r\n");
        } else if (verb == "STOR") {
            Receive(s, arg);
        } else if (verb == "ABOR") {
            s->write("225 No transfer to abort.\r\n");
        } else if (verb == "QUIT") {
            s->write("221 Bye.\r\n");
            s->disconnectFromHost();
        } else if (verb == "DELE" || verb == "RMD") {
            s->write("250 Done.\r\n");
        } else if (verb == "MKD") {
            s->write("257 \"" + arg + "\" created.\r\n");
        } else {
            s->write("500 Unknown command.\r\n");
        }
    }

    void StreamListing(QTcpSocket *s)
    {
        s->write("150 Here comes the listing.\r\n");
        auto *d = new QTcpSocket(this);
        QPointer<QTcpSocket> control(s);
        const QByteArray line =
            "-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 " + QByteArray(16000, 'x') + "\r\n";
        auto sent = std::make_shared<qint64>(0);
        auto more = [this, d, line, sent] {
            while (d->bytesToWrite() < (1 << 20) && *sent < streamedListing) {
                d->write(line);
                *sent += line.size();
            }
            if (*sent >= streamedListing && d->bytesToWrite() == 0)
                d->disconnectFromHost();
        };
        QObject::connect(d, &QTcpSocket::connected, this, more);
        QObject::connect(d, &QTcpSocket::bytesWritten, this, more);
        QObject::connect(d, &QTcpSocket::disconnected, this, [d, control] {
            if (control)
                control->write("226 Transfer complete.\r\n");
            d->deleteLater();
        });
        d->connectToHost(m_dataHost, m_dataPort);
    }

    void StreamReply(QTcpSocket *s, const QByteArray &verb)
    {
        const QByteArray code = verb == "FEAT" ? "211" : "250";
        auto left = std::make_shared<int>(streamedReplyLines);
        QPointer<QTcpSocket> control(s);
        auto more = [control, code, left] {
            if (!control)
                return;
            while (control->bytesToWrite() < (1 << 20) && *left > 0) {
                control->write(
                    (*left == 1 ? code + " End" : code + "-line " + QByteArray::number(*left)) +
                    "\r\n");
                --*left;
            }
        };
        m_streamConnection = QObject::connect(s, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    void SendData(QTcpSocket *s, const QByteArray &data, bool cut)
    {
        s->write("150 Opening data connection (" + QByteArray::number(data.size()) +
                 " bytes).\r\n");
        auto *d = new QTcpSocket(this);
        const QByteArray part = cut ? data.left(data.size() / 2) : data;
        QPointer<QTcpSocket> control(s);
        const bool stall = stallHalfWay;
        QObject::connect(d, &QTcpSocket::connected, this, [d, part, stall] {
            d->write(part);
            if (!stall)
                d->disconnectFromHost();
        });
        const bool fail = cut && !cutReplyOk;
        QObject::connect(d, &QTcpSocket::disconnected, this, [d, control, fail] {
            if (control)
                control->write(fail ? "426 Connection closed; transfer aborted.\r\n"
                                    : "226 Transfer complete.\r\n");
            d->deleteLater();
        });
        d->connectToHost(m_dataHost, m_dataPort);
    }

    void Receive(QTcpSocket *s, const QByteArray &name)
    {
        s->write("150 Ready to receive.\r\n");
        auto *d = new QTcpSocket(this);
        stored[name].clear();
        if (stallReceive) {
            // Qt stops reading from the system once this small buffer is full.
            d->setReadBufferSize(1);
            d->connectToHost(m_dataHost, m_dataPort);
            return;
        }
        QPointer<QTcpSocket> control(s);
        QObject::connect(d, &QTcpSocket::readyRead, this,
                         [this, d, name] { stored[name] += d->readAll(); });
        QObject::connect(d, &QTcpSocket::disconnected, this, [this, d, control, name] {
            stored[name] += d->readAll();
            if (control)
                control->write("226 Transfer complete.\r\n");
            d->deleteLater();
        });
        d->connectToHost(m_dataHost, m_dataPort);
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_control;
    QMetaObject::Connection m_streamConnection;
    QHostAddress m_dataHost;
    quint16 m_dataPort = 0;
};
