/*
 * Sorts paths into share, archive and local ones and makes a new folder system for each request.
 * The share test comes first, so a share path is never opened as an archive by FolderSystemFor.
 * Archive passwords live in one table for the whole process, and each access to it takes
 * passphrasesLock. What KeepPassphrase puts there serves later systems until ForgetPassphrase
 * removes it.
 */
#include "folders/Folders.h"

#include "archive/TArchiveFolder.h"

#include "platform/LocalFolder.h"
#include "smb/SmbPaths.h"
#include "smb/TShareFolder.h"

#include <QHash>

#include <mutex>

namespace {
// A path that goes on past an archive file ("a.zip/" or "a.zip/x"): the archive itself is a
// local file, deleted, renamed and copied as one.
bool InArchive(const QString &path)
{
    const std::optional<TArchivePath> split = SplitArchivePath(path);
    return split && path.size() > split->archive.size();
}
} // namespace

std::unique_ptr<TFolderSystem> FolderSystemFor(const QString &path, const TFolderOptions &options)
{
    if (IsSmbPath(path))
        return std::make_unique<TShareFolder>(options.timeoutMs, options.askLogin);
    // A password given in the options goes before the kept one.
    if (InArchive(path))
        return std::make_unique<TArchiveFolder>(
            options.passphrase.isEmpty() ? KnownPassphrase(SplitArchivePath(path)->archive)
                                         : options.passphrase);
    return std::make_unique<TLocalFolder>();
}

namespace {
std::mutex passphrasesLock;
QHash<QString, QString> &Passphrases()
{
    static QHash<QString, QString> passphrases;
    return passphrases;
}
} // namespace

QString KnownPassphrase(const QString &archive)
{
    const std::lock_guard lock(passphrasesLock);
    // An archive not in the table gives an empty string; the value is copied out while the lock is
    // held.
    return Passphrases().value(archive);
}

void KeepPassphrase(const QString &archive, const QString &passphrase)
{
    const std::lock_guard lock(passphrasesLock);
    // A second password for the same archive replaces the first.
    Passphrases().insert(archive, passphrase);
}

void ForgetPassphrase(const QString &archive)
{
    const std::lock_guard lock(passphrasesLock);
    Passphrases().remove(archive);
}

bool PathMayWait(const QString &path)
{
    return IsSmbPath(path);
}

bool PathInArchive(const QString &path)
{
    return InArchive(path);
}

bool PathReadByJob(const QString &path)
{
    return IsSmbPath(path) || InArchive(path);
}

namespace {
/// "smb://host/share" of a share path, lower case: what one rename can cross.
QString ShareRoot(const QString &path)
{
    return path.mid(6).section(QLatin1Char('/'), 0, 1).toLower();
}
} // namespace

bool SameFolderSystem(const QString &a, const QString &b)
{
    // Even two paths inside the same archive are refused.
    if (InArchive(a) || InArchive(b))
        return false;
    const bool shareA = IsSmbPath(a), shareB = IsSmbPath(b);
    if (shareA != shareB)
        return false;
    // Both are of one kind here: local paths pass at once, shares need the same host and share.
    return !shareA || ShareRoot(a) == ShareRoot(b);
}
