#include "app/TMainForm.h"
#include "app/Forms.h"
#include "app/THalves.h"
#include "app/TMainFtpHost.h"
#include "app/TMainSearchHost.h"
#include "app/TMainViewerHost.h"
#include "app/TNetHost.h"
#include "app/TQuickLaunchHost.h"
#include "components/TAnchorPanel.h"
#include "components/TEventHook.h"
#include "components/TOpenFolder.h"
#include "components/ThemeIcon.h"
#include "fileops/ArchiveCommands.h"
#include "fileops/OpenCommands.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "folders/Folders.h"
#include "ftp/TFtpPage.h"
#include "netscan/TNetPage.h"
#include "panes/TDragSource.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "quicklaunch/TFastRunBar.h"
#include "search/TSearchPage.h"
#include "settings/TIniFile.h"
#include "settings/TOptions.h"
#include "settings/TWindowState.h"
#include "smb/SmbLogin.h"
#include "viewer/TViewerPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The anonymous password is a setting like any other so that nobody has to rebuild to change it.
QString AnonymousFtpPassword()
{
    return TIniFile(ProgramFile(QStringLiteral("Tavrix.ini")))
        .ReadString(QStringLiteral("FTP"), QStringLiteral("AnonymousPassword"),
                    QStringLiteral("tavrix@localhost"));
}

} // namespace

TMainForm::TMainForm(TOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_icons(TShellIconList::Shared())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tavrix"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(824, 479);
    KeepOnScreen(true);

    // The copy window asks through the one AskCopyFrm, made at its first question.
    m_copier = std::make_unique<TCopier>(this, m_options, [] { return AskCopyFrm.Get(); });
    BuildImages();
    BuildToolbar();
    // One folder picker for "Копировать в" and the search page.
    OpenFolder1 = new TOpenFolder(this, QStringLiteral("OpenFolder1"));
    BuildPages();
    BuildMenus();
    BuildSplitHandle();
    RestorePlace();

    imglst->setParent(this);
    SelList = new TMyList(this, QStringLiteral("SelList"));
    FastRunLst = new TMyList(this, QStringLiteral("FastRunLst"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(9000);
    GuardedConnect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    // A list file that exists but cannot be read ends the start-up sequence with the error box.
    Guard([this] { FormCreate(); });
    FormResize();
}

TMainForm::~TMainForm()
{
    // The search page's worker must end while the host it reports through still exists.
    delete m_search;
}

void TMainForm::BuildImages()
{
    imglst = new TMyImageList(this, QStringLiteral("imglst"));
    // Picture 0: a green upward arrow, the "[..]" entry.
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    {
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 100, 0), 1));
        p.setBrush(QColor(40, 170, 40));
        const QPolygon head({QPoint(8, 1), QPoint(15, 8), QPoint(11, 8), QPoint(11, 14),
                             QPoint(5, 14), QPoint(5, 8), QPoint(1, 8)});
        p.drawPolygon(head);
    }
    imglst->Items().Add()->SetPicture(arrow);
    const std::pair<const char *, QStyle::StandardPixmap> drives[4] = {
        {"media-floppy", QStyle::SP_DriveFDIcon},
        {"drive-harddisk", QStyle::SP_DriveHDIcon},
        {"folder-remote", QStyle::SP_DriveNetIcon},
        {"media-optical", QStyle::SP_DriveCDIcon}};
    // Decoded when a drive button first shows one.
    for (const auto &[name, fallback] : drives)
        imglst->Items().Add()->SetIcon(ThemeIcon(QString::fromLatin1(name), fallback));
}

QToolButton *TMainForm::ToolButton(QWidget *parent,
                                   const QString &name,
                                   int x,
                                   const QString &hint,
                                   const QString &iconName,
                                   int style)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(x, 3, 23, 22);
    b->setToolTip(hint);
    if (!iconName.isEmpty())
        b->setIcon(ThemeIcon(iconName, static_cast<QStyle::StandardPixmap>(style)));
    b->setIconSize(QSize(16, 16));
    return b;
}

