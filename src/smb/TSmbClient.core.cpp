#include "smb/TSmbClient.h"
#include "platform/Attributes.h"

#include <QHash>
#include <QUrl>

#include <libsmbclient.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// This libsmbclient is built without its thread hooks: its scratch memory is one stack for the
// whole process, so no two calls may run at once, whatever their contexts.
std::recursive_mutex g_smbMutex;

std::mutex g_loginMutex;
TSmbAskLogin g_ask;
struct TLogin
{
    QString user;
    QString password;
};
QHash<QString, TLogin> g_logins; // by lower-case host name, for this run only

std::optional<TLogin> KnownLogin(const QString &host)
{
    std::lock_guard lock(g_loginMutex);
    const auto it = g_logins.constFind(host.toLower());
    if (it == g_logins.constEnd())
        return std::nullopt;
    return *it;
}

/// Host and share of "smb://host/share/...".
void SplitUrl(const QString &url, QString &host, QString &share)
{
    const QStringList parts = url.mid(6).split(QLatin1Char('/'));
    host = parts.value(0);
    share = parts.value(1);
}

QDateTime FromTimespec(const struct timespec &ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000);
}

[[noreturn]] void Fail(const QString &what, const QString &url, int err)
{
    // libsmbclient leaves errno 0 on some refusals; the user still needs a reason.
    const int e = err ? err : EIO;
    throw ESmbError(QStringLiteral("%1 %2: %3").arg(what, url, SystemErrorText(e)), e);
}

bool IsRefusal(int err)
{
    return err == EACCES || err == EPERM;
}

bool IsDotName(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

void SetSmbAskLogin(TSmbAskLogin ask)
{
    std::lock_guard lock(g_loginMutex);
    g_ask = std::move(ask);
}

void ForgetSmbLogins()
{
    std::lock_guard lock(g_loginMutex);
    g_logins.clear();
}

/// Which login the next connection offers: the host's kept login, anonymous, guest, then asked.
struct TSmbClient::TAuthState
{
    enum Stage { Known, Anonymous, Guest, Asked };
    Stage stage = Anonymous;
    QString user;
    QString password;
};

TSmbClient::TSmbClient(int timeoutMs, bool askLogin)
    : m_askLogin(askLogin)
    , m_auth(std::make_unique<TAuthState>())
{
    std::lock_guard smbLock(g_smbMutex);
    m_ctx = smbc_new_context();
    if (!m_ctx) {
        const int err = errno;
        // The library is loaded on first use and may be missing from this system.
        throw ESmbError(err == ENOSYS ? QStringLiteral("Библиотека libsmbclient не загружена")
                                      : QStringLiteral("Нет памяти для клиента SMB"),
                        err == ENOSYS ? ENOSYS : ENOMEM);
    }
    smbc_setDebug(m_ctx, 0);
    smbc_setTimeout(m_ctx, timeoutMs);
    smbc_setOptionUserData(m_ctx, this);
    smbc_setFunctionAuthDataWithContext(m_ctx, &TSmbClient::AuthFn);
    // Only our own order of logins: anonymous, guest, then what the user typed.
    smbc_setOptionNoAutoAnonymousLogin(m_ctx, true);
    smbc_setOptionUseKerberos(m_ctx, false);
    smbc_setOptionFallbackAfterKerberos(m_ctx, true);
    smbc_setOptionUseCCache(m_ctx, false);
    if (!smbc_init_context(m_ctx)) {
        const int err = errno;
        smbc_free_context(m_ctx, 1);
        m_ctx = nullptr;
        Fail(QStringLiteral("Не удалось начать работу с SMB"), QString(), err);
    }
}

TSmbClient::~TSmbClient()
{
    std::lock_guard smbLock(g_smbMutex);
    if (m_ctx)
        smbc_free_context(m_ctx, 1);
}

void TSmbClient::AuthFn(SMBCCTX *c,
                        const char *,
                        const char *,
                        char *wg,
                        int wglen,
                        char *un,
                        int unlen,
                        char *pw,
                        int pwlen)
{
    auto *self = static_cast<TSmbClient *>(smbc_getOptionUserData(c));
    const TAuthState &a = *self->m_auth;
    QByteArray user, password;
    switch (a.stage) {
    case TAuthState::Anonymous:
        break;
    case TAuthState::Guest:
        user = "guest";
        break;
    case TAuthState::Known:
    case TAuthState::Asked:
        user = a.user.toUtf8();
        password = a.password.toUtf8();
        break;
    }
    if (wglen > 0 && !*wg)
        qstrncpy(wg, "WORKGROUP", wglen);
    qstrncpy(un, user.constData(), unlen);
    qstrncpy(pw, password.constData(), pwlen);
}

/// Runs \a call, which returns false with errno set on failure; a refusal moves on to the next
/// login (kept, anonymous, guest, asked) and tries again. Returns errno of the last try, 0 on
/// success.
template <typename F> auto TSmbClient::Run(const QString &url, F &&call)
{
    QString host, share;
    SplitUrl(url, host, share);
    TAuthState &a = *m_auth;
    if (const auto known = KnownLogin(host)) {
        a.stage = TAuthState::Known;
        a.user = known->user;
        a.password = known->password;
    } else {
        a.stage = TAuthState::Anonymous;
    }
    for (;;) {
        int err = 0;
        {
            std::lock_guard smbLock(g_smbMutex);
            errno = 0;
            if (call())
                break;
            err = errno;
        }
        if (!IsRefusal(err))
            return err;
        if (a.stage == TAuthState::Known) {
            a.stage = TAuthState::Anonymous;
        } else if (a.stage == TAuthState::Anonymous) {
            a.stage = TAuthState::Guest;
        } else {
            TSmbAskLogin ask;
            {
                std::lock_guard lock(g_loginMutex);
                ask = g_ask;
            }
            QString user = a.stage == TAuthState::Asked ? a.user : QString();
            QString password;
            if (!m_askLogin || !ask || !ask(host, share, user, password))
                return err;
            a.stage = TAuthState::Asked;
            a.user = user;
            a.password = password;
        }
        // A refused login may sit in the connection cache; the next try must connect anew.
        std::lock_guard smbLock(g_smbMutex);
        smbc_getFunctionPurgeCachedServers(m_ctx)(m_ctx);
    }
    if (a.stage == TAuthState::Asked) {
        std::lock_guard lock(g_loginMutex);
        g_logins.insert(host.toLower(), TLogin{a.user, a.password});
    }
    return 0;
}

QByteArray TSmbClient::EncodeUrl(const QString &url)
{
    QString rest = url;
    if (rest.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive))
        rest = rest.mid(6);
    QByteArray out("smb://");
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
}

