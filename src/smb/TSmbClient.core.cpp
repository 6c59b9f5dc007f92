#include "smb/TSmbClient.h"
#include "platform/Attributes.h"
#include "smb/SmbWire.h"
#include "smb/SmbWorkers.h"

#include <QHash>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>

using namespace SmbWire;

namespace {

std::mutex g_loginMutex;
TSmbAskLogin g_ask;
struct TLogin
{
    QString user;
    QString password;
};
QHash<QString, TLogin> g_logins; // by lower-case host name, for this run only

std::optional<TLogin> KnownLogin(const QString &host)
{
    std::lock_guard lock(g_loginMutex);
    const auto it = g_logins.constFind(host.toLower());
    if (it == g_logins.constEnd())
        return std::nullopt;
    return *it;
}

/// Host and share of "smb://host/share/...".
void SplitUrl(const QString &url, QString &host, QString &share)
{
    const QStringList parts = url.mid(6).split(QLatin1Char('/'));
    host = parts.value(0);
    share = parts.value(1);
}

bool HostNameResolves(const QString &host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (found)
        ::freeaddrinfo(found);
    // A name server that cannot be reached finds nothing either (EAI_AGAIN).
    return rc == 0;
}

/// What happened, in words: libsmbclient says "refused" for a host that does not exist and for
/// IPC$ as well, and "invalid argument" for a share of a host that does not exist.
QString FailureReason(const QString &url, int err)
{
    if (err == ECONNREFUSED || err == EINVAL) {
        QString host, share;
        SplitUrl(url, host, share);
        if (!host.isEmpty() && !HostNameResolves(host))
            return QStringLiteral("компьютер %1 не найден").arg(host);
        if (share.compare(QLatin1String("IPC$"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("%1 — служебный ресурс, а не папка с файлами").arg(share);
        if (err == ECONNREFUSED)
            return QStringLiteral("компьютер %1 отказал в соединении").arg(host);
    }
    return SystemErrorText(err);
}

[[noreturn]] void Fail(const QString &what, const QString &url, int err)
{
    const int e = err ? err : EIO;
    throw ESmbError(QStringLiteral("%1 %2: %3").arg(what, url, FailureReason(url, e)), e);
}

bool IsRefusal(int err)
{
    return err == EACCES || err == EPERM;
}

std::atomic<quint64> g_nextContext{1};

/// What a file's open reads at once: a small file whole, in the open's exchange.
constexpr qint64 ReadAhead = 1 << 20;

/// A reader of an answer's fields after its error number.
struct TAnswer
{
    QByteArray head;
    int err = 0;
    QDataStream in;
    explicit TAnswer(QByteArray h)
        : head(std::move(h))
        , in(head)
    {
        in.setVersion(QDataStream::Qt_6_0);
        qint32 e = EPROTO;
        in >> e;
        err = in.status() == QDataStream::Ok ? e : EPROTO;
    }
};

QDateTime FromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace

void SetSmbAskLogin(TSmbAskLogin ask)
{
    std::lock_guard lock(g_loginMutex);
    g_ask = std::move(ask);
}

void ForgetSmbLogins()
{
    std::lock_guard lock(g_loginMutex);
    g_logins.clear();
}

/// The client's side: its context number (the same in every worker), its logins and the call
/// that Abort ends.
struct TSmbClient::TState
{
    int timeoutMs = 5000;
    bool askLogin = true;
    quint64 context = g_nextContext++;

    std::mutex mutex; // guards current, calls and used
    std::shared_ptr<TSmbChannel> current;
    std::atomic<bool> aborted{false};
    /// Calls of the interface under way (TCallScope): an Abort between two of their exchanges
    /// ends the next one at once instead of being lost.
    int calls = 0;
    std::map<TSmbChannel *, std::shared_ptr<TSmbChannel>> used;
    /// The hosts where this client left times to the second worker.
    std::map<TSmbChannel *, std::shared_ptr<TSmbChannel>> timed;
    /// The login each host last took, by lower-case name: what the second worker offers.
    QHash<QString, std::pair<QByteArray, QByteArray>> taken;

    /// Waits until the times set for later on \a channel's host have been set, so that what
    /// comes next sees them.
    void AwaitTimes(const std::shared_ptr<TSmbChannel> &channel);

    /// Runs one exchange on \a channel: \a head (and \a size bytes of \a data) out, then, when
    /// the operation has one, the answer's head back; \a readData takes the answer's data.
    /// \a generation, when set, is the worker the call belongs to (an open file's).
    QByteArray Exchange(const std::shared_ptr<TSmbChannel> &channel,
                        TOp op,
                        const QByteArray &head,
                        const char *data = nullptr,
                        qint64 size = 0,
                        quint64 generation = 0,
                        const std::function<bool(int fd, quint32 size)> &readData = {});
};

namespace {
/// One call of the client's interface, which may take several exchanges.
class TCallScope
{
public:
    template <typename TClientState>
    explicit TCallScope(TClientState &state)
        : m_mutex(state.mutex)
        , m_calls(state.calls)
        , m_aborted(state.aborted)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
    }
    ~TCallScope()
    {
        std::lock_guard lock(m_mutex);
        // An Abort that came after the last exchange ended is for no later call.
        if (--m_calls == 0)
            m_aborted = false;
    }
    TCallScope(const TCallScope &) = delete;
    TCallScope &operator=(const TCallScope &) = delete;

private:
    std::mutex &m_mutex;
    int &m_calls;
    std::atomic<bool> &m_aborted;
};
} // namespace

QByteArray TSmbClient::TState::Exchange(const std::shared_ptr<TSmbChannel> &channel,
                                        TOp op,
                                        const QByteArray &head,
                                        const char *data,
                                        qint64 size,
                                        quint64 generation,
                                        const std::function<bool(int, quint32)> &readData)
{
    TSmbChannel &ch = *channel;
    const auto lost = [&] {
        return ESmbError(QStringLiteral("Соединение с компьютером %1 прервано").arg(ch.host),
                         ECONNRESET);
    };
    const auto cancelled = [&] {
        return ESmbError(QStringLiteral("Операция на компьютере %1 прервана").arg(ch.host),
                         ECANCELED);
    };
    {
        std::lock_guard lock(mutex);
        current = channel;
        if (used.emplace(channel.get(), channel).second) {
            std::lock_guard channelLock(ch.mutex);
            ++ch.clients;
        }
    }
    const auto leave = [&] {
        std::lock_guard lock(mutex);
        current.reset();
        if (calls == 0)
            aborted = false;
    };
    int fd = -1;
    quint64 ran = 0;
    std::vector<QByteArray> posted;
    {
        std::unique_lock lock(ch.mutex);
        ch.idle.wait(lock, [&] { return !ch.busy || aborted; });
        if (aborted) {
            lock.unlock();
            leave();
            throw cancelled();
        }
        if (generation && generation != ch.generation) {
            lock.unlock();
            leave();
            throw lost();
        }
        if (const int err = ch.Start()) {
            lock.unlock();
            leave();
            throw ESmbError(
                QStringLiteral("Не удалось запустить %1 для компьютера %2: %3")
                    .arg(QString::fromLocal8Bit(SmbWorkerPath()), ch.host, SystemErrorText(err)),
                err);
        }
        ch.busy = true;
        ch.caller = this;
        fd = ch.fd;
        ran = ch.generation;
        posted.swap(ch.posted);
    }
    bool ok = true;
    for (const QByteArray &p : posted)
        ok = ok && SendFrame(fd, p);
    ok = ok && SendFrame(fd, head, data, size);
    QByteArray answer;
    if (ok && Answers(op)) {
        quint32 dataSize = 0;
        ok = ReceiveHead(fd, answer, dataSize);
        if (ok && readData)
            ok = readData(fd, dataSize);
        else if (ok && dataSize)
            ok = false;
    }
    bool wasAborted = false;
    {
        std::lock_guard lock(ch.mutex);
        wasAborted = aborted;
        // A worker that failed, or that Abort killed even when its answer came, is gone.
        if (ch.generation == ran && (!ok || wasAborted))
            ch.Drop();
        ch.busy = false;
        ch.caller = nullptr;
        ch.lastUsed = std::chrono::steady_clock::now();
        ch.idle.notify_all();
    }
    leave();
    if (!ok)
        throw wasAborted ? cancelled() : lost();
    // A failure the worker told as the stop came (its own time-out on a silent host, say) is
    // the stop.
    if (wasAborted && !answer.isEmpty() && TAnswer(answer).err)
        throw cancelled();
    return answer;
}

void TSmbClient::TState::AwaitTimes(const std::shared_ptr<TSmbChannel> &channel)
{
    std::shared_ptr<TSmbChannel> side;
    quint64 posted = 0;
    {
        std::lock_guard lock(channel->mutex);
        if (channel->timesDone >= channel->timesPosted || !channel->side)
            return;
        side = channel->side;
        posted = channel->timesPosted;
    }
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    Begin(out, TOp::Sync);
    try {
        Exchange(side, TOp::Sync, head);
    } catch (const ESmbError &e) {
        // A second worker that died took its times with it; there is nothing to wait for.
        if (e.ErrorNumber() != ECONNRESET)
            throw;
    }
    std::lock_guard lock(channel->mutex);
    channel->timesDone = std::max(channel->timesDone, posted);
}

TSmbClient::TSmbClient(int timeoutMs, bool askLogin)
    : m_state(std::make_unique<TState>())
{
    m_state->timeoutMs = timeoutMs;
    m_state->askLogin = askLogin;
}

TSmbClient::~TSmbClient()
{
    // The times this client left to the second worker are set before it goes: a copy is whole
    // when its client ends.
    for (const auto &[key, channel] : m_state->timed) {
        try {
            m_state->AwaitTimes(channel);
        } catch (const ETavrixError &) {
        }
    }
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    Begin(out, TOp::FreeContext) << m_state->context;
    for (auto &[key, channel] : m_state->used) {
        std::lock_guard lock(channel->mutex);
        --channel->clients;
        channel->Post(head);
    }
}

void TSmbClient::Abort()
{
    TState &s = *m_state;
    std::lock_guard lock(s.mutex);
    if (!s.current) {
        // Between two exchanges of a call: the next one ends it.
        if (s.calls > 0)
            s.aborted = true;
        return;
    }
    s.aborted = true;
    TSmbChannel &ch = *s.current;
    std::lock_guard channelLock(ch.mutex);
    // The worker of a call in flight goes, which ends the call at once; a call still waiting
    // for its turn just stops waiting.
    if (ch.busy && ch.caller == &s && ch.pid > 0)
        ::kill(ch.pid, SIGKILL);
    ch.idle.notify_all();
}

/// Sends one share call with the login stages: the host's kept login (else anonymous), guest,
/// then asked; a refusal moves on to the next one and tries again on fresh connections.
/// Returns the last answer's head; \a err is its errno, 0 on success.
QByteArray TSmbClient::Call(const QString &url,
                            const QByteArray &request,
                            int &err,
                            bool awaitTimes,
                            int lane,
                            QByteArray *data)
{
    TCallScope scope(*m_state);
    QString host, share;
    SplitUrl(url, host, share);
    const std::shared_ptr<TSmbChannel> channel = SmbChannelOf(host, lane);
    if (awaitTimes)
        m_state->AwaitTimes(channel);
    QDataStream peek(request);
    quint8 code = 0;
    peek >> code;
    const TOp op = TOp(code);
    const QByteArray tail = request.mid(1);

    enum Stage { Known, Anonymous, Guest, Asked } stage = Anonymous;
    QString user, password;
    if (const auto known = KnownLogin(host)) {
        stage = Known;
        user = known->user;
        password = known->password;
    } else if (lane) {
        // The second worker offers first what the first one was let in with.
        std::lock_guard lock(m_state->mutex);
        const auto it = m_state->taken.constFind(host.toLower());
        if (it != m_state->taken.constEnd() && !it->first.isEmpty()) {
            stage = Known;
            user = QString::fromUtf8(it->first);
            password = QString::fromUtf8(it->second);
        }
    }
    bool purge = false;
    for (;;) {
        const QByteArray offeredUser = stage == Guest       ? QByteArray("guest")
                                       : stage == Anonymous ? QByteArray()
                                                            : user.toUtf8();
        const QByteArray offeredPassword =
            stage == Known || stage == Asked ? password.toUtf8() : QByteArray();
        QByteArray head;
        {
            QDataStream out(&head, QIODevice::WriteOnly);
            Begin(out, op) << m_state->context << qint32(m_state->timeoutMs) << offeredUser
                           << offeredPassword << purge;
        }
        head += tail;
        QByteArray answer =
            m_state->Exchange(channel, op, head, nullptr, 0, 0, [&](int fd, quint32 size) {
                if (!data)
                    return size == 0;
                data->resize(qsizetype(size));
                return ReceiveData(fd, data->data(), size);
            });
        {
            QDataStream in(answer);
            in.setVersion(QDataStream::Qt_6_0);
            qint32 e = EPROTO;
            in >> e;
            err = in.status() == QDataStream::Ok ? e : EPROTO;
        }
        if (!IsRefusal(err)) {
            if (!err) {
                std::lock_guard lock(m_state->mutex);
                m_state->taken.insert(host.toLower(), std::pair{offeredUser, offeredPassword});
            }
            if (!err && stage == Asked) {
                std::lock_guard lock(g_loginMutex);
                g_logins.insert(host.toLower(), TLogin{user, password});
            }
            return answer;
        }
        if (stage == Known) {
            stage = Anonymous;
        } else if (stage == Anonymous) {
            stage = Guest;
        } else {
            TSmbAskLogin ask;
            {
                std::lock_guard lock(g_loginMutex);
                ask = g_ask;
            }
            QString typed = stage == Asked ? user : QString();
            QString typedPassword;
            if (!m_state->askLogin || !ask || !ask(host, share, typed, typedPassword))
                return answer;
            stage = Asked;
            user = typed;
            password = typedPassword;
        }
        // A refused login may sit in the connection cache; the next try must connect anew.
        purge = true;
    }
}

QByteArray TSmbClient::EncodeUrl(const QString &url)
{
    QString rest = url;
    if (rest.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive))
        rest = rest.mid(6);
    QByteArray out("smb://");
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
}

namespace {
/// A share call's request: the operation, then the encoded URL and the call's own fields.
struct TRequest
{
    QByteArray bytes;
    QDataStream out;
    TRequest(TOp op, const QString &url)
        : out(&bytes, QIODevice::WriteOnly)
    {
        Begin(out, op) << TSmbClient::EncodeUrl(url);
    }
};

[[noreturn]] void Garbled(const QString &url)
{
    QString host, share;
    SplitUrl(url, host, share);
    throw ESmbError(QStringLiteral("Компьютер %1 прислал непонятный ответ: %2").arg(host, url),
                    EPROTO);
}
} // namespace

QList<TSmbEntry> TSmbClient::List(const QString &url)
{
    QString host, share;
    SplitUrl(url, host, share);
    TRequest request(TOp::List, url);
    request.out << share.isEmpty();
    int err = 0;
    TAnswer answer(Call(url, request.bytes, err));
    if (err)
        Fail(QStringLiteral("Не удалось прочитать папку"), url, err);
    quint32 count = 0;
    answer.in >> count;
    QList<TSmbEntry> entries;
    entries.reserve(qsizetype(qMin<quint32>(count, 1u << 20)));
    for (quint32 i = 0; i < count && answer.in.status() == QDataStream::Ok; ++i) {
        TSmbEntry e;
        qint64 ms = 0;
        quint32 attrs = 0;
        answer.in >> e.name >> e.size >> ms >> attrs >> e.isFolder;
        e.modified = share.isEmpty() ? QDateTime() : FromMs(ms);
        e.attributes = attrs;
        entries.append(std::move(e));
    }
    if (answer.in.status() != QDataStream::Ok)
        Garbled(url);
    return entries;
}

QStringList TSmbClient::Shares(const QString &hostUrl)
{
    QString url = hostUrl;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    QStringList names;
    for (const TSmbEntry &e : List(url))
        names.append(e.name);
    return names;
}

std::optional<TSmbEntry> TSmbClient::Stat(const QString &url)
{
    int err = 0;
    TAnswer answer(Call(url, TRequest(TOp::Stat, url).bytes, err));
    if (err == ENOENT || err == ENOTDIR)
        return std::nullopt;
    if (err)
        Fail(QStringLiteral("Не удалось прочитать свойства"), url, err);
    bool folder = false;
    qint64 size = 0, ms = 0;
    quint32 mode = 0;
    quint64 inode = 0;
    answer.in >> folder >> size >> ms >> mode >> inode;
    if (answer.in.status() != QDataStream::Ok)
        Garbled(url);
    TSmbEntry e;
    QString rest = url;
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    e.name = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
    e.isFolder = folder;
    e.size = e.isFolder ? 0 : size;
    e.modified = FromMs(ms);
    e.fileId = inode;
    // libsmbclient folds the DOS bits into the mode: no owner write is read-only, the owner's,
    // group's and others' execute bits are archive, system and hidden.
    e.attributes = (e.isFolder ? 0x10 : 0) | ((mode & S_IWUSR) ? 0 : 0x01) |
                   ((mode & S_IXUSR) ? 0x20 : 0) | ((mode & S_IXGRP) ? 0x04 : 0) |
                   ((mode & S_IXOTH) ? 0x02 : 0);
    return e;
}

bool TSmbClient::IsFolder(const QString &url)
{
    const auto e = Stat(url);
    return e && e->isFolder;
}

/// An open file: the worker it lives in and its number there.
struct TSmbFile::TState
{
    TSmbClient *owner = nullptr;
    TSmbClient::TState *client = nullptr;
    std::shared_ptr<TSmbChannel> channel;
    quint64 generation = 0;
    quint32 handle = 0;
    QString url;
    bool open = true;
    /// The first bytes, read with the open; the handle stands after them.
    QByteArray ahead;
    qint64 aheadAt = 0;
    /// Where the next write goes, and how much was written.
    qint64 position = 0;
    qint64 written = 0;
    /// A big file is written through two handles, the second in the host's second worker: two
    /// connections, so one chunk goes to the server while the other is written there.
    bool forWriting = false;
    bool sideTried = false;
    std::shared_ptr<TSmbChannel> side;
    quint64 sideGeneration = 0;
    quint32 sideHandle = 0;
    bool nextOnSide = false;

    QByteArray Head(TOp op, quint32 of = 0) const
    {
        QByteArray head;
        QDataStream out(&head, QIODevice::WriteOnly);
        Begin(out, op) << (of ? of : handle);
        return head;
    }
    /// Throws the failure an answer to a call on the file tells, if any.
    void Check(TAnswer &answer, const QString &what) const
    {
        bool ofWrite = false;
        answer.in >> ofWrite;
        if (answer.in.status() != QDataStream::Ok)
            Garbled(url);
        if (answer.err)
            Fail(ofWrite ? QStringLiteral("Не удалось записать файл") : what, url, answer.err);
    }
};

TSmbFile::TSmbFile(std::unique_ptr<TState> state)
    : m_state(std::move(state))
{}

/// Waits until the second handle's writes have run; their failure is the file's.
void TSmbFile::AwaitSecondHandle()
{
    TState &s = *m_state;
    if (!s.side)
        return;
    TAnswer answer(s.client->Exchange(s.side, TOp::Fstat, s.Head(TOp::Fstat, s.sideHandle), nullptr,
                                      0, s.sideGeneration));
    bool ofWrite = false;
    answer.in >> ofWrite;
    if (ofWrite)
        Fail(QStringLiteral("Не удалось записать файл"), s.url, answer.err);
}

std::unique_ptr<TSmbFile> TSmbClient::OpenedFile(const QString &url,
                                                 QByteArray answerBytes,
                                                 QByteArray ahead,
                                                 bool forWriting)
{
    TAnswer answer(std::move(answerBytes));
    auto state = std::make_unique<TSmbFile::TState>();
    answer.in >> state->handle;
    if (answer.in.status() != QDataStream::Ok)
        Garbled(url);
    QString host, share;
    SplitUrl(url, host, share);
    state->owner = this;
    state->client = m_state.get();
    state->channel = SmbChannelOf(host);
    {
        std::lock_guard lock(state->channel->mutex);
        state->generation = state->channel->generation;
    }
    state->url = url;
    state->ahead = std::move(ahead);
    state->forWriting = forWriting;
    return std::unique_ptr<TSmbFile>(new TSmbFile(std::move(state)));
}

std::unique_ptr<TSmbFile> TSmbClient::OpenRead(const QString &url)
{
    TRequest request(TOp::Open, url);
    request.out << qint32(O_RDONLY) << quint32(0) << ReadAhead;
    int err = 0;
    QByteArray ahead;
    QByteArray answer = Call(url, request.bytes, err, true, 0, &ahead);
    if (err)
        Fail(QStringLiteral("Не удалось открыть файл"), url, err);
    return OpenedFile(url, std::move(answer), std::move(ahead), false);
}

std::unique_ptr<TSmbFile> TSmbClient::OpenWrite(const QString &url, bool append, bool exclusive)
{
    TCallScope scope(*m_state);
    const int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : append ? 0 : O_TRUNC);
    TRequest request(TOp::Open, url);
    request.out << qint32(flags) << quint32(0644) << qint64(0);
    int err = 0;
    // A new file's name is no name whose time waits to be set.
    QByteArray answer = Call(url, request.bytes, err, !exclusive);
    if (err)
        Fail(QStringLiteral("Не удалось создать файл"), url, err);
    auto file = OpenedFile(url, std::move(answer), {}, true);
    {
        QString host, share;
        SplitUrl(url, host, share);
        // The second worker takes half of a big file and the new file's time: started now, it
        // is ready by then.
        const std::shared_ptr<TSmbChannel> side = SmbChannelOf(host, 1);
        std::lock_guard lock(side->mutex);
        if (!side->busy)
            side->Start();
    }
    if (append) {
        const auto e = Stat(url);
        file->Seek(e ? e->size : 0);
    }
    return file;
}

void TSmbClient::MakeFolder(const QString &url)
{
    int err = 0;
    Call(url, TRequest(TOp::MakeFolder, url).bytes, err, false);
    if (err)
        Fail(QStringLiteral("Не удалось создать папку"), url, err);
}

void TSmbClient::Rename(const QString &from, const QString &to, bool replace)
{
    TCallScope scope(*m_state);
    // SMB renames replace an existing file; a file manager must not lose it unless told to.
    if (!replace && Exists(to))
        Fail(QStringLiteral("Не удалось переименовать"), from, EEXIST);
    TRequest request(TOp::Rename, from);
    request.out << EncodeUrl(to);
    int err = 0;
    Call(from, request.bytes, err);
    if (err)
        Fail(QStringLiteral("Не удалось переименовать"), from, err);
}

void TSmbClient::Delete(const QString &url)
{
    Remove(url, IsFolder(url));
}

void TSmbClient::Remove(const QString &url, bool folder)
{
    int err = 0;
    Call(url, TRequest(folder ? TOp::Rmdir : TOp::Unlink, url).bytes, err);
    if (err)
        Fail(QStringLiteral("Не удалось удалить"), url, err);
}

void TSmbClient::DeleteTree(const QString &url, const std::function<bool()> &step)
{
    TCallScope scope(*m_state);
    QString path = url;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A share or a host is no entry to delete: the walk would empty the whole share.
    if (path.mid(6).count(QLatin1Char('/')) < 2)
        Fail(QStringLiteral("Не удалось удалить"), path, EPERM);
    if (const auto e = Stat(path))
        DeleteTreeOf(path, *e, step);
}

void TSmbClient::DeleteTreeOf(const QString &url,
                              const TSmbEntry &entry,
                              const std::function<bool()> &step)
{
    try {
        if (entry.attributes & faReadOnly)
            SetAttributes(url, entry.attributes & ~unsigned(faReadOnly));
        if (entry.isFolder) {
            // The listing carries each entry's facts, so nothing inside is asked twice.
            const QString base = url + QLatin1Char('/');
            for (const TSmbEntry &e : List(base))
                DeleteTreeOf(base + e.name, e, step);
        }
        Remove(url, entry.isFolder);
    } catch (const ESmbError &e) {
        if (e.ErrorNumber() != ENOENT)
            throw;
        return;
    }
    if (step && !step())
        throw ESmbError(QStringLiteral("Удаление прервано: %1").arg(url), ECANCELED);
}

void TSmbClient::SetModified(const QString &url, const QDateTime &time, bool keepAttributes)
{
    TCallScope scope(*m_state);
    unsigned attributes = 0;
    if (keepAttributes)
        if (const auto e = Stat(url))
            attributes = e->attributes & 0x27;
    TRequest request(TOp::Utimes, url);
    request.out << time.toMSecsSinceEpoch();
    int err = 0;
    Call(url, request.bytes, err);
    if (err)
        Fail(QStringLiteral("Не удалось изменить время"), url, err);
    if (attributes)
        SetAttributes(url, attributes);
}

void TSmbClient::SetModifiedOfNew(const QString &url, const QDateTime &time)
{
    QString host, share;
    SplitUrl(url, host, share);
    const std::shared_ptr<TSmbChannel> channel = SmbChannelOf(host);
    const std::shared_ptr<TSmbChannel> side = SmbChannelOf(host, 1);
    std::pair<QByteArray, QByteArray> login;
    {
        std::lock_guard lock(m_state->mutex);
        login = m_state->taken.value(host.toLower());
    }
    QByteArray head;
    {
        QDataStream out(&head, QIODevice::WriteOnly);
        Begin(out, TOp::UtimesLater)
            << m_state->context << qint32(m_state->timeoutMs) << login.first << login.second
            << false << EncodeUrl(url) << time.toMSecsSinceEpoch();
    }
    {
        std::lock_guard lock(channel->mutex);
        channel->side = side;
    }
    m_state->Exchange(side, TOp::UtimesLater, head);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->timed.emplace(channel.get(), channel);
    }
    std::lock_guard lock(channel->mutex);
    ++channel->timesPosted;
}

