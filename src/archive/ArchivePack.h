#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

/// The formats "В архив..." writes.
enum class TPackFormat { Zip, SevenZip, TarGz, TarXz, TarZst };

/// The archive name's extension of \a format (".zip", ".tar.gz"...).
QString PackExtension(TPackFormat format);

/// Where a pack is: bytes of file data written of all, and the entry being written.
struct TPackProgress
{
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    QString current;
};

/// Writes the local files and folders \a sources (whole, links as links) into a new archive
/// \a archive; each source is stored under its own name. The archive is written under a hidden
/// temporary name beside it and put in place only when whole, never over an existing file
/// (EEXIST): a stopped or failed pack leaves nothing under the final name. \a progress runs
/// between blocks; returning false stops the pack (ECANCELED). Throws EFolderError.
void PackArchive(const QString &archive,
                 TPackFormat format,
                 const QStringList &sources,
                 const std::function<bool(const TPackProgress &)> &progress = {});
