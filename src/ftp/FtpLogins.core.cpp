#include "ftp/FtpLogins.h"
#include "components/TMyList.h"
#include "ftp/FtpKeyring.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FtpPasswords {
namespace {
bool InitSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// False when there is no key yet. Only a regular file is read (a pipe there would hold the
// first use of a password forever); anything else in its place is a damaged key.
bool ReadKey(QByteArray &key)
{
    const QString path = KeyFile();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return false;
        throw ETavrixError(
            QStringLiteral("Cannot read \"%1\": %2").arg(path, SystemErrorText(err)));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFtpKeyDamaged(path);
    }
    if (st.st_mode & 077) {
        ::close(fd);
        throw ETavrixError(
            QStringLiteral("Файл ключа сохранённых паролей FTP %1 могут читать другие "
                           "пользователи (права %2): ключ не используется. Оставьте его "
                           "только себе: chmod 600 %1")
                .arg(path)
                .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    }
    key.resize(crypto_secretbox_KEYBYTES + 1);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        if (got == key.size())
            break;
    }
    ::close(fd);
    key.resize(got);
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EFtpKeyDamaged(path);
    return true;
}

// Made with O_EXCL and mode 0600 at once, so the key is never readable by others, not even
// for a moment, and two programs starting together cannot each make a different one.
QByteArray MakeOrReadKey()
{
    QByteArray key;
    if (ReadKey(key))
        return key;
    const QString path = KeyFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ETavrixError(QStringLiteral("Cannot create the folder of \"%1\".").arg(path));
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST && ReadKey(key))
            return key;
        throw ETavrixError(
            QStringLiteral("Cannot create \"%1\": %2").arg(path, SystemErrorText(err)));
    }
    const bool written = ::write(fd, key.constData(), key.size()) == key.size();
    const int err = errno;
    ::close(fd);
    if (!written) {
        ::unlink(native.constData());
        throw ETavrixError(
            QStringLiteral("Cannot write \"%1\": %2").arg(path, SystemErrorText(err)));
    }
    return key;
}
// Each password is padded to a multiple of this, so its length is not told by the field's.
constexpr qsizetype kPadding = 32;

QByteArray RandomKey()
{
    QByteArray key(crypto_secretbox_KEYBYTES, 0);
    randombytes_buf(key.data(), key.size());
    return key;
}

// The Secret Service's key, where the desktop has one: a key file of before moves there and
// goes; with \a create a new key is made there when there is none. False where no service
// takes it.
bool KeyringKey(QByteArray &key, bool create)
{
    switch (FtpKeyring::Lookup(key)) {
    case FtpKeyring::TLookup::Found:
        return true;
    case FtpKeyring::TLookup::Unavailable:
        return false;
    case FtpKeyring::TLookup::Missing:
        break;
    }
    const bool hadFile = ReadKey(key);
    if (!hadFile && !create)
        return false;
    if (!hadFile)
        key = RandomKey();
    QByteArray kept;
    if (!FtpKeyring::Store(key) || FtpKeyring::Lookup(kept) != FtpKeyring::TLookup::Found ||
        kept != key)
        return false;
    if (hadFile)
        ::unlink(QFile::encodeName(KeyFile()).constData());
    return true;
}

// The key that new fields are protected with: the Secret Service's, else the key file.
QByteArray ProtectingKey()
{
    QByteArray key;
    return KeyringKey(key, true) ? key : MakeOrReadKey();
}

bool Open(const QByteArray &box, const QByteArray &key, QByteArray &plain)
{
    const qsizetype head = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (box.size() < head)
        return false;
    plain = QByteArray(box.size() - head, 0);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    return crypto_secretbox_open_easy(
               reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
               box.size() - crypto_secretbox_NONCEBYTES, nonce,
               reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}
} // namespace

void MakeNewKey()
{
    const QString path = KeyFile();
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) == 0) {
        const int removed =
            S_ISDIR(st.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
        if (removed != 0)
            throw ETavrixError(
                QStringLiteral("Cannot remove \"%1\": %2").arg(path, SystemErrorText(errno)));
    }
    // A key the Secret Service keeps stays: it still opens the fields it protected.
    ProtectingKey();
}

