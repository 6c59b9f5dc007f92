/*
 * Splits a typed host into scheme, bare host and port; the prefix must go before the path is cut,
 * or its own slashes would be taken for the path's start.
 */
#include "ftp/FtpAddress.h"

TFtpAddress ParseFtpAddress(const QString &text, int port)
{
    struct TPrefix
    {
        const char *text;
        TFtpAddress::TScheme scheme;
    };
    static constexpr TPrefix kPrefixes[] = {
        {"ftp://", TFtpAddress::fsFtp},
        {"ftps://", TFtpAddress::fsFtps},
        {"sftp://", TFtpAddress::fsSftp},
    };
    TFtpAddress address;
    QString host = text.trimmed();
    for (const TPrefix &p : kPrefixes) {
        if (host.startsWith(QLatin1String(p.text), Qt::CaseInsensitive)) {
            address.Scheme = p.scheme;
            host = host.mid(int(qstrlen(p.text)));
            break;
        }
    }
    // "ftp://host/pub/" names a folder too; the folder box says which one is listed.
    if (const qsizetype slash = host.indexOf(QLatin1Char('/')); slash >= 0)
        host.truncate(slash);
    address.Host = host;
    address.Port = address.Scheme == TFtpAddress::fsSftp && port == 21 ? 22 : port;
    return address;
}
