/*
 * Runs SFTP operations through libssh on a worker thread. The client's methods copy their
 * arguments into a job and hand it to Post, which accepts one at a time; the job runs against
 * TWork, the owner of the session. Signals and progress return as queued calls through Deliver,
 * and Done comes after them to end the operation. Cancel may come from another thread: it raises
 * the generation, which ends jobs posted earlier, and shuts the socket to release a blocked call.
 * Connect has to succeed first, as the other operations fail without a session.
 */
#include "ftp/TSftpClient.h"
#include "ftp/TPartFile.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Get and Put compare their error with this text to tell a stop from a failure, so an abort has to
// be reported in exactly these words.
const QString kAborted = QStringLiteral("Operation aborted.");
const QString kSilent = QStringLiteral("Сервер не отвечает.");
// Milliseconds between two progress signals, so about 20 a second at most, besides the forced last
// one.
constexpr int kWorkInterval = 50;
// Reads go 64 KiB at a time, 64 of them in flight, so the wire never waits on one round trip.
constexpr uint32_t kReadChunk = 64 << 10;
// Together with the chunk size this allows 64 × 64 KiB = 4 MiB to be requested ahead.
constexpr int kReadsInFlight = 64;
// OpenSSH takes writes of up to 256 KiB less its header in one message.
constexpr qint64 kWriteChunk = 252 << 10;

QString Bytes(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

/// The reason of a failed SFTP call in Russian.
QString SftpReason(sftp_session sftp, ssh_session ssh)
{
    // Without an SFTP session the switch goes to its default branch, and the SSH session supplies
    // the reason.
    switch (sftp ? sftp_get_error(sftp) : SSH_FX_FAILURE) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        return QStringLiteral("нет такого файла или папки");
    case SSH_FX_PERMISSION_DENIED:
        return QStringLiteral("нет доступа");
    case SSH_FX_FILE_ALREADY_EXISTS:
        return QStringLiteral("такое имя уже есть");
    case SSH_FX_WRITE_PROTECT:
        return QStringLiteral("только для чтения");
    case SSH_FX_NO_MEDIA:
        return QStringLiteral("нет носителя");
    case SSH_FX_OP_UNSUPPORTED:
        return QStringLiteral("сервер этого не умеет");
    case SSH_FX_CONNECTION_LOST:
    case SSH_FX_NO_CONNECTION:
        return QStringLiteral("соединение с сервером потеряно");
    case SSH_FX_EOF:
        return QStringLiteral("неожиданный конец файла");
    default:
        break;
    }
    // A failure of the connection itself says more than SSH_FX_FAILURE.
    if (ssh && !ssh_is_connected(ssh))
        return QStringLiteral("соединение с сервером потеряно");
    // Has to be read before the session is freed, which is why callers build their message before
    // Close.
    const QString detail = ssh ? Bytes(ssh_get_error(ssh)) : QString();
    return detail.isEmpty() ? QStringLiteral("сервер отказал")
                            : QStringLiteral("сервер отказал (%1)").arg(detail);
}

/// What a failed key exchange could not agree on, from libssh's English text.
QString HandshakeReason(const QString &detail)
{
    // The first key found in the text decides: "no match for method mac algo" gives the MAC
    // wording. The English detail is kept in brackets. Both values go into one arg call, so a "%1"
    // inside the detail is not taken for a placeholder.
    struct TWhat
    {
        const char *key;
        const char *what;
    };
    static constexpr TWhat kWhat[] = {
        {"kex algos", "о способе обмена ключами"},
        {"server host key algo", "об алгоритме ключа сервера"},
        {"encryption", "о шифре"},
        {"mac algo", "об алгоритме проверки целостности (MAC)"},
        {"compression", "о сжатии"},
    };
    if (detail.contains(QLatin1String("no match for method"))) {
        for (const TWhat &w : kWhat)
            if (detail.contains(QLatin1String(w.key)))
                return QStringLiteral("Tavrix и сервер не договорились %1 (%2).")
                    .arg(QString::fromUtf8(w.what), detail);
        return QStringLiteral("Tavrix и сервер не договорились о шифровании (%1).").arg(detail);
    }
    return QStringLiteral("сбой установки защищённого соединения (%1).").arg(detail);
}

// Works on bytes, so a name that is not UTF-8 reaches the server unchanged. "/srv" and "a" give
// "/srv/a", "/" and "a" give "/a", and an absolute name such as "/etc" ignores the folder.
QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

// The bytes the server itself sent are preferred; the text is encoded as UTF-8 only when there are
// none, as for a typed name.
QByteArray WireOf(const TFtpName &name)
{
    return name.Wire.isEmpty() ? name.Text.toUtf8() : name.Wire;
}

// Copies what it needs from the attributes; the caller still owns and frees them.
TFtpEntry EntryOf(sftp_attributes a)
{
    TFtpEntry e;
    e.Wire = QByteArray(a->name);
    e.Caption = DecodeText(e.Wire);
    const bool folder = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
    e.Link = a->type == SSH_FILEXFER_TYPE_SYMLINK;
    // A listing does not say what a link points to, so links are shown as folders and without a
    // size. List with mayBeFile finds out when one is opened.
    const bool shownAsFolder = folder || e.Link;
    if (!shownAsFolder)
        e.Size = QString::number(a->size);
    // The leading digit puts folders before files in an ascending sort: "1zoo" comes before
    // "2a.txt".
    e.SortKey = (shownAsFolder ? QStringLiteral("1") : QStringLiteral("2")) + e.Caption;
    e.ImageIndex = shownAsFolder ? FtpFolderImage : FtpImageIndex(FtpExtension(e.Caption));
    return e;
}