QString KeyFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavrix/lpmem.key");
}

bool IsProtected(const QString &field)
{
    return field.startsWith(QLatin1String(Prefix));
}

QString Protect(const QString &password)
{
    if (!InitSodium())
        throw ETavrixError(QStringLiteral("libsodium cannot start."));
    const QByteArray key = ProtectingKey();
    // Zero bytes fill it up: no password holds one, so the reader drops them again.
    QByteArray plain = password.toUtf8();
    plain.append(std::max(kPadding, (plain.size() + kPadding - 1) / kPadding * kPadding) -
                     plain.size(),
                 '\0');
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), 0);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return QLatin1String(Prefix) + QString::fromLatin1(box.toBase64());
}

QString Unprotect(const QString &field)
{
    if (!IsProtected(field))
        return field;
    if (!InitSodium())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        field.mid(int(sizeof(Prefix)) - 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // The Secret Service's key first, then a key file: a field saved in a session without the
    // service was protected by the file's.
    QByteArray key, plain;
    bool opened = KeyringKey(key, false) && Open(*decoded, key, plain);
    if (!opened && ReadKey(key))
        opened = Open(*decoded, key, plain);
    if (!opened)
        return {};
    // Fields written before the padding have none to drop.
    while (plain.endsWith('\0'))
        plain.chop(1);
    return QString::fromUtf8(plain);
}
} // namespace FtpPasswords

TFtpLogins::TFtpLogins(TMyList *list, const QString &fileName)
    : m_list(list)
    , m_fileName(fileName)
{}

void TFtpLogins::Load()
{
    if (QFileInfo::exists(m_fileName))
        m_list->Items().LoadFromFile(m_fileName);
}

int TFtpLogins::Find(const QString &user) const
{
    for (int i = 0; i < m_list->Count(); ++i)
        if (m_list->Items()[i]->Caption == user)
            return i;
    return -1;
}

QString TFtpLogins::User(int index) const
{
    return m_list->Items()[index]->Caption;
}

QString TFtpLogins::Password(int index) const
{
    const TMyListItem *item = m_list->Items()[index];
    return item->Subitems.isEmpty() ? QString() : FtpPasswords::Unprotect(item->Subitems.first());
}

QString TFtpLogins::Host(int index) const
{
    return m_list->Items()[index]->Subitems.value(1);
}

QString TFtpLogins::Port(int index) const
{
    return m_list->Items()[index]->Subitems.value(2);
}

namespace {
// The host and its port come after the password, so a reader that knows only the password
// still reads the record.
void SetHost(TMyListItem *item, const QString &host, const QString &port)
{
    if (host.isEmpty())
        return;
    item->Subitems = item->Subitems.mid(0, 1);
    item->Subitems << host << port;
}
} // namespace

int TFtpLogins::Add(const QString &user,
                    const QString &password,
                    const QString &host,
                    const QString &port)
{
    TMyListItem *item = m_list->Items().Add();
    item->Caption = user;
    // Kept in memory even when the key cannot be had; Save then protects it or fails.
    item->Subitems = QStringList{password};
    SetHost(item, host, port);
    item->Subitems[0] = FtpPasswords::Protect(password);
    Save();
    return m_list->Count() - 1;
}

void TFtpLogins::SetPassword(int index,
                             const QString &password,
                             const QString &host,
                             const QString &port)
{
    TMyListItem *item = m_list->Items()[index];
    if (item->Subitems.isEmpty())
        item->Subitems.append(password);
    else
        item->Subitems[0] = password;
    SetHost(item, host, port);
    item->Subitems[0] = FtpPasswords::Protect(password);
    Save();
}

void TFtpLogins::Save()
{
    for (int i = 0; i < m_list->Count(); ++i) {
        TMyListItem *item = m_list->Items()[i];
        if (!item->Subitems.isEmpty() && !FtpPasswords::IsProtected(item->Subitems.first()))
            item->Subitems[0] = FtpPasswords::Protect(item->Subitems.first());
    }
    // User names and passwords are for the user alone, whatever the umask.
    m_list->Items().SaveToFile(m_fileName, true);
}
