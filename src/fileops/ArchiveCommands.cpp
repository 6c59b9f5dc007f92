/*
 * Gets the password of an encrypted archive before work on it starts, and copies single entries
 * out to temporary folders for other programs to open. CopyArchiveEntryOut passes through
 * WithArchivePassword first, then reads the entry in a TFolderJob and hands the finished copy to
 * its callback. The slow reads run in jobs, while questions, error boxes and callbacks run in the
 * Finished handlers. The owner bounds it all: jobs and copies belong to it.
 */
#include "fileops/ArchiveCommands.h"

#include "archive/TArchiveFolder.h"
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <vector>

namespace {

// A folder of copies read out of archives, removed with its owner (the main window): the
// desktop's program may read its file long after Open returned.
class TTemporaryCopies : public QObject
{
public:
    TTemporaryCopies(QString folder, QObject *owner)
        : QObject(owner)
        , m_folder(std::move(folder))
    {}
    // Deleting the object is what removes the files, so a failed copy is cleaned up by deleting
    // its owner object early.
    ~TTemporaryCopies() override { QDir(m_folder).removeRecursively(); }

private:
    QString m_folder;
};

// The encrypted file \a sources lead to first, or empty when none.
QString FirstEncrypted(const QStringList &sources)
{
    for (const QString &source : sources) {
        // Paths outside archives need no password and are passed over.
        if (!PathInArchive(source))
            continue;
        try {
            TArchiveFolder archive;
            const QString found = archive.FirstEncrypted(source);
            if (!found.isEmpty())
                return found;
        } catch (const EFolderError &) {
            // The read itself tells why the archive cannot be read.
        }
    }
    return {};
}

// Tests the password on one entry and runs the callback once it opens, asking again after each
// refusal. The loop ends without the callback when the user cancels the question or the job is
// cancelled. The entry must lie in an archive, as the split path is used unchecked.
void TryPassword(const QString &entry, QObject *owner, std::function<void()> then, bool askFirst)
{
    const QString archive = SplitArchivePath(entry)->archive;
    if (askFirst) {
        QString password;
        if (!Dialogs().InputQuery(QStringLiteral("Пароль архива"),
                                  QStringLiteral("Пароль архива %1:").arg(DisplayName(archive)),
                                  password))
            return;
        // Kept before it is proved, because the test read below takes no password of its own; a
        // rejected one is forgotten again.
        KeepPassphrase(archive, password);
    }
    // One block of the entry tells whether the password opens it; the archive may be long to
    // read up to it, so not on the window's thread.
    TFolderJob *job = TFolderJob::Start(
        entry,
        [entry](TFolderSystem &system, const std::atomic<bool> &) {
            char block[1];
            // A single byte is enough: a missing or wrong password shows up as an error of the
            // open or the read.
            system.OpenRead(entry)->Read(block, sizeof block);
        },
        owner);
    GuardedConnect(job, &TFolderJob::Finished, owner, [job, entry, archive, owner, then] {
        job->deleteLater();
        if (job->WasCancelled())
            return;
        switch (job->ErrorNumber()) {
        case 0:
            then();
            return;
        case EKEYREJECTED:
            ForgetPassphrase(archive);
            Dialogs().ErrorBox(
                QStringLiteral("Неверный пароль архива %1").arg(DisplayName(archive)));
            TryPassword(entry, owner, then, true);
            return;
        // No password was there to be wrong, so the question comes without an error box.
        case ENOKEY:
            TryPassword(entry, owner, then, true);
            return;
        default:
            // Not the password's fault: the read itself says what is wrong.
            then();
        }
    });
}

} // namespace

// Runs the callback at once when nothing is encrypted, and otherwise later from a Finished
// handler, so it must not capture references to the caller's locals. Only the first encrypted
// entry found is tested.
void WithArchivePassword(const QStringList &sources, QObject *owner, std::function<void()> then)
{
    const QString entry = FirstEncrypted(sources);
    if (entry.isEmpty()) {
        then();
        return;
    }
    // A password already known is tried silently first; the user is asked at once only when there
    // is none.
    TryPassword(entry, owner, std::move(then),
                KnownPassphrase(SplitArchivePath(entry)->archive).isEmpty());
}

void CopyArchiveEntryOut(const QString &path,
                         QObject *owner,
                         std::function<void(const QString &)> then)
{
    WithArchivePassword({path}, owner, [path, owner, then] {
        QString reason;
        const QString folder = MakePrivateFolder(&reason);
        if (folder.isEmpty()) {
            Dialogs().ErrorBox(QStringLiteral("Не удалось создать временную папку: ") + reason);
            return;
        }
        // A copy that failed or was given up is no one's: its folder goes at once.
        QPointer<TTemporaryCopies> copies = new TTemporaryCopies(folder, owner);
        // No slash is added here, so the folder's path must already end in one.
        const QString copy = folder + QFileInfo(path).fileName();
        TFolderJob *job = TFolderJob::Start(
            path,
            [path, copy](TFolderSystem &system, const std::atomic<bool> &cancelled) {
                std::unique_ptr<TFolderFile> in = system.OpenRead(path);
                QFile out;
                // O_EXCL refuses a file or link already there, and 0600 keeps the unpacked content
                // to this user.
                const int fd = ::open(NativeName(copy).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle))
                    throw EFolderError(QStringLiteral("Не удалось создать %1: %2")
                                           .arg(DisplayName(copy), SystemErrorText(errno)),
                                       errno);
                // Blocks of at most 1 MiB (1 << 20 bytes) bound the memory used and let a cancel
                // take effect between reads.
                std::vector<char> buffer(1 << 20);
                for (std::int64_t got;
                     (got = in->Read(buffer.data(), std::int64_t(buffer.size()))) > 0;) {
                    // A cancel leaves by the same throw as a short write; the Finished handler
                    // tells them apart with WasCancelled().
                    if (cancelled || out.write(buffer.data(), got) != got)
                        throw EFolderError(QStringLiteral("Не удалось записать %1: %2")
                                               .arg(DisplayName(copy), out.errorString()),
                                           EIO);
                }
                // QFile buffers its writes, so a full disk may show only here; without this check
                // a cut-off copy would pass as whole.
                if (!out.flush())
                    throw EFolderError(QStringLiteral("Не удалось записать %1: %2")
                                           .arg(DisplayName(copy), out.errorString()),
                                       EIO);
            },
            owner);
        GuardedConnect(job, &TFolderJob::Finished, owner, [job, copy, then, copies] {
            job->deleteLater();
            // The partial copy goes before any error box opens. On success the folder stays until
            // the owner is destroyed.
            if (job->WasCancelled() || !job->Error().isEmpty())
                delete copies.data();
            if (job->WasCancelled())
                return;
            if (!job->Error().isEmpty()) {
                Dialogs().ErrorBox(job->Error());
                return;
            }
            then(copy);
        });
    });
}

void OpenArchiveEntry(const QString &path, QObject *owner)
{
    // The callback runs only for a complete copy, so a partial file is never opened.
    CopyArchiveEntryOut(path, owner, [](const QString &copy) { OpenChosenEntry(copy); });
}
