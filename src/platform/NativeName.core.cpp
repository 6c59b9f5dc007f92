/*
 * Converts file names between their bytes on disk and QString without losing a byte, and asks the
 * system about entries by those bytes. NameFromNative turns each byte outside valid UTF-8 into one
 * lone low surrogate, and NativeName turns it back. HasForeignBytes finds such units, so names
 * without them take Qt's plain conversion. The stat helpers and NativeOpenRead pass their path
 * through NativeName first, so a name that is not valid UTF-8 still reaches its own entry.
 */
#include "platform/NativeName.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A kept byte is stored as 0xDC00 + byte. Only bytes from 0x80 up can be invalid, so 0x80 gives
// U+DC80 and 0xFF gives U+DCFF.
constexpr char16_t kFirstKept = 0xDC80, kLastKept = 0xDCFF;

// A low surrogate after a high one is half of a real character: U+10080 is D800 DC80, and its DC80
// must not be taken for byte 0x80.
bool IsKept(const QString &s, qsizetype i)
{
    const char16_t c = s.at(i).unicode();
    return c >= kFirstKept && c <= kLastKept && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is not one: overlong
// forms, encoded surrogates and code points above U+10FFFF are not valid.
int SequenceLength(const unsigned char *p, const unsigned char *end, char32_t &cp)
{
    const unsigned char b = p[0];
    int n = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // The bytes ED B2 80 would decode to U+DC80, the very unit that stands for a lone byte 0x80;
    // refusing them keeps the way back unambiguous.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString NameFromNative(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + size;
    // Most names are plain ASCII or valid UTF-8: one check, then Qt's own decoder.
    const unsigned char *q = p;
    bool valid = true;
    while (q < end) {
        if (*q < 0x80) {
            ++q;
            continue;
        }
        char32_t cp = 0;
        const int n = SequenceLength(q, end, cp);
        if (n == 0) {
            valid = false;
            break;
        }
        q += n;
    }
    if (valid)
        return QString::fromUtf8(bytes, size);
    QString out;
    out.reserve(size);
    while (p < end) {
        if (*p < 0x80) {
            out += QLatin1Char(char(*p));
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int n = SequenceLength(p, end, cp);
        if (n == 0) {
            // Only one byte is consumed, so the next is judged afresh: E9 20 gives U+DCE9 and then
            // an ordinary blank.
            out += QChar(char16_t(0xDC00 + *p));
            ++p;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        p += n;
    }
    return out;
}

QByteArray NativeName(const QString &name)
{
    // toUtf8() cannot encode a lone surrogate and would lose the byte, hence the slower path
    // below.
    if (!HasForeignBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!IsKept(name, i))
            continue;
        // The valid run before the kept byte is encoded as a whole, which keeps surrogate pairs
        // together; between two adjacent kept bytes it is empty.
        out += QStringView(name).mid(start, i - start).toUtf8();
        out += char(name.at(i).unicode() - 0xDC00);
        start = i + 1;
    }
    out += QStringView(name).mid(start).toUtf8();
    return out;
}

bool HasForeignBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name.at(i).isLowSurrogate() && IsKept(name, i))
            return true;
    return false;
}

QString DisplayName(const QString &name)
{
    if (!HasForeignBytes(name))
        return name;
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (IsKept(name, i))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

namespace {
// With follow false a link itself is examined, so a dangling link exists for NativeExists but is
// no file for NativeIsFile. An empty path fails at once.
bool StatOf(const QString &path, bool follow, struct stat &st)
{
    const QByteArray native = NativeName(path);
    return !native.isEmpty() &&
           (follow ? stat(native.constData(), &st) : lstat(native.constData(), &st)) == 0;
}
} // namespace

bool NativeIsDir(const QString &path)
{
    struct stat st
    {
    };
    return StatOf(path, true, st) && S_ISDIR(st.st_mode);
}

bool NativeIsFile(const QString &path)
{
    struct stat st
    {
    };
    return StatOf(path, true, st) && S_ISREG(st.st_mode);
}

bool NativeExists(const QString &path)
{
    struct stat st
    {
    };
    return StatOf(path, false, st);
}

bool NativeIsLink(const QString &path)
{
    struct stat st
    {
    };
    return StatOf(path, false, st) && S_ISLNK(st.st_mode);
}

bool NativeOpenRead(QFile &file, const QString &path)
{
    const QByteArray native = NativeName(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Opened without waiting, then looked at: a pipe or a device could hold the reader forever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The open descriptor is examined, not the path again, so the entry checked is the one that
    // will be read.
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The reason is worked out before close(), which may overwrite errno.
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the file closes the descriptor; only when this open fails is it closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return false;
    }
    return true;
}
