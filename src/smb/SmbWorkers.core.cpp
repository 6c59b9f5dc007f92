#include "smb/SmbWorkers.h"

#include "smb/SmbWire.h"
#include "smb/TSmbClient.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <deque>
#include <map>
#include <thread>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace SmbWire;

QByteArray SmbWorkerPath()
{
    static const QByteArray path = [] {
        const QByteArray named = qgetenv("TAVRIX_SMB_WORKER");
        if (!named.isEmpty())
            return named;
        QByteArrayList candidates;
        char exe[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            const QByteArray dir = QFileInfo(QString::fromLocal8Bit(exe, n)).path().toLocal8Bit();
            candidates << dir + "/tavrix-smb" << dir + "/" TAVRIX_SMB_WORKER_FROM_BIN;
        }
        candidates << TAVRIX_SMB_WORKER_INSTALLED << TAVRIX_SMB_WORKER_BUILT;
        for (const QByteArray &c : candidates)
            if (::access(c.constData(), X_OK) == 0)
                return c;
        return QByteArray("tavrix-smb");
    }();
    return path;
}

namespace {

/// Starts the workers from one thread that lives as long as the program: a worker ends when
/// the thread that started it ends (PR_SET_PDEATHSIG), and a call's thread may end at once.
class TSpawner
{
public:
    /// The new worker's process id with \a fd as its socket, or -1 with errno set.
    pid_t Spawn(int fd)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Serve(); });
        auto job = std::make_shared<TJob>();
        job->fd = fd;
        m_jobs.push_back(job);
        m_wake.notify_all();
        m_done.wait(lock, [&] { return job->finished; });
        errno = job->error;
        return job->pid;
    }

    static TSpawner &Instance()
    {
        // Never destroyed: its thread must outlive every worker, up to the program's end.
        static TSpawner *const spawner = new TSpawner;
        return *spawner;
    }

private:
    struct TJob
    {
        int fd = -1;
        pid_t pid = -1;
        int error = 0;
        bool finished = false;
    };

    void Serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_jobs.empty(); });
            const std::shared_ptr<TJob> job = m_jobs.front();
            m_jobs.pop_front();
            const QByteArray path = SmbWorkerPath();
            const QByteArray parent = QByteArray::number(qint64(::getpid()));
            char *argv[] = {const_cast<char *>(path.constData()),
                            const_cast<char *>(parent.constData()), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, job->fd, WorkerFd);
            posix_spawn_file_actions_addclosefrom_np(&actions, WorkerFd + 1);
            pid_t pid = -1;
            const int rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            job->pid = rc == 0 ? pid : -1;
            job->error = rc;
            job->finished = true;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::shared_ptr<TJob>> m_jobs;
    std::thread m_thread;
};

} // namespace

void TSmbChannel::Drop()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (fd >= 0)
        ::close(fd);
    pid = 0;
    fd = -1;
    posted.clear();
    ++generation;
}

int TSmbChannel::Start()
{
    if (fd >= 0)
        return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return errno;
    // Room for a file's chunk in flight on either side.
    const int room = 4 << 20;
    for (const int s : pair) {
        ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    const pid_t started = TSpawner::Instance().Spawn(pair[1]);
    const int err = errno;
    ::close(pair[1]);
    if (started <= 0) {
        ::close(pair[0]);
        return err ? err : ENOEXEC;
    }
    pid = started;
    fd = pair[0];
    return 0;
}

void TSmbChannel::Post(const QByteArray &head)
{
    if (fd < 0)
        return;
    if (!busy) {
        const quint32 lengths[2] = {quint32(head.size()), 0};
        QByteArray frame(reinterpret_cast<const char *>(lengths), sizeof lengths);
        frame += head;
        const ssize_t sent =
            ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == frame.size())
            return;
        if (sent > 0) {
            // Begun: the rest must follow, or the worker would read a broken frame.
            const char *left = frame.constData() + sent;
            qint64 size = frame.size() - sent;
            while (size > 0) {
                const ssize_t n = ::send(fd, left, size_t(size), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return; // the worker is gone: the next call finds it so
                left += n;
                size -= n;
            }
            return;
        }
    }
    posted.push_back(head);
}

namespace {
std::mutex g_channelsMutex;
std::map<QString, std::shared_ptr<TSmbChannel>> g_channels; // by lower-case host name
} // namespace

std::shared_ptr<TSmbChannel> SmbChannelOf(const QString &host, int lane)
{
    std::lock_guard lock(g_channelsMutex);
    // A worker that no client has used for a minute goes (a scan leaves one for each host it
    // found); the host's next call starts a new one.
    using namespace std::chrono;
    static steady_clock::time_point swept = steady_clock::now();
    const steady_clock::time_point now = steady_clock::now();
    if (now - swept > seconds(15)) {
        swept = now;
        for (auto &[key, channel] : g_channels) {
            std::unique_lock channelLock(channel->mutex, std::try_to_lock);
            if (channelLock.owns_lock() && !channel->busy && channel->clients == 0 &&
                channel->fd >= 0 && now - channel->lastUsed > minutes(1))
                channel->Drop();
        }
    }
    // "/" is in no host name.
    std::shared_ptr<TSmbChannel> &slot =
        g_channels[lane ? host.toLower() + QStringLiteral("/") + QString::number(lane)
                        : host.toLower()];
    if (!slot) {
        slot = std::make_shared<TSmbChannel>();
        slot->host = host;
    }
    return slot;
}

void StopSmbWorkers()
{
    std::lock_guard lock(g_channelsMutex);
    for (auto &[host, channel] : g_channels) {
        std::lock_guard channelLock(channel->mutex);
        channel->Drop();
        channel->idle.notify_all();
    }
}

qint64 SmbWorkerPid(const QString &host, int lane)
{
    std::lock_guard lock(g_channelsMutex);
    const auto it = g_channels.find(
        lane ? host.toLower() + QStringLiteral("/") + QString::number(lane) : host.toLower());
    if (it == g_channels.end())
        return 0;
    std::lock_guard channelLock(it->second->mutex);
    return it->second->pid;
}
