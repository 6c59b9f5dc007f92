#pragma once

// Local files that a test's smbd serves: readable and writable by every session of the server.

#include "CoreSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace SmbFixture {

using CoreSupport::Noise;
using CoreSupport::ReadOrMissing;

/// Creates \a path (and its folders) holding \a content, dated \a mtime when not 0.
inline void MakeFile(const QString &path, const QByteArray &content, qint64 mtime = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot create %s", qPrintable(path));
    f.flush();
    if (mtime)
        f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime);
    f.close();
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
}

/// A folder where every session of the server may write, as the share's own folders are.
inline void OpenUp(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}

/// A fresh folder "caseN" (N the next of \a counter) on smb://alpha/guest/, whose local folder
/// is \a share: its local path, and its URL in \a url, both ending in "/".
inline QString FreshOnGuest(const QString &share, int &counter, QString &url)
{
    const QString name = QStringLiteral("case%1").arg(++counter);
    OpenUp(share + name);
    url = QStringLiteral("smb://alpha/guest/") + name + QLatin1Char('/');
    return share + name + QLatin1Char('/');
}

/// Every file below \a root with its content, and every folder as "<dir>", by relative path.
inline QMap<QString, QByteArray> Tree(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(QDir(root).relativeFilePath(path),
                       QFileInfo(path).isDir() ? QByteArray("<dir>") : ReadOrMissing(path));
    }
    return entries;
}

} // namespace SmbFixture
