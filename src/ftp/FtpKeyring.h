#pragma once

#include <QByteArray>

/// The key of saved FTP passwords in the desktop's Secret Service (GNOME Keyring, KWallet),
/// through libsecret. Without a session bus nothing is asked, so no bus is ever started.
namespace FtpKeyring {
enum class TLookup {
    /// The key is there.
    Found,
    /// The service answers and holds no key (or no usable one).
    Missing,
    /// No session bus, or no service on it.
    Unavailable
};
/// Looks the key up; \a key is set when Found.
TLookup Lookup(QByteArray &key);
/// Stores \a key, replacing one kept before; false when the service did not take it.
bool Store(const QByteArray &key);
} // namespace FtpKeyring