void TSmbClient::SetAttributes(const QString &url, unsigned attributes)
{
    TRequest request(TOp::SetAttr, url);
    request.out << quint32(attributes & 0x27);
    int err = 0;
    Call(url, request.bytes, err);
    if (err)
        Fail(QStringLiteral("Не удалось изменить атрибуты"), url, err);
}

TSmbFile::~TSmbFile()
{
    TState &s = *m_state;
    if (!s.open)
        return;
    if (s.side) {
        std::lock_guard lock(s.side->mutex);
        if (s.side->generation == s.sideGeneration)
            s.side->Post(s.Head(TOp::Drop, s.sideHandle));
    }
    std::lock_guard lock(s.channel->mutex);
    if (s.channel->generation == s.generation)
        s.channel->Post(s.Head(TOp::Drop));
}

qint64 TSmbFile::Read(char *data, qint64 maxSize)
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    if (!s.open)
        Fail(QStringLiteral("Не удалось прочитать файл"), s.url, EBADF);
    if (s.aheadAt < s.ahead.size()) {
        const qint64 n = qMin(maxSize, s.ahead.size() - s.aheadAt);
        std::memcpy(data, s.ahead.constData() + s.aheadAt, size_t(n));
        s.aheadAt += n;
        return n;
    }
    QByteArray head = s.Head(TOp::Read);
    {
        QDataStream out(&head, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_0);
        out << qint64(qMin(maxSize, MaxChunk));
    }
    quint32 got = 0;
    TAnswer answer(s.client->Exchange(s.channel, TOp::Read, head, nullptr, 0, s.generation,
                                      [&](int fd, quint32 size) {
                                          got = size;
                                          return size <= maxSize && ReceiveData(fd, data, size);
                                      }));
    s.Check(answer, QStringLiteral("Не удалось прочитать файл"));
    return got;
}

