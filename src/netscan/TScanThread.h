#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/// The reverse lookup of a scan: the host's official name, empty when it has none.
class TScanLookup
{
public:
    virtual ~TScanLookup() = default;
    /// \a address in network byte order. Called on a worker thread.
    virtual QString HostName(uint32_t address) = 0;
};

/// The share enumeration of a scan: the host's share names in its order, empty on failure.
class TShareLister
{
public:
    virtual ~TShareLister() = default;
    /// Called on a worker thread.
    virtual QStringList Shares(const QString &host) = 0;
};

/// getnameinfo with NI_NAMEREQD: the hosts file and DNS as the system is set up.
class TSystemLookup : public TScanLookup
{
public:
    QString HostName(uint32_t address) override;
};

/// libsmbclient's share list of smb://host/, anonymous then guest, never asking for a login.
class TSmbShareLister : public TShareLister
{
public:
    explicit TSmbShareLister(int timeoutMs = 4000)
        : m_timeoutMs(timeoutMs)
    {}
    QStringList Shares(const QString &host) override;

private:
    int m_timeoutMs;
};

/// The lookup and lister a scan uses; shared by all its workers.
struct TScanServices
{
    std::shared_ptr<TScanLookup> lookup;
    std::shared_ptr<TShareLister> lister;
    /// The system's lookup and libsmbclient's lister.
    static TScanServices System();
};

/// What one address gives: the host name then its share names, or nothing when the address has
/// no name (255.255.255.255 is never looked up) or the host lists no share.
QStringList ScanAddress(uint32_t address, TScanLookup &lookup, TShareLister &lister);

/// Where the workers of a scan hand over to the window's thread. Each hand-over runs on the
/// thread of the target object while the worker waits; after Detach (or once the target is
/// gone) a hand-over is dropped and the worker goes on at once.
class TScanHub
{
public:
    /// \a target lives on the window's thread; the handlers run there.
    explicit TScanHub(QObject *target)
        : m_target(target)
    {}
    std::function<void(int delta)> onCount;          ///< +1 a worker was made, -1 it ended
    std::function<void(const QStringList &)> onHost; ///< host name, then its shares
    /// Window thread: drop every later hand-over (the window is going away).
    void Detach();
    /// Worker thread: runs \a call on the target's thread and waits; false when dropped.
    bool Call(std::function<void()> call);

private:
    std::mutex m_mutex;
    QObject *m_target;
};

/// One worker of a scan: scans one address and deletes itself when done. Made on the window's
/// thread, where it counts itself in.
class TScanThread : public QThread
{
    Q_OBJECT
public:
    TScanThread(uint32_t address, std::shared_ptr<TScanHub> hub, TScanServices services);
    /// Creates a worker for each address, all started together.
    static void StartAll(const QList<uint32_t> &addresses,
                         const std::shared_ptr<TScanHub> &hub,
                         const TScanServices &services);

protected:
    void run() override;

private:
    const uint32_t m_address;
    std::shared_ptr<TScanHub> m_hub;
    TScanServices m_services;
};
