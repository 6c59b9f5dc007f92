#include "netscan/NetScan.h"

#include <arpa/inet.h>
#include <netinet/in.h>

uint32_t InetAddr(const QString &text)
{
    // The system's own reader keeps every form it accepts: "10.1", octal, hex, spaces after.
    return ::inet_addr(text.toLatin1().constData());
}

bool ReadInetAddr(const QString &text, uint32_t &address)
{
    in_addr a{};
    if (::inet_aton(text.toLatin1().constData(), &a) == 0)
        return false;
    address = a.s_addr;
    return true;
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
    TScanRange r;
    // inet_addr's answer for an unreadable text is also 255.255.255.255: ask inet_aton.
    uint32_t a = 0, b = 0;
    if (!ReadInetAddr(from, a) || !ReadInetAddr(to, b))
        return r;
    const auto *x = reinterpret_cast<const unsigned char *>(&a);
    const auto *y = reinterpret_cast<const unsigned char *>(&b);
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
