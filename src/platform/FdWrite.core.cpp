/*
 * Hands the array to write piece by piece until the kernel has taken everything; an empty array
 * succeeds without a call.
 */
#include "platform/FdWrite.h"

#include <cerrno>

#include <unistd.h>

bool WriteAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}
