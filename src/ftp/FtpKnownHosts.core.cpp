/*
 * Keeps trusted certificate fingerprints in a small text file that is read afresh on each call, so
 * no state lives between calls. Lookup and Remember share one line reader, to which a missing or
 * unreadable file is an empty one. Both compare names exactly, so callers pass what Name returned.
 */
#include "ftp/FtpKnownHosts.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {
QStringList Lines()
{
    QByteArray bytes;
    if (!QFileInfo::exists(FtpKnownHosts::File()) || !ReadRegularFile(FtpKnownHosts::File(), bytes))
        return {};
    return SplitLines(QString::fromUtf8(bytes));
}
} // namespace

namespace FtpKnownHosts {
QString File()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavrix/known_hosts");
}

QString Name(const QString &host, int port)
{
    // Lowercasing lets the exact comparison in Lookup match: Example.org gives example.org on port
    // 21 and [example.org]:990 on port 990.
    return port == 21 ? host.toLower() : QStringLiteral("[%1]:%2").arg(host.toLower()).arg(port);
}

QString Fingerprint(const QByteArray &der)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString Lookup(const QString &name)
{
    for (const QString &line : Lines()) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields.at(0) == name)
            return fields.at(1);
    }
    return {};
}

void Remember(const QString &name, const QString &fingerprint)
{
    // Lines of other names are kept as they stand and the new pair goes last, which leaves one
    // line per name.
    QStringList kept;
    for (const QString &line : Lines())
        if (line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty) != name)
            kept.append(line);
    kept.append(name + QLatin1Char(' ') + fingerprint);
    const QString path = File();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ETavrixError(QStringLiteral("Cannot create the folder of \"%1\".").arg(path));
    QByteArray bytes;
    for (const QString &line : kept)
        bytes += line.toUtf8() + '\n';
    WriteFileAtomically(path, bytes, true);
}
} // namespace FtpKnownHosts
