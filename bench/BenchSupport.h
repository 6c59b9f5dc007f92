#pragma once
// Helpers the benches share.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <algorithm>

/// The window's longest event-loop gap: a 1 ms timer notes how long the loop went without
/// running it.
struct TGapClock
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    TGapClock()
    {
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] { Step(); });
    }
    void Start()
    {
        longest = 0;
        clock.start();
        last = 0;
        tick.start();
    }
    void Step()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    double StopMs()
    {
        Step();
        tick.stop();
        return longest / 1e6;
    }
};

/// Runs the event loop until \a done holds, asleep between events; false when \a timeoutMs
/// passed first. processEvents with a time limit drops WaitForMoreEvents and spins, which takes
/// a core from the work being timed; a 1 ms tick wakes this loop to look at \a done instead.
template <typename F> bool RunLoopUntil(F done, qint64 timeoutMs = 600'000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// A file of \a size random bytes made with \a seed, written through \a buffer.
inline void WriteNoise(const QString &path, qint64 size, quint32 seed, QByteArray &buffer)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator gen(seed);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(buffer.size(), size - done);
        gen.fillRange(reinterpret_cast<quint32 *>(buffer.data()), n / 4);
        for (qint64 i = n / 4 * 4; i < n; ++i)
            buffer[i] = char(gen.generate());
        f.write(buffer.constData(), n);
        done += n;
    }
}
