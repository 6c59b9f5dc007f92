// The line under a pane's list, and the sizes of folders counted on request.
#include "folders/TFolderJob.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QTimer>

#include <memory>

namespace {

// The running total of one count, filled by the job's work and read by its Finished handler.
struct TCount
{
    qint64 bytes = 0;
};

// Every file under \a folder by its own size; links are counted, never followed, so a loop of
// links cannot run forever. A sub-folder that cannot be read is passed over.
void CountTree(TFolderSystem &system,
               const QString &folder,
               const std::atomic<bool> &cancelled,
               TCount &count)
{
    // A list of folders still to read replaces recursion, so a deep tree does not use up the call
    // stack. Each path in it ends in "/", because entry names are appended directly.
    std::vector<QString> folders{folder};
    bool first = true;
    // Cancelling takes effect between two listings; the total is then partial, and CountNextSize
    // does not store it.
    while (!folders.empty() && !cancelled) {
        const QString next = std::move(folders.back());
        folders.pop_back();
        std::vector<TFolderEntry> entries;
        try {
            entries = system.List(next);
        } catch (const EFolderError &) {
            if (first)
                throw; // the folder asked for itself: its reason is the answer
            continue;
        }
        // From here on the root has been read, so later listing errors skip one sub-folder instead
        // of ending the count.
        first = false;
        for (const TFolderEntry &e : entries) {
            if (e.type == TFolderEntryType::Folder)
                folders.push_back(next + e.name + QLatin1Char('/'));
            else
                count.bytes += e.size;
        }
    }
}

} // namespace

void TPane::UpdateStatusSoon()
{
    // The exchange sets the flag and tells whether an update was already waiting, in which case
    // that one will cover this change too.
    if (std::exchange(m_statusPending, true))
        return;
    // One count for all the changes of a moment (Ctrl+A, a refresh, a sort).
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update runs, so a change made during it can ask for another, and an
        // exception cannot leave the flag set.
        m_statusPending = false;
        Guard([this] { UpdateStatus(); });
    });
}

void TPane::UpdateStatus()
{
    int total = 0, selected = 0;
    qint64 bytes = 0;
    const std::vector<TPaneEntry> &entries = m_model->Entries();
    for (const TPaneEntry &e : entries)
        total += e.IsParent() ? 0 : 1;
    for (const int row : Selection()) {
        const TPaneEntry &e = m_model->Entry(row);
        if (e.IsParent())
            continue;
        ++selected;
        // A folder not yet counted is included in the number selected but adds nothing to the
        // bytes.
        if (e.kind == TEntryKind::File || e.sizeCounted)
            bytes += e.size;
    }
    // The sum is divided, not each size: two files of 1000 bytes give 2000 / 1024 = 1 KB, where
    // separate divisions would give 0.
    QString text =
        QStringLiteral("Выделено %1 из %2, %3 КБ").arg(selected).arg(total).arg(bytes / 1024);
    if (IsCountingSizes())
        text += QStringLiteral("; подсчёт размера папок… (Esc: остановить)");
    m_status->setText(text);
}

bool TPane::CountFolderSizes()
{
    QStringList folders;
    auto take = [&](int row) {
        const TPaneEntry &e = m_model->Entry(row);
        if (e.kind == TEntryKind::Folder && e.hasDetails)
            folders.append(e.caption);
    };
    // Marked rows take precedence; the current row is used only when nothing is marked.
    if (m_list->HasMarks()) {
        for (const int row : Selection())
            take(row);
    } else if (m_list->currentIndex().isValid()) {
        take(m_list->currentIndex().row());
    }
    // Returning before StopCountingSizes leaves a count that is already running undisturbed.
    if (folders.isEmpty() || m_folder.isEmpty())
        return false;
    // Must come before the queue is filled, because it empties the queue.
    StopCountingSizes();
    m_sizeQueue = folders;
    CountNextSize();
    return true;
}

void TPane::StopCountingSizes()
{
    m_sizeQueue.clear();
    // The job is forgotten and disconnected before it is cancelled, so its Finished signal can no
    // longer reach this pane and start the next folder.
    if (TFolderJob *job = m_sizeJob) {
        m_sizeJob = nullptr;
        job->disconnect(this);
        job->Cancel();
        job->deleteLater();
    }
    UpdateStatusSoon();
}

void TPane::CountNextSize()
{
    if (m_sizeQueue.isEmpty()) {
        UpdateStatusSoon();
        return;
    }
    const QString folder = m_folder, caption = m_sizeQueue.takeFirst();
    const QString path = folder + caption + QLatin1Char('/');
    // Both lambdas share ownership, so the total outlives whichever of them is destroyed first.
    auto count = std::make_shared<TCount>();
    TFolderJob *job = TFolderJob::Start(
        path,
        [path, count](TFolderSystem &system, const std::atomic<bool> &cancelled) {
            CountTree(system, path, cancelled, *count);
        },
        this);
    m_sizeJob = job;
    GuardedConnect(job, &TFolderJob::Finished, this, [this, job, folder, caption, count] {
        job->deleteLater();
        // A job that is no longer the current one must neither clear m_sizeJob nor advance the
        // queue of its successor.
        if (m_sizeJob != job)
            return;
        m_sizeJob = nullptr;
        // The queued captions belong to the folder the count began in; joined to another folder's
        // path they would name the wrong places.
        if (m_folder != folder) {
            m_sizeQueue.clear();
            return;
        }
        if (!job->WasCancelled() && job->Error().isEmpty()) {
            // Kept by caption, so ShowCountedSizes can put the size into entries built later.
            m_countedSizes.insert(caption, count->bytes);
            // The row is looked up only now, since the list may have changed while the job ran.
            const int row = RowOf(caption);
            if (row >= 0)
                m_model->SetFolderSize(row, count->bytes);
        }
        // A folder that cannot be read keeps an empty size; the others are still counted.
        CountNextSize();
    });
    UpdateStatusSoon();
}

// Copies the remembered sizes into the given entries by caption and marks them as counted, which
// makes UpdateStatus include them in its sum. Folders without a remembered size stay as they are.
void TPane::ShowCountedSizes(std::vector<TPaneEntry> &entries) const
{
    if (m_countedSizes.isEmpty())
        return;
    for (TPaneEntry &e : entries) {
        if (e.kind != TEntryKind::Folder)
            continue;
        const auto it = m_countedSizes.constFind(e.caption);
        if (it != m_countedSizes.constEnd()) {
            e.size = it.value();
            e.sizeCounted = true;
        }
    }
}
