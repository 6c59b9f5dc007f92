#include "netscan/TScanThread.h"

#include "smb/TSmbClient.h"

#include <QSemaphore>

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString TSystemLookup::HostName(uint32_t address)
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host,
                      nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QString::fromUtf8(host);
}

namespace {
/// Whether \a host takes a connection on an SMB port within \a ms. An address with nothing
/// there, or one that drops packets, costs no share worker and no wait for its timeout.
bool AcceptsSmb(const QString &host, int ms)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return false;
    bool accepted = false;
    for (const int port : {445, 139}) {
        for (addrinfo *a = found; a && !accepted; a = a->ai_next) {
            if (a->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_port = htons(port);
            else if (a->ai_family == AF_INET6)
                reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_port = htons(port);
            else
                continue;
            const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                continue;
            int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (rc != 0 && errno == EINPROGRESS) {
                pollfd p = {fd, POLLOUT, 0};
                if (::poll(&p, 1, ms) == 1) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0
                                                                                             : -1;
                }
            }
            accepted = rc == 0;
            ::close(fd);
        }
        if (accepted)
            break;
    }
    ::freeaddrinfo(found);
    return accepted;
}
} // namespace

QStringList TSmbShareLister::Shares(const QString &host)
{
    // The name comes from the network: one that would change what the URL points at is no host.
    for (const QChar c : host) {
        if (c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char(':') ||
            c == QLatin1Char('\\') || c == QLatin1Char('%') || c.isSpace() ||
            c.category() == QChar::Other_Control)
            return {};
    }
    if (host.isEmpty())
        return {};
    if (!AcceptsSmb(host, qMax(500, m_timeoutMs / 2)))
        return {};
    try {
        TSmbClient client(m_timeoutMs, false);
        return client.Shares(QStringLiteral("smb://") + host + QLatin1Char('/'));
    } catch (const ESmbError &) {
        return {};
    }
}

TScanServices TScanServices::System()
{
    return {std::make_shared<TSystemLookup>(), std::make_shared<TSmbShareLister>()};
}

QStringList ScanAddress(uint32_t address, TScanLookup &lookup, TShareLister &lister)
{
    const QString unknown = QStringLiteral("Неизвестно");
    QString name = unknown;
    if (address != INADDR_NONE) {
        const QString found = lookup.HostName(address);
        if (!found.isEmpty())
            name = found;
    }
    if (name == unknown)
        return {};
    const QStringList shares = lister.Shares(name);
    if (shares.isEmpty())
        return {};
    return QStringList{name} + shares;
}

void TScanHub::Detach()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

namespace {
/// Releases the waiting worker when the hand-over has run or was dropped with its target.
struct TRelease
{
    std::shared_ptr<QSemaphore> done;
    ~TRelease()
    {
        if (done)
            done->release();
    }
};
} // namespace

bool TScanHub::Call(std::function<void()> call)
{
    auto done = std::make_shared<QSemaphore>(0);
    auto ran = std::make_shared<bool>(false);
    {
        std::lock_guard lock(m_mutex);
        if (!m_target)
            return false;
        // Made in place: a temporary TRelease would release the worker before the call ran.
        auto release = std::make_shared<TRelease>();
        release->done = done;
        QMetaObject::invokeMethod(
            m_target,
            [call = std::move(call), release, ran] {
                *ran = true;
                call();
            },
            Qt::QueuedConnection);
    }
    done->acquire();
    return *ran;
}

TScanThread::TScanThread(uint32_t address, std::shared_ptr<TScanHub> hub, TScanServices services)
    : m_address(address)
    , m_hub(std::move(hub))
    , m_services(std::move(services))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // Counted here, on the window's thread, so the count never drops to 0 while a made worker
    // has not begun.
    if (m_hub->onCount)
        m_hub->onCount(+1);
}

void TScanThread::StartAll(const QList<uint32_t> &addresses,
                           const std::shared_ptr<TScanHub> &hub,
                           const TScanServices &services)
{
    for (const uint32_t a : addresses) {
        auto *t = new TScanThread(a, hub, services);
        t->start();
    }
}

void TScanThread::run()
{
    const std::shared_ptr<TScanHub> hub = m_hub;
    const QStringList texts = ScanAddress(m_address, *m_services.lookup, *m_services.lister);
    if (!texts.isEmpty()) {
        hub->Call([hub, texts] {
            if (hub->onHost)
                hub->onHost(texts);
        });
    }
    hub->Call([hub] {
        if (hub->onCount)
            hub->onCount(-1);
    });
}