/// The bytes an entry of a listing took in the server's message: its name, its "ls -l" line and
/// its attributes, each string with its length.
qint64 ListedBytes(sftp_attributes a)
{
    // A 5-byte name with a 60-byte long line makes 4+5+4+60+4 = 77 bytes, and the four attribute
    // groups below add up to 28 more. The sum lets List stop a listing that does not end.
    qint64 n = 4 + qstrlen(a->name) + 4 + qstrlen(a->longname) + 4;
    if (a->flags & SSH_FILEXFER_ATTR_SIZE)
        n += 8;
    if (a->flags & SSH_FILEXFER_ATTR_UIDGID)
        n += 8;
    if (a->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
        n += 4;
    if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
        n += 8;
    return n;
}
} // namespace

/// The worker side: the libssh session, used on the worker thread alone; the flags and the
/// socket are what other threads may touch.
class TSftpClient::TWork
{
public:
    // Non-blocking, so Connect can drain the event when nothing is pending. Should eventfd fail,
    // the descriptor is -1, which poll ignores.
    explicit TWork(TSftpClient *client)
        : m_client(client)
        , m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {}
    ~TWork()
    {
        Close();
        if (m_cancelFd >= 0)
            ::close(m_cancelFd);
    }

    /// From any thread: every operation posted so far ends, and the socket is shut so that a call
    /// waiting on the server returns.
    void Cancel()
    {
        // The flag goes up before the event is written. Connect relies on this order: when it
        // drains the event, the flag is already there for its next check.
        m_abort = true;
        ++m_generation;
        if (m_cancelFd >= 0) {
            const uint64_t one = 1;
            (void)::write(m_cancelFd, &one, sizeof one);
        }
        // The lock keeps the worker from closing the descriptor between the test and the shutdown.
        // It is shut and not closed here, so its number cannot be reused while the worker still
        // refers to it.
        std::lock_guard lock(m_fdMutex);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        // Ask tests its condition under this mutex. Notifying without it could fall between that
        // test and the sleep, and the worker would miss the wake-up.
        std::lock_guard question(m_questionMutex);
        m_answered.notify_all();
    }
    // Raises the flag alone: transfers and listings look at it between blocks or entries, and the
    // connection stays up. A call already waiting on the server is not woken.
    void AbortSoon() { m_abort = true; }
    /// On the worker: the server answered (a step of the login, a block, a listing entry).
    void Touch()
    {
        // The steady clock is used because a change of the system time must not look like silence.
        m_activity =
            std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
    }
    /// Milliseconds since the worker last heard from the server, 0 while a question waits for
    /// the user.
    qint64 Silence() const
    {
        if (m_asking)
            return 0;
        return std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1) -
               m_activity;
    }
    quint64 Generation() const { return m_generation; }
    /// On the worker: the start of an operation posted in \a generation.
    void StartOperation(quint64 generation)
    {
        // Comes first, so the idle time since the previous operation is not counted as the
        // server's silence.
        Touch();
        // The flag belongs to a single operation and is reset here, which also wipes one raised by
        // an earlier Cancel. The generation keeps that news: a job posted in generation 3 finds 4
        // after a Cancel and ends below.
        m_abort = false;
        m_jobGeneration = generation;
        if (Cancelled())
            throw ETavrixError(QStringLiteral("Соединение закрыто."));
    }
    /// True when the connection was closed after the operation under way was posted.
    bool Cancelled() const { return m_generation != m_jobGeneration; }

    void Connect(const QString &host,
                 int port,
                 const QString &user,
                 const QByteArray &password,
                 int timeoutMs,
                 const QString &knownHosts);
    void Close();
    void List(const TFtpName &folder, bool mayBeFile);
    void Get(const TFtpName &name, const QString &localPath);
    void Put(const QString &localPath, const TFtpName &name);
    void Delete(const TFtpName &name, bool folder);
    void MakeDir(const TFtpName &name);

    /// Runs \a call on the client's thread.
    void Deliver(std::function<void(TSftpClient &)> call)
    {
        // The client is the context object of the queued call, so Qt drops calls still pending
        // when it is destroyed. Calls run in the order they were sent, and the worker does not
        // wait for them.
        TSftpClient *client = m_client;
        QMetaObject::invokeMethod(
            client, [client, call = std::move(call)] { call(*client); }, Qt::QueuedConnection);
    }
    // Tells that a session is set up, not that the link still lives; Put asks ssh_is_connected as
    // well.
    bool Connected() const { return m_sftp != nullptr; }

private:
    int OpenSocket(const QString &host, int port, int timeoutMs);
    void CheckHostKey(const QString &host, int port, const QString &knownHosts, QString &keyText);
    QString Login(const QString &host, int port, const QString &user, const QByteArray &password);
    bool Ask(const QString &question);
    // Being noreturn, it lets Login end with a Fail in place of a return value.
    [[noreturn]] void Fail(const QString &text);
    void CheckAborted();
    void Progress(int mode, qint64 count, bool force = false);

    TSftpClient *m_client;
    std::atomic<bool> m_abort = false;
    // Only ever raised, by Cancel. A job compares it with the value it was posted with.
    std::atomic<quint64> m_generation = 0;
    std::atomic<qint64> m_activity = 0;
    std::atomic<bool> m_asking = false;
    // Not atomic, because only the worker writes and reads it.
    quint64 m_jobGeneration = 0;
    int m_cancelFd = -1;
    // Guards m_fd, which the worker opens and closes while Cancel may shut it from another thread.
    std::mutex m_fdMutex;
    int m_fd = -1;
    std::condition_variable m_answered;
    std::mutex m_questionMutex;
    // Empty until the user has answered, which keeps "not yet" apart from "no".
    std::optional<bool> m_answer;
    ssh_session m_ssh = nullptr;
    sftp_session m_sftp = nullptr;
    // The canonical folder in the server's own bytes, the base for relative names. It changes on
    // login and after a complete listing.
    QByteArray m_cwd;
    QElapsedTimer m_sinceWork;
};

void TSftpClient::TWork::Fail(const QString &text)
{
    throw ETavrixError(text);
}

void TSftpClient::TWork::CheckAborted()
{
    if (m_abort)
        Fail(kAborted);
}

