#pragma once

#include "panes/FolderReader.h"
#include "panes/PaneNavigation.h"
#include "platform/Mounts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenu;
class QTimer;
class QRubberBand;
class QLineEdit;
class QToolButton;
class TAnchorPanel;
class TDriveBar;
class TFolderJob;
class TFolderWatch;
class TMyImageList;
class TPaneModel;
class TPaneView;
class TShellIconList;

/// One file pane: its header (drive row, disk label, mask and path boxes, up, history and
/// remember buttons), its list with the model and sort column, and the handlers of those controls.
/// What a pane cannot do itself (the window's commands, the path history) it asks for by signal.
class TPane : public QObject
{
    Q_OBJECT
public:
    /// Builds the header and the list on \a page; \a side 0 is the left pane, 1 the right.
    TPane(QWidget *page,
          int side,
          TShellIconList &icons,
          const TMyImageList &driveImages,
          QObject *parent = nullptr);

    /// The Tag of the pane's list: 0 left, 1 right.
    int Side() const { return m_side; }

    QLabel *DSLab() const { return m_dsLab; }
    /// The line under the list: "Выделено N из M, X КБ".
    QLabel *StatusLine() const { return m_status; }
    QLineEdit *MaskBox() const { return m_mask; }
    QLineEdit *PathBox() const { return m_path; }
    QToolButton *UpBtn() const { return m_up; }
    QToolButton *HistBtn() const { return m_hist; }
    QToolButton *RemBtn() const { return m_rem; }
    TPaneView *LV() const { return m_list; }
    TPaneModel *Model() const { return m_model; }
    TDriveBar &DriveBar() const { return *m_driveBar; }
    const QList<QToolButton *> &DriveBtns() const;
    quint8 SortCol() const { return m_sortCol; }
    /// The icon index of the "[..]" entry in the shared icon list.
    void SetUpIconIndex(int index) { m_upIconIndex = index; }
    int UpIconIndex() const { return m_upIconIndex; }

    /// Lists \a Path filtered by \a Mask into the pane, sorted by its column; updates the path
    /// box, the pressed drive button and the disk-space label. A folder whose system may wait
    /// on the network is read by a job: the pane shows "Чтение папки…" and keeps its rows
    /// until the job ends; a failure leaves the pane as it was and shows the error box.
    void GetFileList(QString Path, QString Mask);
    /// A folder is being read by a job.
    bool IsListing() const { return !m_listJob.isNull(); }
    /// Gives up the folder being read; the pane stays as it was.
    void CancelListing();
    /// Lists the pane's folder again with its own mask.
    void List();
    /// The folder of the pane's last listing, ending in "/" (empty before the first): every
    /// command acts on it, whatever the path box shows while the user types.
    QString Folder() const { return m_folder; }
    /// The full path of the entry at \a index.
    QString EntryPath(int index) const;
    /// The selected entries' indexes in list order.
    std::vector<int> Selection() const;

    /// A drive button lists its mount point.
    void DriveBtnClick(QToolButton *Sender);

    // The handlers of the pane's controls, named after them.
    void LVDblClick();
    void UpBtnClick();
    void PathKeyDown(int key);
    void MaskKeyDown(int key);
    void LVKeyDown(int key, Qt::KeyboardModifiers shift);
    void LVEdited(int item, QString &S);
    void LVColumnClick(int column);
    void LVMouseDown(Qt::MouseButton button, QPoint pos);
    void LVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos);

    /// The caption of the list's current entry (the focus frame), or empty.
    QString CurrentCaption() const;

    /// Back (\a step negative) or forward through the folders this pane showed; a local
    /// folder that is gone meanwhile is stepped over.
    void GoInTrail(int step);
    /// The folders this pane showed as a menu under its path box, the newest first.
    void ShowTrailMenu();
    QMenu *TrailMenu() const { return m_trailMenu; }
    /// Whether entries whose names start with "." are listed; takes effect at the next listing.
    void SetShowHidden(bool show) { m_showHidden = show; }
    bool ShowsHidden() const { return m_showHidden; }
    /// The focus in the path box with its text selected, ready to type over.
    void FocusPathBox();
    /// Space: the sizes of the marked folders, or of the current one, counted on a worker
    /// into the Size column, one after another; false when there is no such folder.
    bool CountFolderSizes();
    /// Sizes are being counted; Esc stops it.
    bool IsCountingSizes() const { return !m_sizeJob.isNull(); }
    void StopCountingSizes();

signals:
    /// A key of the list that the window serves (delete, copy, help, quick view, search, view
    /// as text).
    void Command(TPaneKey key);
    /// The history button was released over itself with any mouse button.
    void HistoryRequested(QToolButton *button);
    /// The remember button was clicked.
    void RememberRequested();
    /// A folder read by a job was shown, failed or was given up.
    void ListingEnded();
    /// Enter on a file inside an archive: the window opens it through a temporary copy.
    void OpenEntryRequested(const QString &path);
    /// Ctrl+H: hidden entries shown or hidden in both panes.
    void HiddenToggleRequested();
    /// Ctrl+D: the saved paths as a menu for this pane.
    void SavedPathsRequested();
    /// The in-place edit of row \a item (named \a oldName) ended with another name.
    void RenameRequested(int item, const QString &oldName, const QString &newName);

