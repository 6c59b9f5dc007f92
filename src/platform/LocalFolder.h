#pragma once

#include "platform/TFolderSystem.h"

#include <QByteArray>

#include <atomic>

/// The local file system through the folder interface. Names keep their bytes (NativeName);
/// links are listed and deleted as links, never followed into.
class TLocalFolder : public TFolderSystem
{
public:
    bool MayWait() const override { return false; }

    std::vector<TFolderEntry> List(const QString &folder) override;
    std::optional<TFolderEntry> Stat(const QString &path) override;
    std::unique_ptr<TFolderFile> OpenRead(const QString &path) override;
    std::unique_ptr<TFolderFile> OpenWrite(const QString &path,
                                           TWriteMode mode = TWriteMode::Replace) override;
    void Rename(const QString &from, const QString &to, bool replace = false) override;
    void MakeFolder(const QString &path) override;
    void Delete(const QString &path) override;
    void DeleteTree(const QString &path, const std::function<bool()> &step = {}) override;
    bool HasTrash() const override { return true; }
    /// The mount table is read on the first move and kept for the object's later ones: the
    /// kernel builds it anew for every read, which costs more than a move.
    void MoveToTrash(const QString &path) override;
    void SetModified(const QString &path, std::int64_t sec, std::int32_t nsec = 0) override;
    void SetAttributes(const QString &path, unsigned attrs) override;
    bool FreeSpace(const QString &folder, double &total, double &free) override;
    QString Parent(const QString &folder) const override;
    QUrl DesktopUrl(const QString &path) const override;
    /// Stops a DeleteTree between two entries; a single system call cannot be ended.
    void Abort() override { m_abort.store(true); }

    /// A folder's entries with the facts of lstat; with \a paneFacts also what the panes show
    /// and a copy needs not (the DOS bits, a call per entry, and whether a link names a folder),
    /// and without entries that vanished meanwhile. An entry whose facts cannot be read comes
    /// without details. 0 or the errno.
    static int
    ReadEntries(const QString &folder, bool paneFacts, std::vector<TFolderEntry> &entries);
    /// The facts of a stat result, as the panes show them (\a name gives the leading-dot bit).
    static TFolderEntry EntryOf(const QString &name, const struct stat &st, unsigned dosBits);

private:
    void DeleteTreeAt(int parentFd,
                      const QByteArray &name,
                      const QString &path,
                      const std::function<bool()> &step);
    std::atomic<bool> m_abort{false};
    bool m_mountsRead = false;
    QByteArray m_mounts;
};
