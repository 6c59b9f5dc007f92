#include "platform/Attributes.h"
#include "panes/PaneTexts.h"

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
    const QByteArray native = QFile::encodeName(path);
    const ssize_t n = getxattr(native.constData(), kDosAttrib, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    return ParseDosAttrib(QByteArray(buffer, n), bits);
}

bool WriteDosAttrib(const QString &path, unsigned bits)
{
    const QByteArray native = QFile::encodeName(path);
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
    if ((dosBits & faSystem) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)
        || S_ISFIFO(st.st_mode))
        a |= faSystem;
    if (dosBits & faArchive)
        a |= faArchive;
    return a;
}

unsigned ReadEntryAttributes(const QString &path)
{
    struct stat st{};
    const QByteArray native = QFile::encodeName(path);
    if (stat(native.constData(), &st) != 0)
        return 0;
    unsigned dos = 0;
    ReadDosAttrib(path, dos);
    return EntryAttributes(QFileInfo(path).fileName(), st, dos);
}
