// A pane's listing: reading its folder, following what other programs do in it, and the
// line under its list with the sizes of folders counted on request.
#include "archive/TArchiveFolder.h"
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/TDriveBar.h"
#include "panes/TFolderWatch.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString &HiddenNote()
{
    static const QString note = QStringLiteral("; скрытые файлы не показаны");
    return note;
}

// Why the local folder \a path cannot be listed, or empty when it can be or is no folder.
QString LocalFolderProblem(const QString &path)
{
    const QByteArray native = NativeName(path);
    if (native.size() >= PATH_MAX)
        return QStringLiteral("Путь слишком длинный: ") + DisplayName(path);
    struct stat st
    {
    };
    if (stat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QString();
        if (errno == ENAMETOOLONG)
            return QStringLiteral("Путь слишком длинный: ") + DisplayName(path);
    } else if (!S_ISDIR(st.st_mode)) {
        return QString();
    }
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return QString();
    }
    const int err = errno;
    if (err == ENAMETOOLONG)
        return QStringLiteral("Путь слишком длинный: ") + DisplayName(path);
    return QStringLiteral("Не удалось прочитать папку %1: %2")
        .arg(DisplayName(path), SystemErrorText(err));
}

} // namespace

void TPane::GetFileList(QString Path, QString Mask)
{
    const int trailStep = std::exchange(m_trailStep, 0);
    const bool mayWait = PathReadByJob(Path);
    if (Path.isEmpty())
        return;
    if (!mayWait) {
        // A folder that is not there is passed over as before; one that is there but cannot
        // be read says why, as a share's folder does, and the pane keeps what it showed.
        const QString why = LocalFolderProblem(Path);
        if (!why.isEmpty())
            Dialogs().ErrorBox(why);
        if (!NativeIsDir(Path) || !why.isEmpty())
            return;
    }
    // A new folder replaces the one still being read.
    CancelListing();
    if (mayWait) {
        StartWaitingListing(WithSlash(Path), NormaliseMask(Mask), trailStep);
        return;
    }
    // Every command builds its paths from the path box; a relative one would follow the
    // program's current folder, which opening a program changes.
    if (QDir::isRelativePath(Path))
        Path = QDir::current().absoluteFilePath(Path);
    Path = WithSlash(Path);
    Mask = NormaliseMask(Mask);
    m_listingStep = trailStep;
    ShowListing(Path, [&] { return ReadFolder(Path, Mask, m_icons, m_upIconIndex); });
}

void TPane::StartWaitingListing(const QString &folder, const QString &mask, int trailStep)
{
    // What an archive's reader saw besides its entries.
    struct TArchiveNotes
    {
        QStringList refused;
        QString damage;
    };
    auto listed = std::make_shared<std::vector<TFolderEntry>>();
    auto notes = std::make_shared<TArchiveNotes>();
    TFolderJob *job = TFolderJob::Start(
        folder,
        [folder, listed, notes](TFolderSystem &system, const std::atomic<bool> &) {
            *listed = system.List(folder);
            if (const auto *archive = dynamic_cast<const TArchiveFolder *>(&system)) {
                notes->refused = archive->RefusedNames();
                notes->damage = archive->Damage();
            }
        },
        this);
    m_listJob = job;
    m_diskText = m_dsLab->text();
    m_dsLab->setText(QStringLiteral("Чтение папки…"));
    // Over this pane only: the other pane, the menus and the keys stay the user's.
    m_page->setCursor(Qt::BusyCursor);
    const QString openIfNoArchive = std::exchange(m_openIfNoArchive, QString());
    GuardedConnect(job, &TFolderJob::Finished, this,
                   [this, job, folder, mask, listed, notes, trailStep, openIfNoArchive] {
                       job->deleteLater();
                       if (m_listJob != job)
                           return;
                       m_listJob = nullptr;
                       EndWaiting();
                       if (job->WasCancelled()) {
                           emit ListingEnded();
                           return;
                       }
                       if (!job->Error().isEmpty()) {
                           emit ListingEnded();
                           // A file with an archive's name that libarchive does not read is the
                           // desktop's.
                           if (!openIfNoArchive.isEmpty() && job->ErrorNumber() == EINVAL) {
                               OpenChosenEntry(openIfNoArchive);
                               return;
                           }
                           // A folder that cannot be read leaves the pane as it was.
                           Dialogs().ErrorBox(job->Error());
                           return;
                       }
                       // A host's list of shares has nothing above it, so no "[..]".
                       const bool withParent = !FolderSystemFor(folder)->Parent(folder).isEmpty();
                       const std::optional<TArchivePath> was =
                           PathInArchive(m_folder) ? SplitArchivePath(m_folder) : std::nullopt;
                       m_listingStep = trailStep;
                       ShowListing(folder, [&] {
                           TFolderListing listing =
                               PaneListing(*listed, mask, m_icons, m_upIconIndex, withParent);
                           listed->clear();
                           return listing;
                       });
                       emit ListingEnded();
                       // Told once, as the archive is opened, not again for each of its folders.
                       const std::optional<TArchivePath> now = SplitArchivePath(folder);
                       if (now && (!was || was->archive != now->archive))
                           TellArchiveNotes(now->archive, notes->refused, notes->damage);
                   });
}