void TMainForm::BuildToolbar()
{
    auto *bar = new TAnchorPanel(this, QStringLiteral("Panel1"), QSize(816, 29));
    Panel1 = bar;
    Panel1->setFrameShape(QFrame::StyledPanel);
    struct Btn
    {
        const char *name;
        int x;
        const char *hint;
        const char *icon;
        QStyle::StandardPixmap fallback;
        std::function<void()> handler;
    };
    const Btn buttons[] = {
        {"RefreshBtn", 4, "Обновить", "view-refresh", QStyle::SP_BrowserReload,
         [this] { RefreshBtnClick(); }},
        {"CopyBtn", 35, "Копировать", "edit-copy", QStyle::SP_DialogSaveButton,
         [this] { CopyBtnClick(); }},
        {"DelBtn", 60, "Удалить", "edit-delete", QStyle::SP_TrashIcon, [this] { DelBtnClick(); }},
        {"AttrBtn", 85, "Атрибуты", "document-properties", QStyle::SP_FileDialogInfoView,
         [this] { AttrBtnClick(); }},
        {"SFbtn", 115, "Поиск файлов", "system-search", QStyle::SP_FileDialogContentsView,
         [this] { SFbtnClick(); }},
        {"FastSeeBtn", 140, "Быстрый просмотр", "document-print-preview",
         QStyle::SP_FileDialogDetailedView, [this] { FastSeeBtnClick(); }},
        {"NetSearch", 165, "Сканирование сети", "network-workgroup", QStyle::SP_DriveNetIcon,
         [this] { NetSearchClick(); }},
        // Its own hint: the scanner's text here would name the wrong page.
        {"ftpbtn", 190, "FTP-клиент", "folder-remote", QStyle::SP_DirLinkIcon,
         [this] { ftpbtnClick(); }},
        {"ExecBtn", 219, "Выполнить", "system-run", QStyle::SP_MediaPlay,
         [this] { ExecBtnClick(); }},
        {"ContrBtn", 244, "Панель управления", "preferences-system", QStyle::SP_ComputerIcon,
         [this] { ContrBtnClick(); }},
        {"DeskBtn", 269, "Свойства экрана", "preferences-desktop-display", QStyle::SP_DesktopIcon,
         [this] { DeskBtnClick(); }},
        {"RegBtn", 294, "Редактор реестра", "dconf-editor", QStyle::SP_FileDialogListView,
         [this] { RegBtnClick(); }},
        {"SetupBtn", 323, "Настройка", "preferences-other", QStyle::SP_FileDialogDetailedView,
         [this] { SetupBtnClick(); }},
        // Added after the other buttons, whose places stay as they were.
        {"MoveBtn", 354, "Переместить", "go-next", QStyle::SP_ArrowForward,
         [this] { MoveBtnClick(); }},
    };
    for (const Btn &b : buttons) {
        QToolButton *button =
            ToolButton(bar, QString::fromLatin1(b.name), b.x, QString::fromUtf8(b.hint),
                       QString::fromLatin1(b.icon), b.fallback);
        bar->Place(button, button->geometry());
        GuardedConnect(button, &QToolButton::clicked, this, b.handler);
    }
    int n = 1;
    for (const int x : {30, 111, 215, 319, 349, 379}) {
        auto *line = new QFrame(bar);
        line->setObjectName(QStringLiteral("Bevel%1").arg(n++));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        bar->Place(line, QRect(x, 3, 2, 23));
    }
    m_panel3 = new QFrame(bar);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    m_panel3->setFrameShape(QFrame::NoFrame);
    bar->Place(m_panel3, QRect(384, 1, 405, 27), akLeft | akTop | akRight);

    auto *AboutBtn = new QToolButton(bar);
    AboutBtn->setObjectName(QStringLiteral("AboutBtn"));
    AboutBtn->setAutoRaise(true);
    AboutBtn->setFocusPolicy(Qt::NoFocus);
    AboutBtn->setToolTip(QStringLiteral("О программе"));
    AboutBtn->setText(QStringLiteral("?"));
    QFont about(QStringLiteral("Times New Roman"));
    about.setPixelSize(19);
    about.setBold(true);
    AboutBtn->setFont(about);
    bar->Place(AboutBtn, QRect(816 - 23 - 2, 2, 23, 24), akTop | akRight);
    GuardedConnect(AboutBtn, &QToolButton::clicked, this, [this] { AboutBtnClick(); });
}