void TSftpClient::TWork::Progress(int mode, qint64 count, bool force)
{
    // Done for each block, even when the signal below is held back; otherwise a busy transfer
    // could pass for a silent server.
    Touch();
    // With blocks at 0, 20, 40 and 60 ms the signals go out at 0 and 60. An invalidated timer lets
    // the first block through at once, and force sends the final count.
    if (!force && m_sinceWork.isValid() && m_sinceWork.elapsed() < kWorkInterval)
        return;
    m_sinceWork.start();
    Deliver([mode, count](TSftpClient &c) { emit c.Work(mode, count); });
}

// Tries the host's addresses in turn until one connects. The descriptor returned stays owned by
// m_fd, so the caller must not close it.
int TSftpClient::TWork::OpenSocket(const QString &host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int gai = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    if (gai != 0)
        Fail(QStringLiteral("Сервер %1 не найден (%2).").arg(host, Bytes(gai_strerror(gai))));
    int lastError = ECONNREFUSED;
    int fd = -1;
    // A Cancel during the name lookup is noticed here: no address is tried, and CheckAborted below
    // reports the abort.
    for (addrinfo *a = found; a && fd < 0 && !Cancelled(); a = a->ai_next) {
        // Non-blocking, so connect returns at once and the waiting is done in poll, which also
        // listens for Cancel.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        {
            // Published before connect, so that Cancel can already shut this socket.
            std::lock_guard lock(m_fdMutex);
            m_fd = fd;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // The wait ends on the connection, on its time-out, or on Cancel's event.
                pollfd fds[2] = {{fd, POLLOUT, 0}, {m_cancelFd, POLLIN, 0}};
                // The time-out applies to each address: two dead addresses at 10000 ms take up to
                // 20 seconds.
                int ready = 0;
                do
                    ready = ::poll(fds, 2, timeoutMs);
                while (ready < 0 && errno == EINTR);
                // A writable socket may still have failed to connect. SO_ERROR holds the outcome,
                // and 0 there means connected.
                socklen_t length = sizeof error;
                if (ready == 0)
                    error = ETIMEDOUT;
                else if (Cancelled())
                    error = ECANCELED;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            lastError = error;
            // Closing and forgetting the number happen under one lock, so Cancel cannot shut a
            // descriptor that has since been given to something else.
            std::lock_guard lock(m_fdMutex);
            ::close(fd);
            m_fd = fd = -1;
        }
    }
    ::freeaddrinfo(found);
    Touch();
    // If the abort came after a connection was made, the socket remains in m_fd and the next Close
    // releases it.
    CheckAborted();
    if (fd < 0)
        Fail(QStringLiteral("Не удалось подключиться к %1:%2: %3")
                 .arg(host)
                 .arg(port)
                 .arg(SystemErrorText(lastError)));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Small requests then leave at once instead of being held back to be joined with later ones.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool TSftpClient::TWork::Ask(const QString &question)
{
    {
        // Clears the answer to an earlier question, which would otherwise end the wait below at
        // once.
        std::lock_guard lock(m_questionMutex);
        m_answer.reset();
    }
    // The question is the window's; this thread waits for its answer, or for the end of the
    // connection, which never waits on the window.
    Deliver([this, question](TSftpClient &c) {
        // Without a handler the answer is no, so an unknown key is not accepted silently.
        const bool yes = c.TrustHostKey && c.TrustHostKey(question);
        std::lock_guard lock(m_questionMutex);
        m_answer = yes;
        m_answered.notify_all();
    });
    // Silence then reports 0, so the time the user spends thinking does not count against the
    // server.
    m_asking = true;
    std::unique_lock lock(m_questionMutex);
    // The condition is tested before sleeping and after each wake-up, so an answer that arrives
    // before the wait is not lost.
    m_answered.wait(lock, [this] { return m_answer.has_value() || Cancelled(); });
    // Has to precede the reset of m_asking. The other way round, the watch could see the whole
    // time of the question as silence and cut the connection.
    Touch();
    m_asking = false;
    // A Cancel while the question was open outweighs a yes.
    return m_answer.value_or(false) && !Cancelled();
}

// Runs before Login, so nothing of the user's credentials has been sent when it refuses. keyText
// is filled on the way and ends up in the Security line.
void TSftpClient::TWork::CheckHostKey(const QString &host,
                                      int port,
                                      const QString &knownHosts,
                                      QString &keyText)
{
    // The form known_hosts uses: "nas" on port 22, "[nas]:2222" on another port. Here it serves
    // the messages.
    const QString name = port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_ssh, &key) != SSH_OK)
        Fail(QStringLiteral("Сервер %1 не показал свой ключ.").arg(name));
    unsigned char *hash = nullptr;
    size_t hashLength = 0;
    const int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength);
    const QString type = Bytes(ssh_key_type_to_char(ssh_key_type(key)));
    // Freed before the result is tested, as Fail throws and would skip it; the type has been
    // copied by then.
    ssh_key_free(key);
    if (hashed != 0)
        Fail(QStringLiteral("Не удалось прочитать ключ сервера %1.").arg(name));
    char *print = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    const QString fingerprint = Bytes(print);
    ssh_string_free_char(print);
    keyText = type + QLatin1Char(' ') + fingerprint;

    switch (ssh_session_is_known_server(m_ssh)) {
    case SSH_KNOWN_HOSTS_OK:
        keyText += QStringLiteral(" известен (%1)").arg(knownHosts);
        return;
    // A host recorded with a different key, or with a key of another type, is refused without a
    // question. The user has to remove the old record first.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        Fail(QStringLiteral("ВНИМАНИЕ: ключ сервера %1 изменился! Сервер показывает %2, а в %3 для "
                            "него записан другой ключ. Возможно, соединение перехвачено. Вход "
                            "отменён, пароль не отправлен; если ключ сменили намеренно, удалите "
                            "старую запись из %3.")
                 .arg(name, keyText, knownHosts));
    // No record of this host, or no known_hosts file at all: the user decides below.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    // A check that could not be made counts as a refusal.
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        Fail(QStringLiteral("Не удалось проверить ключ сервера %1 по %2: %3")
                 .arg(name, knownHosts, Bytes(ssh_get_error(m_ssh))));
    }
    if (!Ask(QStringLiteral("Ключ сервера %1 не известен: %2, SHA-256 отпечаток %3; доверять и "
                            "записать его в %4?")
                 .arg(name, type, fingerprint, knownHosts)))
        Fail(QStringLiteral("Ключ сервера %1 не принят: вход отменён, пароль не отправлен.")
                 .arg(name));
    // An accepted key that cannot be recorded ends the login too.
    if (ssh_session_update_known_hosts(m_ssh) != SSH_OK)
        Fail(QStringLiteral("Не удалось записать ключ сервера в %1: %2")
                 .arg(knownHosts, Bytes(ssh_get_error(m_ssh))));
    keyText += QStringLiteral(" принят и записан в %1").arg(knownHosts);
}

