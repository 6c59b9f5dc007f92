#pragma once

#include <QString>

#include <optional>

/// The name ends in an extension of an archive that Tavrix opens as a folder (.zip, .7z,
/// .tar.gz...); documents that are zip files inside (.docx, .odt, .jar...) are not among them.
bool HasArchiveExtension(const QString &name);

/// A document that is a zip file inside (.docx, .odt, .jar...): the desktop's on Enter, a
/// folder on Ctrl+PageDown.
bool HasDocumentArchiveExtension(const QString &name);

/// \a file, whatever its name, is read as an archive from now on in this run (Ctrl+PageDown):
/// paths past it ("file/" and "file/x") are inside it.
void KeepAsArchive(const QString &file);

/// A path inside an archive: the archive file and the path within it ("" at its top, else
/// "docs/x.txt" without a leading or trailing "/").
struct TArchivePath
{
    QString archive;
    QString inner;
};

/// Splits "/home/u/a.zip/docs/x" into "/home/u/a.zip" and "docs/x" where a component with an
/// archive's or a zip document's extension, or one kept by KeepAsArchive, is a local file (a
/// link to one counts). The archive
/// itself ("/home/u/a.zip" or with a trailing "/") splits with an empty inner path; a path without
/// such a file gives nothing. Only paths with an archive extension in them reach the file system.
std::optional<TArchivePath> SplitArchivePath(const QString &path);

/// The inner path as it may be used, or nothing: an archive's entry name with "..", or that is
/// absolute, or empty once "./" and repeated "/" are dropped, is never trusted.
std::optional<QString> SafeInnerName(const QString &entryName);
