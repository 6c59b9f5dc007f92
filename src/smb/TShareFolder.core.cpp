/*
 * Serves the folder interface from the share client, turning its entries into TFolderEntry and its
 * ESmbError into EFolderError with the same message and error number. Operations on a path go
 * through Call, which checks the path, notes its host and fetches the client; an opened file goes
 * through Guarded instead. Parent, HoldsFiles and DesktopUrl work on the text alone and reach no
 * server.
 */
#include "smb/TShareFolder.h"

#include "platform/Attributes.h"
#include "smb/SmbPaths.h"
#include "smb/TSmbClient.h"

#include <cerrno>

namespace {

TFolderEntry EntryOf(const TSmbEntry &s)
{
    TFolderEntry e;
    e.name = s.name;
    e.type = s.isFolder ? TFolderEntryType::Folder : TFolderEntryType::File;
    e.size = s.isFolder ? 0 : s.size;
    if (s.modified.isValid()) {
        const qint64 ms = s.modified.toMSecsSinceEpoch();
        // Rounds down, also before 1970, so that the nanoseconds are never negative: -1 ms gives
        // second -1 and 999,000,000 ns, where plain division would give second 0 and a negative
        // rest.
        e.mtimeSec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        e.mtimeNsec = std::int32_t((ms - e.mtimeSec * 1000) * 1'000'000);
    }
    e.attrs = s.attributes | (s.isFolder ? unsigned(faDirectory) : 0u);
    e.fileId = s.fileId;
    return e;
}

QString HostOf(const QString &path)
{
    return path.mid(6).section(QLatin1Char('/'), 0, 0);
}

/// Runs \a call, the share layer's failure turned into the interface's.
template <typename F> auto Guarded(F &&call)
{
    try {
        return call();
    } catch (const ESmbError &e) {
        throw EFolderError(e.Message(), e.ErrorNumber());
    }
}

/// An open share file through the interface.
class TShareFile : public TFolderFile
{
public:
    TShareFile(std::unique_ptr<TSmbFile> file, const QString &path)
        : m_file(std::move(file))
        , m_path(path)
    {}
    // May give less than maxSize before the end of the file: bytes fetched with the open are
    // handed out first on their own, and one exchange asks for at most 16 MiB.
    std::int64_t Read(char *data, std::int64_t maxSize) override
    {
        return Guarded([&] { return m_file->Read(data, maxSize); });
    }
    // Returns without the server's result; a failed write is thrown by a later call on the file,
    // at the latest by Close.
    void Write(const char *data, std::int64_t size) override
    {
        Guarded([&] { m_file->Write(data, size); });
    }
    void Seek(std::int64_t offset) override
    {
        Guarded([&] { m_file->Seek(offset); });
    }
    TFolderEntry Facts() override
    {
        return Guarded([&] {
            TSmbEntry s;
            s.name = m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
            // When the handle cannot tell its facts, Size asks by path; the time stays invalid and
            // EntryOf then sets none.
            if (!m_file->Facts(s.size, s.modified))
                s.size = m_file->Size();
            return EntryOf(s);
        });
    }
    // A written file must be closed through here to learn of failed writes: destroying it unclosed
    // drops the handle without an answer.
    void Close() override
    {
        Guarded([&] { m_file->Close(); });
    }

private:
    std::unique_ptr<TSmbFile> m_file;
    QString m_path;
};

} // namespace

TShareFolder::TShareFolder(int timeoutMs, bool askLogin)
    : m_timeoutMs(timeoutMs)
    , m_askLogin(askLogin)
{}

// Defined here, where TSmbClient is complete, as the unique_ptr needs. The client's end waits for
// the times left to the second worker.
TShareFolder::~TShareFolder() = default;

// The lock covers only the making of the client, not the calls on it, so Abort can take it while a
// call is waiting on the network.
TSmbClient &TShareFolder::Client()
{
    std::lock_guard lock(m_clientMutex);
    if (!m_client)
        m_client = std::make_unique<TSmbClient>(m_timeoutMs, m_askLogin);
    return *m_client;
}

/// Runs \a call on the client, the share layer's failures turned into the interface's.
template <typename F> auto TShareFolder::Call(const QString &path, F &&call)
{
    if (!IsSmbPath(path))
        throw EFolderError(QStringLiteral("Не сетевой путь: %1").arg(path), EINVAL);
    // Set before the call, so HostName tells the host even when the call fails.
    m_host = HostOf(path);
    try {
        return call(Client());
    } catch (const ESmbError &e) {
        throw EFolderError(e.Message(), e.ErrorNumber());
    }
}