namespace {
/// A file this long is written through two connections; a shorter one is not worth the second
/// handle's open.
constexpr qint64 TwoLanesFrom = 16 << 20;
/// The piece each connection takes in turn.
constexpr qint64 LanePiece = 4 << 20;
} // namespace

void TSmbFile::Write(const char *data, qint64 size)
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    if (!s.open)
        Fail(QStringLiteral("Не удалось записать файл"), s.url, EBADF);
    // Nothing comes back: a failed write is told by the next call on the file, Close at last.
    while (size > 0) {
        if (!s.sideTried && s.written + size >= TwoLanesFrom) {
            s.sideTried = true;
            s.owner->OpenSecondHandle(*this);
        }
        if (!s.side) {
            const qint64 n = qMin(size, MaxChunk);
            s.client->Exchange(s.channel, TOp::Write, s.Head(TOp::Write), data, n, s.generation);
            data += n;
            size -= n;
            s.position += n;
            s.written += n;
            continue;
        }
        // Pieces at their offsets, in turn through the two connections.
        const qint64 n = qMin(size, LanePiece - s.position % LanePiece);
        const bool onSide = s.nextOnSide;
        s.nextOnSide = !s.nextOnSide;
        QByteArray head = s.Head(TOp::WriteAt, onSide ? s.sideHandle : s.handle);
        {
            QDataStream out(&head, QIODevice::WriteOnly | QIODevice::Append);
            out.setVersion(QDataStream::Qt_6_0);
            out << s.position;
        }
        s.client->Exchange(onSide ? s.side : s.channel, TOp::WriteAt, head, data, n,
                           onSide ? s.sideGeneration : s.generation);
        data += n;
        size -= n;
        s.position += n;
        s.written += n;
    }
}

