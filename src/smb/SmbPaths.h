#pragma once

#include <QString>
#include <QUrl>

/// The folder text names a share folder or a host's share list ("smb://host/...").
bool IsSmbPath(const QString &path);

/// The URL other programs take for a share path ("smb://host/share/dir/name", not encoded):
/// host and path as they are, each character encoded where a URL needs it.
QUrl SmbDesktopUrl(const QString &path);

/// The folder above \a folder ("smb://host/share/dir/" gives "smb://host/share/", a share's
/// root gives "smb://host/"); empty at a host's share list, which has nothing above it.
QString SmbParent(const QString &folder);