void TMainForm::BuildMenus()
{
    auto menu = [this](const QString &name) {
        auto *m = new QMenu(this);
        m->setObjectName(name);
        return m;
    };
    auto item = [this](QMenu *m, const QString &name, const QString &caption,
                       void (TMainForm::*handler)()) {
        QAction *a = m->addAction(caption);
        a->setObjectName(name);
        if (handler)
            GuardedConnect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };

    // The two pane menus, row by row: the left pane's item, the right pane's, their caption,
    // handlers and picture. "Открыть справа" is the left menu's alone and hidden until the menu
    // finds a folder to open.
    enum TRowKind { Item, Hidden, Separator, Submenu, EndSubmenu };
    struct TRow
    {
        TRowKind kind;
        const char *left = nullptr;
        const char *right = nullptr;
        const char *caption = nullptr;
        void (TMainForm::*leftHandler)() = nullptr;
        void (TMainForm::*rightHandler)() = nullptr;
        const char *icon = nullptr;
    };
    const TRow rows[] = {
        {Item, "N8", "MenuItem2", "Октрыть", &TMainForm::N8Click, &TMainForm::MenuItem2Click},
        {Submenu, "N5", "MenuItem3", "Открыть с помощью"},
        {Item, "N10", "MenuItem4", "Выбрать программу", &TMainForm::N10Click,
         &TMainForm::MenuItem4Click},
        {Separator, "N9", "MenuItem5"},
        {EndSubmenu},
        {Item, "N7", "MenuItem9", "Открыть директорию", &TMainForm::N7Click,
         &TMainForm::MenuItem9Click},
        {Hidden, "OpenRmenu", nullptr, "Открыть справа", &TMainForm::OpenRmenuClick},
        {Item, "N20", "N19", "Свойства", &TMainForm::N20Click, &TMainForm::N19Click},
        {Separator},
        {Item, "N13", "MenuItem11", "Копировать в", &TMainForm::N13Click,
         &TMainForm::MenuItem11Click},
        // The key is the list's own; the menu only shows it.
        {Item, "MoveMenu1", "MoveMenu2", "Переместить\tShift+F5", &TMainForm::MoveBtnClick,
         &TMainForm::MoveBtnClick},
        {Separator},
        {Item, "ZIP1", "ZIP3", "В архив RAR", &TMainForm::ZIP1Click, &TMainForm::ZIP3Click,
         "package-x-generic"},
        {Item, "PackMenu1", "PackMenu2", "В архив...", &TMainForm::PackMenu1Click,
         &TMainForm::PackMenu2Click},
        {Separator},
        {Item, "AttribChange", "MenuItem13", "Изменить аттрибут", &TMainForm::AttrBtnClick,
         &TMainForm::AttrBtnClick},
        {Item, "N2", "MenuItem14", "Переименовать", &TMainForm::N2Click,
         &TMainForm::MenuItem14Click},
        {Separator},
        {Item, "N4", "MenuItem16", "Удалить", &TMainForm::DelBtnClick, &TMainForm::DelBtnClick},
        {Separator},
        {Item, "N16", "N18", "Создать папку", &TMainForm::N16Click, &TMainForm::N18Click},
        {Item, "N38", "N37", "Путь в буфер", &TMainForm::N38Click, &TMainForm::N37Click},
    };
    PopupMenu1 = menu(QStringLiteral("PopupMenu1"));
    PopupMenu2 = menu(QStringLiteral("PopupMenu2"));
    for (const auto &[popup, left] : {std::pair(PopupMenu1, true), std::pair(PopupMenu2, false)}) {
        QMenu *target = popup;
        for (const TRow &row : rows) {
            const char *name = left ? row.left : row.right;
            switch (row.kind) {
            case Item:
            case Hidden:
                if (name) {
                    QAction *a =
                        item(target, QString::fromLatin1(name), QString::fromUtf8(row.caption),
                             left ? row.leftHandler : row.rightHandler);
                    if (row.icon)
                        a->setIcon(
                            ThemeIcon(QString::fromLatin1(row.icon), QStyle::SP_DriveFDIcon));
                    if (row.kind == Hidden) {
                        a->setVisible(false);
                        OpenRmenu = a;
                    }
                }
                break;
            case Separator:
                if (QAction *a = target->addSeparator(); name)
                    a->setObjectName(QString::fromLatin1(name));
                break;
            case Submenu:
                target = popup->addMenu(QString::fromUtf8(row.caption));
                target->setObjectName(QString::fromLatin1(name));
                target->menuAction()->setObjectName(QString::fromLatin1(name));
                (left ? N5 : MenuItem3) = target;
                break;
            case EndSubmenu:
                target = popup;
                break;
            }
        }
        // The first item opens, as a double click does.
        popup->setDefaultAction(popup->actions().first());
    }

    m_fastRun = new TFastRunBar(m_panel3, this, *m_left, *m_right,
                                std::make_unique<TQuickLaunchHost>(*m_halves));
    GuardedConnect(m_fastRun, &TFastRunBar::EditorRequested, this, [this] { N27Click(); });

    PopupMenu4 = menu(QStringLiteral("PopupMenu4"));
    item(PopupMenu4, QStringLiteral("N28"), QStringLiteral("Справка"), &TMainForm::N28Click);
    PopupMenu4->addSeparator();
    item(PopupMenu4, QStringLiteral("N30"), QStringLiteral("О программе"), &TMainForm::N30Click);

    menu(QStringLiteral("PopupMenu5"));
    TSearchOpenWith n24;
    m_openWith = MakeOpenWithMenus(
        OpenWithList, *m_left, *m_right, N5, MenuItem3, m_search->SearchPM,
        [this] { return m_search->SelectedOpenPath(); }, n24);
    m_search->AdoptOpenWithMenu(n24.N24, n24.N25, n24.N26);
    GuardedConnect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

    for (TPane *pane : {m_left, m_right}) {
        TPaneView *list = pane->LV();
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QMenu *popup = pane == m_left ? PopupMenu1 : PopupMenu2;
        connect(list, &QWidget::customContextMenuRequested, this, [list, popup](const QPoint &pos) {
            popup->popup(list->viewport()->mapToGlobal(pos));
        });
    }
}