void TSmbClient::OpenSecondHandle(TSmbFile &file)
{
    TSmbFile::TState &s = *file.m_state;
    TRequest request(TOp::Open, s.url);
    request.out << qint32(O_WRONLY) << quint32(0644) << qint64(0);
    int err = 0;
    try {
        TAnswer answer(Call(s.url, request.bytes, err, false, 1));
        if (err)
            return; // one connection writes it all, as for a small file
        answer.in >> s.sideHandle;
        if (answer.in.status() != QDataStream::Ok || !s.sideHandle)
            return;
    } catch (const ESmbError &e) {
        if (e.ErrorNumber() == ECANCELED)
            throw;
        return;
    }
    QString host, share;
    SplitUrl(s.url, host, share);
    s.side = SmbChannelOf(host, 1);
    std::lock_guard lock(s.side->mutex);
    s.sideGeneration = s.side->generation;
}

/// Closes the second handle; its failed writes are the file's.
void TSmbFile::CloseSecondHandle()
{
    TState &s = *m_state;
    if (!s.side)
        return;
    const std::shared_ptr<TSmbChannel> side = std::move(s.side);
    s.side.reset();
    TAnswer answer(s.client->Exchange(side, TOp::Close, s.Head(TOp::Close, s.sideHandle), nullptr,
                                      0, s.sideGeneration));
    s.Check(answer, QStringLiteral("Не удалось записать файл"));
}

