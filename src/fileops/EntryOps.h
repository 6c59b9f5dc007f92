#pragma once

#include <QByteArray>
#include <QString>

/// Moves one file or folder, with everything below it, to the desktop's trash; shows nothing.
/// True exactly when the entry went there. A name "." or ".." is never deleted. \a mountTable:
/// the mount table text read once for a run of deletes (see MoveToTrash).
bool ShellDelete(const QString &path, const QByteArray *mountTable = nullptr);

/// Renames a file or folder; an existing entry of the new name is never replaced.
/// False with errno set on failure.
bool RenameEntry(const QString &oldPath, const QString &newPath);
