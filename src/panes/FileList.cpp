#include "archive/TArchiveFolder.h"
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <utility>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::vector<QString> points;
    for (QToolButton *b : m_driveBtns)
        points.push_back(b->property("MountPoint").toString());
    const int index = DriveIndexForFolder(points, Path);
    if (index < 0) {
        // On no drive (a share) the label keeps its totals; the note still tells the truth.
        QString text = m_dsLab->text();
        if (text.endsWith(HiddenNote()))
            text.chop(HiddenNote().size());
        m_dsLab->setText(DiskLabelText(text));
        return;
    }
    for (int i = 0; i < m_driveBtns.size(); ++i)
        m_driveBtns[i]->setChecked(i == index);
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