void TMainForm::BuildPages()
{
    m_halves = new THalves(this);
    m_left = new TPane(m_halves->Page(TLeftPage::Files), 0, m_icons, *imglst, this);
    m_right = new TPane(m_halves->Page(TRightPage::Files), 1, m_icons, *imglst, this);
    for (TPane *pane : {m_left, m_right})
        ConnectPane(*pane);
    m_history = new TPathHistory(this, *m_left, *m_right);

    // The scan page asks for a share's login, and so do the panes before it is ever shown.
    InstallSmbLoginQuestion();
    auto searchHost =
        std::make_unique<TMainSearchHost>(*this, *m_halves, *m_right, *m_copier, OpenWithList);
    m_search = new TSearchPage(m_halves->Page(TLeftPage::Search), *searchHost, *OpenFolder1);
    // The scan, viewer and FTP pages are built when first shown or used.
    m_halves->SetBuilder(TLeftPage::Scan, [this](QWidget *page) {
        m_net = new TNetPage(page, *new TNetHost(this, *m_halves, *m_right), this);
    });
    m_halves->SetBuilder(TRightPage::Viewer, [this](QWidget *page) {
        m_viewer = new TViewerPage(page, std::make_unique<TMainViewerHost>(*m_halves), m_options);
    });
    searchHost->Attach([this]() -> TViewerPage & { return Viewer(); },
                       [this] { return m_halves->Built(TLeftPage::Scan) ? m_net : nullptr; });
    m_searchHost = std::move(searchHost);
    m_ftpHost = std::make_unique<TMainFtpHost>(*m_halves, *m_left);
    m_halves->SetBuilder(TRightPage::Ftp, [this](QWidget *page) {
        m_ftp = new TFtpPage(page, *m_ftpHost, this);
        HookTabToOtherHalf(m_ftp->FTPLV, *m_right);
        m_ftp->SetDefaults(AnonymousFtpPassword());
        // An unreadable login list is told, and the page shows all the same.
        Guard([this] { m_ftp->LoadSavedLogins(); });
    });
    // The search results sit in the left half and the FTP list in the right one: Tab from
    // them goes back across, as from a pane's list.
    HookTabToOtherHalf(m_search->SearchLV, *m_left);
}

