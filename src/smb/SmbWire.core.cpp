/*
 * Carries frames over a stream socket, where one system call may move only part of the bytes. The
 * sender gathers lengths, head and data without joining them in memory. The receiver takes the
 * lengths and head first; the caller must then read exactly dataSize bytes, or the next frame
 * would start in the wrong place.
 */
#include "smb/SmbWire.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace SmbWire {

bool SendFrame(int fd, const QByteArray &head, const char *data, qint64 size)
{
    const quint32 lengths[2] = {quint32(head.size()), quint32(size)};
    iovec parts[3] = {{const_cast<quint32 *>(lengths), sizeof lengths},
                      {const_cast<char *>(head.constData()), size_t(head.size())},
                      {const_cast<char *>(data), size_t(size)}};
    iovec *at = parts;
    int count = size > 0 ? 3 : 2;
    while (count > 0) {
        msghdr msg = {};
        msg.msg_iov = at;
        msg.msg_iovlen = size_t(count);
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        size_t left = size_t(n);
        // Steps over the parts sent whole: with a 20-byte head and n = 12, the 8 bytes of lengths
        // are done and the head goes on from its byte 4.
        while (count > 0 && left >= at->iov_len) {
            left -= at->iov_len;
            ++at;
            --count;
        }
        if (count > 0) {
            at->iov_base = static_cast<char *>(at->iov_base) + left;
            at->iov_len -= left;
        }
    }
    return true;
}

bool ReceiveData(int fd, char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of stream sets no errno, so one is chosen here.
            if (n == 0)
                errno = ECONNRESET;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool ReceiveHead(int fd, QByteArray &head, quint32 &dataSize)
{
    quint32 lengths[2];
    if (!ReceiveData(fd, reinterpret_cast<char *>(lengths), sizeof lengths))
        return false;
    // Checked before the resize, so that a broken length allocates nothing.
    if (lengths[0] == 0 || lengths[0] > MaxHead || lengths[1] > MaxData) {
        errno = EPROTO;
        return false;
    }
    head.resize(qsizetype(lengths[0]));
    dataSize = lengths[1];
    return ReceiveData(fd, head.data(), head.size());
}

} // namespace SmbWire
