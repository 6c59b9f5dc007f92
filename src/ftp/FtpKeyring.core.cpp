// libsecret before any Qt header: glib names members "signals", which Qt's headers define away.
#include <libsecret/secret.h>

#include "ftp/FtpKeyring.h"

#include <QFileInfo>
#include <QString>

namespace FtpKeyring {
namespace {
constexpr qsizetype kKeySize = 32;

const SecretSchema *Schema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.tavrix.FtpLogins";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Without an address and without the user's bus socket, libsecret would try to start a bus
// of its own (dbus-launch under X11): a bare session keeps the key file instead.
bool SessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
} // namespace

TLookup Lookup(QByteArray &key)
{
    if (!SessionBusKnown())
        return TLookup::Unavailable;
    GError *error = nullptr;
    gchar *text = secret_password_lookup_sync(Schema(), nullptr, &error, "key", "lpmem", nullptr);
    if (error) {
        g_error_free(error);
        return TLookup::Unavailable;
    }
    if (!text)
        return TLookup::Missing;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray(text));
    secret_password_free(text);
    if (decoded.size() != kKeySize)
        return TLookup::Missing;
    key = decoded;
    return TLookup::Found;
}

bool Store(const QByteArray &key)
{
    if (!SessionBusKnown())
        return false;
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "Tavrix: ключ сохранённых паролей FTP",
        key.toBase64().constData(), nullptr, &error, "key", "lpmem", nullptr);
    if (error)
        g_error_free(error);
    return stored && !error;
}
} // namespace FtpKeyring
