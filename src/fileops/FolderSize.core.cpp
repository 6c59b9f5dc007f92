#include "fileops/FolderSize.h"
#include "platform/NativeName.h"

#include <QDateTime>

#include <ftw.h>
#include <sys/stat.h>

namespace {
// nftw passes no context to its callback: the walk of this thread.
thread_local TFolderSizeThread *t_walker = nullptr;
thread_local TFolderTotals *t_totals = nullptr;

// Descriptors nftw may hold at once; deeper levels are read whole and closed, so a soft limit
// of descriptors does not end the walk.
constexpr int WalkDescriptors = 16;
} // namespace

TFolderSizeThread::TFolderSizeThread(const QString &folder, QObject *parent)
    : QThread(parent)
    , m_folder(NativeName(folder))
{}

void TFolderSizeThread::run()
{
    const TFolderTotals totals = Count();
    if (!isInterruptionRequested())
        emit Counted(totals.bytes, totals.files, totals.folders, totals.complete);
}

int TFolderSizeThread::Visit(const char *, const struct stat *st, int type, struct FTW *where)
{
    TFolderSizeThread *self = t_walker;
    TFolderTotals &totals = *t_totals;
    if (self->isInterruptionRequested())
        return 1; // ends the walk
    if (where->level == 0) {
        if (type == FTW_DNR || type == FTW_NS)
            totals.complete = false;
        return 0;
    }
    switch (type) {
    case FTW_D:
        ++totals.folders;
        break;
    case FTW_DNR: // a folder the walk cannot read: counted, its contents are not
        ++totals.folders;
        totals.complete = false;
        break;
    case FTW_NS:
        totals.complete = false;
        break;
    default: // files, links (never followed) and anything else
        ++totals.files;
        totals.bytes += st->st_size;
        break;
    }
    self->Report(totals);
    return 0;
}

TFolderTotals TFolderSizeThread::Count()
{
    TFolderTotals totals;
    m_lastReport = 0;
    t_walker = this;
    t_totals = &totals;
    // FTW_PHYS: links are counted as themselves, so a loop of links cannot run forever. A walk
    // that ends on an error (no descriptor left, no memory) leaves the totals short.
    const int result =
        ::nftw(m_folder.constData(), &TFolderSizeThread::Visit, WalkDescriptors, FTW_PHYS);
    if (result < 0)
        totals.complete = false;
    t_walker = nullptr;
    t_totals = nullptr;
    return totals;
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
