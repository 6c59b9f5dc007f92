#include "panes/TFolderWatch.h"
#include "platform/NativeName.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Not IN_MODIFY: a file being written would report every block; its close is enough.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                             IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

TFolderWatch::TFolderWatch(QObject *parent)
    : QObject(parent)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
}

TFolderWatch::~TFolderWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TFolderWatch::SetFolder(const QString &folder, const QString &entry)
{
    if (m_fd < 0)
        return false;
    if (m_wd >= 0)
        inotify_rm_watch(m_fd, m_wd);
    m_wd = -1;
    m_folder = folder;
    m_entry = entry;
    m_entryName = entry.isEmpty() ? QByteArray() : NativeName(entry);
    if (folder.isEmpty())
        return true;
    // By the name's bytes: a folder whose name is not UTF-8 is watched as well.
    m_wd = inotify_add_watch(m_fd, NativeName(folder).constData(), kEvents);
    return m_wd >= 0;
}

void TFolderWatch::ReadEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Events of a watch replaced meanwhile are not about the folder shown.
            if (event->wd != m_wd)
                continue;
            // The other entries of the folder that holds an archive are not the archive's.
            if (!m_entryName.isEmpty() && event->len > 0 && m_entryName != event->name)
                continue;
            changed = true;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder went (or was moved away): its name no longer names what we watch.
                inotify_rm_watch(m_fd, m_wd);
                m_wd = -1;
            }
        }
    }
    if (changed)
        emit Changed();
}
