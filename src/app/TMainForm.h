#pragma once

#include "components/TMyImageList.h"
#include "components/TMyList.h"
#include "panes/PaneNavigation.h"
#include "platform/Mounts.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QMenu;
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

/// The main window: the toolbar, the two page controls with the panes and the pages, the pane
/// menus and the commands that work across them. Each pane and each page is an object of its
/// own that owns its controls; the window builds them and keeps the commands that other parts
/// call on it by name.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(TOptions &options, QWidget *parent = nullptr);
    ~TMainForm() override;

    /// The folders of the command line for the left and the right pane, before the window is
    /// shown; they replace the folders of the last close.
    void SetStartFolders(const QStringList &folders);

    // The window's commands that the search page hands back to it (TMainSearchHost): each asks
    // the half that is showing.
    void CopyBtnClick();
    void DelBtnClick();
    void FastSeeBtnClick();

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
    /// The viewer and FTP pages, built on first use.
    TViewerPage &Viewer();
    TFtpPage &Ftp();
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

    // ---- start-up and window ------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);

    // ---- the panes ----------------------------------------------------------------------
    void RefreshBtnClick();
    void LeftLVKeyUp(int key, Qt::KeyboardModifiers shift);
    void LeftLVClick();
    /// Runs a command that a pane's key asked for.
    void PaneCommand(TPane &pane, TPaneKey key);

    // ---- drive bar ----------------------------------------------------------------------
    void GetDrives();
    void btnCLick(QToolButton *Sender);
    void btn2CLick(QToolButton *Sender);
    void Timer1Timer();

    // ---- file operations ------------------------------------------------------------------
    /// Moves the focused pane's selection into the other pane's folder (Shift+F5).
    void MoveBtnClick();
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
    /// Files and folders dropped from another program at Point (the window's coordinates).
    /// \a move: dropped with Shift, moved into a pane's folder instead of copied.
    void WMDropFiles(const QStringList &Names, QPoint Point, bool move = false);

    // ---- pages, tools and the pane menus --------------------------------------------------
    void SFbtnClick();
    void ViewFileAsText(TPaneView *list);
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

    // ---- components -------------------------------------------------------------------
    QFrame *Panel1 = nullptr;
    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr, *PopupMenu4 = nullptr;
    QMenu *N5 = nullptr, *MenuItem3 = nullptr;
    QAction *OpenRmenu = nullptr;
    QTimer *Timer1 = nullptr;
    TMyImageList *imglst = nullptr;
    TMyList *SelList = nullptr, *FastRunLst = nullptr;
    /// The folder picker of "Копировать в" and the search page, files hidden.
    TOpenFolder *OpenFolder1 = nullptr;

    /// The mount points of the drive buttons, joined by newlines.
    QString DriveLetters;
    QStringList OpenWithList;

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
