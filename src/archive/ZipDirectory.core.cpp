#include "archive/ZipDirectory.h"

#include "platform/NativeName.h"

#include <QUtf8StringView>

#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

QString LibarchiveEntryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *bytes = archive_entry_pathname(entry))
        return NameFromNative(QByteArray(bytes));
    return {};
}

namespace {
using TByte = unsigned char;

std::uint16_t Le16(const TByte *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t Le32(const TByte *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint64_t Le64(const TByte *p)
{
    return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
}

constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t End64Signature = 0x06064b50;
constexpr std::uint32_t Locator64Signature = 0x07064b50;
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr std::uint32_t LocalSignature = 0x04034b50;
constexpr std::uint32_t Unset32 = 0xffffffff;
constexpr std::size_t EndSize = 22, CentralSize = 46, LocalSize = 30;
// Longer comments are rare; libarchive only looks for the end record near the file's end.
constexpr std::size_t LongestComment = 1024;

constexpr unsigned FlagEncrypted = 1 << 0, FlagStrongEncrypted = 1 << 6, FlagUtf8 = 1 << 11,
                   FlagDirectoryEncrypted = 1 << 13;

/// The archive file, open for reading.
class TOpenFile
{
public:
    explicit TOpenFile(const QString &path)
        : m_fd(::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st
        {
        };
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = std::uint64_t(st.st_size);
    }
    ~TOpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TOpenFile(const TOpenFile &) = delete;
    TOpenFile &operator=(const TOpenFile &) = delete;

    int Fd() const { return m_fd; }
    std::uint64_t Size() const { return m_size; }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

/// A piece of the file read into memory; read again where a call asks for bytes outside it.
/// The file is read, not mapped: a file cut short while it is read must not kill the program.
class TWindow
{
public:
    explicit TWindow(const TOpenFile &file)
        : m_file(file)
    {}
    /// \a length bytes at \a offset, valid until the next call; null when the file has not
    /// got them. At least \a ahead bytes are read at once, for the calls that follow.
    const TByte *At(std::uint64_t offset, std::uint64_t length, std::uint64_t ahead = 4096)
    {
        if (offset >= m_start && offset - m_start <= m_have &&
            length <= m_have - (offset - m_start))
            return m_buffer.data() + (offset - m_start);
        const std::uint64_t size = m_file.Size();
        if (offset > size || length > size - offset)
            return nullptr;
        const std::uint64_t want = std::min(std::max(length, ahead), size - offset);
        m_buffer.resize(want);
        std::uint64_t have = 0;
        while (have < want) {
            const ssize_t got =
                ::pread(m_file.Fd(), m_buffer.data() + have, want - have, off_t(offset + have));
            if (got <= 0)
                break;
            have += std::uint64_t(got);
        }
        m_start = offset;
        m_have = have;
        return have >= length ? m_buffer.data() : nullptr;
    }

private:
    const TOpenFile &m_file;
    std::vector<TByte> m_buffer;
    std::uint64_t m_start = 0;
    std::uint64_t m_have = 0;
};

// The facts of one entry that extra fields change.
struct TFacts
{
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    std::uint64_t offset = 0;
    std::int64_t mtime = 0;
};

// Reads extra fields as libarchive does. False for what libarchive rejects or what this reader
// does not give as libarchive would (a Unicode path field, the "xl" field, Windows times in a
// local header). libarchive takes the time from the local header, so only \a local ones count.
bool ReadExtra(const TByte *p, std::size_t length, bool local, TFacts &facts)
{
    if (length < 4)
        return std::all_of(p, p + length, [](TByte b) { return b == 0; });
    for (std::size_t at = 0; at + 4 <= length;) {
        const unsigned id = Le16(p + at);
        const std::size_t fieldSize = Le16(p + at + 2);
        std::size_t size = fieldSize;
        at += 4;
        if (at + size > length)
            return false;
        const TByte *field = p + at;
        switch (id) {
        case 0x0001: { // Zip64: each value that did not fit in 32 bits, in this order
            for (std::uint64_t *value : {&facts.size, &facts.packed, &facts.offset}) {
                if (*value != Unset32)
                    continue;
                if (size < 8 || Le64(field) > std::uint64_t(INT64_MAX))
                    return false;
                *value = Le64(field);
                field += 8;
                size -= 8;
            }
            break;
        }
        case 0x5455: // extended timestamp: flags, then the modification time when flagged
            if (size == 0)
                return false;
            if (local && (field[0] & 1) && size >= 5)
                facts.mtime = std::int32_t(Le32(field + 1));
            break;
        case 0x5855: // the old Info-ZIP Unix field
            if (local && size >= 8)
                facts.mtime = std::int32_t(Le32(field + 4));
            break;
        case 0x000d: // PKWARE's Unix field
            if (local && size >= 12)
                facts.mtime = std::int32_t(Le32(field + 4));
            break;
        case 0x000a: // Windows times
            if (local)
                return false;
            break;
        case 0x7075: // a second, UTF-8 name
        case 0x6c78: // libarchive's own field with the external attributes
            return false;
        default:
            break;
        }
        at += fieldSize;
    }
    return true;
}

// A DOS date and time as local time, as libarchive reads it. Many entries share one, and
// mktime is slow, so the answers are kept.
class TDosClock
{
public:
    std::int64_t Seconds(std::uint32_t dosTime)
    {
        if (const auto found = m_known.find(dosTime); found != m_known.end())
            return found->second;
        const unsigned time = dosTime & 0xffff, date = dosTime >> 16;
        struct tm parts
        {
        };
        parts.tm_year = int((date >> 9) & 0x7f) + 80;
        parts.tm_mon = int((date >> 5) & 0x0f) - 1;
        parts.tm_mday = int(date & 0x1f);
        parts.tm_hour = int((time >> 11) & 0x1f);
        parts.tm_min = int((time >> 5) & 0x3f);
        parts.tm_sec = int((time << 1) & 0x3e);
        parts.tm_isdst = -1;
        const std::int64_t seconds = std::int64_t(::mktime(&parts));
        m_known.emplace(dosTime, seconds);
        return seconds;
    }

private:
    std::unordered_map<std::uint32_t, std::int64_t> m_known;
};

// The mode libarchive gives from the central directory's "made by" system and attributes.
mode_t ModeOf(unsigned system, std::uint32_t external)
{
    if (system == 3)
        return mode_t(external >> 16);
    if (system == 0) {
        mode_t mode = (external & 0x10) ? (S_IFDIR | 0775) : (S_IFREG | 0664);
        if (external & 0x01)
            mode &= ~mode_t(0222);
        return mode;
    }
    return 0;
}

struct TCentral
{
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The end records: where the central directory lies and how many entries it has.
std::optional<TCentral> FindCentral(TWindow &window, std::uint64_t fileSize)
{
    if (fileSize < EndSize)
        return std::nullopt;
    const std::uint64_t last = fileSize - EndSize;
    const std::uint64_t first = last > LongestComment ? last - LongestComment : 0;
    const TByte *tail = window.At(first, fileSize - first);
    if (!tail)
        return std::nullopt;
    for (std::uint64_t at = last + 1; at-- > first;) {
        const TByte *end = tail + (at - first);
        if (Le32(end) != EndSignature || at + EndSize + Le16(end + 20) != fileSize)
            continue;
        // One volume only.
        if (Le16(end + 4) != 0 || Le16(end + 6) != 0 || Le16(end + 8) != Le16(end + 10))
            return std::nullopt;
        TCentral central{Le16(end + 10), Le32(end + 16), Le32(end + 12)};
        std::uint64_t centralEnd = at;
        const TByte *locator = at >= 20 ? window.At(at - 20, 20) : nullptr;
        if (locator && Le32(locator) == Locator64Signature) {
            if (Le32(locator + 4) != 0 || Le32(locator + 16) > 1)
                return std::nullopt;
            const std::uint64_t recordAt = Le64(locator + 8);
            const TByte *record = window.At(recordAt, 56);
            if (!record || Le32(record) != End64Signature || Le32(record + 16) != 0 ||
                Le32(record + 20) != 0 || Le64(record + 24) != Le64(record + 32))
                return std::nullopt;
            central = {Le64(record + 32), Le64(record + 48), Le64(record + 40)};
            centralEnd = recordAt;
        }
        // An archive whose offsets are shifted (a self-extractor) is left to libarchive.
        if (central.offset > centralEnd || centralEnd - central.offset != central.size)
            return std::nullopt;
        return central;
    }
    return std::nullopt;
}

bool Ascii(const TByte *p, std::size_t length)
{
    return std::all_of(p, p + length, [](TByte b) { return b < 0x80; });
}
} // namespace

std::optional<std::vector<TZipRecord>> ReadZipDirectory(const QString &path)
{
    const TOpenFile file(path);
    TWindow local(file), directory(file);
    // A zip that does not start with its first entry (a self-extractor) is left to libarchive.
    const TByte *start = local.At(0, 4);
    if (!start || Le32(start) != LocalSignature)
        return std::nullopt;
    const std::optional<TCentral> central = FindCentral(local, file.Size());
    if (!central || central->count > central->size / CentralSize)
        return std::nullopt;
    // The whole directory and the signature after it, read at once.
    const TByte *entries = directory.At(central->offset, central->size + 4, 0);
    if (!entries)
        return std::nullopt;
    auto inDirectory = [&](std::uint64_t at, std::uint64_t length) -> const TByte * {
        return at <= central->size && length <= central->size - at ? entries + at : nullptr;
    };
    // A name flagged as UTF-8 goes through the locale's character set in libarchive.
    const bool utf8Locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> nameEntry(nullptr,
                                                                        archive_entry_free);
    TDosClock clock;

    struct TPlaced
    {
        std::uint64_t offset;
        TZipRecord record;
    };
    std::vector<TPlaced> placed;
    placed.reserve(central->count);
    std::uint64_t at = 0; // within the directory
    for (std::uint64_t i = 0; i < central->count; ++i) {
        const TByte *c = inDirectory(at, CentralSize);
        if (!c || Le32(c) != CentralSignature)
            return std::nullopt;
        const std::size_t nameLength = Le16(c + 28), extraLength = Le16(c + 30),
                          commentLength = Le16(c + 32);
        const TByte *cExtra = c + CentralSize + nameLength;
        if (!inDirectory(at, CentralSize + nameLength + extraLength + commentLength) ||
            (Le16(c + 8) & FlagDirectoryEncrypted) || Le16(c + 34) != 0)
            return std::nullopt;
        at += CentralSize + nameLength + extraLength + commentLength;
        TFacts cFacts;
        cFacts.size = Le32(c + 24);
        cFacts.packed = Le32(c + 20);
        cFacts.offset = Le32(c + 42);
        if (!ReadExtra(cExtra, extraLength, false, cFacts))
            return std::nullopt;
        mode_t mode = ModeOf(Le16(c + 4) >> 8, Le32(c + 38));

        // libarchive takes the name, flags, time and size from the local header.
        const TByte *l = local.At(cFacts.offset, LocalSize);
        if (!l || Le32(l) != LocalSignature)
            return std::nullopt;
        const std::size_t lNameLength = Le16(l + 26), lExtraLength = Le16(l + 28);
        if (cFacts.offset + LocalSize + lNameLength + lExtraLength > central->offset ||
            !(l = local.At(cFacts.offset, LocalSize + lNameLength + lExtraLength)))
            return std::nullopt;
        const unsigned flags = Le16(l + 6);
        const TByte *lName = l + LocalSize;
        const TByte *lExtra = lName + lNameLength;
        TFacts lFacts;
        lFacts.size = Le32(l + 22);
        lFacts.packed = Le32(l + 18);
        lFacts.mtime = clock.Seconds(Le32(l + 10));
        if (!ReadExtra(lExtra, lExtraLength, true, lFacts))
            return std::nullopt;
        std::uint64_t size = lFacts.size;
        if (size == 0 || size == Unset32)
            size = cFacts.size;
        else if (size != cFacts.size)
            return std::nullopt; // libarchive warns of the mismatch and goes on: left to it

        // libarchive's names end at a zero byte.
        if (std::memchr(lName, 0, lNameLength))
            return std::nullopt;
        TZipRecord record;
        const bool ascii = Ascii(lName, lNameLength);
        const char *nameBytes = reinterpret_cast<const char *>(lName);
        if (ascii) {
            record.name = QString::fromLatin1(nameBytes, qsizetype(lNameLength));
        } else if (flags & FlagUtf8) {
            const QUtf8StringView utf8(nameBytes, qsizetype(lNameLength));
            if (!utf8Locale || !utf8.isValidUtf8())
                return std::nullopt;
            record.name = utf8.toString();
        } else {
            // Bytes in no stated character set: libarchive keeps them as the locale's.
            if (!nameEntry)
                nameEntry.reset(archive_entry_new());
            archive_entry_copy_pathname(nameEntry.get(),
                                        std::string(nameBytes, lNameLength).c_str());
            record.name = LibarchiveEntryName(nameEntry.get());
        }
        if (record.name.contains(QLatin1Char('\\')))
            return std::nullopt; // some readers turn these into folders

        if ((mode & S_IFMT) == S_IFIFO)
            mode = (mode & ~mode_t(S_IFMT)) | S_IFREG;
        if (mode == 0)
            mode = 0664;
        const bool slash = record.name.endsWith(QLatin1Char('/'));
        if ((mode & S_IFMT) != S_IFDIR) {
            if (slash)
                mode = (mode & ~mode_t(S_IFMT)) | S_IFDIR | 0111;
            else if ((mode & S_IFMT) == 0)
                mode |= S_IFREG;
        }
        if ((mode & S_IFMT) == S_IFLNK)
            return std::nullopt; // the target lies in the data: libarchive reads it
        if ((mode & S_IFMT) == S_IFDIR && !slash && !record.name.isEmpty())
            record.name += QLatin1Char('/');
        if (flags & (FlagEncrypted | FlagStrongEncrypted)) {
            if ((flags & FlagDirectoryEncrypted) && (flags & FlagEncrypted) &&
                (flags & FlagStrongEncrypted))
                return std::nullopt;
            record.encrypted = true;
        }
        record.size = std::int64_t(size);
        record.mtime = lFacts.mtime;
        record.mode = mode;
        placed.push_back({cFacts.offset, std::move(record)});
    }
    // The central directory ends where the end records begin.
    const TByte *next = entries + central->size;
    if (at != central->size || (Le32(next) != EndSignature && Le32(next) != End64Signature))
        return std::nullopt;

    // libarchive reads the entries in the order of their local headers.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced &a, const TPlaced &b) { return a.offset < b.offset; });
    std::vector<TZipRecord> records;
    records.reserve(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (i > 0 && placed[i].offset == placed[i - 1].offset)
            return std::nullopt;
        records.push_back(std::move(placed[i].record));
    }
    return records;
}