QList<TSmbEntry> TSmbClient::List(const QString &url)
{
    QString host, share;
    SplitUrl(url, host, share);
    const QByteArray u = EncodeUrl(url);
    QList<TSmbEntry> entries;
    const int err = Run(url, [&] {
        entries.clear();
        SMBCFILE *dir = smbc_getFunctionOpendir(m_ctx)(m_ctx, u.constData());
        if (!dir)
            return false;
        bool ok = true;
        if (share.isEmpty()) {
            while (struct smbc_dirent *d = smbc_getFunctionReaddir(m_ctx)(m_ctx, dir)) {
                if (d->smbc_type != SMBC_FILE_SHARE && d->smbc_type != SMBC_IPC_SHARE &&
                    d->smbc_type != SMBC_PRINTER_SHARE && d->smbc_type != SMBC_COMMS_SHARE)
                    continue;
                TSmbEntry e;
                e.name = QString::fromUtf8(static_cast<const char *>(d->name));
                e.isFolder = true;
                e.attributes = 0x10;
                entries.append(e);
            }
        } else {
            errno = 0;
            while (const struct libsmb_file_info *f =
                       smbc_getFunctionReaddirPlus(m_ctx)(m_ctx, dir)) {
                if (!f->name || IsDotName(f->name))
                    continue;
                TSmbEntry e;
                e.name = QString::fromUtf8(f->name);
                e.attributes = f->attrs;
                e.isFolder = f->attrs & 0x10;
                e.size = e.isFolder ? 0 : qint64(f->size);
                e.modified = FromTimespec(f->mtime_ts);
                entries.append(e);
            }
            // A folder that vanishes while it is read ends the entries with errno set.
            ok = errno == 0 || errno == ENOENT;
        }
        const int saved = errno;
        smbc_getFunctionClosedir(m_ctx)(m_ctx, dir);
        errno = saved;
        return ok;
    });
    if (err)
        Fail(QStringLiteral("Не удалось прочитать папку"), url, err);
    return entries;
}

QStringList TSmbClient::Shares(const QString &hostUrl)
{
    QString url = hostUrl;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    QStringList names;
    for (const TSmbEntry &e : List(url))
        names.append(e.name);
    return names;
}

