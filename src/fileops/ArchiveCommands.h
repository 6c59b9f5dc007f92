#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

/// Before entries of an archive are read: when one of \a sources holds encrypted entries and
/// no password is known for its archive, asks for it (once per archive; a wrong one is told and
/// asked again) and tries it on a worker. \a then runs once the entries can be read, also at once
/// when nothing is encrypted; never when the user gives up.
void WithArchivePassword(const QStringList &sources, QObject *owner, std::function<void()> then);

/// The file entry \a path of an archive copied out on a worker into a folder of the user's own,
/// which goes when \a owner does (the one who reads the copy may remove it sooner); \a then
/// gets the copy's path. Failures are told, and a failed copy's folder goes at once.
void CopyArchiveEntryOut(const QString &path,
                         QObject *owner,
                         std::function<void(const QString &)> then);

/// Open on an entry of an archive: the entry is copied out on a worker into a folder of the
/// user's own, which goes when \a owner does, and the copy is opened by the desktop.
void OpenArchiveEntry(const QString &path, QObject *owner);
