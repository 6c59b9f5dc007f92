#include "fileops/FolderSize.h"
#include "platform/NativeName.h"

#include <QDateTime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

TFolderSizeThread::TFolderSizeThread(const QString &folder, QObject *parent)
    : QThread(parent), m_folder(NativeName(folder))
{
}

void TFolderSizeThread::run()
{
    const TFolderTotals totals = Count();
    if (!isInterruptionRequested())
        emit Counted(totals.bytes, totals.files, totals.folders);
}

TFolderTotals TFolderSizeThread::Count()
{
    TFolderTotals totals;
    m_lastReport = 0;
    const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return totals;
    Walk(fd, totals);
    return totals;
}

// Takes ownership of dirFd. Descends by descriptor, so a deep tree never builds long paths.
void TFolderSizeThread::Walk(int dirFd, TFolderTotals &totals)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (isInterruptionRequested())
            break;
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            ++totals.folders;
            const int child =
                ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                Walk(child, totals);
        } else {
            ++totals.files;
            totals.bytes += st.st_size;
        }
        Report(totals);
    }
    ::closedir(dir);
}

void TFolderSizeThread::Report(const TFolderTotals &totals)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastReport < 100)
        return;
    m_lastReport = now;
    if (!isInterruptionRequested())
        emit Progress(totals.bytes, totals.files, totals.folders);
}