private:
    void BuildHeader(QWidget *page);
    /// Shows a listing of \a Path (ending in "/"): \a read runs once the old rows are gone.
    void ShowListing(const QString &Path, const std::function<TFolderListing()> &read);
    void StartWaitingListing(const QString &folder, const QString &mask, int trailStep);
    /// Names of \a archive left out as unsafe, and why it could not be read to its end.
    void
    TellArchiveNotes(const QString &archive, const QStringList &refused, const QString &damage);
    /// Lists the file \a path as a folder; \a desktopIfNot: a file libarchive does not read
    /// is opened by the desktop instead.
    void OpenAsArchive(const QString &path, bool desktopIfNot);
    /// Ctrl+PageDown: the current file listed as an archive, whatever its extension says.
    void OpenCurrentAsArchive();
    /// The disk label's text with the note of hidden entries left out.
    QString DiskLabelText(const QString &space) const;
    /// The pressed drive button and the disk label for the pane's folder.
    void ShowDiskSpace();
    /// A local folder shown is watched: what other programs change in it is gathered for
    /// 200 ms, then the folder is read again on a worker (RefreshInBackground) and shown with
    /// the current entry, the marks and the scroll place kept. A folder inside an archive follows
    /// the archive file (written, replaced, removed). A share's folder is not followed.
    void Watch();
    void RefreshInBackground();
    /// The folder shown is gone: the list empties, the path stays.
    void ShowVanished();
    void ApplyRefresh(TFolderListing listing);
    /// Icon indexes of a list of the worker's own made indexes of the shared list.
    void ShareIcons(const TShellIconList &own, std::vector<TPaneEntry> &entries);
    /// Gives up the refresh being read: a listing or a vanished folder came first.
    void DropRefresh();
    /// The status line anew once the events of this moment are done.
    void UpdateStatusSoon();
    void UpdateStatus();
    void CountNextSize();
    /// Sizes counted in this folder, kept by name across its refreshes.
    void ShowCountedSizes(std::vector<TPaneEntry> &entries) const;
    /// Esc while a folder is read: given up, the path box shows the pane's folder again.
    void EscapeListing();
    /// The busy state of a job's listing ends: label, pointer and path box as before it.
    void EndWaiting();
    void Connect();
    /// Starting widths of the columns: the fixed ones, or the longest usual text of each in the
    /// list's font, whichever is wider.
    void FitColumns();
    /// The list's selection in the inactive colours while another control has the focus, so
    /// the user sees which pane the commands act on.
    void ShowFocus(bool focused);
    /// After a listing: the same folder keeps its current entry, a folder above the one before
    /// selects the folder the user came from, any other starts at the first entry (current only,
    /// so no command sees a selection the user did not make).
    void PlaceCurrent(const QString &previousFolder, const QString &previousCurrent);
    /// The keys that every dual-pane file manager knows; true when the key was one of them.
    bool ListShortcut(const QKeyEvent &key);
    /// Insert: the current entry's selection toggled, then the next entry current.
    void ToggleCurrent();
    /// Every entry but the parent entry selected.
    void SelectAllEntries();
    int RowOf(const QString &caption) const;
    /// Selection rectangle of a drag that starts on empty space.
    void BandMouse(QEvent *event);

    int m_side;
    QWidget *m_page;
    TShellIconList &m_icons;
    int m_upIconIndex = -1;
    QString m_folder;
    quint8 m_sortCol = 0;

    TAnchorPanel *m_header = nullptr;
    QLabel *m_dsLab = nullptr;
    QLineEdit *m_mask = nullptr, *m_path = nullptr;
    QToolButton *m_up = nullptr, *m_hist = nullptr, *m_rem = nullptr;
    TPaneModel *m_model = nullptr;
    TPaneView *m_list = nullptr;
    TDriveBar *m_driveBar = nullptr;
    QPoint m_dragStart;
    bool m_pressOnEntry = false;
    QRubberBand *m_band = nullptr;
    QPointer<TFolderJob> m_listJob;
    QString m_openIfNoArchive; ///< the file the next listing opens with the desktop if no archive
    QString m_diskText; ///< the disk label's text while "Чтение папки…" stands in for it
    TFolderTrail m_trail;
    int m_trailStep = 0;   ///< the step of the trail the next GetFileList makes
    int m_listingStep = 0; ///< the step of the trail the listing being shown makes
    QMenu *m_trailMenu = nullptr;
    bool m_showHidden = true;
    TFolderWatch *m_watcher = nullptr;
    QTimer *m_watchDelay = nullptr;
    QPointer<TFolderJob> m_refreshJob;
    bool m_refreshAgain = false; ///< a change came while the refresh was read
    QLabel *m_status = nullptr;
    bool m_statusPending = false;
    QStringList m_sizeQueue; ///< folders of m_folder whose sizes are still to be counted
    QPointer<TFolderJob> m_sizeJob;
    QHash<QString, qint64> m_countedSizes;
};