TViewerPage &TMainForm::Viewer()
{
    m_halves->Page(TRightPage::Viewer);
    return *m_viewer;
}

TFtpPage &TMainForm::Ftp()
{
    m_halves->Page(TRightPage::Ftp);
    return *m_ftp;
}

void TMainForm::ConnectPane(TPane &pane)
{
    // Tab goes to the list of the other half, as in every dual-pane file manager; the boxes
    // of the header keep their own order.
    HookTabToOtherHalf(pane.LV(), pane);
    GuardedConnect(&pane, &TPane::Command, this,
                   [this, &pane](TPaneKey key) { PaneCommand(pane, key); });
    GuardedConnect(&pane, &TPane::HiddenToggleRequested, this, [this] { ToggleHidden(); });
    GuardedConnect(&pane, &TPane::OpenEntryRequested, this,
                   [this](const QString &path) { OpenArchiveEntry(path, this); });
    // After the editor has closed: the rename may show a message.
    GuardedConnect(&pane, &TPane::RenameRequested, this,
                   [this, &pane](int item, const QString &oldName, const QString &newName) {
                       QTimer::singleShot(0, this, [&pane, item, oldName, newName] {
                           Guard([&] { RenameRow(pane, item, oldName, newName); });
                       });
                   });
    if (&pane == m_left) {
        GuardedConnect(pane.LV(), &TPaneView::KeyUp, this,
                       [this](int key, Qt::KeyboardModifiers m) { LeftLVKeyUp(key, m); });
        GuardedConnect(pane.LV(), &TPaneView::Click, this, [this] { LeftLVClick(); });
    }
}

void TMainForm::FormCreate()
{
    m_halves->Show(TLeftPage::Files);
    m_halves->Show(TRightPage::Files);
    // One icon list for both panes; the "[..]" arrow gets an index of its own in it.
    const int upIconIndex = m_icons.AddIcon(imglst->Items()[0]->Icon());
    for (TPane *pane : {m_left, m_right}) {
        pane->SetUpIconIndex(upIconIndex);
        pane->MaskBox()->setText(QStringLiteral("*.*"));
        pane->DriveBar().Clear();
    }
    const bool showHidden =
        TIniFile(ProgramFile(QStringLiteral("Tavrix.ini")))
            .ReadBool(QStringLiteral("Sets"), QStringLiteral("ShowHidden"), true);
    for (TPane *pane : {m_left, m_right})
        pane->SetShowHidden(showHidden);
    // An unreadable history ends the sequence here (the caller's guard shows the error).
    m_history->LoadHist();
    LoadOpenWithMenus(*m_openWith);
    m_options.LoadExts(TIniFile(ProgramFile(QStringLiteral("Tavrix.ini"))));
    m_fastRun->Build(*FastRunLst, ProgramDir()); // the quick-launch bar
    // Files dropped from other programs.
    setAcceptDrops(true);
}