void TPane::TellArchiveNotes(const QString &archive,
                             const QStringList &refused,
                             const QString &damage)
{
    if (!refused.isEmpty()) {
        QString text = QStringLiteral("В архиве %1 есть имена, ведущие за его пределы; они не "
                                      "показаны и не будут извлечены:")
                           .arg(DisplayName(archive));
        for (const QString &name : refused)
            text += QLatin1Char('\r') + DisplayName(name);
        Dialogs().MessageBox(text, QStringLiteral("Tavrix"), Mb::Ok);
    }
    if (!damage.isEmpty())
        Dialogs().ErrorBox(QStringLiteral("Архив повреждён: ") + damage);
}

void TPane::CancelListing()
{
    if (!m_listJob)
        return;
    TFolderJob *job = m_listJob;
    m_listJob = nullptr;
    job->disconnect(this);
    job->Cancel();
    job->deleteLater();
    EndWaiting();
    emit ListingEnded();
}

void TPane::EscapeListing()
{
    CancelListing();
    // The path typed for the folder given up is not the pane's.
    if (!m_folder.isEmpty())
        m_path->setText(m_folder);
}

void TPane::EndWaiting()
{
    m_dsLab->setText(m_diskText);
    m_page->unsetCursor();
    if (!m_path->hasFocus() && !m_folder.isEmpty())
        m_path->setText(m_folder);
}

void TPane::ShowListing(const QString &Path, const std::function<TFolderListing()> &read)
{
    const QString previousFolder = m_folder, previousCurrent = CurrentCaption();
    m_list->setUpdatesEnabled(false);
    m_model->Clear(); // before reading, so a large folder is never held twice
    m_path->setText(Path);
    m_folder = Path;
    const int step = std::exchange(m_listingStep, 0);
    if (step != 0 && m_trail.Target(step) == Path)
        m_trail.Step(step);
    else
        m_trail.Visit(Path);

    // What a refresh read meanwhile is older than this listing.
    DropRefresh();
    if (Path != previousFolder) {
        StopCountingSizes();
        m_countedSizes.clear();
    }
    TFolderListing listing = read();
    if (!m_showHidden)
        LeaveOutHidden(listing.entries);
    ShowCountedSizes(listing.entries);
    SortPaneEntries(listing.entries, m_sortCol);
    m_model->SetEntries(std::move(listing.entries));
    m_list->setUpdatesEnabled(true);
    PlaceCurrent(previousFolder, previousCurrent);
    Watch();
    ShowDiskSpace();
}

void TPane::ShowDiskSpace()
{
    // Inside an archive: the space of the folder that holds it, where F5 out of it may write.
    const std::optional<TArchivePath> archive =
        PathInArchive(m_folder) ? SplitArchivePath(m_folder) : std::nullopt;
    const QString Path = archive ? QFileInfo(archive->archive).path() + QLatin1Char('/') : m_folder;
    // The drive whose mount point is the longest prefix of the folder is the pane's drive.
    const int index = m_driveBar->IndexFor(Path);
    if (index < 0) {
        // On no drive (a share) the label keeps its totals; the note still tells the truth.
        QString text = m_dsLab->text();
        if (text.endsWith(HiddenNote()))
            text.chop(HiddenNote().size());
        m_dsLab->setText(DiskLabelText(text));
        return;
    }
    m_driveBar->Press(index);
    double total = 0, free = 0;
    if (!DiskSpace(Path, total, free)) { // the listed folder's own file system
        m_dsLab->setText(DiskLabelText(QStringLiteral("Total=?, Free=?")));
        return;
    }
    const auto [totalText, freeText] = DiskSpaceText(total, free);
    m_dsLab->setText(
        DiskLabelText(QStringLiteral("Total=") + totalText + QStringLiteral(", Free=") + freeText));
}

QString TPane::DiskLabelText(const QString &space) const
{
    // The note last: the label is right-aligned, and the note is what a user misses first.
    return m_showHidden ? space : space + HiddenNote();
}

void TPane::List()
{
    if (m_folder.isEmpty())
        return;
    // A folder that may wait is asked by the listing itself, not here.
    if (PathReadByJob(m_folder) || NativeIsDir(m_folder)) {
        GetFileList(m_folder, m_mask->text());
        return;
    }
    ShowVanished();
}

void TPane::ShowVanished()
{
    // A folder that is gone lists as one that cannot be read: rows of files that no longer
    // exist would invite commands on them.
    CancelListing();
    DropRefresh();
    m_model->Clear();
    m_path->setText(m_folder);
}

void TPane::LVColumnClick(int column)
{
    m_sortCol = static_cast<quint8>(column);
    m_model->Sort(m_sortCol);
    m_list->header()->setSortIndicator(m_sortCol, Qt::AscendingOrder);
}

