#pragma once

#include <QString>

/// Path texts as the copy and the move build them: a source's name, its folder, a name in a
/// folder. They work on "/" paths, local and "smb://" alike.
namespace CopyPaths {

/// \a path without trailing "/" (the root and a share's "smb://" stay whole).
QString StripSlashes(QString path);
/// \a name inside \a folder, with one "/" between.
QString Join(const QString &folder, const QString &name);
/// The last name of \a path.
QString BaseName(const QString &path);
/// The folder that holds \a path ("/" at the top).
QString FolderOf(const QString &path);

} // namespace CopyPaths
