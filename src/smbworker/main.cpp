// tavrix-smb: the share worker. The program starts one per host with the socket of a socket
// pair as descriptor 3 and its own process id as the argument; this process runs that host's
// libsmbclient calls one at a time, as they come (src/smb/SmbWire.h), so a host that never
// answers holds no other. It ends when the program closes the socket or ends itself.
#include "smb/SmbWire.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <libsmbclient.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace SmbWire;

bool LoadSmbLibrary();

namespace {

/// One client object's connection state: its own context, so its logins and cached
/// connections are its own, as they were when each client had a context in the program.
struct TContext
{
    SMBCCTX *ctx = nullptr;
    QByteArray user;
    QByteArray password;
};

struct THandle
{
    quint64 context = 0;
    SMBCFILE *file = nullptr;
    /// A failed write that no answer has told yet.
    int writeError = 0;
};

std::map<quint64, std::unique_ptr<TContext>> g_contexts;
std::map<quint32, THandle> g_handles;
quint32 g_nextHandle = 1;
std::vector<char> g_buffer;

void AuthFn(SMBCCTX *c,
            const char *,
            const char *,
            char *wg,
            int wglen,
            char *un,
            int unlen,
            char *pw,
            int pwlen)
{
    const auto *self = static_cast<const TContext *>(smbc_getOptionUserData(c));
    if (wglen > 0 && !*wg)
        qstrncpy(wg, "WORKGROUP", size_t(wglen));
    qstrncpy(un, self ? self->user.constData() : "", size_t(unlen));
    qstrncpy(pw, self ? self->password.constData() : "", size_t(pwlen));
}

/// The errno of a failed call; a refusal without one still fails.
int Failed()
{
    return errno ? errno : EIO;
}

/// The context \a id, made on its first call; null with errno set when none can be made.
TContext *ContextOf(quint64 id, int timeoutMs)
{
    auto &slot = g_contexts[id];
    if (slot)
        return slot.get();
    SMBCCTX *c = smbc_new_context();
    if (!c) {
        g_contexts.erase(id);
        if (!errno)
            errno = ENOMEM;
        return nullptr;
    }
    auto context = std::make_unique<TContext>();
    context->ctx = c;
    smbc_setDebug(c, 0);
    smbc_setTimeout(c, timeoutMs);
    smbc_setOptionUserData(c, context.get());
    smbc_setFunctionAuthDataWithContext(c, &AuthFn);
    // Only the program's own order of logins: anonymous, guest, then what the user typed.
    smbc_setOptionNoAutoAnonymousLogin(c, true);
    smbc_setOptionUseKerberos(c, false);
    smbc_setOptionFallbackAfterKerberos(c, true);
    smbc_setOptionUseCCache(c, false);
    if (!smbc_init_context(c)) {
        const int err = Failed();
        smbc_free_context(c, 1);
        g_contexts.erase(id);
        errno = err;
        return nullptr;
    }
    slot = std::move(context);
    return slot.get();
}

void FreeContext(quint64 id)
{
    const auto it = g_contexts.find(id);
    if (it == g_contexts.end())
        return;
    for (auto h = g_handles.begin(); h != g_handles.end();)
        h = h->second.context == id ? g_handles.erase(h) : std::next(h);
    // With shutdown set the library closes the files still open on it.
    smbc_free_context(it->second->ctx, 1);
    g_contexts.erase(it);
}

qint64 Ms(const struct timespec &ts)
{
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool IsDotName(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

/// Lists \a url into \a out; errno of the failure, 0 when listed.
int List(SMBCCTX *c, const QByteArray &url, bool hostList, QDataStream &out, quint32 &count)
{
    SMBCFILE *dir = smbc_getFunctionOpendir(c)(c, url.constData());
    if (!dir)
        return Failed();
    int err = 0;
    if (hostList) {
        while (struct smbc_dirent *d = smbc_getFunctionReaddir(c)(c, dir)) {
            if (d->smbc_type != SMBC_FILE_SHARE && d->smbc_type != SMBC_IPC_SHARE &&
                d->smbc_type != SMBC_PRINTER_SHARE && d->smbc_type != SMBC_COMMS_SHARE)
                continue;
            out << QString::fromUtf8(static_cast<const char *>(d->name)) << qint64(0) << qint64(0)
                << quint32(0x10) << true;
            ++count;
        }
    } else {
        errno = 0;
        while (const struct libsmb_file_info *f = smbc_getFunctionReaddirPlus(c)(c, dir)) {
            if (!f->name || IsDotName(f->name))
                continue;
            const bool folder = f->attrs & 0x10;
            out << QString::fromUtf8(f->name) << (folder ? qint64(0) : qint64(f->size))
                << Ms(f->mtime_ts) << quint32(f->attrs) << folder;
            ++count;
        }
        // A folder that vanishes while it is read ends the entries with errno set.
        if (errno != 0 && errno != ENOENT)
            err = errno;
    }
    smbc_getFunctionClosedir(c)(c, dir);
    return err;
}

QByteArray Answer(int err)
{
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << qint32(err);
    return head;
}

/// Runs one share call; false when the program's side is gone.
bool ShareCall(int fd, TOp op, QDataStream &in)
{
    quint64 id = 0;
    qint32 timeoutMs = 5000;
    QByteArray user, password;
    bool purge = false;
    in >> id >> timeoutMs >> user >> password >> purge;
    TContext *context = ContextOf(id, timeoutMs);
    if (!context)
        return SendFrame(fd, Answer(Failed()));
    context->user = user;
    context->password = password;
    SMBCCTX *c = context->ctx;
    if (purge)
        smbc_getFunctionPurgeCachedServers(c)(c);

    QByteArray url;
    in >> url;
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    const char *data = nullptr;
    qint64 dataSize = 0;
    errno = 0;
    int err = 0;
    switch (op) {
    case TOp::List: {
        bool hostList = false;
        in >> hostList;
        QByteArray entries;
        QDataStream list(&entries, QIODevice::WriteOnly);
        list.setVersion(QDataStream::Qt_6_0);
        quint32 count = 0;
        err = List(c, url, hostList, list, count);
        out << qint32(err);
        if (!err) {
            out << count;
            head += entries;
        }
        break;
    }
    case TOp::Stat: {
        struct stat st = {};
        err = smbc_getFunctionStat(c)(c, url.constData(), &st) == 0 ? 0 : Failed();
        out << qint32(err) << S_ISDIR(st.st_mode) << qint64(st.st_size) << Ms(st.st_mtim)
            << quint32(st.st_mode) << quint64(st.st_ino);
        break;
    }
    case TOp::Open: {
        qint32 flags = 0;
        quint32 mode = 0;
        qint64 ahead = 0;
        in >> flags >> mode >> ahead;
        SMBCFILE *f = smbc_getFunctionOpen(c)(c, url.constData(), flags, mode_t(mode));
        quint32 handle = 0;
        if (f) {
            handle = g_nextHandle++;
            g_handles[handle] = THandle{id, f, 0};
        } else {
            err = Failed();
        }
        out << qint32(err) << handle;
        if (!f || ahead <= 0)
            break;
        // The first bytes come with the answer: a small file is read in one exchange.
        ahead = qMin(ahead, MaxChunk);
        if (g_buffer.size() < size_t(ahead))
            g_buffer.resize(size_t(ahead));
        const ssize_t n = smbc_getFunctionRead(c)(c, f, g_buffer.data(), size_t(ahead));
        if (n > 0) {
            data = g_buffer.data();
            dataSize = n;
        } else if (n < 0) {
            // The read that follows tells the failure; the handle starts where it was.
            smbc_getFunctionLseek(c)(c, f, 0, SEEK_SET);
        }
        break;
    }
    case TOp::MakeFolder:
        err = smbc_getFunctionMkdir(c)(c, url.constData(), 0755) == 0 ? 0 : Failed();
        out << qint32(err);
        break;
    case TOp::Rename: {
        QByteArray to;
        in >> to;
        err = smbc_getFunctionRename(c)(c, url.constData(), c, to.constData()) == 0 ? 0 : Failed();
        out << qint32(err);
        break;
    }
    case TOp::Unlink:
        err = smbc_getFunctionUnlink(c)(c, url.constData()) == 0 ? 0 : Failed();
        out << qint32(err);
        break;
    case TOp::Rmdir:
        err = smbc_getFunctionRmdir(c)(c, url.constData()) == 0 ? 0 : Failed();
        out << qint32(err);
        break;
    case TOp::Utimes:
    case TOp::UtimesLater: {
        qint64 ms = 0;
        in >> ms;
        struct timeval tv[2];
        tv[0].tv_sec = tv[1].tv_sec = time_t(ms / 1000);
        tv[0].tv_usec = tv[1].tv_usec = suseconds_t((ms % 1000) * 1000);
        err = smbc_getFunctionUtimes(c)(c, url.constData(), tv) == 0 ? 0 : Failed();
        if (op == TOp::UtimesLater)
            return true;
        out << qint32(err);
        break;
    }
    case TOp::SetAttr: {
        quint32 bits = 0;
        in >> bits;
        bits &= 0x27;
        // The attribute text takes zero as "leave as is"; a mode with write and no execute bits
        // is how libsmbclient clears them all.
        if (bits == 0) {
            err = smbc_getFunctionChmod(c)(c, url.constData(), 0644) == 0 ? 0 : Failed();
        } else {
            const QByteArray value = "0x" + QByteArray::number(bits, 16);
            err = smbc_getFunctionSetxattr(c)(c, url.constData(), "system.dos_attr.mode",
                                              value.constData(), size_t(value.size()) + 1, 0) == 0
                      ? 0
                      : Failed();
        }
        out << qint32(err);
        break;
    }
    default:
        return false;
    }
    return SendFrame(fd, head, data, dataSize);
}

/// Runs one call on an open file; false when the program's side is gone.
bool FileCall(int fd, TOp op, QDataStream &in, quint32 dataSize)
{
    quint32 id = 0;
    in >> id;
    const auto it = g_handles.find(id);
    if (op == TOp::Write || op == TOp::WriteAt) {
        qint64 offset = -1;
        if (op == TOp::WriteAt)
            in >> offset;
        if (g_buffer.size() < dataSize)
            g_buffer.resize(dataSize);
        if (!ReceiveData(fd, g_buffer.data(), dataSize))
            return false;
        if (it == g_handles.end() || it->second.writeError)
            return true;
        THandle &h = it->second;
        SMBCCTX *c = g_contexts[h.context]->ctx;
        if (offset >= 0 && smbc_getFunctionLseek(c)(c, h.file, off_t(offset), SEEK_SET) < 0) {
            h.writeError = Failed();
            return true;
        }
        const char *data = g_buffer.data();
        qint64 left = dataSize;
        while (left > 0) {
            errno = 0;
            const ssize_t n = smbc_getFunctionWrite(c)(c, h.file, data, size_t(left));
            if (n <= 0) {
                h.writeError = n < 0 ? Failed() : EIO;
                break;
            }
            data += n;
            left -= n;
        }
        return true;
    }
    if (dataSize)
        return false;
    if (it == g_handles.end()) {
        if (op == TOp::Drop)
            return true;
        QByteArray head;
        QDataStream out(&head, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << qint32(EBADF) << false;
        return SendFrame(fd, head);
    }
    THandle &h = it->second;
    SMBCCTX *c = g_contexts[h.context]->ctx;
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    const int writeError = h.writeError;
    h.writeError = 0;
    errno = 0;
    switch (op) {
    case TOp::Read: {
        qint64 max = 0;
        in >> max;
        max = qBound<qint64>(0, max, MaxChunk);
        if (writeError) {
            out << qint32(writeError) << true;
            return SendFrame(fd, head);
        }
        if (g_buffer.size() < size_t(max))
            g_buffer.resize(size_t(max));
        const ssize_t n = smbc_getFunctionRead(c)(c, h.file, g_buffer.data(), size_t(max));
        out << qint32(n < 0 ? Failed() : 0) << false;
        return SendFrame(fd, head, g_buffer.data(), n > 0 ? n : 0);
    }
    case TOp::Seek: {
        qint64 offset = 0;
        in >> offset;
        const int err = writeError ? writeError
                        : smbc_getFunctionLseek(c)(c, h.file, off_t(offset), SEEK_SET) < 0
                            ? Failed()
                            : 0;
        out << qint32(err) << bool(writeError);
        break;
    }
    case TOp::Fstat: {
        struct stat st = {};
        const int err = writeError                                      ? writeError
                        : smbc_getFunctionFstat(c)(c, h.file, &st) == 0 ? 0
                                                                        : Failed();
        out << qint32(err) << bool(writeError) << qint64(st.st_size) << Ms(st.st_mtim);
        break;
    }
    case TOp::Close:
    case TOp::Drop: {
        SMBCFILE *f = h.file;
        g_handles.erase(it);
        const int closed = smbc_getFunctionClose(c)(c, f) < 0 ? Failed() : 0;
        if (op == TOp::Drop)
            return true;
        out << qint32(writeError ? writeError : closed) << bool(writeError);
        break;
    }
    default:
        return false;
    }
    return SendFrame(fd, head);
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the program, even when the program is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != pid_t(std::atoll(argv[1])))
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    LoadSmbLibrary();
    const int fd = WorkerFd;
    for (;;) {
        QByteArray head;
        quint32 dataSize = 0;
        if (!ReceiveHead(fd, head, dataSize))
            break;
        QDataStream in(head);
        in.setVersion(QDataStream::Qt_6_0);
        quint8 code = 0;
        in >> code;
        const TOp op = TOp(code);
        bool ok = false;
        if (op == TOp::FreeContext) {
            quint64 id = 0;
            in >> id;
            FreeContext(id);
            ok = dataSize == 0;
        } else if (op == TOp::Sync) {
            ok = dataSize == 0 && SendFrame(fd, Answer(0));
        } else if (op >= TOp::List && op <= TOp::UtimesLater) {
            ok = dataSize == 0 && ShareCall(fd, op, in);
        } else if (op >= TOp::Read && op <= TOp::WriteAt) {
            ok = FileCall(fd, op, in, dataSize);
        }
        if (!ok)
            break;
    }
    return 0;
}
