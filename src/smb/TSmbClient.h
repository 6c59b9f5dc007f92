#pragma once

#include "platform/Errors.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

/// One entry of a share folder, or one share of a host's share list.
struct TSmbEntry
{
    QString name;
    qint64 size = 0;
    QDateTime modified;
    /// The share's DOS bits (TAttrBit values: read-only, hidden, system, directory, archive).
    unsigned attributes = 0;
    bool isFolder = false;
    /// The server's number of the file (its inode on Samba), from Stat only; 0 when unknown.
    quint64 fileId = 0;
};

/// A failed call on a share: the text names the path and the server's reason.
class ESmbError : public ETavrixError
{
public:
    ESmbError(const QString &message, int errorNumber)
        : ETavrixError(message)
        , m_errorNumber(errorNumber)
    {}
    /// errno as libsmbclient mapped the server's status (EACCES, ENOENT, ETIMEDOUT, ...).
    int ErrorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

/// Asks for a user name and password for \a host (and \a share) after anonymous and guest were
/// refused; false when the user cancels. Called on the thread that made the call.
using TSmbAskLogin = std::function<bool(
    const QString &host, const QString &share, QString &user, QString &password)>;

/// Installs the question (empty: never ask). Logins it gives are kept per host for this run only.
void SetSmbAskLogin(TSmbAskLogin ask);
/// Forgets every kept login (for tests; the program keeps them until it ends).
void ForgetSmbLogins();

/// Ends every share worker (the program calls it when it quits); the next call starts anew.
void StopSmbWorkers();
/// The process id of \a host's worker (with \a lane 1: of its second one, which takes half of a
/// big file's writes and the times of new files), 0 when none runs (for tests).
qint64 SmbWorkerPid(const QString &host, int lane = 0);

class TSmbFile;

/// The smb:// folders, used from one thread at a time (Abort from any). The calls run in a
/// worker process of the host (one per host, shared by every client of the program), so a host
/// that hangs holds no other; a worker that dies fails its call ("Соединение с компьютером X
/// прервано") and the next call starts a new one. Paths are Tavrix texts
/// "smb://host/share/dir/name" (not percent-encoded). Every call is bounded by the timeout, so
/// a host that never answers fails with ETIMEDOUT instead of hanging. Failures throw ESmbError.
/// A share that refuses anonymous and guest asks the installed TSmbAskLogin (unless
/// \a askLogin is false), again after each refusal until it is cancelled.
class TSmbClient
{
public:
    explicit TSmbClient(int timeoutMs = 5000, bool askLogin = true);
    ~TSmbClient();
    TSmbClient(const TSmbClient &) = delete;
    TSmbClient &operator=(const TSmbClient &) = delete;

    /// A share folder's entries (without "." and ".."), or for "smb://host/" the host's shares
    /// in the host's order, each a folder (IPC$ and hidden "$" shares included).
    QList<TSmbEntry> List(const QString &url);
    /// The share names of "smb://host/" in the host's order.
    QStringList Shares(const QString &hostUrl);
    /// The entry's facts, or nothing when it does not exist; other failures throw.
    std::optional<TSmbEntry> Stat(const QString &url);
    bool Exists(const QString &url) { return Stat(url).has_value(); }
    bool IsFolder(const QString &url);

    std::unique_ptr<TSmbFile> OpenRead(const QString &url);
    /// Creates or empties the file; with \a append, keeps it and writes at its end (resume);
    /// with \a exclusive, only makes a new one (EEXIST when the name is taken).
    std::unique_ptr<TSmbFile>
    OpenWrite(const QString &url, bool append = false, bool exclusive = false);
    void MakeFolder(const QString &url);
    /// Renames within one share; an existing target is refused unless \a replace is set.
    void Rename(const QString &from, const QString &to, bool replace = false);
    /// Deletes a file or an empty folder, permanently.
    void Delete(const QString &url);
    /// Deletes a file or a folder with everything in it, permanently, read-only entries too
    /// (the share refuses those until the bit is cleared). What vanishes meanwhile counts as
    /// deleted. \a step runs after each deleted entry; when it returns false the walk stops with
    /// ECANCELED.
    void DeleteTree(const QString &url, const std::function<bool()> &step = {});
    /// Sets the modification time (the server keeps what its file system can hold). The share
    /// call clears the DOS bits; with \a keepAttributes they are put back.
    void SetModified(const QString &url, const QDateTime &time, bool keepAttributes = true);
    /// Sets the modification time of a file this program has just written (it has no DOS bits
    /// to keep) on a second worker of the host, without waiting: the next new file is written
    /// meanwhile. Every later call that looks at or changes entries waits for it first (writing
    /// a new file and making a folder do not), and so does the client's end. A failure is not
    /// told: the file keeps the time of its writing.
    void SetModifiedOfNew(const QString &url, const QDateTime &time);
    /// Sets the DOS bits read-only, hidden, system and archive as a whole.
    void SetAttributes(const QString &url, unsigned attributes);

    /// Ends or abandons the call in progress on another thread (its host's worker goes), which
    /// then fails with ECANCELED, also when the stop comes between two of its exchanges or as
    /// the worker tells a failure of its own; the next call works again. Safe from any thread.
    void Abort();

    /// libsmbclient's URL for a Tavrix smb:// text: each part percent-encoded.
    static QByteArray EncodeUrl(const QString &url);

private:
    friend class TSmbFile;
    struct TState;
    QByteArray Call(const QString &url,
                    const QByteArray &request,
                    int &err,
                    bool awaitTimes = true,
                    int lane = 0,
                    QByteArray *data = nullptr);
    void OpenSecondHandle(TSmbFile &file);
    /// The file an Open answered with: its handle on the host's worker as the worker is now.
    std::unique_ptr<TSmbFile>
    OpenedFile(const QString &url, QByteArray answer, QByteArray ahead, bool forWriting);
    void Remove(const QString &url, bool folder);
    void
    DeleteTreeOf(const QString &url, const TSmbEntry &entry, const std::function<bool()> &step);

    std::unique_ptr<TState> m_state;
};

/// An open file on a share. Read and Write throw ESmbError; Close reports a failed close.
class TSmbFile
{
public:
    ~TSmbFile();
    /// Bytes read into \a data, 0 at the end of the file.
    qint64 Read(char *data, qint64 maxSize);
    /// Writes all of \a data.
    void Write(const char *data, qint64 size);
    void Seek(qint64 offset);
    qint64 Size();
    /// The open file's size and modification time, asked on the handle (one call, no path
    /// lookup); false when the server does not tell.
    bool Facts(qint64 &size, QDateTime &modified);
    void Close();

private:
    friend class TSmbClient;
    struct TState;
    explicit TSmbFile(std::unique_ptr<TState> state);
    void AwaitSecondHandle();
    void CloseSecondHandle();
    /// Asks the handle for its size and modification time (ms since the epoch): the server's
    /// error number, 0 when it told.
    int Fstat(qint64 &size, qint64 &ms);
    std::unique_ptr<TState> m_state;
};