void TMainForm::FormShow()
{
    GetDrives();
    QString remembered;
    QToolButton *leftRoot = nullptr, *rightRoot = nullptr;
    const TDriveBar &leftBar = m_left->DriveBar(), &rightBar = m_right->DriveBar();
    for (int i = 0; i < leftBar.Buttons().size(); ++i) {
        if (leftBar.Kind(i) == dkFixed) {
            remembered = leftBar.Drives()[i].mountPoint;
            leftRoot = leftBar.Buttons()[i];
            break;
        }
    }
    for (int i = 0; i < rightBar.Buttons().size(); ++i) {
        if (rightBar.Kind(i) == dkFixed && rightBar.Drives()[i].mountPoint != remembered) {
            rightRoot = rightBar.Buttons()[i];
            break;
        }
    }
    QStringList missing;
    const QString leftStart = StartFolder(0, missing), rightStart = StartFolder(1, missing);
    if (!leftStart.isEmpty())
        m_left->GetFileList(leftStart, m_left->MaskBox()->text());
    else if (leftRoot)
        btnCLick(leftRoot);
    if (!rightStart.isEmpty())
        m_right->GetFileList(rightStart, m_right->MaskBox()->text());
    else if (rightRoot)
        btn2CLick(rightRoot);
    else // with one hard disk both panes show it; with none, nothing is listed
        m_right->GetFileList(remembered, m_right->MaskBox()->text());
    if (!missing.isEmpty()) {
        // After the window is up, so the box has a window to stand over.
        QTimer::singleShot(0, this, [missing] {
            Dialogs().MessageBox(QStringLiteral("Папка не найдена:\r") +
                                     missing.join(QLatin1Char('\r')),
                                 QStringLiteral("Tavrix"), Mb::Ok);
        });
    }
}

void TMainForm::SetStartFolders(const QStringList &folders)
{
    m_argFolders = folders.mid(0, 2);
}

QString TMainForm::StartFolder(int side, QStringList &missing) const
{
    if (m_argFolders && side < m_argFolders->size()) {
        const QString given = m_argFolders->at(side);
        if (NativeIsDir(given))
            return given;
        missing.append(DisplayName(given));
        return {};
    }
    // A folder of the last close that is gone (or a share, which would make the start wait on
    // the network) leaves the pane at its drive's root.
    const QString &last = m_lastFolders[side];
    return !last.isEmpty() && !PathMayWait(last) && NativeIsDir(last) ? last : QString();
}

void TMainForm::ToggleHidden()
{
    const bool show = !m_left->ShowsHidden();
    TIniFile(ProgramFile(QStringLiteral("Tavrix.ini")))
        .WriteBool(QStringLiteral("Sets"), QStringLiteral("ShowHidden"), show);
    for (TPane *pane : {m_left, m_right}) {
        pane->SetShowHidden(show);
        pane->List();
    }
}

void TMainForm::FormResize()
{
    const int h = height() - Panel1->height();
    Panel1->setGeometry(0, 0, width(), 29);
    const int half = width() * m_splitPermille / 1000;
    m_halves->LeftPC()->setGeometry(0, 29, half, h);
    m_halves->RightPC()->setGeometry(half, 29, width() * (1000 - m_splitPermille) / 1000, h);
    if (m_splitHandle) {
        m_splitHandle->setGeometry(half - 2, 29, 5, h);
        m_splitHandle->raise();
    }
}

void TMainForm::FormClose()
{
    m_search->StopSearch();
    m_left->DriveBar().Clear();
    m_right->DriveBar().Clear();
    OpenWithList.clear();
}

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F1)
        N28Click();
}

void TMainForm::KeepOnScreen(bool centre)
{
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitted = size().boundedTo(area.size() - frame);
    if (fitted != size())
        resize(fitted);
    QRect outer(centre ? area.center() - QPoint(fitted.width() / 2, fitted.height() / 2) : pos(),
                fitted + frame);
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    // Moving to where it is would shift a window whose frame is not known yet by that frame.
    if (centre || outer.topLeft() != pos())
        move(outer.topLeft());
}

void TMainForm::showEvent(QShowEvent *event)
{
    // A window larger than the screen, or placed off it, would show only in part.
    if (!event->spontaneous())
        KeepOnScreen(false);
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        Guard([this] { FormShow(); });
        // Keyboard first: the arrows work at once, without a click into a list.
        m_left->LV()->setFocus(Qt::OtherFocusReason);
    }
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    RememberPlace();
    Guard([this] { FormClose(); });
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Keys that a control let through reach us too; the window sees only its own keys.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this)
        Guard([&] { FormKeyDown(event->key(), event->modifiers()); });
    QWidget::keyPressEvent(event);
}

