#pragma once

#include "components/TMyImageList.h"
#include "components/TMyList.h"
#include "platform/Mounts.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTabWidget;
class QTimer;
class QToolButton;
class TAnchorPanel;
class TOpenFolder;
class TPaneModel;
class TPaneView;
class TShellIconList;
struct TPaneEntry;

/// The main window: toolbar, the two page controls with the panes, and every command's handler.
/// Handlers are named after their control and event and live in the folder of their subsystem.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- components -------------------------------------------------------------------
    QFrame *Panel1 = nullptr;
    QToolButton *RefreshBtn = nullptr, *CopyBtn = nullptr, *DelBtn = nullptr, *AttrBtn = nullptr,
                *SFbtn = nullptr, *FastSeeBtn = nullptr, *NetSearch = nullptr, *ftpbtn = nullptr,
                *ExecBtn = nullptr, *ContrBtn = nullptr, *DeskBtn = nullptr, *RegBtn = nullptr,
                *SetupBtn = nullptr, *AboutBtn = nullptr;
    QFrame *Panel3 = nullptr;

    QTabWidget *LeftPC = nullptr, *RightPC = nullptr;
    QWidget *FileTab = nullptr, *SFTab = nullptr, *NetTab = nullptr;
    QWidget *FilesTab = nullptr, *ViewTab = nullptr, *ftptab = nullptr;

    TAnchorPanel *Panel2 = nullptr, *Panel4 = nullptr;
    QLabel *LeftDSLab = nullptr, *RightDSLab = nullptr;
    QLineEdit *LMask = nullptr, *RMask = nullptr, *LPath = nullptr, *RPath = nullptr;
    QToolButton *LUpBtn = nullptr, *RBtnUp = nullptr, *LHistBtn = nullptr, *RHistBtn = nullptr,
                *LRemBtn = nullptr, *RRemBtn = nullptr;
    TPaneView *LeftLV = nullptr, *RightLV = nullptr;

    // FTP page boxes that the start-up fills.
    QComboBox *FtpUN = nullptr, *ftpPWD = nullptr;
    QLineEdit *ftpport = nullptr, *ftpdir = nullptr;

    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr, *PopupMenu3 = nullptr,
          *PopupMenu4 = nullptr, *PopupMenu5 = nullptr, *SearchPM = nullptr, *ftppm = nullptr,
          *HistList = nullptr, *ftppwdpm = nullptr;
    QMenu *N5 = nullptr, *MenuItem3 = nullptr;
    QAction *N8 = nullptr, *N10 = nullptr, *N9 = nullptr, *N7 = nullptr, *OpenRmenu = nullptr,
            *N20 = nullptr, *N13 = nullptr, *ZIP1 = nullptr, *AttribChange = nullptr, *N2 = nullptr,
            *N4 = nullptr, *N16 = nullptr, *N38 = nullptr;
    QAction *MenuItem2 = nullptr, *MenuItem4 = nullptr, *MenuItem5 = nullptr, *MenuItem9 = nullptr,
            *N19 = nullptr, *MenuItem11 = nullptr, *ZIP3 = nullptr, *MenuItem13 = nullptr,
            *MenuItem14 = nullptr, *MenuItem16 = nullptr, *N18 = nullptr, *N37 = nullptr;
    QAction *N27 = nullptr, *N28 = nullptr, *N30 = nullptr;

    QTimer *Timer1 = nullptr, *MediaTimer = nullptr;
    TMyImageList *imglst = nullptr;
    TMyList *SelList = nullptr, *FastRunLst = nullptr, *FtpPWDList = nullptr;
    /// The folder picker of "Копировать в" and the search page, files hidden.
    TOpenFolder *OpenFolder1 = nullptr;

    // ---- shared state -----------------------------------------------------------------
    int UpIconIndex = -1;
    QList<QToolButton *> LeftDriveBtns, RightDriveBtns;
    /// The mount points of the drive buttons, joined by newlines.
    QString DriveLetters;
    QStringList OpenWithList;
    QString ImageExts, TextExts, VideoExts, AudioExts;
    quint8 LeftSortCol = 0, RightSortCol = 0;

    // ---- start-up and window (app/) ---------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);

    // ---- listing, sorting, drawing (panes/) -------------------------------------------
    void GetFileList(QString Path, QString Mask, TPaneView *List);
    static std::pair<QString, QString> DiskSpaceText(const QString &root, bool *ok = nullptr);
    int ShellIconIndex(const QString &path);
    QIcon ShellIconHandle(const QString &path);
    QPixmap ShellIconBitmap(const QString &path);
    int LeftLVCompare(TPaneView *Sender, const TPaneEntry &Item1, const TPaneEntry &Item2);
    void LeftLVColumnClick(int column);
    void RightLVColumnClick(int column);
    static void LVCustomDrawItem(const TPaneEntry &item, QFont &font, QPalette &palette);
    static void
    LVCustomDrawSubItem(const TPaneEntry &item, int subItem, QFont &font, QPalette &palette);

    QLineEdit *PathBox(TPaneView *list) const;
    QLineEdit *MaskBox(TPaneView *list) const;
    /// The pane's folder: its path box text ending in "/".
    QString PaneFolder(TPaneView *list) const;
    /// The full path of the entry at \a index of a pane.
    QString EntryPath(TPaneView *list, int index) const;
    /// Lists the pane's folder again with its own mask.
    void ListAgain(TPaneView *list);
    QLabel *DiskLabel(TPaneView *list) const;
    QList<QToolButton *> &DriveButtons(TPaneView *list);
    quint8 &SortCol(TPaneView *list);

    // ---- drive bar (panes/) -----------------------------------------------------------
    void GetDrives();
    void btnCLick(QToolButton *Sender);
    void btn2CLick(QToolButton *Sender);
    void Timer1Timer();
    std::pair<QString, int> DriveCaption(const TDrive &drive);
    QString VolumeLabel(const TDrive &drive, const QString &Default);

    // ---- navigation, keys, selection (panes/) -----------------------------------------
    void LeftLVDblClick(TPaneView *Sender);
    void LUpBtnClick();
    void RBtnUpClick();
    void LPathKeyDown(int key);
    void RPathKeyDown(int key);
    void LMaskKeyDown(int key);
    void RMaskKeyDown(int key);
    void RefreshBtnClick();
    void LeftLVKeyDown(int key, Qt::KeyboardModifiers shift);
    void RightLVKeyDown(int key, Qt::KeyboardModifiers shift);
    void LeftLVKeyUp(int key, Qt::KeyboardModifiers shift);
    void LeftLVClick();
    void LeftLVEdited(int item, QString &S);
    void RightLVEdited(int item, QString &S);
    /// The selection snapshot of the focused pane into SelList; false when there is none.
    bool GetSelFN(TPaneView *&List, QString &Names);

    // ---- path history (panes/) --------------------------------------------------------
    void LHistBtnMouseUp(QToolButton *Sender);
    void HistitemClick(QAction *Sender);
    void LRemBtnClick();
    void RRemBtnClick();
    void SaveHist();
    void LoadHist();
    /// Appends a saved path to HistList (shown with "&" doubled, kept as given).
    QAction *AddHistItem(const QString &Path);
    /// The saved paths of HistList, in menu order.
    QStringList HistPaths() const;

    // ---- dragging out (panes/) --------------------------------------------------------
    void LeftLVMouseDown(Qt::MouseButton button, QPoint pos);
    void RightLVMouseDown(Qt::MouseButton button, QPoint pos);
    void LeftLVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos);
    void RightLVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos);

    // ---- file operations (fileops/) ---------------------------------------------------
    void CopyBtnClick();
    void DelBtnClick();
    void AttrBtnClick();
    void N2Click();
    void MenuItem14Click();
    void N16Click();
    void N18Click();
    void N13Click();
    void MenuItem11Click();
    void N38Click();
    void N37Click();

    // ---- copying (fileops/) -----------------------------------------------------------
    /// Copies a source list (one full path, or full paths each followed by one zero character)
    /// into the existing folder Dest (with or without a trailing "/"): by the operating system's
    /// copy when "Копировать средствами OS" (SetUpForm->CheckBox1) is on, else by MyCopy. True
    /// when the copy reports success; false, with nothing copied or shown, when Dest is not an
    /// existing folder. Neither asks before nor lists a pane after: that is the caller's part.
    bool CopyFileDir(const QString &Source, const QString &Dest);
    /// The program's own copy: CopyForm once per source. The single form gives the window's
    /// verdict; the list form is true whatever each window reports.
    bool MyCopy(const QString &Source, const QString &Dest);
    /// Files and folders dropped from another program at Point (the window's coordinates).
    void WMDropFiles(const QStringList &Names, QPoint Point);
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

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildToolbar();
    void BuildPanes();
    TAnchorPanel *BuildHeader(QWidget *page, bool right);
    void BuildMenus();
    void BuildPages();
    void BuildImages();
    void ConnectPane(TPaneView *list);
    void ConnectNavigation();
    void ConnectHistory();
    QToolButton *ToolButton(QWidget *parent,
                            const QString &name,
                            int x,
                            const QString &hint,
                            const QString &iconName,
                            int style);
    QToolButton *MakeDriveButton(TAnchorPanel *panel, const TDrive &drive, int n, bool right);

    TShellIconList &m_icons;
    TPaneModel *m_leftModel = nullptr;
    TPaneModel *m_rightModel = nullptr;
    bool m_shown = false;
    QPoint m_dragStart;
};