// Tries no credentials, then keys, then the password, then keyboard-interactive, and returns the
// way that worked for the log. The methods the server does not offer are skipped.
QString TSftpClient::TWork::Login(const QString &host,
                                  int port,
                                  const QString &user,
                                  const QByteArray &password)
{
    // Ends the login only when the connection itself broke. A denial or a partial success passes
    // through, and the next method is tried.
    auto failed = [this](int rc) {
        if (rc == SSH_AUTH_ERROR)
            Fail(Cancelled() ? kAborted
                             : QStringLiteral("Соединение прервано при входе: %1")
                                   .arg(Bytes(ssh_get_error(m_ssh))));
    };
    // Besides trying a login without credentials, this request makes the server name its methods,
    // which ssh_userauth_list returns.
    int rc = ssh_userauth_none(m_ssh, nullptr);
    failed(rc);
    if (rc == SSH_AUTH_SUCCESS)
        return QStringLiteral("вход без пароля");
    const int methods = ssh_userauth_list(m_ssh, nullptr);
    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        // The agent's keys, then ~/.ssh/id_*; an encrypted key is opened with the password box's
        // text (an empty one never prompts on a terminal).
        rc = ssh_userauth_publickey_auto(m_ssh, nullptr, password.constData());
        failed(rc);
        if (rc == SSH_AUTH_SUCCESS) {
            return QStringLiteral("вход по ключу");
        }
    }
    if (!password.isEmpty() && (methods & SSH_AUTH_METHOD_PASSWORD)) {
        rc = ssh_userauth_password(m_ssh, nullptr, password.constData());
        failed(rc);
        if (rc == SSH_AUTH_SUCCESS)
            return QStringLiteral("вход по паролю");
    }
    if (!password.isEmpty() && (methods & SSH_AUTH_METHOD_INTERACTIVE)) {
        // Servers that ask for the password by keyboard-interactive login get it there.
        rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
        // Every prompt of a round is answered with the password. A common course is one round with
        // one prompt, then perhaps one with none, then success. The limit of four stops a server
        // that keeps asking.
        for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
            const int prompts = ssh_userauth_kbdint_getnprompts(m_ssh);
            for (int i = 0; i < prompts; ++i)
                ssh_userauth_kbdint_setanswer(m_ssh, unsigned(i), password.constData());
            rc = ssh_userauth_kbdint(m_ssh, nullptr, nullptr);
        }
        failed(rc);
        if (rc == SSH_AUTH_SUCCESS)
            return QStringLiteral("вход по паролю");
    }
    // Collected for the message alone: it tells the user which of the known methods would have had
    // a chance.
    QStringList offered;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY)
        offered << QStringLiteral("ключ");
    if (methods & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE))
        offered << QStringLiteral("пароль");
    const QString name = port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
    Fail(QStringLiteral("Сервер %1 не принял вход пользователя %2: %3 (сервер принимает: %4).")
             .arg(name, user,
                  password.isEmpty() ? QStringLiteral("ни один ключ не подошёл, пароль не задан")
                                     : QStringLiteral("неверный пароль, и ни один ключ не подошёл"),
                  offered.isEmpty() ? QStringLiteral("ничего из того, что умеет Tavrix")
                                    : offered.join(QStringLiteral(", "))));
}

