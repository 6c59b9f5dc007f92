#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QUrl>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// What a folder entry is.
enum class TFolderEntryType : std::uint8_t { File, Folder, Link, Other };

/// The facts of one folder entry that the panes, the copy and the finder need. Times are
/// seconds and nanoseconds since the epoch (UTC); a back end that keeps less keeps zeros below.
struct TFolderEntry
{
    /// The entry's name as Tavrix text (a local name that is not UTF-8 keeps its bytes as
    /// NameFromNative gives them).
    QString name;
    TFolderEntryType type = TFolderEntryType::File;
    /// For a link: it names a folder (the panes list it as one).
    bool linkToFolder = false;
    /// False when the name could be read but not its facts: size, date and bits unknown.
    bool hasDetails = true;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int32_t mtimeNsec = 0;
    /// POSIX permission bits (07777) where the back end has them, else 0.
    unsigned mode = 0;
    /// TAttrBit bits as the pane shows them, the directory bit included.
    unsigned attrs = 0;
    /// The entry's identity where the back end knows it (device and inode; 0 when unknown).
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;

    bool IsFolder() const { return type == TFolderEntryType::Folder; }
};

/// An open file of a folder system. Failures throw ETavrixError with the path and the reason.
class TFolderFile
{
public:
    virtual ~TFolderFile() = default;
    /// Bytes read into \a data, 0 at the end of the file.
    virtual std::int64_t Read(char *data, std::int64_t maxSize) = 0;
    /// Writes all of \a data.
    virtual void Write(const char *data, std::int64_t size) = 0;
    virtual void Seek(std::int64_t offset) = 0;
    /// The open file's facts (size, time, identity), asked on the handle.
    virtual TFolderEntry Facts() = 0;
    /// Reports a failed close (data the system could not keep).
    virtual void Close() = 0;
};

/// How OpenWrite treats a file that exists.
enum class TWriteMode : std::uint8_t {
    Replace,   ///< create or empty it
    Append,    ///< keep it and write at its end (resume)
    Exclusive, ///< only make a new one; EEXIST when the name is taken
};

/// A failure of a folder system call: the text names the path and the reason; errno as the
/// system (or the server) gave it, ECANCELED for a call that Abort() ended.
class EFolderError : public ETavrixError
{
public:
    EFolderError(const QString &message, int errorNumber)
        : ETavrixError(message)
        , m_errorNumber(errorNumber)
    {}
    int ErrorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

/// One kind of folder: the local file system, a share, later an archive. Paths are Tavrix
/// texts: "/home/u/x" locally, "smb://host/share/dir/x" on a share; folders may end in "/".
/// Calls block their thread until done (a share's call may wait on the network), so the window
/// runs them as jobs (folders/TFolderJob.h). One object is used by one thread at a time, except
/// Abort(), which any thread may call.
class TFolderSystem
{
public:
    virtual ~TFolderSystem() = default;

    /// A call may wait on the network: the window must not run it on its own thread.
    virtual bool MayWait() const = 0;
    /// A name for messages: the host of a share, empty locally.
    virtual QString HostName() const { return {}; }

    /// A folder's entries without "." and "..", in the system's order.
    virtual std::vector<TFolderEntry> List(const QString &folder) = 0;
    /// The entry's facts (a link's own, not its target's), or nothing when it does not exist;
    /// other failures throw.
    virtual std::optional<TFolderEntry> Stat(const QString &path) = 0;

    virtual std::unique_ptr<TFolderFile> OpenRead(const QString &path) = 0;
    virtual std::unique_ptr<TFolderFile> OpenWrite(const QString &path,
                                                   TWriteMode mode = TWriteMode::Replace) = 0;

    /// Renames within one system; an existing target is refused (EEXIST) unless \a replace.
    virtual void Rename(const QString &from, const QString &to, bool replace = false) = 0;
    virtual void MakeFolder(const QString &path) = 0;
    /// Deletes a file, a link or an empty folder, permanently.
    virtual void Delete(const QString &path) = 0;
    /// Deletes a file or a folder with everything in it, permanently. What vanishes meanwhile
    /// counts as deleted. \a step runs after each deleted entry; when it returns false the walk
    /// stops with ECANCELED.
    virtual void DeleteTree(const QString &path, const std::function<bool()> &step = {}) = 0;
    /// The system has a desktop trash: a delete by the user moves entries there (MoveToTrash)
    /// instead of deleting them for good.
    virtual bool HasTrash() const { return false; }
    /// Moves a file or a folder (a link itself, not its target) to the trash; the entry stays
    /// where it was when that fails. ENOTSUP where the system has no trash.
    virtual void MoveToTrash(const QString &path)
    {
        throw EFolderError(QStringLiteral("Нет корзины: %1").arg(path), ENOTSUP);
    }
    /// Sets the modification time; the entry's other facts stay.
    virtual void SetModified(const QString &path, std::int64_t sec, std::int32_t nsec = 0) = 0;
    /// Sets the modification time of a file or folder that this program has just made, whose
    /// other facts need not stay: a back end that spends calls on keeping them (a share's DOS
    /// bits) spares them here. A back end may set it while the next calls go on (any call that
    /// looks at the entry waits for it), and then does not tell a failure.
    virtual void SetModifiedOfNew(const QString &path, std::int64_t sec, std::int32_t nsec = 0)
    {
        SetModified(path, sec, nsec);
    }
    /// Sets the bits read-only, hidden, system and archive as a whole (TAttrBit).
    virtual void SetAttributes(const QString &path, unsigned attrs) = 0;
    /// Total and free bytes of the folder's storage; false where the system does not tell.
    virtual bool FreeSpace(const QString &folder, double &total, double &free) = 0;

    /// The folder above \a folder (ending in "/"), or empty at the top.
    virtual QString Parent(const QString &folder) const = 0;
    /// False for a folder whose entries are not the user's to delete, rename or add to (a
    /// host's list of shares).
    virtual bool HoldsFiles(const QString &folder) const { return !folder.isEmpty(); }
    /// What other programs (the desktop, a drop target) take for \a path.
    virtual QUrl DesktopUrl(const QString &path) const = 0;

    /// Ends or abandons the call in progress on another thread, which then fails with
    /// ECANCELED; later calls work again. Safe from any thread.
    virtual void Abort() {}
};
