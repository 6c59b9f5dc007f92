#pragma once

#include <QByteArray>
#include <QString>

/// Certificates of FTPS servers that the user trusted although the system's store does not
/// vouch for them, by SHA-256 fingerprint per host and port, in
/// $XDG_CONFIG_HOME/tavrix/known_hosts (mode 0600), one "name fingerprint" line each.
namespace FtpKnownHosts {
/// The file's path.
QString File();
/// The name of a host in the file: "host", or "[host]:port" for another port than 21.
QString Name(const QString &host, int port);
/// "AB:CD:..." of the SHA-256 of \a der.
QString Fingerprint(const QByteArray &der);
/// The remembered fingerprint of \a name, or "" when there is none.
QString Lookup(const QString &name);
/// Remembers \a fingerprint for \a name, replacing an older one. Throws ETavrixError when the
/// file cannot be written.
void Remember(const QString &name, const QString &fingerprint);
} // namespace FtpKnownHosts