std::vector<TFolderEntry> TShareFolder::List(const QString &folder)
{
    QString url = folder;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return Call(url, [&](TSmbClient &smb) {
        std::vector<TFolderEntry> entries;
        const QList<TSmbEntry> listed = smb.List(url);
        entries.reserve(size_t(listed.size()));
        for (const TSmbEntry &s : listed)
            entries.push_back(EntryOf(s));
        return entries;
    });
}

std::optional<TFolderEntry> TShareFolder::Stat(const QString &path)
{
    return Call(path, [&](TSmbClient &smb) -> std::optional<TFolderEntry> {
        // Empty means the path does not exist; other failures, such as a refusal, are thrown.
        const auto s = smb.Stat(path);
        if (!s)
            return std::nullopt;
        return EntryOf(*s);
    });
}

// The opened file keeps plain pointers to the client and its state, so it must not be used after
// this TShareFolder is gone.
std::unique_ptr<TFolderFile> TShareFolder::OpenRead(const QString &path)
{
    return Call(path, [&](TSmbClient &smb) -> std::unique_ptr<TFolderFile> {
        return std::make_unique<TShareFile>(smb.OpenRead(path), path);
    });
}

std::unique_ptr<TFolderFile> TShareFolder::OpenWrite(const QString &path, TWriteMode mode)
{
    return Call(path, [&](TSmbClient &smb) -> std::unique_ptr<TFolderFile> {
        // Replace sets neither flag, and the client then empties an existing file; Exclusive fails
        // if there is one.
        return std::make_unique<TShareFile>(
            smb.OpenWrite(path, mode == TWriteMode::Append, mode == TWriteMode::Exclusive), path);
    });
}

void TShareFolder::Rename(const QString &from, const QString &to, bool replace)
{
    // Without replace the client first looks for the target and fails with EEXIST when it is
    // there.
    Call(from, [&](TSmbClient &smb) { smb.Rename(from, to, replace); });
}

void TShareFolder::MakeFolder(const QString &path)
{
    Call(path, [&](TSmbClient &smb) { smb.MakeFolder(path); });
}

void TShareFolder::Delete(const QString &path)
{
    Call(path, [&](TSmbClient &smb) { smb.Delete(path); });
}

void TShareFolder::DeleteTree(const QString &path, const std::function<bool()> &step)
{
    // The client runs step after each entry removed; false stops with ECANCELED, and what is
    // already deleted stays deleted. A host or a whole share is refused with EPERM.
    Call(path, [&](TSmbClient &smb) { smb.DeleteTree(path, step); });
}

void TShareFolder::SetModified(const QString &path, std::int64_t sec, std::int32_t nsec)
{
    // The client takes milliseconds, so the rest is cut off: 10 s and 1,999,999 ns become 10,001
    // ms.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(sec * 1000 + nsec / 1'000'000);
    Call(path, [&](TSmbClient &smb) { smb.SetModified(path, time); });
}

void TShareFolder::SetModifiedOfNew(const QString &path, std::int64_t sec, std::int32_t nsec)
{
    // A new file has no bits of the user's to keep: one call instead of three, and that one on
    // the host's second connection while the next file is written.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(sec * 1000 + nsec / 1'000'000);
    // The time may not be set yet on return, and a failure by the server to set it is not
    // reported.
    Call(path, [&](TSmbClient &smb) { smb.SetModifiedOfNew(path, time); });
}

void TShareFolder::SetAttributes(const QString &path, unsigned attrs)
{
    // The client keeps only the bits in 0x27, so a folder bit in attrs is dropped: 0x30 is sent as
    // 0x20.
    Call(path, [&](TSmbClient &smb) { smb.SetAttributes(path, attrs); });
}

QString TShareFolder::Parent(const QString &folder) const
{
    return SmbParent(folder);
}

bool TShareFolder::HoldsFiles(const QString &folder) const
{
    // A host's list holds its shares, which are not the user's to delete or add to.
    return IsSmbPath(folder) && !SmbParent(folder).isEmpty();
}

QUrl TShareFolder::DesktopUrl(const QString &path) const
{
    return SmbDesktopUrl(path);
}

void TShareFolder::Abort()
{
    std::lock_guard lock(m_clientMutex);
    // No client means no call has reached the share layer yet, so there is nothing to stop and
    // none is made.
    if (m_client)
        m_client->Abort();
}
