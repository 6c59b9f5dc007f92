#pragma once

#include "ftp/FtpListing.h"
#include "ftp/TFtpClient.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;
class QTimer;

/// One SFTP connection (libssh) whose network calls run on a thread of its own: every operation
/// returns at once and ends with Finished() on the caller's thread, so the window never waits on
/// the server. One operation at a time: Busy() says when one is under way.
class TSftpClient : public QObject
{
    Q_OBJECT
public:
    enum TOperation { opConnect, opList, opGet, opPut, opDelete, opRemoveDir, opMakeDir };

    explicit TSftpClient(QObject *parent = nullptr);
    /// Ends the connection at once (its socket is shut) and waits for the thread.
    ~TSftpClient() override;

    QString Host;
    int Port = 22;
    QString Username;
    /// Tried as the password and as the pass phrase of an encrypted key; never logged.
    QString Password;
    int ConnectTimeout = 15000;
    /// A server silent for longer than this (ms) while an operation waits on it: the operation
    /// fails with "Сервер не отвечает." and the connection is closed. 0 waits for ever. The
    /// time a question waits for the user does not count.
    int ReadTimeout = 60000;
    /// Server keys: empty means ~/.ssh/known_hosts of $HOME, as ssh keeps them.
    QString KnownHostsFile;
    /// Asked on this object's thread (the worker waits meanwhile) when the server's key is not in
    /// the known hosts: true trusts it and adds it there. Without it such a key is refused.
    std::function<bool(const QString &question)> TrustHostKey;

    /// True from a successful Connect until Disconnect or a lost connection.
    bool Connected() const { return m_connected; }
    /// True while an operation is under way; another one is refused.
    bool Busy() const { return m_busy; }
    /// The server's folder of the last listing, as text.
    QString CurrentDir() const { return m_currentDir; }

    /// Connection, host key check, login (agent and keys, then the password), SFTP start and
    /// the home folder: Security(), then Finished(opConnect).
    void Connect();
    /// Enters \a folder (absolute, or relative to the current folder, ".." going up) and lists
    /// it: Listed(), then Finished(opList). With \a mayBeFile a name that is no folder (a link to
    /// a file) gives IsFile() instead of an error. A listing longer than
    /// TFtpClient::MaxListingSize is a server gone wrong: the connection is closed.
    void List(const TFtpName &folder, bool mayBeFile = false);
    /// Downloads \a name of the current folder into \a localPath, which takes the file only once
    /// it is whole; the target rules are those of TFtpClient::Get.
    void Get(const TFtpName &name, const QString &localPath);
    /// Uploads \a localPath as \a name of the current folder, under a temporary name beside it
    /// until it is whole.
    void Put(const QString &localPath, const TFtpName &name);
    void Delete(const TFtpName &name);
    void RemoveDir(const TFtpName &name);
    void MakeDir(const TFtpName &name);
    /// Stops the operation under way; it ends with Finished() and "Operation aborted.".
    void Abort();
    /// Ends the connection at once; an operation under way ends with Finished() and an error.
    void Disconnect();

    /// The text of an aborted operation's error.
    static QString AbortedText();

signals:
    void Status(const QString &text);
    /// How the login went: the server's key and its standing, the cipher, the login's kind.
    void Security(const QString &text);
    void Listed(const QString &folder, const std::vector<TFtpEntry> &entries);
    /// The name given to List with mayBeFile is a file.
    void IsFile(const TFtpName &name);
    void WorkBegin(int mode, qint64 maximum);
    void Work(int mode, qint64 count);
    void WorkEnd(int mode);
    /// The end of an operation: \a error is empty on success.
    void Finished(int operation, const QString &error);
    /// The connection closed, for whatever reason.
    void Disconnected();

public:
    class TWork;

private:
    /// Runs \a job on the worker thread as \a operation; its thrown error or "" comes back by
    /// Finished().
    void Post(int operation, std::function<void(TWork &)> job);
    void Done(int operation, const QString &error, bool connected);
    /// The silence watch: closes the connection when the worker saw no traffic for ReadTimeout.
    void WatchSilence();

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    std::shared_ptr<TWork> m_work;
    bool m_connected = false;
    bool m_busy = false;
    bool m_timedOut = false;
    QTimer *m_silence = nullptr;
    QString m_currentDir;
};
