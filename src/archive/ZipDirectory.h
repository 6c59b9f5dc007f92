#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

struct archive_entry;

/// One entry of a zip as the listing needs it, with the facts libarchive gives for it.
struct TZipRecord
{
    QString name; ///< as libarchive gives it: folders end in "/"
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    mode_t mode = 0; ///< type and permission bits
    bool encrypted = false;
};

/// The entries of the zip file at \a path, read from its central directory and local headers
/// in the order libarchive reads them. Nothing when the file is no zip, is damaged, or holds
/// anything this reader does not give exactly as libarchive would (links, encrypted names,
/// spanned or shifted archives, names it cannot decode the same way): libarchive lists those.
std::optional<std::vector<TZipRecord>> ReadZipDirectory(const QString &path);

/// An entry's name as the archive listing takes it from libarchive.
QString LibarchiveEntryName(archive_entry *entry);
