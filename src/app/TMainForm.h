#pragma once

#include "components/TMyImageList.h"
#include "components/TMyList.h"
#include "panes/PaneNavigation.h"
#include "platform/Mounts.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class TCopier;
class TFastRunBar;
class TFtpPage;
class TMainFtpHost;
class TNetPage;
class TOpenFolder;
struct TOpenWithMenus;
class TOptions;
class TPane;
class TPaneView;
class TPathHistory;
class TSearchHost;
class TSearchPage;
class THalves;
class TShellIconList;
class TViewerPage;
struct TPaneEntry;

/// The main window: the toolbar, the two page controls with the panes and the pages, the pane
/// menus and the commands that work across them. Each pane and each page is an object of its
/// own that owns its controls; the window builds them and forwards the designed names that
/// other parts call on it.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(TOptions &options, QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- components -------------------------------------------------------------------
    QFrame *Panel1 = nullptr;
    QToolButton *RefreshBtn = nullptr, *CopyBtn = nullptr, *DelBtn = nullptr, *AttrBtn = nullptr,
                *SFbtn = nullptr, *FastSeeBtn = nullptr, *NetSearch = nullptr, *ftpbtn = nullptr,
                *ExecBtn = nullptr, *ContrBtn = nullptr, *DeskBtn = nullptr, *RegBtn = nullptr,
                *SetupBtn = nullptr, *AboutBtn = nullptr, *MoveBtn = nullptr;

    QTabWidget *LeftPC = nullptr, *RightPC = nullptr;
    QWidget *FileTab = nullptr, *SFTab = nullptr, *NetTab = nullptr;
    QWidget *FilesTab = nullptr, *ViewTab = nullptr, *ftptab = nullptr;

    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr, *PopupMenu4 = nullptr,
          *PopupMenu5 = nullptr, *SearchPM = nullptr;
    QMenu *N5 = nullptr, *MenuItem3 = nullptr;
    QAction *N8 = nullptr, *N10 = nullptr, *N9 = nullptr, *N7 = nullptr, *OpenRmenu = nullptr,
            *N20 = nullptr, *N13 = nullptr, *ZIP1 = nullptr, *AttribChange = nullptr, *N2 = nullptr,
            *N4 = nullptr, *N16 = nullptr, *N38 = nullptr;
    QAction *MenuItem2 = nullptr, *MenuItem4 = nullptr, *MenuItem5 = nullptr, *MenuItem9 = nullptr,
            *N19 = nullptr, *MenuItem11 = nullptr, *ZIP3 = nullptr, *MenuItem13 = nullptr,
            *MenuItem14 = nullptr, *MenuItem16 = nullptr, *N18 = nullptr, *N37 = nullptr;
    QAction *N28 = nullptr, *N30 = nullptr;
    /// "Переместить" of the left and the right pane menu.
    QAction *MoveMenu1 = nullptr, *MoveMenu2 = nullptr;
    /// "В архив..." of the left and the right pane menu.
    QAction *PackMenu1 = nullptr, *PackMenu2 = nullptr;
    QMenu *N24 = nullptr;
    QAction *N25 = nullptr, *N26 = nullptr;

    QTimer *Timer1 = nullptr, *MediaTimer = nullptr;
    TMyImageList *imglst = nullptr;
    TMyList *SelList = nullptr, *FastRunLst = nullptr;
    /// The folder picker of "Копировать в" and the search page, files hidden.
    TOpenFolder *OpenFolder1 = nullptr;

    // ---- shared state -----------------------------------------------------------------
    int UpIconIndex = -1;
    /// The mount points of the drive buttons, joined by newlines.
    QString DriveLetters;
    QStringList OpenWithList;

    // ---- the parts ----------------------------------------------------------------------
    /// The pane of a side: 0 left, 1 right.
    TPane &Pane(int side) const { return side == 0 ? *m_left : *m_right; }
    /// The pane whose list is \a list.
    TPane &PaneOf(const TPaneView *list) const;
    TPathHistory &History() const { return *m_history; }
    TCopier &Copier() const { return *m_copier; }
    TOptions &Options() const { return m_options; }
    TSearchPage &SearchPage() const { return *m_search; }
    TNetPage &NetPage() const { return *m_net; }
    TViewerPage &ViewerPage() const { return *m_viewer; }
    TFtpPage &FtpPage() const { return *m_ftp; }
    TFastRunBar &FastRunBar() const { return *m_fastRun; }

    // ---- start-up and window ------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    /// The folders of the command line for the left and the right pane, before the window is
    /// shown; they replace the folders of the last close.
    void SetStartFolders(const QStringList &folders);

    // ---- the panes, as other parts call them ----------------------------------------------
    void GetFileList(QString Path, QString Mask, TPaneView *List);
    /// The selection snapshot of the focused pane into SelList; false when there is none.
    bool GetSelFN(TPaneView *&List, QString &Names);
    void RefreshBtnClick();
    void LeftLVDblClick(TPaneView *Sender);
    void LeftLVColumnClick(int column);
    void RightLVColumnClick(int column);
    void LeftLVKeyUp(int key, Qt::KeyboardModifiers shift);
    void LeftLVClick();
    /// Runs a command that a pane's key asked for.
    void PaneCommand(TPane &pane, TPaneKey key);
    static void LVCustomDrawItem(const TPaneEntry &item, QFont &font, QPalette &palette);
    static void
    LVCustomDrawSubItem(const TPaneEntry &item, int subItem, QFont &font, QPalette &palette);

    // ---- drive bar ----------------------------------------------------------------------
    void GetDrives();
    void btnCLick(QToolButton *Sender);
    void btn2CLick(QToolButton *Sender);
    void Timer1Timer();

    // ---- path history -------------------------------------------------------------------
    QMenu *HistList() const;
    void SaveHist();
    void LoadHist();
    QStringList HistPaths() const;

    // ---- file operations ------------------------------------------------------------------
    void CopyBtnClick();
    /// Moves the focused pane's selection into the other pane's folder (Shift+F5).
    void MoveBtnClick();
    void DelBtnClick();
    /// The delete of the focused pane's selection; \a forGood: past the trash (Shift+Delete).
    void DeleteSelected(bool forGood);
    void AttrBtnClick();
    void N2Click();
    void MenuItem14Click();
    void N16Click();
    void N18Click();
    void N13Click();
    void MenuItem11Click();
    void N38Click();
    void N37Click();
    /// The copy engine's CopyFileDir (TCopier): \a done gets the copy's success at its end.
    bool
    CopyFileDir(const QString &Source, const QString &Dest, std::function<void(bool)> done = {});
    bool MyCopy(const QString &Source, const QString &Dest);
    /// Files and folders dropped from another program at Point (the window's coordinates).
    /// \a move: dropped with Shift, moved into a pane's folder instead of copied.
    void WMDropFiles(const QStringList &Names, QPoint Point, bool move = false);
    /// The copy command's case for the FTP page (CopyBtnClick with RightPC on page 2).
    void FtpCopy();
    /// Files dropped while the FTP page is shown.
    void FtpDrop(const QStringList &Names, QPoint Point);
    /// The copy command's case for a selected search result.
    void SearchCopy();

    // ---- commands of later subsystems -------------------------------------------------
    void SFbtnClick();
    void FastSeeBtnClick();
    void ViewFileAsText(TPaneView *list);
    void ViewFile(const QString &fileName);
    void NetSearchClick();
    void ftpbtnClick();
    void ExecBtnClick();
    void ContrBtnClick();
    void DeskBtnClick();
    void RegBtnClick();
    void SetupBtnClick();
    void AboutBtnClick();
    void N28Click();
    void N30Click();
    void N27Click();
    void N8Click();
    void N10Click();
    void N7Click();
    void OpenRmenuClick();
    void N20Click();
    void ZIP1Click();
    void MenuItem2Click();
    void MenuItem4Click();
    void MenuItem9Click();
    void N19Click();
    void ZIP3Click();
    void PackMenu1Click();
    void PackMenu2Click();
    void PopupMenu1Popup();
    void AddOpenWithItem(const QString &program, int index);
    void ShowProperties(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildToolbar();
    void BuildPages();
    void BuildMenus();
    void BuildImages();
    /// Shrinks the window to its screen's free area and moves it fully onto it.
    void KeepOnScreen(bool centre);
    void ConnectPane(TPane &pane);
    /// The window's place, split and column widths as the user left them last time.
    void RestorePlace();
    void RememberPlace();
    /// The folder a pane starts in: the command line's or the last close's, when it is a local
    /// folder that exists; empty for the drive's root. A missing command-line folder is added
    /// to \a missing.
    QString StartFolder(int side, QStringList &missing) const;
    /// Ctrl+H: hidden entries shown or hidden in both panes, kept in Tavrix.ini.
    void ToggleHidden();
    /// The draggable strip between the halves.
    void BuildSplitHandle();
    /// The list that the half other than \a from shows: the pane's, the search results or
    /// the FTP list; null when that half shows no list.
    QWidget *OtherHalfList(const TPane &from) const;
    /// Tab and Shift+Tab in \a list, which \a half's side shows, go to the other half's list.
    void HookTabToOtherHalf(QWidget *list, const TPane &half);
    QToolButton *ToolButton(QWidget *parent,
                            const QString &name,
                            int x,
                            const QString &hint,
                            const QString &iconName,
                            int style);

    TOptions &m_options;
    TMountWatch m_mountWatch; ///< the drive timer asks for drives only when the mount table changed
    TShellIconList &m_icons;
    THalves *m_halves = nullptr;
    TPane *m_left = nullptr;
    TPane *m_right = nullptr;
    TPathHistory *m_history = nullptr;
    std::unique_ptr<TCopier> m_copier;
    std::unique_ptr<TOpenWithMenus> m_openWith;
    std::unique_ptr<TSearchHost> m_searchHost;
    TSearchPage *m_search = nullptr;
    TNetPage *m_net = nullptr;
    TViewerPage *m_viewer = nullptr;
    std::unique_ptr<TMainFtpHost> m_ftpHost;
    TFtpPage *m_ftp = nullptr;
    TFastRunBar *m_fastRun = nullptr;
    QFrame *m_panel3 = nullptr;
    bool m_shown = false;
    int m_splitPermille = 500;
    QString m_lastFolders[2]; ///< the panes' folders at the last close
    std::optional<QStringList> m_argFolders;
    QWidget *m_splitHandle = nullptr;
};
