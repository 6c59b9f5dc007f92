#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "smb/SmbFolderReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

void TPane::GetFileList(QString Path, QString Mask)
{
    const bool smb = IsSmbPath(Path);
    if (Path.isEmpty() || (!smb && !NativeIsDir(Path)))
        return;
    // Every command builds its paths from the path box; a relative one would follow the
    // program's current folder, which opening a program changes.
    if (!smb && QDir::isRelativePath(Path))
        Path = QDir::current().absoluteFilePath(Path);
    TFolderListing listing;
    if (smb) {
        const QPointer<QObject> alive(this);
        // A share is read before the pane changes: one that fails leaves it as it was.
        TSmbFolderListing read = ReadSmbFolderAside(WithSlash(Path), NormaliseMask(Mask), m_icons,
                                                    m_upIconIndex);
        if (!alive)
            return; // the window went while the share answered
        if (!read.listing.exists) {
            Dialogs().ErrorBox(read.error);
            return;
        }
        listing = std::move(read.listing);
    }
    const QString previousFolder = m_folder, previousCurrent = CurrentCaption();
    m_list->setUpdatesEnabled(false);
    m_model->Clear(); // before reading, so a large folder is never held twice
    Path = WithSlash(Path);
    Mask = NormaliseMask(Mask);
    m_path->setText(Path);
    m_folder = Path;

    if (!smb)
        listing = ReadFolder(Path, Mask, m_icons, m_upIconIndex);
    SortPaneEntries(listing.entries, m_sortCol);
    m_model->SetEntries(std::move(listing.entries));
    m_list->setUpdatesEnabled(true);
    PlaceCurrent(previousFolder, previousCurrent);

    // The drive whose mount point is the longest prefix of the folder is the pane's drive.
    std::vector<QString> points;
    for (QToolButton *b : m_driveBtns)
        points.push_back(b->property("MountPoint").toString());
    const int index = DriveIndexForFolder(points, Path);
    if (index < 0)
        return;
    for (int i = 0; i < m_driveBtns.size(); ++i)
        m_driveBtns[i]->setChecked(i == index);
    double total = 0, free = 0;
    if (!DiskSpace(Path, total, free)) { // the listed folder's own file system
        m_dsLab->setText(QStringLiteral("Total=?, Free=?"));
        return;
    }
    const auto [totalText, freeText] = DiskSpaceText(total, free);
    m_dsLab->setText(QStringLiteral("Total=") + totalText + QStringLiteral(", Free=") + freeText);
}

void TPane::List()
{
    if (m_folder.isEmpty())
        return;
    if (IsSmbPath(m_folder) || NativeIsDir(m_folder)) {
        GetFileList(m_folder, m_mask->text());
        return;
    }
    // A folder that is gone lists as one that cannot be read: rows of files that no longer
    // exist would invite commands on them.
    m_model->Clear();
    m_path->setText(m_folder);
}

void TPane::LVColumnClick(int column)
{
    m_sortCol = static_cast<quint8>(column);
    m_model->Sort(m_sortCol);
    m_list->header()->setSortIndicator(m_sortCol, Qt::AscendingOrder);
}