// A pane follows what other programs do in its folder.
namespace {
// Changes come in bursts (a copy, an unpacked archive): one refresh for each such moment.
constexpr int kGatherMs = 200;
// A folder that takes long to read and changes all the time is read at most half the time, so
// a writer that never stops does not keep every core busy.
constexpr qint64 kMaxGatherMs = 2000;

// What is watched for \a shown: a local folder itself; a folder inside an archive through the
// archive's entry in the folder that holds it; nothing for a share.
std::pair<QString, QString> WatchFor(const QString &shown)
{
    if (shown.isEmpty())
        return {};
    if (PathInArchive(shown)) {
        const QFileInfo archive(SplitArchivePath(shown)->archive);
        return {WithSlash(archive.path()), archive.fileName()};
    }
    if (PathReadByJob(shown))
        return {};
    return {shown, QString()};
}

// The watch is the one for \a shown. By the names alone: an archive that went is still the
// one watched, so that its pane learns it went.
bool WatchIsFor(const TFolderWatch &watch, const QString &shown)
{
    if (watch.Folder().isEmpty())
        return false;
    if (watch.Entry().isEmpty())
        return watch.Folder() == shown;
    return shown.startsWith(watch.Folder() + watch.Entry() + QLatin1Char('/'));
}
} // namespace

void TPane::Watch()
{
    const auto [wanted, entry] = WatchFor(m_folder);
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
    if (wanted == m_watcher->Folder() && entry == m_watcher->Entry() &&
        (wanted.isEmpty() || m_watcher->IsWatching()))
        return;
    m_watchDelay->stop();
    m_watcher->SetFolder(wanted, entry);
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
    if (!m_watcher || !WatchIsFor(*m_watcher, m_folder) || IsListing())
        return;
    // The in-place edit and a refresh already being read come first; the change is not lost.
    if (m_refreshJob || m_list->IsEditing()) {
        m_refreshAgain = true;
        if (!m_refreshJob)
            m_watchDelay->start();
        return;
    }
    const bool inArchive = !m_watcher->Entry().isEmpty();
    if (inArchive ? !PathInArchive(m_folder) : !NativeIsDir(m_folder)) {
        List(); // gone: as Ctrl+R on a folder that vanished
        return;
    }
    const QString folder = m_folder, mask = NormaliseMask(m_mask->text());
    const QString archive = inArchive ? SplitArchivePath(folder)->archive : QString();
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
        [=](TFolderSystem &system, const std::atomic<bool> &) {
            if (inArchive) {
                // What was kept of the archive is what it held before the change.
                TArchiveFolder::ForgetIndex(archive);
                *read = PaneListing(system.List(folder), mask, *icons, -1, true);
            } else {
                *read = ReadFolder(folder, mask, *icons, -1);
            }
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
        const int gone = job->ErrorNumber();
        if (same && !job->WasCancelled() && job->Error().isEmpty() && !IsListing()) {
            ShareIcons(*icons, read->entries);
            ApplyRefresh(std::move(*read));
        } else if (same && inArchive && (gone == ENOENT || gone == ENOTDIR) && !IsListing()) {
            // The archive went meanwhile, or its new content lacks the folder shown.
            ShowVanished();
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
        std::vector<int> rows;
        for (int row = 0; row < n; ++row) {
            if (selected.contains(m_model->Entry(row).caption))
                rows.push_back(row);
        }
        m_list->SelectRows(rows);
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

// The line under a pane's list, and the sizes of folders counted on request.
namespace {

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
    std::vector<QString> folders{folder};
    bool first = true;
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
    if (std::exchange(m_statusPending, true))
        return;
    // One count for all the changes of a moment (Ctrl+A, a refresh, a sort).
    QTimer::singleShot(0, this, [this] {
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
        if (e.kind == TEntryKind::File || e.sizeCounted)
            bytes += e.size;
    }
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
    if (m_list->HasMarks()) {
        for (const int row : Selection())
            take(row);
    } else if (m_list->currentIndex().isValid()) {
        take(m_list->currentIndex().row());
    }
    if (folders.isEmpty() || m_folder.isEmpty())
        return false;
    StopCountingSizes();
    m_sizeQueue = folders;
    CountNextSize();
    return true;
}

void TPane::StopCountingSizes()
{
    m_sizeQueue.clear();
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
        if (m_sizeJob != job)
            return;
        m_sizeJob = nullptr;
        if (m_folder != folder) {
            m_sizeQueue.clear();
            return;
        }
        if (!job->WasCancelled() && job->Error().isEmpty()) {
            m_countedSizes.insert(caption, count->bytes);
            const int row = RowOf(caption);
            if (row >= 0)
                m_model->SetFolderSize(row, count->bytes);
        }
        // A folder that cannot be read keeps an empty size; the others are still counted.
        CountNextSize();
    });
    UpdateStatusSoon();
}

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
