#include "netscan/NetScan.h"

#include <arpa/inet.h>
#include <netinet/in.h>

uint32_t InetAddr(const QString &text)
{
    // The system's own reader keeps every form it accepts: "10.1", octal, hex, spaces after.
    return ::inet_addr(text.toLatin1().constData());
}

QString AddressText(uint32_t address)
{
    const auto *b = reinterpret_cast<const unsigned char *>(&address);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

QList<uint32_t> TScanRange::Addresses() const
{
    QList<uint32_t> list;
    if (!valid)
        return list;
    for (int n = first; n <= last; ++n)
        list.append(InetAddr(prefix + QString::number(n)));
    return list;
}

TScanRange ParseScanRange(const QString &from, const QString &to)
{
    const uint32_t a = InetAddr(from);
    const uint32_t b = InetAddr(to);
    const auto *x = reinterpret_cast<const unsigned char *>(&a);
    const auto *y = reinterpret_cast<const unsigned char *>(&b);
    TScanRange r;
    r.valid = x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    r.prefix = QStringLiteral("%1.%2.%3.").arg(x[0]).arg(x[1]).arg(x[2]);
    r.first = x[3];
    r.last = y[3];
    return r;
}

void TScanProgress::Begin(int maximum)
{
    m_maximum = maximum;
    m_position = 0;
    m_startEnabled = false;
}

void TScanProgress::SetScanCount(int n)
{
    if (n < m_count)
        m_position = m_maximum - n;
    m_count = n;
    if (n == 0) {
        m_position = 0;
        m_startEnabled = true;
    }
}