void TSmbFile::Seek(qint64 offset)
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    QByteArray head = s.Head(TOp::Seek);
    {
        QDataStream out(&head, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_0);
        out << offset;
    }
    // The handle stands after what was read with the open: from here on it is asked again.
    s.ahead.clear();
    s.aheadAt = 0;
    TAnswer answer(s.client->Exchange(s.channel, TOp::Seek, head, nullptr, 0, s.generation));
    s.Check(answer, QStringLiteral("Не удалось перейти в файле"));
    s.position = offset;
}

int TSmbFile::Fstat(qint64 &size, qint64 &ms)
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    s.client->AwaitTimes(s.channel);
    AwaitSecondHandle();
    TAnswer answer(
        s.client->Exchange(s.channel, TOp::Fstat, s.Head(TOp::Fstat), nullptr, 0, s.generation));
    bool ofWrite = false;
    answer.in >> ofWrite >> size >> ms;
    if (answer.in.status() != QDataStream::Ok)
        Garbled(s.url);
    if (ofWrite)
        Fail(QStringLiteral("Не удалось записать файл"), s.url, answer.err);
    return answer.err;
}

qint64 TSmbFile::Size()
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    qint64 size = 0, ms = 0;
    if (!Fstat(size, ms))
        return size;
    // A handle opened for writing only may refuse its own properties; the path does not.
    const auto e = s.owner->Stat(s.url);
    if (!e)
        Fail(QStringLiteral("Не удалось прочитать свойства"), s.url, ENOENT);
    return e->size;
}

bool TSmbFile::Facts(qint64 &size, QDateTime &modified)
{
    qint64 bytes = 0, ms = 0;
    if (Fstat(bytes, ms))
        return false;
    size = bytes;
    modified = FromMs(ms);
    return true;
}

void TSmbFile::Close()
{
    TCallScope scope(*m_state->client);
    TState &s = *m_state;
    if (!s.open)
        return;
    s.open = false;
    if (!s.forWriting) {
        // Closing what was only read loses nothing when it fails: nobody waits for it.
        std::lock_guard lock(s.channel->mutex);
        if (s.channel->generation == s.generation)
            s.channel->Post(s.Head(TOp::Drop));
        return;
    }
    try {
        CloseSecondHandle();
    } catch (const ESmbError &) {
        std::lock_guard lock(s.channel->mutex);
        if (s.channel->generation == s.generation)
            s.channel->Post(s.Head(TOp::Drop));
        throw;
    }
    TAnswer answer(
        s.client->Exchange(s.channel, TOp::Close, s.Head(TOp::Close), nullptr, 0, s.generation));
    s.Check(answer, QStringLiteral("Не удалось закрыть файл"));
}