void TSftpClient::TWork::Connect(const QString &host,
                                 int port,
                                 const QString &user,
                                 const QByteArray &password,
                                 int timeoutMs,
                                 const QString &knownHosts)
{
    // A session left from before is dropped first, so its socket and its folder do not mix with
    // the new one.
    Close();
    // Cancel's events from before this operation are spent; one that comes later wakes the wait.
    uint64_t spent = 0;
    if (m_cancelFd >= 0)
        (void)::read(m_cancelFd, &spent, sizeof spent);
    // An event drained just above may belong to a Cancel that came after this job started. Cancel
    // raises the flag before it writes, so that case is caught here.
    CheckAborted();
    const int fd = OpenSocket(host, port, timeoutMs);
    m_ssh = ssh_new();
    if (!m_ssh) {
        Close();
        Fail(QStringLiteral("Не хватает памяти для SSH."));
    }
    // The session gets a copy of the socket and closes it itself; ours stays for Cancel's
    // shutdown from another thread, which must never hit a number the system gave out again.
    const int sessionFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ssh_options_set(m_ssh, SSH_OPTIONS_FD, &sessionFd);
    const int verbosity = SSH_LOG_NOLOG;
    ssh_options_set(m_ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    const QByteArray sshDir = QFile::encodeName(QDir::homePath() + QStringLiteral("/.ssh"));
    ssh_options_set(m_ssh, SSH_OPTIONS_SSH_DIR, sshDir.constData());
    const QByteArray hostBytes = host.toUtf8();
    // Set before the configuration is read because its Host sections are matched against this
    // name; set again afterwards because a HostName there may have replaced it.
    ssh_options_set(m_ssh, SSH_OPTIONS_HOST, hostBytes.constData());
    // ssh's own settings (~/.ssh/config, /etc/ssh/ssh_config: identities, ciphers) as ssh reads
    // them; what the page says goes over them.
    ssh_options_parse_config(m_ssh, nullptr);
    ssh_options_set(m_ssh, SSH_OPTIONS_HOST, hostBytes.constData());
    const unsigned int portValue = unsigned(port);
    ssh_options_set(m_ssh, SSH_OPTIONS_PORT, &portValue);
    // An empty name leaves the choice to the configuration or to libssh's default, the local user.
    if (!user.isEmpty())
        ssh_options_set(m_ssh, SSH_OPTIONS_USER, user.toUtf8().constData());
    const QByteArray known = QFile::encodeName(knownHosts);
    ssh_options_set(m_ssh, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    // Whole seconds and at least one: 1500 ms becomes 1, and 400 ms, which would divide to 0,
    // becomes 1 as well.
    const long seconds = std::max(1, timeoutMs / 1000);
    ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT, &seconds);
    const int nodelay = 1;
    ssh_options_set(m_ssh, SSH_OPTIONS_NODELAY, &nodelay);

    if (ssh_connect(m_ssh) != SSH_OK) {
        CheckAborted();
        // Copied now, as the text belongs to the session that Close frees.
        const QString detail = Bytes(ssh_get_error(m_ssh));
        Close();
        Fail(QStringLiteral("SSH: %1").arg(HandshakeReason(detail)));
    }
    Touch();
    QString keyText;
    try {
        // On a refusal the session is closed before the error goes on, so Post finds Connected()
        // false and reports no connection.
        CheckHostKey(host, port, knownHosts, keyText);
    } catch (...) {
        Close();
        throw;
    }
    const QString cipher = Bytes(ssh_get_cipher_out(m_ssh));
    QString how;
    try {
        how = Login(host, port, user, password);
        Touch();
        m_sftp = sftp_new(m_ssh);
        // After a failed sftp_init m_sftp is still set. SftpReason reads its error here, and the
        // handler below then frees it.
        if (!m_sftp || sftp_init(m_sftp) != SSH_OK) {
            CheckAborted();
            Fail(QStringLiteral("Сервер не запустил SFTP: %1").arg(SftpReason(m_sftp, m_ssh)));
        }
        // The server resolves "." to the folder the login starts in. If it gives no answer, names
        // are taken from the root.
        char *home = sftp_canonicalize_path(m_sftp, ".");
        m_cwd = home ? QByteArray(home) : QByteArray("/");
        ssh_string_free_char(home);
    } catch (...) {
        Close();
        throw;
    }
    const QString line =
        QStringLiteral("SSH, ключ сервера %1; шифр %2; %3").arg(keyText, cipher, how);
    Deliver([line](TSftpClient &c) { emit c.Security(line); });
}

// Belongs to the worker thread, or to the destructor once no job is left. The pointers and the
// descriptor are reset, so a second call does nothing.
void TSftpClient::TWork::Close()
{
    // The SFTP session lives on a channel of the SSH session and therefore has to go first.
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    if (m_ssh) {
        // Told the socket is not the caller's, libssh closes its copy on the way out.
        const int none = -1;
        ssh_options_set(m_ssh, SSH_OPTIONS_FD, &none);
        ssh_disconnect(m_ssh);
        ssh_free(m_ssh);
        m_ssh = nullptr;
    }
    // Our own descriptor goes last and under the lock, since Cancel may be looking at it.
    std::lock_guard lock(m_fdMutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Reads a whole folder and hands it over in one piece. With mayBeFile, a name that turns out not
// to be a folder is reported through IsFile instead.
void TSftpClient::TWork::List(const TFtpName &folder, bool mayBeFile)
{
    if (!m_sftp)
        Fail(QStringLiteral("Нет соединения с сервером."));
    const QByteArray target = Join(m_cwd, WireOf(folder));
    if (mayBeFile) {
        // Follows links, so a link to a folder is listed as a folder. When it fails, the attempt
        // goes on and the calls below supply the reason.
        if (sftp_attributes a = sftp_stat(m_sftp, target.constData())) {
            const bool isFolder = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(a);
            if (!isFolder) {
                Deliver([folder](TSftpClient &c) { emit c.IsFile(folder); });
                return;
            }
        }
    }
    char *real = sftp_canonicalize_path(m_sftp, target.constData());
    if (!real)
        Fail(QStringLiteral("Папка «%1» не открылась: %2")
                 .arg(DecodeText(target), SftpReason(m_sftp, m_ssh)));
    const QByteArray path(real);
    ssh_string_free_char(real);
    sftp_dir dir = sftp_opendir(m_sftp, path.constData());
    if (!dir)
        Fail(QStringLiteral("Папка «%1» не открылась: %2")
                 .arg(DecodeText(path), SftpReason(m_sftp, m_ssh)));
    std::vector<TFtpEntry> entries;
    QString error;
    qint64 listed = 0;
    bool endless = false;
    // Null means either the end of the folder or a failure; sftp_dir_eof tells them apart after
    // the loop.
    while (sftp_attributes a = sftp_readdir(m_sftp, dir)) {
        Touch();
        listed += ListedBytes(a);
        // Both names are left out of the result, though their bytes have been counted above.
        if (qstrcmp(a->name, ".") != 0 && qstrcmp(a->name, "..") != 0)
            entries.push_back(EntryOf(a));
        sftp_attributes_free(a);
        if (listed > TFtpClient::MaxListingSize) {
            // An endless listing would take all memory; a server sending one has gone wrong,
            // so the connection ends as FTP's does.
            endless = true;
            error = QStringLiteral("Listing too long (over %1 MiB).")
                        .arg(TFtpClient::MaxListingSize >> 20);
            break;
        }
        if (m_abort) {
            error = kAborted;
            break;
        }
    }
    if (endless) {
        {
            // The folder's close then fails at once instead of waiting behind the stream.
            std::lock_guard lock(m_fdMutex);
            if (m_fd >= 0)
                ::shutdown(m_fd, SHUT_RDWR);
        }
        sftp_closedir(dir);
        // Without a session Post reports the connection as gone, and the client emits Disconnected
        // after Finished.
        Close();
        Fail(error);
    }
    if (error.isEmpty() && !sftp_dir_eof(dir))
        error = QStringLiteral("Папка «%1» прочитана не вся: %2")
                    .arg(DecodeText(path), SftpReason(m_sftp, m_ssh));
    sftp_closedir(dir);
    if (!error.isEmpty())
        Fail(error);
    // Reached only after a complete listing, so a failed one leaves relative names working from
    // the previous folder.
    m_cwd = path;
    SortFtpEntries(entries);
    const QString shown = DecodeText(path);
    // The client's folder is set on its own thread and before the signal, so a handler of Listed
    // already finds the new value.
    Deliver([shown, entries = std::move(entries)](TSftpClient &c) {
        c.m_currentDir = shown;
        emit c.Listed(shown, entries);
    });
}

// Keeps many reads in flight and writes each reply at its own offset into a temporary file, which
// takes the target's name only at the end.
void TSftpClient::TWork::Get(const TFtpName &name, const QString &localPath)
{
    if (!m_sftp)
        Fail(QStringLiteral("Нет соединения с сервером."));
    // An exception before Commit lets the destructor remove the temporary file. It is opened
    // before the server is asked, so a local obstacle shows up first.
    TPartFile part(localPath);
    if (!part.Open())
        Fail(QStringLiteral("Cannot create file \"%1\". %2")
                 .arg(DisplayName(localPath), part.OpenError()));
    const QByteArray path = Join(m_cwd, WireOf(name));
    sftp_file file = sftp_open(m_sftp, path.constData(), O_RDONLY, 0);
    if (!file)
        Fail(QStringLiteral("Файл «%1» не открылся: %2").arg(name.Text, SftpReason(m_sftp, m_ssh)));
    // Stays -1 when the server does not tell the size, and goes to WorkBegin like that.
    qint64 size = -1;
    if (sftp_attributes a = sftp_fstat(file)) {
        if (a->flags & SSH_FILEXFER_ATTR_SIZE)
            size = qint64(a->size);
        sftp_attributes_free(a);
    }
    Deliver([size](TSftpClient &c) { emit c.WorkBegin(TFtpClient::wmRead, size); });
    m_sinceWork.invalidate();
    struct TRead
    {
        int id;
        qint64 offset;
        uint32_t length;
    };
    std::deque<TRead> inFlight;
    // next is the offset of the next new request, done the number of bytes written; short replies
    // and requests ahead keep them apart.
    qint64 next = 0, done = 0;
    bool eof = false;
    QString error;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    auto request = [&](qint64 offset, uint32_t length) {
        // Each request names its offset: a short answer leaves a gap asked for again.
        sftp_seek64(file, quint64(offset));
        const int id = sftp_async_read_begin(file, length);
        if (id < 0)
            return false;
        inFlight.push_back({id, offset, length});
        return true;
    };
    // For a 150 KiB file the third reply brings 22 of 64 KiB, so the missing 42 KiB are requested
    // from offset 150 KiB. The request at 192 KiB comes back empty and sets eof, and the remaining
    // replies are drained until the queue is empty.
    while (error.isEmpty()) {
        while (!eof && int(inFlight.size()) < kReadsInFlight) {
            if (!request(next, kReadChunk)) {
                error = SftpReason(m_sftp, m_ssh);
                break;
            }
            next += kReadChunk;
        }
        if (inFlight.empty() || !error.isEmpty())
            break;
        // Replies are taken in the order the requests were sent, which need not be the order of
        // offsets once a gap has been asked for again.
        const TRead r = inFlight.front();
        inFlight.pop_front();
        // A reply of EOF marks the file: clear the mark so later replies are still read.
        sftp_seek64(file, quint64(r.offset));
        const int got = sftp_async_read(file, buffer.data(), r.length, uint32_t(r.id));
        if (got < 0) {
            error = Cancelled() ? kAborted : SftpReason(m_sftp, m_ssh);
            break;
        }
        if (got == 0) {
            // The end of the file: nothing more is asked; what is in flight past it comes back
            // empty too.
            eof = true;
            continue;
        }
        // The rest of a short block arrives after later blocks, so the write position may have to
        // jump back and then forward again.
        if (part.pos() != r.offset && !part.seek(r.offset)) {
            error = part.errorString();
            break;
        }
        if (part.write(buffer.constData(), got) != got) {
            error = part.errorString();
            break;
        }
        done += got;
        if (uint32_t(got) < r.length && !eof && !request(r.offset + got, r.length - uint32_t(got)))
            error = SftpReason(m_sftp, m_ssh);
        Progress(TFtpClient::wmRead, done);
        // The connection is still good after a plain abort, so the replies in flight are drained
        // below before the file is closed.
        if (m_abort)
            error = kAborted;
    }
    // Replies still on their way are read and dropped while the connection lasts, so the next
    // call does not find them first.
    for (const TRead &r : inFlight) {
        if (!Connected() || Cancelled())
            break;
        sftp_seek64(file, quint64(r.offset));
        if (sftp_async_read(file, buffer.data(), r.length, uint32_t(r.id)) < 0)
            break;
    }
    sftp_close(file);
    // Forced, so the final count is sent even when the last block fell within the interval.
    Progress(TFtpClient::wmRead, done, true);
    Deliver([](TSftpClient &c) { emit c.WorkEnd(TFtpClient::wmRead); });
    if (!error.isEmpty()) {
        if (error == kAborted)
            Fail(kAborted);
        Fail(QStringLiteral("Файл «%1» загружен не весь: %2").arg(name.Text, error));
    }
    // The target is replaced only here, after the remote file has been read without an error.
    const QString reason = part.Commit();
    if (!reason.isEmpty())
        Fail(QStringLiteral("Cannot create file \"%1\". %2").arg(DisplayName(localPath), reason));
}

// Writes the blocks one after another, then renames. A failure on the way is collected in error,
// so that the remote file is closed and WorkEnd sent before the exception.
void TSftpClient::TWork::Put(const QString &localPath, const TFtpName &name)
{
    if (!m_sftp)
        Fail(QStringLiteral("Нет соединения с сервером."));
    QFile local;
    if (!NativeOpenRead(local, localPath))
        Fail(QStringLiteral("Cannot open file \"%1\". %2")
                 .arg(DisplayName(localPath), SystemErrorText(errno)));
    const QByteArray target = Join(m_cwd, WireOf(name));
    // The temporary file lies in the target's folder, so a rename is enough: "/srv/a.txt" becomes
    // something like "/srv/.a.txt.part-0f3c9a12".
    const qsizetype slash = target.lastIndexOf('/');
    // The file goes up under a temporary name and takes its own only when whole: a cut-off
    // upload leaves the old file on the server as it was.
    const QByteArray part =
        target.left(slash + 1) + '.' + target.mid(slash + 1) +
        QStringLiteral(".part-%1")
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
            .toLatin1();
    // The name really being written. Where it equals the target, the rename and the removal of a
    // partial file further down do not apply.
    QByteArray written = part;
    sftp_file file = sftp_open(m_sftp, part.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // Tried again only if the server refused the name; on a lost connection a second attempt would
    // have no meaning.
    if (!file && Connected() && ssh_is_connected(m_ssh)) {
        // A server that forbids such names still takes the file in place.
        const QString reason = SftpReason(m_sftp, m_ssh);
        Deliver([reason](TSftpClient &c) {
            emit c.Status(QStringLiteral("Сервер не принял временное имя (%1): файл загружается "
                                         "прямо под своим именем")
                              .arg(reason));
        });
        written = target;
        file = sftp_open(m_sftp, target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!file)
        Fail(QStringLiteral("Файл «%1» не создан на сервере: %2")
                 .arg(name.Text, SftpReason(m_sftp, m_ssh)));
    const qint64 size = local.size();
    Deliver([size](TSftpClient &c) { emit c.WorkBegin(TFtpClient::wmWrite, size); });
    m_sinceWork.invalidate();
    QByteArray buffer(kWriteChunk, Qt::Uninitialized);
    qint64 done = 0;
    QString error;
    while (error.isEmpty()) {
        const qint64 n = local.read(buffer.data(), kWriteChunk);
        if (n < 0) {
            error = QStringLiteral("не удалось прочитать «%1»: %2")
                        .arg(DisplayName(localPath), local.errorString());
            break;
        }
        if (n == 0)
            break;
        // A count below the block's size is a failure as well, as the rest would be missing from
        // the file.
        if (sftp_write(file, buffer.constData(), size_t(n)) != n) {
            error = Cancelled() ? kAborted : SftpReason(m_sftp, m_ssh);
            break;
        }
        done += n;
        Progress(TFtpClient::wmWrite, done);
        if (m_abort)
            error = kAborted;
    }
    // The server's answer to the close says whether it kept everything.
    if (sftp_close(file) != SSH_NO_ERROR && error.isEmpty())
        error = SftpReason(m_sftp, m_ssh);
    Progress(TFtpClient::wmWrite, done, true);
    Deliver([](TSftpClient &c) { emit c.WorkEnd(TFtpClient::wmWrite); });
    if (error.isEmpty() && written != target) {
        // A file replaced keeps its permissions, as an editor's save keeps them.
        sftp_attributes old = sftp_lstat(m_sftp, target.constData());
        // Remembered because the attributes are freed before the rename needs to know.
        const bool exists = old != nullptr;
        if (old && old->type == SSH_FILEXFER_TYPE_REGULAR &&
            (old->flags & SSH_FILEXFER_ATTR_PERMISSIONS))
            sftp_chmod(m_sftp, written.constData(), old->permissions & 07777);
        sftp_attributes_free(old);
        // SFTP's rename does not replace; the old file goes only now that the new one is whole.
        if (sftp_rename(m_sftp, written.constData(), target.constData()) != SSH_OK) {
            // Without an old file the rename failed for another reason, so nothing is deleted or
            // tried again.
            if (!exists || sftp_unlink(m_sftp, target.constData()) != SSH_OK ||
                sftp_rename(m_sftp, written.constData(), target.constData()) != SSH_OK)
                error = QStringLiteral("сервер не переименовал загруженный файл: %1")
                            .arg(SftpReason(m_sftp, m_ssh));
        }
    }
    if (error.isEmpty())
        return;
    // Our partial goes, while the connection allows it.
    if (written != target && !Cancelled() && Connected() && ssh_is_connected(m_ssh))
        sftp_unlink(m_sftp, written.constData());
    // A stop by the user is passed on in its bare words, without the file's name around it.
    if (error == kAborted)
        Fail(kAborted);
    Fail(QStringLiteral("Файл «%1» не загружен на сервер: %2").arg(name.Text, error));
}

// Serves both Delete and RemoveDir. Files and folders need different SFTP requests, and the server
// removes a folder only when it is empty.
void TSftpClient::TWork::Delete(const TFtpName &name, bool folder)
{
    if (!m_sftp)
        Fail(QStringLiteral("Нет соединения с сервером."));
    const QByteArray path = Join(m_cwd, WireOf(name));
    const int rc =
        folder ? sftp_rmdir(m_sftp, path.constData()) : sftp_unlink(m_sftp, path.constData());
    if (rc != SSH_OK)
        Fail((folder ? QStringLiteral("Папка «%1» не удалена: %2")
                     : QStringLiteral("Файл «%1» не удалён: %2"))
                 .arg(name.Text, SftpReason(m_sftp, m_ssh)));
}

void TSftpClient::TWork::MakeDir(const TFtpName &name)
{
    if (!m_sftp)
        Fail(QStringLiteral("Нет соединения с сервером."));
    const QByteArray path = Join(m_cwd, WireOf(name));
    if (sftp_mkdir(m_sftp, path.constData(), 0755) != SSH_OK)
        Fail(QStringLiteral("Папка «%1» не создана: %2").arg(name.Text, SftpReason(m_sftp, m_ssh)));
}

// The context object lives in the worker thread, so calls queued on it run there one after
// another. The silence timer stays in the client's thread and keeps working while the worker is
// blocked.
TSftpClient::TSftpClient(QObject *parent)
    : QObject(parent)
    , m_work(std::make_shared<TWork>(this))
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sftp"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    m_silence = new QTimer(this);
    m_silence->setInterval(250);
    connect(m_silence, &QTimer::timeout, this, &TSftpClient::WatchSilence);
}

TSftpClient::~TSftpClient()
{
    // Has to come before the wait: a job blocked on the server or on the user's answer would
    // otherwise hold up the destruction.
    m_work->Cancel();
    m_thread->quit();
    m_thread->wait();
    // Operations that never ran go with their context; the session goes with the last owner of
    // the work, now that no thread uses it.
    delete m_context;
    delete m_thread;
}

QString TSftpClient::AbortedText()
{
    return kAborted;
}

// Starts a job on the worker and returns at once; its end arrives as Done. A second operation
// before that is refused with an exception, so calls are not queued up.
void TSftpClient::Post(int operation, std::function<void(TWork &)> job)
{
    if (m_busy)
        throw ETavrixError(QStringLiteral("The FTP connection is busy."));
    m_busy = true;
    m_timedOut = false;
    if (ReadTimeout > 0)
        m_silence->start();
    // The job holds its own reference, so the worker side lives until the last job using it is
    // gone.
    std::shared_ptr<TWork> work = m_work;
    // Read at the time of posting, not when the job runs, so a Disconnect in between makes
    // StartOperation refuse it.
    const quint64 generation = work->Generation();
    QMetaObject::invokeMethod(
        m_context,
        [work, operation, generation, job = std::move(job)] {
            QString error;
            // Exceptions are turned into text here, as they must not leave through the worker's
            // event loop.
            try {
                work->StartOperation(generation);
                job(*work);
            } catch (const ETavrixError &e) {
                error = e.Message();
            } catch (const std::exception &e) {
                error = QString::fromLocal8Bit(e.what());
            }
            // Closed meanwhile: whatever the session says, the connection is over.
            const bool connected = work->Connected() && generation == work->Generation();
            // Queued after whatever the job itself delivered, so Listed or WorkEnd reaches the
            // client before Finished.
            work->Deliver([operation, error, connected](TSftpClient &c) {
                c.Done(operation, error, connected);
            });
        },
        Qt::QueuedConnection);
}

void TSftpClient::WatchSilence()
{
    // Looked at every 250 ms: with a ReadTimeout of 10000 the cut comes about 10 to 10.25 seconds
    // after the last sign of the server. The m_timedOut test keeps it from being repeated until
    // Done arrives.
    if (!m_busy || m_timedOut || ReadTimeout <= 0 || m_work->Silence() < ReadTimeout)
        return;
    // Whatever the worker waits for will not come: its socket is shut, and the operation ends
    // with the silence as its reason.
    m_timedOut = true;
    m_work->Cancel();
    std::shared_ptr<TWork> work = m_work;
    // The session belongs to the worker, so its closing is queued behind the operation that is now
    // ending.
    QMetaObject::invokeMethod(
        m_context, [work] { work->Close(); }, Qt::QueuedConnection);
}

void TSftpClient::Done(int operation, const QString &error, bool connected)
{
    // Cleared before the signal, so a handler of Finished may post the next operation.
    m_busy = false;
    m_silence->stop();
    const bool was = m_connected;
    // Only a connect can switch this on. Another operation that ended well just before Disconnect
    // still brings connected = true, but finds was already false and cannot revive the connection.
    m_connected = connected && !m_timedOut && (was || operation == opConnect);
    emit Finished(operation, m_timedOut ? kSilent : error);
    // After Disconnect was is false, so the signal it has already sent does not come a second
    // time.
    if (was && !m_connected)
        emit Disconnected();
}

void TSftpClient::Connect()
{
    // The settings are copied here on the client's thread; the job works with the copies, so the
    // fields may change while the login runs.
    const QString host = Host;
    const int port = Port;
    const QString user = Username;
    const QByteArray password = Password.toUtf8();
    const int timeout = ConnectTimeout;
    const QString known = KnownHostsFile.isEmpty()
                              ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts")
                              : KnownHostsFile;
    // Empty until the first listing of the new connection arrives.
    m_currentDir.clear();
    Post(opConnect, [=](TWork &w) { w.Connect(host, port, user, password, timeout, known); });
}

void TSftpClient::List(const TFtpName &folder, bool mayBeFile)
{
    Post(opList, [=](TWork &w) { w.List(folder, mayBeFile); });
}

void TSftpClient::Get(const TFtpName &name, const QString &localPath)
{
    Post(opGet, [=](TWork &w) { w.Get(name, localPath); });
}

void TSftpClient::Put(const QString &localPath, const TFtpName &name)
{
    Post(opPut, [=](TWork &w) { w.Put(localPath, name); });
}

void TSftpClient::Delete(const TFtpName &name)
{
    Post(opDelete, [=](TWork &w) { w.Delete(name, false); });
}

void TSftpClient::RemoveDir(const TFtpName &name)
{
    Post(opRemoveDir, [=](TWork &w) { w.Delete(name, true); });
}

void TSftpClient::MakeDir(const TFtpName &name)
{
    Post(opMakeDir, [=](TWork &w) { w.MakeDir(name); });
}

// Stops the operation, not the connection: Finished still comes, with the abort as its error. If
// nothing is running, the next StartOperation clears the flag.
void TSftpClient::Abort()
{
    m_work->AbortSoon();
}

// Takes effect for the client at once, without waiting for the worker. An operation under way
// keeps the client busy until its Done arrives, so a new Connect has to wait for that.
void TSftpClient::Disconnect()
{
    const bool was = m_connected;
    m_connected = false;
    m_work->Cancel();
    std::shared_ptr<TWork> work = m_work;
    QMetaObject::invokeMethod(
        m_context, [work] { work->Close(); }, Qt::QueuedConnection);
    if (was)
        emit Disconnected();
}
