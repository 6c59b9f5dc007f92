#include "smb/SmbPaths.h"

namespace {
const QLatin1String kScheme("smb://");

/// The host's part ends at the first "/" after the scheme.
bool HostListAt(const QString &folder)
{
    const qsizetype slash = folder.indexOf(QLatin1Char('/'), kScheme.size());
    return slash < 0 || slash == folder.size() - 1;
}
} // namespace

bool IsSmbPath(const QString &path)
{
    return path.startsWith(kScheme, Qt::CaseInsensitive) && path.size() > kScheme.size();
}

QUrl SmbDesktopUrl(const QString &path)
{
    const QString rest = path.mid(kScheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(slash < 0 ? rest : rest.left(slash));
    // DecodedMode takes a "%" in a name as itself, not as the start of an escape.
    url.setPath(slash < 0 ? QStringLiteral("/") : rest.mid(slash), QUrl::DecodedMode);
    return url;
}

QString SmbParent(const QString &folder)
{
    if (!IsSmbPath(folder) || HostListAt(folder))
        return {};
    QString up = folder;
    // With the final slash kept, the search below would stop at it and return the folder itself.
    if (up.endsWith(QLatin1Char('/')))
        up.chop(1);
    return up.left(up.lastIndexOf(QLatin1Char('/')) + 1);
}