std::optional<TSmbEntry> TSmbClient::Stat(const QString &url)
{
    const QByteArray u = EncodeUrl(url);
    struct stat st = {};
    const int err =
        Run(url, [&] { return smbc_getFunctionStat(m_ctx)(m_ctx, u.constData(), &st) == 0; });
    if (err == ENOENT || err == ENOTDIR)
        return std::nullopt;
    if (err)
        Fail(QStringLiteral("Не удалось прочитать свойства"), url, err);
    TSmbEntry e;
    QString rest = url;
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    e.name = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
    e.isFolder = S_ISDIR(st.st_mode);
    e.size = e.isFolder ? 0 : qint64(st.st_size);
    e.modified = FromTimespec(st.st_mtim);
    e.fileId = quint64(st.st_ino);
    // libsmbclient folds the DOS bits into the mode: no owner write is read-only, the owner's,
    // group's and others' execute bits are archive, system and hidden.
    e.attributes = (e.isFolder ? 0x10 : 0) | ((st.st_mode & S_IWUSR) ? 0 : 0x01) |
                   ((st.st_mode & S_IXUSR) ? 0x20 : 0) | ((st.st_mode & S_IXGRP) ? 0x04 : 0) |
                   ((st.st_mode & S_IXOTH) ? 0x02 : 0);
    return e;
}

bool TSmbClient::IsFolder(const QString &url)
{
    const auto e = Stat(url);
    return e && e->isFolder;
}

std::unique_ptr<TSmbFile> TSmbClient::OpenRead(const QString &url)
{
    const QByteArray u = EncodeUrl(url);
    SMBCFILE *f = nullptr;
    const int err = Run(url, [&] {
        f = smbc_getFunctionOpen(m_ctx)(m_ctx, u.constData(), O_RDONLY, 0);
        return f != nullptr;
    });
    if (err)
        Fail(QStringLiteral("Не удалось открыть файл"), url, err);
    return std::unique_ptr<TSmbFile>(new TSmbFile(this, f, url));
}

std::unique_ptr<TSmbFile> TSmbClient::OpenWrite(const QString &url, bool append, bool exclusive)
{
    const QByteArray u = EncodeUrl(url);
    SMBCFILE *f = nullptr;
    const int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : append ? 0 : O_TRUNC);
    const int err = Run(url, [&] {
        f = smbc_getFunctionOpen(m_ctx)(m_ctx, u.constData(), flags, 0644);
        return f != nullptr;
    });
    if (err)
        Fail(QStringLiteral("Не удалось создать файл"), url, err);
    auto file = std::unique_ptr<TSmbFile>(new TSmbFile(this, f, url));
    if (append) {
        const auto e = Stat(url);
        file->Seek(e ? e->size : 0);
    }
    return file;
}

void TSmbClient::MakeFolder(const QString &url)
{
    const QByteArray u = EncodeUrl(url);
    const int err =
        Run(url, [&] { return smbc_getFunctionMkdir(m_ctx)(m_ctx, u.constData(), 0755) == 0; });
    if (err)
        Fail(QStringLiteral("Не удалось создать папку"), url, err);
}

void TSmbClient::Rename(const QString &from, const QString &to, bool replace)
{
    const QByteArray f = EncodeUrl(from);
    const QByteArray t = EncodeUrl(to);
    // SMB renames replace an existing file; a file manager must not lose it unless told to.
    if (!replace && Exists(to))
        Fail(QStringLiteral("Не удалось переименовать"), from, EEXIST);
    const int err = Run(from, [&] {
        return smbc_getFunctionRename(m_ctx)(m_ctx, f.constData(), m_ctx, t.constData()) == 0;
    });
    if (err)
        Fail(QStringLiteral("Не удалось переименовать"), from, err);
}

void TSmbClient::Delete(const QString &url)
{
    Remove(url, IsFolder(url));
}

void TSmbClient::Remove(const QString &url, bool folder)
{
    const QByteArray u = EncodeUrl(url);
    const int err = Run(url, [&] {
        return (folder ? smbc_getFunctionRmdir(m_ctx)(m_ctx, u.constData())
                       : smbc_getFunctionUnlink(m_ctx)(m_ctx, u.constData())) == 0;
    });
    if (err)
        Fail(QStringLiteral("Не удалось удалить"), url, err);
}

void TSmbClient::DeleteTree(const QString &url, const std::function<bool()> &step)
{
    QString path = url;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A share or a host is no entry to delete: the walk would empty the whole share.
    if (path.mid(6).count(QLatin1Char('/')) < 2)
        Fail(QStringLiteral("Не удалось удалить"), path, EPERM);
    if (const auto e = Stat(path))
        DeleteTreeOf(path, *e, step);
}

void TSmbClient::DeleteTreeOf(const QString &url,
                              const TSmbEntry &entry,
                              const std::function<bool()> &step)
{
    try {
        if (entry.attributes & faReadOnly)
            SetAttributes(url, entry.attributes & ~unsigned(faReadOnly));
        if (entry.isFolder) {
            // The listing carries each entry's facts, so nothing inside is asked twice.
            const QString base = url + QLatin1Char('/');
            for (const TSmbEntry &e : List(base))
                DeleteTreeOf(base + e.name, e, step);
        }
        Remove(url, entry.isFolder);
    } catch (const ESmbError &e) {
        if (e.ErrorNumber() != ENOENT)
            throw;
        return;
    }
    if (step && !step())
        throw ESmbError(QStringLiteral("Удаление прервано: %1").arg(url), ECANCELED);
}

