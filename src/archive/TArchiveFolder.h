#pragma once

#include "archive/ArchivePaths.h"
#include "platform/TFolderSystem.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <climits>
#include <memory>

struct archive;

/// An archive read through libarchive as a read-only folder system: paths are the archive's
/// path followed by the inner one ("/home/u/a.zip/docs/x.txt"). The entries are indexed on the
/// first call (a zip's from its central directory by our own reader, which gives what libarchive
/// would); reading files goes forward through the archive, so reading them in List's order
/// passes over the archive once.
class TArchiveFolder : public TFolderSystem
{
public:
    /// \a passphrase opens encrypted entries (kept in memory only, by the caller).
    explicit TArchiveFolder(QString passphrase = {});
    ~TArchiveFolder() override;

    bool MayWait() const override { return false; }

    /// In archive order (a folder where the first file under it is), folders implied by deeper
    /// names included: reading a tree in List's order goes forward through the archive.
    std::vector<TFolderEntry> List(const QString &folder) override;
    std::optional<TFolderEntry> Stat(const QString &path) override;
    /// A file entry's data. Reading more than the entry's recorded size fails (a lying header
    /// could otherwise fill the disk). ENOKEY for an encrypted entry without a passphrase,
    /// EKEYREJECTED for a wrong one.
    std::unique_ptr<TFolderFile> OpenRead(const QString &path) override;
    /// All writes fail with EROFS: an archive is read-only here.
    std::unique_ptr<TFolderFile> OpenWrite(const QString &path,
                                           TWriteMode mode = TWriteMode::Replace) override;
    void Rename(const QString &from, const QString &to, bool replace = false) override;
    void MakeFolder(const QString &path) override;
    void Delete(const QString &path) override;
    void DeleteTree(const QString &path, const std::function<bool()> &step = {}) override;
    void SetModified(const QString &path, std::int64_t sec, std::int32_t nsec = 0) override;
    void SetAttributes(const QString &path, unsigned attrs) override;
    bool FreeSpace(const QString &, double &, double &) override { return false; }
    /// Inside: the folder above; at the archive's top: the local folder that holds it.
    QString Parent(const QString &folder) const override;
    bool HoldsFiles(const QString &) const override { return false; }
    QUrl DesktopUrl(const QString &path) const override;
    void Abort() override { m_abort.store(true); }

    /// After a call: the entries left out for names that climb out of the archive or are
    /// absolute, and the reason the archive could not be read to its end (empty when whole).
    QStringList RefusedNames() const;
    QString Damage() const;
    /// The bytes the archive records for \a path, all under it for a folder: what extracting
    /// it writes at the least (a lone compressed stream records none).
    std::int64_t RecordedSize(const QString &path);
    /// Where reading \a path starts in the archive (a folder: its first file); INT_MAX when it
    /// holds none. Reading sources in this order passes over the archive once.
    int Position(const QString &path);
    /// The first encrypted file at or under \a path in archive order, or empty.
    QString FirstEncrypted(const QString &path);

    struct TItem
    {
        QString inner;
        TFolderEntry entry;
        int order = -1;        ///< position in the archive; -1 for a folder only implied by names
        bool sizeKnown = true; ///< a lone compressed stream does not record its size
        bool encrypted = false;
        /// For a folder: the archive position of the first file under it (INT_MAX when none).
        int firstFile = INT_MAX;
    };
    struct TReader;
    /// What an archive holds, read once and shared by the objects that read that archive
    /// while the file stays as it was (its identity, size and time).
    struct TIndex
    {
        std::vector<TItem> items;
        QHash<QString, std::vector<int>> children; ///< inner folder -> indexes into items
        QHash<QString, int> byInner;
        QStringList refused;
        QString damage;
        bool readByOwnZipReader = false; ///< else libarchive read the headers
    };
    /// How an index is read: a zip's central directory by our own reader where it vouches for
    /// the archive (else libarchive), or libarchive alone.
    enum class TReading { Fastest, LibarchiveOnly };
    /// Reads what \a archivePath holds, not kept for others (Load keeps what it reads).
    std::shared_ptr<const TIndex> ReadIndex(const QString &archivePath, TReading reading);
    /// Drops the kept indexes (a benchmark's cold start).
    static void ForgetIndexes();
    /// Drops what was kept of \a archivePath: it is known to have changed.
    static void ForgetIndex(const QString &archivePath);

private:
    const TItem *Find(const QString &path);
    void Load(const QString &path);
    /// A reader placed at the header of the entry at \a order (reopened when it is behind).
    TReader &ReaderAt(int order, const QString &path);
    [[noreturn]] void ReadOnly(const QString &path) const;

    QString m_passphrase;
    QString m_archive;
    std::shared_ptr<const TIndex> m_index;
    std::shared_ptr<TReader> m_reader;
    std::atomic<bool> m_abort{false};
};
