#pragma once

#include <QString>

/// What the host box of the FTP page asks for: the protocol its form names, the host alone and
/// the port the connection goes to.
struct TFtpAddress
{
    enum TScheme {
        /// "host" or "ftp://host": TLS when the server offers it, else in the clear.
        fsFtp,
        /// "ftps://host": explicit TLS or no login at all.
        fsFtps,
        /// "sftp://host": SSH.
        fsSftp,
    };
    TScheme Scheme = fsFtp;
    QString Host;
    int Port = 21;
};

/// The address of the host box's \a text with the port box's \a port: a scheme prefix of any
/// case is taken off, and so is a path after the host; an sftp:// host with the default port
/// 21 goes to 22.
TFtpAddress ParseFtpAddress(const QString &text, int port);
