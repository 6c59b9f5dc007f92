#pragma once
// Helpers the benches share.

#include <QByteArray>
#include <QElapsedTimer>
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