void TSmbClient::SetModified(const QString &url, const QDateTime &time, bool keepAttributes)
{
    const QByteArray u = EncodeUrl(url);
    unsigned attributes = 0;
    if (keepAttributes)
        if (const auto e = Stat(url))
            attributes = e->attributes & 0x27;
    const qint64 ms = time.toMSecsSinceEpoch();
    struct timeval tv[2];
    tv[0].tv_sec = tv[1].tv_sec = time_t(ms / 1000);
    tv[0].tv_usec = tv[1].tv_usec = suseconds_t((ms % 1000) * 1000);
    const int err =
        Run(url, [&] { return smbc_getFunctionUtimes(m_ctx)(m_ctx, u.constData(), tv) == 0; });
    if (err)
        Fail(QStringLiteral("Не удалось изменить время"), url, err);
    if (attributes)
        SetAttributes(url, attributes);
}

void TSmbClient::SetAttributes(const QString &url, unsigned attributes)
{
    const QByteArray u = EncodeUrl(url);
    const unsigned bits = attributes & 0x27;
    const QByteArray value = "0x" + QByteArray::number(bits, 16);
    const int err = Run(url, [&] {
        // The attribute text takes zero as "leave as is"; a mode with write and no execute bits
        // is how libsmbclient clears them all.
        if (bits == 0)
            return smbc_getFunctionChmod(m_ctx)(m_ctx, u.constData(), 0644) == 0;
        return smbc_getFunctionSetxattr(m_ctx)(m_ctx, u.constData(), "system.dos_attr.mode",
                                               value.constData(), size_t(value.size()) + 1, 0) == 0;
    });
    if (err)
        Fail(QStringLiteral("Не удалось изменить атрибуты"), url, err);
}

TSmbFile::~TSmbFile()
{
    std::lock_guard smbLock(g_smbMutex);
    if (m_file)
        smbc_getFunctionClose(m_client->m_ctx)(m_client->m_ctx, m_file);
}

qint64 TSmbFile::Read(char *data, qint64 maxSize)
{
    std::lock_guard smbLock(g_smbMutex);
    SMBCCTX *c = m_client->m_ctx;
    const ssize_t n = smbc_getFunctionRead(c)(c, m_file, data, size_t(maxSize));
    if (n < 0)
        Fail(QStringLiteral("Не удалось прочитать файл"), m_url, errno);
    return n;
}

void TSmbFile::Write(const char *data, qint64 size)
{
    std::lock_guard smbLock(g_smbMutex);
    SMBCCTX *c = m_client->m_ctx;
    while (size > 0) {
        const ssize_t n = smbc_getFunctionWrite(c)(c, m_file, data, size_t(size));
        if (n <= 0)
            Fail(QStringLiteral("Не удалось записать файл"), m_url, n < 0 ? errno : EIO);
        data += n;
        size -= n;
    }
}

void TSmbFile::Seek(qint64 offset)
{
    std::lock_guard smbLock(g_smbMutex);
    SMBCCTX *c = m_client->m_ctx;
    if (smbc_getFunctionLseek(c)(c, m_file, off_t(offset), SEEK_SET) < 0)
        Fail(QStringLiteral("Не удалось перейти в файле"), m_url, errno);
}

qint64 TSmbFile::Size()
{
    std::lock_guard smbLock(g_smbMutex);
    SMBCCTX *c = m_client->m_ctx;
    struct stat st = {};
    if (smbc_getFunctionFstat(c)(c, m_file, &st) == 0)
        return st.st_size;
    // A handle opened for writing only may refuse its own properties; the path does not.
    const auto e = m_client->Stat(m_url);
    if (!e)
        Fail(QStringLiteral("Не удалось прочитать свойства"), m_url, ENOENT);
    return e->size;
}

bool TSmbFile::Facts(qint64 &size, QDateTime &modified)
{
    std::lock_guard smbLock(g_smbMutex);
    SMBCCTX *c = m_client->m_ctx;
    struct stat st = {};
    if (smbc_getFunctionFstat(c)(c, m_file, &st) != 0)
        return false;
    size = qint64(st.st_size);
    modified = FromTimespec(st.st_mtim);
    return true;
}

void TSmbFile::Close()
{
    std::lock_guard smbLock(g_smbMutex);
    if (!m_file)
        return;
    SMBCCTX *c = m_client->m_ctx;
    SMBCFILE *f = m_file;
    m_file = nullptr;
    if (smbc_getFunctionClose(c)(c, f) < 0)
        Fail(QStringLiteral("Не удалось закрыть файл"), m_url, errno);
}
