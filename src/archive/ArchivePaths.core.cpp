/*
 * Decides which paths lead into an archive and which names from an archive may be used.
 * SplitArchivePath walks a path from the left, picks components by extension or by the set that
 * KeepAsArchive fills, and asks the file system about those alone. The set is shared between
 * threads under a mutex, with an atomic flag in front of it. SafeInnerName works on text only and
 * brings entry names to the same form as the inner paths.
 */
#include "archive/ArchivePaths.h"

#include "platform/NativeName.h"

#include <QSet>
#include <QStringList>

#include <atomic>

#include <cstring>
#include <iterator>
#include <mutex>

#include <sys/stat.h>

namespace {
// Longest first, so that ".tar.gz" is not taken for ".gz" where it matters for the caller.
const char *const ArchiveExtensions[] = {
    ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz",  ".tbz2", ".txz",
    ".tzst",   ".zip",     ".7z",     ".rar",     ".tar",  ".gz",   ".bz2",
    ".xz",     ".zst",     ".iso",    ".cab",     ".cpio", ".deb",  ".rpm",
};
// Zip files inside that the desktop opens on Enter; Ctrl+PageDown opens them as folders.
const char *const DocumentExtensions[] = {
    ".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp", ".epub", ".jar", ".apk",
};

// Files the user opened as archives although their names do not say so.
std::mutex g_keptMutex;
QSet<QString> g_kept;
// Lets lookups skip the mutex while nothing has been kept, since the check runs for components
// without a known extension.
std::atomic<bool> g_anyKept{false};

bool KeptAsArchive(const QString &path)
{
    if (!g_anyKept.load())
        return false;
    std::lock_guard lock(g_keptMutex);
    return g_kept.contains(path);
}

// The name must be longer than the extension: "a.zip" matches, while a file named just ".zip" does
// not.
bool EndsWithOneOf(const QString &name, const char *const *begin, const char *const *end)
{
    for (const char *const *extension = begin; extension != end; ++extension)
        if (name.endsWith(QLatin1String(*extension), Qt::CaseInsensitive) &&
            name.size() > int(std::strlen(*extension)))
            return true;
    return false;
}
} // namespace

void KeepAsArchive(const QString &file)
{
    std::lock_guard lock(g_keptMutex);
    g_kept.insert(file);
    g_anyKept.store(true);
}

bool HasDocumentArchiveExtension(const QString &name)
{
    return EndsWithOneOf(name, std::begin(DocumentExtensions), std::end(DocumentExtensions));
}

bool HasArchiveExtension(const QString &name)
{
    for (const char *extension : ArchiveExtensions)
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive) &&
            name.size() > int(std::strlen(extension)))
            return true;
    return false;
}

std::optional<TArchivePath> SplitArchivePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Component by component from the left: the first archive file found holds the rest.
    qsizetype at = 1;
    // For "/home/u/a.zip/docs/x" the components "home" and "u" are passed over; at "a.zip" the
    // prefix is "/home/u/a.zip" and the rest is "docs/x".
    while (at <= path.size()) {
        qsizetype slash = path.indexOf(QLatin1Char('/'), at);
        if (slash < 0)
            slash = path.size();
        const QString prefix = path.left(slash);
        const QString component = path.mid(at, slash - at);
        if (HasArchiveExtension(component) || HasDocumentArchiveExtension(component) ||
            KeptAsArchive(prefix)) {
            struct stat st
            {
            };
            // A folder that happens to be named "a.zip" is no regular file, so the search goes on
            // to the components after it.
            if (::stat(NativeName(prefix).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                QString inner = path.mid(slash + 1);
                while (inner.endsWith(QLatin1Char('/')))
                    inner.chop(1);
                return TArchivePath{prefix, inner};
            }
        }
        at = slash + 1;
    }
    return std::nullopt;
}

std::optional<QString> SafeInnerName(const QString &entryName)
{
    if (entryName.startsWith(QLatin1Char('/')) || entryName.contains(QLatin1Char('\\')))
        return std::nullopt;
    QStringList kept;
    for (const QString &part : entryName.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // Refused even where it would stay inside, as in "a/../b". By contrast "./docs//x.txt"
        // becomes "docs/x.txt".
        if (part == QLatin1String(".."))
            return std::nullopt;
        kept << part;
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}
