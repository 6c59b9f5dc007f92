#pragma once

#include <QString>

/// Moves one file or folder, with everything below it, to the desktop's trash; shows nothing.
/// True exactly when the entry went there. A name "." or ".." is never deleted.
bool ShellDelete(const QString &path);

/// Renames a file or folder; an existing entry of the new name is never replaced.
/// False with errno set on failure.
bool RenameEntry(const QString &oldPath, const QString &newPath);
