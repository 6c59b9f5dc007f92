#include "netscan/TScanThread.h"

#include "smb/TSmbClient.h"

#include <QSemaphore>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

QStringList TSmbShareLister::Shares(const QString &host)
{
    // The name comes from the network: one that would change what the URL points at is no host.
    for (const QChar c : host) {
        if (c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char(':') ||
            c == QLatin1Char('\\') || c == QLatin1Char('%') || c.isSpace() || c.category() == QChar::Other_Control)
            return {};
    }
    if (host.isEmpty())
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
    ~TRelease() { done->release(); }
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
        auto release = std::make_shared<TRelease>(TRelease{done});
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
    hub->Call([hub] {
        if (hub->onCount)
            hub->onCount(+1);
    });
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
