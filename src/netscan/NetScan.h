#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

/// One share node of the network scan, with the text of its host node.
struct TScannedShare
{
    QString host;
    QString share;
};

/// An IPv4 address text read as inet_addr reads it, in network byte order; 255.255.255.255
/// (INADDR_NONE) for a text it cannot read.
uint32_t InetAddr(const QString &text);
/// Reads \a text as inet_aton reads it (so 255.255.255.255 is an address); false for a text
/// that is no IPv4 address.
bool ReadInetAddr(const QString &text, uint32_t &address);
/// Dotted decimal of an address in network byte order.
QString AddressText(uint32_t address);

/// What the scan page makes of its two address boxes.
struct TScanRange
{
    /// Both texts are IPv4 addresses and their first three numbers are equal.
    bool valid = false;
    /// The three common numbers, each followed by ".", such as "192.168.100.".
    QString prefix;
    int first = 0; ///< last number of From
    int last = 0;  ///< last number of To
    /// From's last number is above To's: nothing to scan.
    bool Reversed() const { return first > last; }
    /// The addresses prefix + n for n from first to last, in network byte order.
    QList<uint32_t> Addresses() const;
};
TScanRange ParseScanRange(const QString &from, const QString &to);

/// The scan page's progress: the bar and the start button follow the number of running workers.
class TScanProgress
{
public:
    int ScanCount() const { return m_count; }
    int Maximum() const { return m_maximum; }
    int Position() const { return m_position; }
    bool StartEnabled() const { return m_startEnabled; }
    /// A new scan of \a addresses: maximum = addresses - 1, position 0, button off.
    void Begin(int maximum);
    /// A worker began (n = count + 1) or ended (n = count - 1).
    void SetScanCount(int n);

private:
    int m_count = 0;
    int m_maximum = 100;
    int m_position = 0;
    bool m_startEnabled = true;
};