namespace {

// Whole local paths: a name is never cut, since a cut name would copy another file.
QStringList DroppedNames(const QMimeData *data)
{
    return TDragSource::DroppedPaths(data);
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (DroppedNames(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList names = DroppedNames(event->mimeData());
    if (names.isEmpty())
        return;
    // Shift moves what a pane of ours or a program that offers a move drags. The source is
    // told of a copy all the same: the move is ours, nothing is left for it to delete.
    const bool move = (event->modifiers() & Qt::ShiftModifier) &&
                      (event->source() || (event->possibleActions() & Qt::MoveAction));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The dragging program waits for the drop to end; the questions and the copy come after.
    const QPoint point = event->position().toPoint();
    QTimer::singleShot(
        0, this, [this, names, point, move] { Guard([&] { WMDropFiles(names, point, move); }); });
}

// The window as the user left it: place, split between the halves, column widths; and the
// ways between the two halves.
namespace {

/// A strip the user drags to share the width between the halves.
class TSplitHandle : public QWidget
{
public:
    TSplitHandle(QWidget *parent, std::function<void(int x)> moved)
        : QWidget(parent)
        , m_moved(std::move(moved))
    {
        setObjectName(QStringLiteral("SplitHandle"));
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_moved(mapToParent(event->position().toPoint()).x());
    }

private:
    std::function<void(int)> m_moved;
};

} // namespace

void TMainForm::BuildSplitHandle()
{
    m_splitHandle = new TSplitHandle(this, [this](int x) {
        if (width() <= 0)
            return;
        m_splitPermille = std::clamp(x * 1000 / width(), 100, 900);
        FormResize();
    });
}

void TMainForm::RestorePlace()
{
    const TWindowState state = LoadWindowState(WindowStateFile());
    m_splitPermille = state.splitPermille;
    for (int side = 0; side < 2; ++side)
        m_lastFolders[side] = state.folders[side];
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (PlaceIsOnScreen(state.geometry, screens)) {
        if (state.frame && !state.maximized) {
            // The frame goes where it was: placing the client area before the window manager
            // framed it put the frame there and the window one title bar lower at every start.
            resize(state.geometry.size());
            move(*state.frame);
        } else {
            setGeometry(state.geometry);
        }
        KeepOnScreen(false);
    }
    if (state.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    for (TPane *pane : {m_left, m_right}) {
        const QList<int> &widths = state.columns[pane->Side()];
        for (int c = 0; c < widths.size() && c < pane->LV()->header()->count(); ++c)
            pane->LV()->header()->resizeSection(c, widths[c]);
        pane->LVColumnClick(state.sortColumns[pane->Side()]);
    }
    FormResize();
}

void TMainForm::RememberPlace()
{
    TWindowState state;
    state.maximized = isMaximized();
    if (state.maximized) {
        // The place it goes back to; where its frame would be is the window manager's to say.
        state.geometry = normalGeometry();
    } else {
        state.geometry = geometry();
        state.frame = pos();
    }
    state.splitPermille = m_splitPermille;
    for (TPane *pane : {m_left, m_right}) {
        for (int c = 0; c < pane->LV()->header()->count(); ++c)
            state.columns[pane->Side()].append(pane->LV()->header()->sectionSize(c));
        state.sortColumns[pane->Side()] = pane->SortCol();
        state.folders[pane->Side()] = pane->Folder();
    }
    // Losing the place is no reason to bother the user at every close.
    SaveWindowState(WindowStateFile(), state);
}

QWidget *TMainForm::OtherHalfList(const TPane &from) const
{
    if (&from == m_left) {
        if (m_halves->Shows(TRightPage::Files))
            return m_right->LV();
        return m_halves->Shows(TRightPage::Ftp) ? m_ftp->FTPLV : nullptr; // shown, so built
    }
    if (m_halves->Shows(TLeftPage::Files))
        return m_left->LV();
    return m_halves->Shows(TLeftPage::Search) ? m_search->SearchLV : nullptr;
}

void TMainForm::HookTabToOtherHalf(QWidget *list, const TPane &half)
{
    TEventHook::Install(list, [this, &half](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        if (QWidget *other = OtherHalfList(half))
            other->setFocus(key->key() == Qt::Key_Tab ? Qt::TabFocusReason
                                                      : Qt::BacktabFocusReason);
        return true;
    });
}
