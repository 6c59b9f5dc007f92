#include "platform/Attributes.h"
#include "panes/PaneTexts.h"
#include "platform/NativeName.h"

#include <QFileInfo>

#include <sys/xattr.h>

namespace {
const char kDosAttrib[] = "user.DOSATTRIB";
}

bool ParseDosAttrib(const QByteArray &value, unsigned &bits)
{
    const qsizetype zero = value.indexOf('\0');
    const QByteArray text = (zero >= 0 ? value.left(zero) : value).trimmed();
    if (text.size() < 3 || !(text.startsWith("0x") || text.startsWith("0X")))
        return false;
    bool ok = false;
    const unsigned v = text.mid(2).toUInt(&ok, 16);
    if (!ok)
        return false;
    bits = v;
    return true;
}

bool ReadDosAttrib(const QString &path, unsigned &bits)
{
    char buffer[256];
    const QByteArray native = NativeName(path);
    const ssize_t n = getxattr(native.constData(), kDosAttrib, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    return ParseDosAttrib(QByteArray(buffer, n), bits);
}

bool WriteDosAttrib(const QString &path, unsigned bits)
{
    const QByteArray native = NativeName(path);
    const QByteArray text = "0x" + QByteArray::number(bits, 16);
    return setxattr(native.constData(), kDosAttrib, text.constData(), text.size() + 1, 0) == 0;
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
