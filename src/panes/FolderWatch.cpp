// A pane follows what other programs do in its folder.
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/TFolderWatch.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// Changes come in bursts (a copy, an unpacked archive): one refresh for each such moment.
constexpr int kGatherMs = 200;
// A folder that takes long to read and changes all the time is read at most half the time, so
// a writer that never stops does not keep every core busy.
constexpr qint64 kMaxGatherMs = 2000;
} // namespace

void TPane::Watch()
{
    const QString wanted = !m_folder.isEmpty() && !PathReadByJob(m_folder) ? m_folder : QString();
    if (!m_watcher) {
        if (wanted.isEmpty())
            return;
        m_watcher = new TFolderWatch(this);
        m_watchDelay = new QTimer(this);
        m_watchDelay->setSingleShot(true);
        m_watchDelay->setInterval(kGatherMs);
        // Not restarted by every change: a folder written to all the time still refreshes.
        GuardedConnect(m_watcher, &TFolderWatch::Changed, this, [this] {
            if (!m_watchDelay->isActive())
                m_watchDelay->start();
        });
        GuardedConnect(m_watchDelay, &QTimer::timeout, this, [this] { RefreshInBackground(); });
    }
    if (wanted == m_watcher->Folder() && (wanted.isEmpty() || m_watcher->IsWatching()))
        return;
    m_watchDelay->stop();
    m_watcher->SetFolder(wanted);
}

void TPane::DropRefresh()
{
    m_refreshAgain = false;
    if (m_watchDelay)
        m_watchDelay->stop();
    if (TFolderJob *job = m_refreshJob) {
        m_refreshJob = nullptr;
        job->disconnect(this);
        job->Cancel();
        job->deleteLater();
    }
}

void TPane::RefreshInBackground()
{
    if (!m_watcher || m_watcher->Folder().isEmpty() || m_folder != m_watcher->Folder() ||
        IsListing())
        return;
    // The in-place edit and a refresh already being read come first; the change is not lost.
    if (m_refreshJob || m_list->IsEditing()) {
        m_refreshAgain = true;
        if (!m_refreshJob)
            m_watchDelay->start();
        return;
    }
    if (!NativeIsDir(m_folder)) {
        List(); // gone: as Ctrl+R on a folder that vanished
        return;
    }
    const QString folder = m_folder, mask = NormaliseMask(m_mask->text());
    const bool showHidden = m_showHidden;
    const quint8 sortCol = m_sortCol;
    // The shared icon list is the window's while it draws: the worker interns into a list of its
    // own, whose indexes become the shared list's on the window's thread.
    auto icons = std::make_shared<TShellIconList>();
    auto read = std::make_shared<TFolderListing>();
    QElapsedTimer clock;
    clock.start();
    // The read and the sort of a large folder take longer than a frame: on a worker.
    TFolderJob *job = TFolderJob::Start(
        folder,
        [=](TFolderSystem &, const std::atomic<bool> &) {
            *read = ReadFolder(folder, mask, *icons, -1);
            if (!showHidden)
                LeaveOutHidden(read->entries);
            SortPaneEntries(read->entries, sortCol);
        },
        this);
    m_refreshJob = job;
    GuardedConnect(job, &TFolderJob::Finished, this, [=, this] {
        job->deleteLater();
        if (m_refreshJob != job)
            return;
        m_refreshJob = nullptr;
        m_watchDelay->setInterval(
            int(std::clamp<qint64>(2 * clock.elapsed(), kGatherMs, kMaxGatherMs)));
        const bool same = m_folder == folder && m_sortCol == sortCol &&
                          m_showHidden == showHidden && NormaliseMask(m_mask->text()) == mask;
        if (same && !job->WasCancelled() && job->Error().isEmpty() && !IsListing()) {
            ShareIcons(*icons, read->entries);
            ApplyRefresh(std::move(*read));
        }
        if (std::exchange(m_refreshAgain, false) && m_refreshJob.isNull())
            m_watchDelay->start();
    });
}

void TPane::ShareIcons(const TShellIconList &own, std::vector<TPaneEntry> &entries)
{
    std::vector<int> shared(size_t(std::max(own.Count(), 0)), -1);
    for (TPaneEntry &e : entries) {
        if (e.IsParent()) {
            e.imageIndex = m_upIconIndex;
            continue;
        }
        const TIconSlot *slot = own.Slot(e.imageIndex);
        if (!slot)
            continue;
        // Equal keys have equal indexes, so the first entry of an icon names it for all.
        int &index = shared[size_t(e.imageIndex)];
        if (index < 0)
            index = m_icons.IndexFor(e.caption, slot->kind, slot->link);
        e.imageIndex = index;
    }
}

void TPane::ApplyRefresh(TFolderListing listing)
{
    if (!listing.exists) {
        List();
        return;
    }
    QItemSelectionModel *selection = m_list->selectionModel();
    const bool marks = m_list->HasMarks();
    const QString current = CurrentCaption();
    const int currentRow = m_list->currentIndex().row();
    QSet<QString> selected;
    for (const int row : Selection())
        selected.insert(m_list->Caption(row));
    const QModelIndex top = m_list->indexAt(QPoint(1, 1));
    const QString topCaption = top.isValid() ? m_list->Caption(top.row()) : QString();

    ShowCountedSizes(listing.entries);
    m_list->setUpdatesEnabled(false);
    m_model->SetEntries(std::move(listing.entries));
    const int n = m_list->Count();
    if (!selected.isEmpty()) {
        QItemSelection rows;
        for (int row = 0; row < n; ++row) {
            if (selected.contains(m_model->Entry(row).caption))
                rows.select(m_model->index(row, 0), m_model->index(row, 0));
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_list->SetMarks(marks && selection->hasSelection());
    if (n > 0) {
        // The entry the cursor was on; when it is gone, the one that took its place.
        int row = current.isEmpty() ? -1 : RowOf(current);
        if (row < 0 && currentRow >= 0)
            row = std::min(currentRow, n - 1);
        if (row >= 0)
            selection->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        const int topRow = topCaption.isEmpty() ? -1 : RowOf(topCaption);
        if (topRow >= 0)
            m_list->scrollTo(m_model->index(topRow, 0), QAbstractItemView::PositionAtTop);
    }
    m_list->setUpdatesEnabled(true);
    ShowDiskSpace();
    Watch(); // a folder made anew under the same name is watched again
}
