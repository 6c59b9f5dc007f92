#pragma once

// The share workers as the program sees them: one process per host (and a second one for a
// host's big writes and the times of new files), each behind one end of a socket pair. Used by
// TSmbClient only.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>

/// One host's worker: its process and the program's end of their socket pair. One call runs
/// on it at a time; the others wait their turn.
struct TSmbChannel
{
    QString host;
    std::mutex mutex; // guards everything below
    std::condition_variable idle;
    bool busy = false;
    const void *caller = nullptr; // the client whose call runs now
    pid_t pid = 0;
    int fd = -1;
    /// Grows each time a worker goes: handles of an older one are gone with it.
    quint64 generation = 1;
    /// Heads without an answer that wait for the socket to be free.
    std::vector<QByteArray> posted;
    /// The host's second worker, where the times of new files are set while this one goes on;
    /// how many it was given and how many are known to have run.
    std::shared_ptr<TSmbChannel> side;
    quint64 timesPosted = 0;
    quint64 timesDone = 0;
    /// The clients with a context here, and when the last call ended.
    int clients = 0;
    std::chrono::steady_clock::time_point lastUsed = std::chrono::steady_clock::now();

    /// Ends the worker (by its own id) and forgets it. Under the mutex.
    void Drop();
    /// Starts a worker when none runs; errno when it cannot. Under the mutex.
    int Start();
    /// Sends \a head (of an operation without an answer) now when the socket is free, else
    /// keeps it for the next call. Under the mutex.
    void Post(const QByteArray &head);
};

/// Where the worker program is: named by TAVRIX_SMB_WORKER, beside the running program, where
/// it is installed, or where this build made it (tests run from their own folder).
QByteArray SmbWorkerPath();

/// \a host's worker, or with \a lane 1 its second one; made on first use, started by the
/// first call.
std::shared_ptr<TSmbChannel> SmbChannelOf(const QString &host, int lane = 0);
