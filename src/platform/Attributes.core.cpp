#include "platform/Attributes.h"
#include "platform/NativeName.h"

#include <QFileInfo>

#include <sys/xattr.h>

namespace {
const char kDosAttrib[] = "user.DOSATTRIB";
}

namespace {
// Samba's binary form (an NDR blob): the hex text with its zero, a pad to an even offset,
// uint16 version, uint16 union level (the same number), a pad to a multiple of four, then the
// version's body, little endian. The attribute field is the body's first uint32 in version 1
// and the second in versions 2-5 (after the flags; in 3-5 bit 1 of them says it is valid).
struct TDosBlob
{
    QByteArray hex; ///< the text before the zero, may be empty
    quint16 version = 0;
    qsizetype body = -1; ///< offset of the version's body
    qsizetype attrib = -1;
    bool valid = false;
};

quint32 Le32(const QByteArray &v, qsizetype at)
{
    quint32 x = 0;
    for (int i = 3; i >= 0; --i)
        x = (x << 8) | quint8(v[at + i]);
    return x;
}

void PutLe32(QByteArray &v, qsizetype at, quint32 x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = char((x >> (8 * i)) & 0xff);
}

bool ParseBlob(const QByteArray &value, TDosBlob &blob)
{
    const qsizetype zero = value.indexOf('\0');
    if (zero < 0)
        return false;
    blob.hex = value.left(zero);
    qsizetype at = (zero + 2) & ~qsizetype(1);
    if (at + 4 > value.size())
        return false;
    blob.version = quint16(quint8(value[at]) | quint8(value[at + 1]) << 8);
    const quint16 level = quint16(quint8(value[at + 2]) | quint8(value[at + 3]) << 8);
    if (level != blob.version || blob.version < 1 || blob.version > 5)
        return false;
    blob.body = (at + 4 + 3) & ~qsizetype(3);
    blob.attrib = blob.version == 1 ? blob.body : blob.body + 4;
    if (blob.attrib + 4 > value.size())
        return false;
    blob.valid = blob.version < 3 || (Le32(value, blob.body) & 1u);
    return true;
}

bool ParseHex(const QByteArray &hexText, unsigned &bits)
{
    const QByteArray text = hexText.trimmed();
    if (text.size() < 3 || !(text.startsWith("0x") || text.startsWith("0X")))
        return false;
    bool ok = false;
    const unsigned v = text.mid(2).toUInt(&ok, 16);
    if (!ok)
        return false;
    bits = v;
    return true;
}

QByteArray ReadValue(const QByteArray &native)
{
    char buffer[1024];
    const ssize_t n = getxattr(native.constData(), kDosAttrib, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}
} // namespace

bool ParseDosAttrib(const QByteArray &value, unsigned &bits)
{
    // Samba reads the binary form first and the text only when there is none.
    TDosBlob blob;
    if (ParseBlob(value, blob)) {
        if (!blob.valid)
            return false;
        bits = Le32(value, blob.attrib);
        return true;
    }
    const qsizetype zero = value.indexOf('\0');
    return ParseHex(zero >= 0 ? value.left(zero) : value, bits);
}

QByteArray DosAttribWith(const QByteArray &value, unsigned bits)
{
    const QByteArray hex = "0x" + QByteArray::number(bits, 16);
    TDosBlob blob;
    if (!ParseBlob(value, blob))
        return hex + '\0';
    // The text, when there is one, is rewritten too; its new length moves the binary part, so
    // the header is laid out anew and the body, aligned to four either way, copied unchanged.
    const QByteArray newHex = blob.hex.isEmpty() ? QByteArray() : hex;
    QByteArray out = newHex + '\0';
    if (out.size() % 2)
        out += '\0';
    out += char(blob.version & 0xff);
    out += char(blob.version >> 8);
    out += char(blob.version & 0xff);
    out += char(blob.version >> 8);
    while (out.size() % 4)
        out += '\0';
    const qsizetype shift = out.size() - blob.body;
    out += value.mid(blob.body);
    PutLe32(out, blob.attrib + shift, bits);
    if (blob.version >= 3)
        PutLe32(out, blob.body + shift, Le32(out, blob.body + shift) | 1u);
    return out;
}

bool ReadDosAttrib(const QString &path, unsigned &bits)
{
    const QByteArray value = ReadValue(NativeName(path));
    return !value.isEmpty() && ParseDosAttrib(value, bits);
}

bool WriteDosAttrib(const QString &path, unsigned bits)
{
    const QByteArray native = NativeName(path);
    // A binary value keeps everything but the attribute field: times and flags that Windows
    // users set through Samba are not ours to drop.
    const QByteArray value = DosAttribWith(ReadValue(native), bits);
    return setxattr(native.constData(), kDosAttrib, value.constData(), value.size(), 0) == 0;
}

unsigned EntryAttributes(const QString &name, const struct stat &st, unsigned dosBits)
{
    unsigned a = 0;
    if (S_ISDIR(st.st_mode))
        a |= faDirectory;
    if (!(st.st_mode & S_IWUSR))
        a |= faReadOnly;
    if (name.startsWith(QLatin1Char('.')) || (dosBits & faHidden))
        a |= faHidden;
    if ((dosBits & faSystem) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
        S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode))
        a |= faSystem;
    if (dosBits & faArchive)
        a |= faArchive;
    return a;
}

unsigned ReadEntryAttributes(const QString &path)
{
    struct stat st
    {
    };
    const QByteArray native = NativeName(path);
    if (stat(native.constData(), &st) != 0)
        return 0;
    unsigned dos = 0;
    ReadDosAttrib(path, dos);
    return EntryAttributes(QFileInfo(path).fileName(), st, dos);
}

bool SetEntryAttributes(const QString &path, unsigned attrs)
{
    const QByteArray native = NativeName(path);
    struct stat st
    {
    };
    if (stat(native.constData(), &st) != 0)
        return false;
    const mode_t oldMode = st.st_mode & 07777;
    const mode_t newMode = (attrs & faReadOnly) ? (oldMode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                                : (oldMode | S_IWUSR);
    // Samba keeps the directory bit in the stored value; so do we.
    const unsigned value = (attrs & (faHidden | faSystem | faArchive)) |
                           (S_ISDIR(st.st_mode) ? unsigned(faDirectory) : 0u);
    unsigned stored = 0;
    const bool hasStored = ReadDosAttrib(path, stored);
    if (hasStored ? stored != value : (value & ~unsigned(faDirectory)) != 0) {
        // User extended attributes need write permission, so a read-only entry gets it for the
        // moment of writing.
        const bool lend = !(oldMode & S_IWUSR);
        if (lend && chmod(native.constData(), oldMode | S_IWUSR) != 0)
            return false;
        if (!WriteDosAttrib(path, value)) {
            const int saved = errno;
            if (lend)
                chmod(native.constData(), oldMode);
            errno = saved;
            return false;
        }
    }
    struct stat now
    {
    };
    if (stat(native.constData(), &now) != 0)
        return false;
    if ((now.st_mode & 07777) != newMode && chmod(native.constData(), newMode) != 0)
        return false;
    return true;
}
