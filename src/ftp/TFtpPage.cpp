/*
 * Drives the FTP page: it builds the widgets in code, reads address and login from them, and turns
 * clicks, keys, menu items and drops into calls on one of two clients. IdFTP1 blocks inside a
 * handler while events keep arriving, so handlers check for a running operation before they start
 * another; its failures come as exceptions, and its changes are followed by a new listing here.
 * The SFTP branches make their call and return, leaving in members what a later step needs.
 * Listings reach the view through FTPLVModel, and remembered logins reach the boxes through a menu
 * whose items carry positions in FtpPWDList.
 */
#include "ftp/TFtpPage.h"
#include "components/HistoryCombo.h"
#include "components/TAnchorPanel.h"
#include "components/TEventHook.h"
#include "components/TMyList.h"
#include "ftp/FtpAddress.h"
#include "ftp/FtpListing.h"
#include "ftp/TFtpClient.h"
#include "ftp/TFtpListModel.h"
#include "ftp/TSftpClient.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/ProgramDir.h"
#include "settings/TIniFile.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <optional>

// The category starts at warning level, so the protocol lines, logged at debug level, stay silent
// until a logging rule enables them.
Q_LOGGING_CATEGORY(lcFtpTrace, "tavrix.ftp.trace", QtWarningMsg)

namespace {
const QString kBusyText = QStringLiteral(
    "Соединение с FTP-сервером занято текущей операцией. Дождитесь её конца или отключитесь.");

// Cuts at the first CR or LF, because FTP commands end at a line break: "pub\r\nNOOP" becomes
// "pub", and a text that starts with a break becomes empty.
QString FirstLine(const QString &text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

// A plain page with a folded corner, and a coloured band with a letter for the file groups.
QIcon DrawFilePicture(const QColor &band, const QString &letter)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Without antialiasing the one-pixel lines stay sharp at this small size.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    page.lineTo(13, 4);
    page.lineTo(13, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
    // An invalid colour, as QColor() gives, selects the plain page with grey text lines at y 6, 8,
    // 10 and 12. The band covers x 4 to 12 and y 8 to 14, just inside the outline at x 3 and 13
    // and y 15.
    if (band.isValid()) {
        p.fillRect(QRect(4, 8, 9, 7), band);
        if (!letter.isEmpty()) {
            QFont f;
            f.setPixelSize(7);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRect(4, 8, 9, 7), Qt::AlignCenter, letter);
        }
    } else {
        p.setPen(QColor(160, 160, 160));
        for (int y = 6; y <= 12; y += 2)
            p.drawLine(5, y, 11, y);
    }
    return QIcon(pm);
}

QIcon DrawFolderPicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // The tab comes first so that the body, drawn from y 5, covers its lower edge.
    p.drawRect(1, 3, 6, 3);
    p.drawRect(1, 5, 14, 9);
    return QIcon(pm);
}

// A picture's position here is the ImageIndex the model looks up, so a new picture belongs at the
// end; inserting one earlier would shift the pictures of existing groups.
QList<QIcon> DrawImageList()
{
    return {
        DrawFilePicture(QColor(), QString()),                        // 0 any other file
        DrawFolderPicture(),                                         // 1 folder
        DrawFilePicture(QColor(140, 90, 40), QStringLiteral("Z")),   // 2 archives
        DrawFilePicture(QColor(130, 60, 160), QStringLiteral("♪")),  // 3 sound and video
        DrawFilePicture(QColor(40, 140, 160), QStringLiteral("B")),  // 4 bitmaps
        DrawFilePicture(QColor(40, 80, 180), QStringLiteral("W")),   // 5 documents
        DrawFilePicture(QColor(180, 40, 40), QStringLiteral("E")),   // 6 programs
        DrawFilePicture(QColor(40, 150, 60), QStringLiteral("P")),   // 7 pictures
        DrawFilePicture(QColor(110, 110, 110), QStringLiteral("S")), // 8 settings, system
        DrawFilePicture(QColor(200, 120, 0), QStringLiteral("T")),   // 9 .tpx
        DrawFilePicture(QColor(70, 70, 70), QStringLiteral("A")),    // 10 text
        DrawFilePicture(QColor(200, 60, 120), QStringLiteral("U")),  // 11 .upx
        DrawFilePicture(QColor(20, 120, 40), QStringLiteral("X")),   // 12 spreadsheets
    };
}

QIcon DrawDeletePicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 30, 30), 2.5));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
    return QIcon(pm);
}

// An entry goes back to the server by the bytes it was listed with.
TFtpName NameOf(const TFtpEntry &entry)
{
    return TFtpName(entry.Caption, entry.Wire);
}

// Empty text, "21x", "0" and "70000" all throw. The connect handler calls this inside its try
// block, so a bad port also puts the connect button back.
int ParsePort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        throw ETavrixError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return port;
}
} // namespace

TFtpPage::TFtpPage(QWidget *page, TFtpHost &host, QObject *parent)
    : QObject(parent ? parent : page)
    , ftptab(page)
    , m_host(host)
{
    setObjectName(QStringLiteral("TFtpPage"));
    IdFTP1 = new TFtpClient(this);
    IdFTP1->setObjectName(QStringLiteral("IdFTP1"));
    // The client calls this in the middle of the login, which waits for the answer; a reply other
    // than Yes refuses the certificate.
    IdFTP1->TrustCertificate = [](const QString &question) {
        return Dialogs().MessageBox(question, QStringLiteral("FTP"), Mb::YesNo) == Mb::IdYes;
    };
    FtpPWDList = new TMyList(this, QStringLiteral("FtpPWDList"));
    // The store works on FtpPWDList itself, so a position in that list is also the index its
    // methods take. Menu items rely on this.
    m_logins = std::make_unique<TFtpLogins>(FtpPWDList, ProgramFile(QStringLiteral("lpmem.lst")));
    ImageList1 = DrawImageList();
    // The order matters: Build hands ImageList1 to the model and needs it drawn, and
    // ConnectHandlers needs the clients and the widgets to exist.
    Build();
    ConnectHandlers();
    // The transfer waits inside an event handler: while it runs the window's event loop cannot
    // end, so a closed window would leave the program running until the server answers.
    if (QWidget *window = ftptab->window(); window != ftptab)
        TEventHook::Install(window, [this](QEvent *event) {
            if (event->type() == QEvent::Close)
                WindowClosing();
            return false;
        });
}

// Makes a waiting operation of either client end, so that the handler blocked in it can return.
// For FTP, Abort first fails the transfer and Disconnect then closes the connection; an idle
// connection is left alone here.
void TFtpPage::WindowClosing()
{
    if (m_sftp->Busy())
        SftpDisconnect();
    if (!IdFTP1->Busy())
        return;
    IdFTP1->Abort();
    IdFTP1->Disconnect();
}

TFtpPage::~TFtpPage() = default;

void TFtpPage::Build()
{
    auto *layout = new QVBoxLayout(ftptab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The rectangles below are laid out for this 411-pixel width: BitBtn2 starts at 384, is 23
    // wide and ends at 407, 4 pixels before the edge; ftpdir ends at 380, 4 pixels before
    // ftpupbtn.
    FtpPanel = new TAnchorPanel(ftptab, QStringLiteral("FtpPanel"), QSize(411, 76));
    FtpPanel->setFixedHeight(76);
    layout->addWidget(FtpPanel);

    auto label = [this](const QString &name, const QString &text, int y) {
        auto *l = new QLabel(text);
        l->setObjectName(name);
        FtpPanel->Place(l, QRect(4, y, 28, 21));
        return l;
    };
    auto tool = [this](const QString &name, const QString &hint, QStyle::StandardPixmap pic,
                       const QRect &rect, int anchors) {
        auto *b = new QToolButton;
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // The style's pictures are read from files; the page is hidden at start-up.
        QStyle *style = ftptab->style();
        // The key contains the number of the standard picture, so buttons with different pictures
        // get different keys.
        b->setIcon(LazyIcon(QStringLiteral("ftp-%1").arg(int(pic)),
                            [style, pic] { return style->standardIcon(pic); }));
        FtpPanel->Place(b, rect, anchors);
        return b;
    };
    auto combo = [this](const QString &name, const QRect &rect) {
        auto *c = new QComboBox;
        c->setObjectName(name);
        c->setEditable(true);
        // With the default policy, Enter would add the typed text to the drop-down list, and in
        // the password box that text is a password.
        c->setInsertPolicy(QComboBox::NoInsert);
        OfferHistoryAsPopup(c);
        FtpPanel->Place(c, rect);
        return c;
    };
    auto edit = [this](const QString &name, const QString &text, const QRect &rect, int anchors) {
        auto *e = new QLineEdit(text);
        e->setObjectName(name);
        FtpPanel->Place(e, rect, anchors);
        return e;
    };

    Label7 = label(QStringLiteral("Label7"), QStringLiteral("user"), 2);
    FtpUN = combo(QStringLiteral("FtpUN"), QRect(32, 2, 120, 21));
    FtpUN->addItem(QStringLiteral("anonymous"));
    // Made by hand because the label helper places its labels at x 4, the left edge of a row.
    Label8 = new QLabel(QStringLiteral("pass"));
    Label8->setObjectName(QStringLiteral("Label8"));
    FtpPanel->Place(Label8, QRect(158, 2, 28, 21));
    ftpPWD = combo(QStringLiteral("ftpPWD"), QRect(186, 2, 120, 21));
    ftpPWD->lineEdit()->setEchoMode(QLineEdit::Password);
    // A list of completions would show the passwords as text beside the dots.
    ftpPWD->setCompleter(nullptr);
    ftprembtn = tool(QStringLiteral("ftprembtn"), QStringLiteral("Запомнить логин и пароль"),
                     QStyle::SP_DialogSaveButton, QRect(310, 1, 23, 22), akLeft | akTop);
    ftpgetrembtn = tool(QStringLiteral("ftpgetrembtn"), QStringLiteral("Логины и пароли"),
                        QStyle::SP_FileDialogDetailedView, QRect(334, 1, 23, 22), akLeft | akTop);
    BitBtn2 = tool(QStringLiteral("BitBtn2"), QString(), QStyle::SP_DialogCloseButton,
                   QRect(384, 1, 23, 22), akRight | akTop);

    Label9 = label(QStringLiteral("Label9"), QStringLiteral("host"), 27);
    ftphost = edit(QStringLiteral("ftphost"), QString(), QRect(32, 27, 220, 21), akLeft | akTop);
    ftpport = edit(QStringLiteral("ftpport"), QStringLiteral("21"), QRect(256, 27, 50, 21),
                   akLeft | akTop);
    ftpconbtn = new QPushButton(QStringLiteral("connect"));
    ftpconbtn->setObjectName(QStringLiteral("ftpconbtn"));
    // A checkable button flips its own state before the click handler runs, so ftpconbtnClick has
    // to set the checked state again to match the real connection.
    ftpconbtn->setCheckable(true);
    FtpPanel->Place(ftpconbtn, QRect(310, 26, 97, 23), akLeft | akTop);

    Label10 = label(QStringLiteral("Label10"), QStringLiteral("dir"), 52);
    ftpdir = edit(QStringLiteral("ftpdir"), QStringLiteral("/"), QRect(32, 52, 348, 21),
                  akLeft | akRight | akTop);
    ftpupbtn = tool(QStringLiteral("ftpupbtn"), QStringLiteral("Назад"), QStyle::SP_ArrowUp,
                    QRect(384, 51, 23, 22), akRight | akTop);

    FTPLVModel = new TFtpListModel(this);
    FTPLVModel->SetImages(ImageList1);
    FTPLV = new QTreeView(ftptab);
    FTPLV->setObjectName(QStringLiteral("FTPLV"));
    FTPLV->setModel(FTPLVModel);
    FTPLV->setRootIsDecorated(false);
    FTPLV->setItemsExpandable(false);
    // Lets the view measure one row instead of them all, which matters for folders with many
    // entries.
    FTPLV->setUniformRowHeights(true);
    FTPLV->setAllColumnsShowFocus(true);
    FTPLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTPLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTPLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTPLV->setIconSize(QSize(16, 16));
    // With this policy the view emits customContextMenuRequested, which ConnectHandlers answers by
    // opening ftppm.
    FTPLV->setContextMenuPolicy(Qt::CustomContextMenu);
    // Otherwise the "Size" column would take the spare width and ignore the 110 pixels set below.
    FTPLV->header()->setStretchLastSection(false);
    FTPLV->header()->setSectionsMovable(false);
    FTPLV->setColumnWidth(0, 250);
    FTPLV->setColumnWidth(1, 110);
    // The stretch factor gives the spare height to the list; the panel, the log and the progress
    // bar have fixed heights.
    layout->addWidget(FTPLV, 1);

    ftplb = new QListWidget(ftptab);
    ftplb->setObjectName(QStringLiteral("ftplb"));
    ftplb->setFixedHeight(90);
    layout->addWidget(ftplb);

    ftppb = new QProgressBar(ftptab);
    ftppb->setObjectName(QStringLiteral("ftppb"));
    ftppb->setRange(0, 100);
    ftppb->setValue(0);
    ftppb->setTextVisible(false);
    ftppb->setFixedHeight(16);
    layout->addWidget(ftppb);

    ftppm = new QMenu(ftptab);
    ftppm->setObjectName(QStringLiteral("ftppm"));
    N36 = ftppm->addAction(QStringLiteral("Создать папку"));
    N36->setObjectName(QStringLiteral("N36"));
    N35 = ftppm->addSeparator();
    N35->setObjectName(QStringLiteral("N35"));
    Delete1 = ftppm->addAction(DrawDeletePicture(), QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));

    ftppwdpm = new QMenu(ftptab);
    ftppwdpm->setObjectName(QStringLiteral("ftppwdpm"));
}

// Handlers that may throw are connected through GuardedConnect or wrapped in Guard inside an event
// hook, because Qt does not support exceptions that travel through its event delivery. A new
// handler that calls a client should do the same.
void TFtpPage::ConnectHandlers()
{
    GuardedConnect(ftpconbtn, &QPushButton::clicked, this, [this] { ftpconbtnClick(); });
    GuardedConnect(ftpupbtn, &QToolButton::clicked, this, [this] { ftpupbtnClick(); });
    GuardedConnect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    GuardedConnect(ftprembtn, &QToolButton::clicked, this, [this] { ftprembtnClick(); });
    // The hook reacts to the release event and not to clicked, so the right mouse button opens the
    // menu too.
    TEventHook::Install(ftpgetrembtn, [this](QEvent *event) {
        if (event->type() == QEvent::MouseButtonRelease)
            Guard([this] { ftpgetrembtnMouseUp(); });
        return false;
    });
    TEventHook::Install(ftpdir, [this](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the keypad; other keys go on to the edit
        // box.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // ftpdirKeyDown: Enter lists the typed folder.
        Guard([this] {
            if (RefuseWhileBusy())
                return;
            GetFtpList(FirstLine(ftpdir->text()));
        });
        return true;
    });
    GuardedConnect(FTPLV, &QTreeView::doubleClicked, this, [this] { FTPLVDblClick(); });
    // For a scrolling view the position is relative to the viewport, not to the widget with its
    // header, so the viewport must do the mapping.
    connect(FTPLV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ftppm->popup(FTPLV->viewport()->mapToGlobal(pos)); });
    GuardedConnect(N36, &QAction::triggered, this, [this] { N36Click(); });
    GuardedConnect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });

    connect(IdFTP1, &TFtpClient::Status, this, [this](const QString &text) { Log(text); });
    connect(IdFTP1, &TFtpClient::Security, this, [this](const QString &text) { Log(text); });
    connect(IdFTP1, &TFtpClient::WorkBegin, this,
            [this](int, qint64 maximum) { OnWorkBegin(maximum); });
    connect(IdFTP1, &TFtpClient::Work, this, [this](int, qint64 count) { OnWork(count); });
    connect(IdFTP1, &TFtpClient::WorkEnd, this, [this](int) { ftppb->setValue(0); });
    connect(IdFTP1, &TFtpClient::AfterGet, this, [] {
        Dialogs().MessageBox(QStringLiteral("received"), QStringLiteral("Tavrix"), Mb::Ok);
    });
    // m_interceptOn is switched on by a connect click and off at the end of a disconnect click. It
    // gates both this button reset, which covers a connection the server drops, and the trace
    // lines below.
    connect(IdFTP1, &TFtpClient::Disconnected, this, [this] {
        if (m_interceptOn)
            IdLogDebug1Disconnect();
    });
    SftpConnectHandlers();
    connect(IdFTP1, &TFtpClient::Trace, this, [this](const QString &line) {
        if (m_interceptOn)
            qCDebug(lcFtpTrace).noquote() << line;
    });
}

// Clearing first keeps a repeated call from doubling the items. The first item added to an empty
// combo box becomes the current one, so the boxes show "anonymous" and the given password at once.
void TFtpPage::SetDefaults(const QString &anonymousPassword)
{
    FtpUN->clear();
    FtpUN->addItem(QStringLiteral("anonymous"));
    ftpPWD->clear();
    ftpPWD->addItem(anonymousPassword);
    ftpport->setText(QStringLiteral("21"));
    ftpdir->setText(QStringLiteral("/"));
}

void TFtpPage::LoadSavedLogins()
{
    m_logins->Load();
    MakeLoginItems();
    // One menu item a login at start-up was quadratic: 200,000 logins took seconds.
    m_loadedUsers.reserve(FtpPWDList->Count());
    // Only the names are gathered here; the menu actions wait until the menu is opened or a login
    // is added. The order is that of FtpPWDList, so a name's position becomes its login index in
    // MakeLoginItems.
    for (int i = 0; i < FtpPWDList->Count(); ++i)
        m_loadedUsers.append(FtpPWDList->Items()[i]->Caption);
}

// Open the menu through this method: ftppwdpm on its own may still lack the names waiting in
// m_loadedUsers.
QMenu *TFtpPage::LoginMenu()
{
    MakeLoginItems();
    return ftppwdpm;
}

void TFtpPage::MakeLoginItems()
{
    // The list is emptied before the loop because AddLoginItem calls this method again. The inner
    // call then finds nothing to do; with the names still in place the two would call each other
    // without end.
    const QStringList loaded = std::exchange(m_loadedUsers, {});
    for (int i = 0; i < loaded.size(); ++i)
        AddLoginItem(loaded[i], i);
}

void TFtpPage::AddLoginItem(const QString &user, int index)
{
    // A login added now comes after the loaded ones.
    MakeLoginItems();
    QAction *item = ftppwdpm->addAction(user);
    // The position in FtpPWDList, read back by ftppwdpmitemclick. Two users can look alike in the
    // menu, but the index still tells them apart.
    item->setData(index);
    GuardedConnect(item, &QAction::triggered, this, [this, item] { ftppwdpmitemclick(item); });
}

bool TFtpPage::PageConnected() const
{
    return IdFTP1->Connected() || m_sftp->Connected();
}

// Needed because a waiting client keeps handling events, so a second click can arrive in the
// middle of an exchange. True means the user has been told and the caller must return without
// touching a client.
bool TFtpPage::RefuseWhileBusy()
{
    if (!IdFTP1->Busy() && !m_sftp->Busy())
        return false;
    Dialogs().MessageBox(kBusyText, QStringLiteral("FTP"), Mb::Ok);
    return true;
}

void TFtpPage::Log(const QString &line)
{
    ftplb->addItem(line);
    // Making the new line current also scrolls the log down to it.
    ftplb->setCurrentRow(ftplb->count() - 1);
}

void TFtpPage::OnWorkBegin(qint64 maximum)
{
    // From now on a disconnect click calls Abort before Disconnect.
    FtpWorkStarted = true;
    ftppb->setValue(0);
    if (maximum > 0) {
        // The bar counts in int; very large files are shown in coarser steps.
        m_pbDivisor = maximum / INT_MAX + 1;
        // For 5,000,000,000 bytes the divisor is 5,000,000,000 / 2,147,483,647 + 1 = 3 and the
        // maximum 1,666,666,666. The added 1 makes the quotient fit into int and keeps the divisor
        // from being 0 for small files.
        ftppb->setMaximum(static_cast<int>(maximum / m_pbDivisor));
    }
}

void TFtpPage::OnWork(qint64 count)
{
    // The count uses the divisor from OnWorkBegin. The cap matters when more bytes arrive than
    // were announced, since QProgressBar ignores a value above its maximum.
    ftppb->setValue(static_cast<int>(std::min<qint64>(count / m_pbDivisor, ftppb->maximum())));
}

// selectedRows promises no order, so the lowest row is searched for: a selection of rows 7, 3 and
// 5 gives 3. Returns -1 when nothing is selected, which callers must check before using Entry.
int TFtpPage::FirstSelected() const
{
    const QModelIndexList rows = FTPLV->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex &i : rows)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

// One button connects, disconnects and cancels. SFTP is looked at first; then an open or busy FTP
// connection is ended; otherwise a new attempt starts from the boxes.
void TFtpPage::ftpconbtnClick()
{
    if (SftpInUse()) {
        SftpDisconnect();
        return;
    }
    // Busy covers an attempt whose name lookup is still running: Connected is false then, yet the
    // click has to stop it and not start a second one.
    if (IdFTP1->Connected() || IdFTP1->Busy()) {
        // Both steps run whatever the other did; the page ends disconnected.
        std::optional<ETavrixError> error;
        try {
            if (FtpWorkStarted)
                IdFTP1->Abort();
            IdFTP1->Disconnect();
        } catch (const ETavrixError &e) {
            // Kept and not thrown here, so that the boxes, the list and the button are reset
            // before the error reaches the user.
            error = e;
        }
        ftpdir->setText(QStringLiteral("/"));
        FTPLVModel->Clear();
        ftpconbtn->setChecked(false);
        ftpconbtn->setText(QStringLiteral("connect"));
        // Switched off after Disconnect, so the closing exchange is still traced.
        m_interceptOn = false;
        if (error)
            throw *error;
        return;
    }
    const QString host = FirstLine(ftphost->text());
    const QString portText = FirstLine(ftpport->text());
    Log(QStringLiteral("Try connect to ") + host + QLatin1Char(':') + portText);
    m_interceptOn = true;
    // Takes the button's state from the connection, undoing the flip made by the click itself. It
    // must run on failure as well as on success.
    auto showState = [this] {
        const bool connected = IdFTP1->Connected();
        ftpconbtn->setChecked(connected);
        ftpconbtn->setText(connected ? QStringLiteral("disconnect") : QStringLiteral("connect"));
    };
    try {
        IdFTP1->Username = FirstLine(FtpUN->currentText());
        IdFTP1->Password = FirstLine(ftpPWD->currentText());
        // From here on the parsed address decides host, port and scheme together, not the text of
        // the boxes.
        const TFtpAddress address = ParseFtpAddress(host, ParsePort(portText));
        IdFTP1->Host = address.Host;
        IdFTP1->Port = address.Port;
        // An ftps address refuses a login without TLS; the other forms use TLS when the server
        // offers it.
        IdFTP1->TlsMode = address.Scheme == TFtpAddress::fsFtps ? TFtpClient::tmRequired
                                                                : TFtpClient::tmWhenOffered;
        // Read at each connect, so an edited setting takes effect with the next connection without
        // a restart.
        const TIniFile ini(ProgramFile(QStringLiteral("Tavrix.ini")));
        IdFTP1->Passive = ini.ReadBool(QStringLiteral("FTP"), QStringLiteral("Passive"), false);
        // Seconds of silence before "Сервер не отвечает"; 0 waits for ever.
        const long long timeout =
            ini.ReadInteger(QStringLiteral("FTP"), QStringLiteral("Timeout"), 60);
        // The clamp keeps the product within int: one day gives 86,400 * 1000 = 86,400,000 ms. The
        // default of 60 becomes 60,000, and a negative setting becomes 0.
        IdFTP1->ReadTimeout = static_cast<int>(std::clamp(timeout, 0LL, 86400LL) * 1000);
        // This path leaves without showState, which looks at IdFTP1 alone and would show an SFTP
        // session as not connected.
        if (address.Scheme == TFtpAddress::fsSftp) {
            SftpConnect(address);
            return;
        }
        IdFTP1->Connect();
        GetFtpList(FirstLine(ftpdir->text()));
    } catch (...) {
        // A failed login shows "connect" again, but when the login worked and the first listing
        // failed, the connection is still open and the button shows "disconnect".
        showState();
        throw;
    }
    showState();
}

void TFtpPage::IdLogDebug1Disconnect()
{
    ftpconbtn->setChecked(false);
    ftpconbtn->setText(QStringLiteral("connect"));
}

// The folder may be a full path, a name from the list or "..", since the server resolves it.
// Callers check for a running operation first; this method does not.
void TFtpPage::GetFtpList(const TFtpName &folder)
{
    if (m_sftp->Connected()) {
        m_sftp->List(folder);
        return;
    }
    IdFTP1->ChangeDir(folder);
    ListChangedFolder();
}

// Lists whatever folder the server is in, so ChangeDir must have succeeded before. The address box
// gets the server's own answer, which can differ from what was typed, for example after "..".
void TFtpPage::ListChangedFolder()
{
    IdFTP1->SetTransferType(TFtpClient::ftASCII);
    ftpdir->setText(IdFTP1->RetrieveCurrentDir());
    // Cleared before the wait, so the previous folder's entries do not stand under the new path
    // while the listing is on its way.
    FTPLVModel->Clear();
    QList<QByteArray> lines;
    std::optional<ETavrixError> error;
    try {
        lines = IdFTP1->ListBytes();
    } catch (const ETavrixError &e) {
        error = e;
    }
    // After a failure no lines were stored, so the model is set from an empty list before the
    // error goes on to the caller.
    FTPLVModel->SetEntries(::ParseListBytes(lines));
    if (error)
        throw *error;
}

void TFtpPage::ParseList(const QStringList &lines)
{
    // The leading :: selects the free parser; without it the name would mean this method.
    FTPLVModel->SetEntries(::ParseList(lines));
}

void TFtpPage::ListCurrentAgain()
{
    // The name form keeps the bytes the server sent for the folder, so a path that is not valid
    // UTF-8 is entered again exactly. This asks IdFTP1, so callers leave earlier when SFTP is in
    // use.
    GetFtpList(IdFTP1->RetrieveCurrentDirName());
}

void TFtpPage::FTPLVDblClick()
{
    if (!PageConnected())
        return;
    const int row = FirstSelected();
    if (row < 0)
        return;
    if (RefuseWhileBusy())
        return;
    // A copy, not a reference: the calls below handle events and may replace the model's entries,
    // which would leave a reference dangling.
    const TFtpEntry entry = FTPLVModel->Entry(row);
    if (entry.Link && m_sftp->Connected()) {
        // The server tells whether the link leads to a folder (listed) or a file (IsFile).
        m_sftpLinkRow = row;
        // The row is stored before the call, so that it is there when the answer says the link
        // leads to a file.
        m_sftp->List(NameOf(entry), true);
        return;
    }
    if (entry.Link) {
        // A link may lead to a folder or to a file; only the server knows.
        bool changed = false;
        try {
            IdFTP1->ChangeDir(NameOf(entry));
            changed = true;
        } catch (const ETavrixError &) {
            // A refusal on a living connection is taken as "not a folder" and leads to a download.
            // If the connection is gone, the error says nothing about the link and must go on.
            if (!IdFTP1->Connected())
                throw;
        }
        // The listing stays outside the try block, so that its failure is reported and not
        // mistaken for a link to a file.
        if (changed)
            ListChangedFolder();
        else
            DownloadCommand(row);
        return;
    }
    if (entry.IsFolder())
        GetFtpList(NameOf(entry));
    else
        DownloadCommand(row);
}

QString TFtpPage::LocalTarget(const QString &name) const
{
    return WithSlash(m_host.LeftFolder()) + name;
}

// Shows the reason itself, so on false the caller just stops. It has to run before LocalTarget,
// which joins the name to the folder without a check.
bool TFtpPage::CheckLocalName(const QString &name)
{
    // Before the left pane lists a folder its name alone would land in the working folder.
    if (m_host.LeftFolder().isEmpty()) {
        Dialogs().MessageBox(QStringLiteral("Левая панель не показывает папку: загружать некуда."),
                             QStringLiteral("Загрузка файла"), Mb::Ok);
        return false;
    }
    // The name comes from the server and becomes part of a local path, so one refused here must
    // not reach LocalTarget.
    if (IsSafeFtpLocalName(name))
        return true;
    Dialogs().MessageBox(
        QStringLiteral("Имя файла на сервере не годится для локального файла: \"%1\"").arg(name),
        QStringLiteral("Загрузка файла"), Mb::Ok);
    return false;
}

// Does nothing while the left pane is hidden, because its folder is the destination and the user
// could not see it.
void TFtpPage::DownloadCommand(int row)
{
    if (!m_host.LeftPaneShown())
        return;
    const TFtpEntry entry = FTPLVModel->Entry(row);
    if (!CheckLocalName(entry.Caption))
        return;
    if (Dialogs().MessageBox(QStringLiteral("Загрузить файл в папку ") + m_host.LeftFolder() +
                                 QStringLiteral("?"),
                             QStringLiteral("Загрузка файла"), Mb::YesNo) != Mb::IdYes)
        return;
    if (m_sftp->Connected()) {
        m_sftp->Get(NameOf(entry), LocalTarget(entry.Caption));
        return;
    }
    // A listing leaves the connection in ASCII type, where line ends may be converted on the way;
    // the switch back keeps the file's bytes unchanged.
    IdFTP1->SetTransferType(TFtpClient::ftBinary);
    IdFTP1->Get(NameOf(entry), LocalTarget(entry.Caption), entry.SizeValue());
}

void TFtpPage::ftpupbtnClick()
{
    if (!PageConnected() || RefuseWhileBusy())
        return;
    GetFtpList(QStringLiteral(".."));
}

void TFtpPage::BitBtn2Click()
{
    m_host.CloseFtpPage();
}

// The keyboard focus decides the direction: with the left list focused its selected file is
// uploaded, with FTPLV focused the first selected entry is downloaded, and with neither nothing
// happens.
void TFtpPage::FtpCopy()
{
    if (!PageConnected() || RefuseWhileBusy())
        return;
    const TFtpHost::TLeftSelection left = m_host.LeftFocusedSelection();
    if (left.focused) {
        if (!left.any || left.folder || m_host.LeftFolder().isEmpty())
            return;
        const QString text = QStringLiteral("Копировать файл ") + left.name +
                             QStringLiteral(" на фтп ") + FirstLine(ftphost->text()) +
                             FirstLine(ftpdir->text()) + QStringLiteral(" ?");
        if (Dialogs().MessageBox(text, QStringLiteral("Копирование файла на ФТП сервер"),
                                 Mb::YesNo) != Mb::IdYes)
            return;
        if (m_sftp->Connected()) {
            // A single file goes through the same upload list as dropped files, so SftpNextUpload
            // serves both.
            m_sftpUploads = {WithSlash(m_host.LeftFolder()) + left.name};
            SftpNextUpload();
            return;
        }
        IdFTP1->SetTransferType(TFtpClient::ftBinary);
        // The local path keeps the pane's form of the name, which finds the file on disk, while
        // the server gets the readable text of it.
        IdFTP1->Put(WithSlash(m_host.LeftFolder()) + left.name, DisplayName(left.name));
        ListCurrentAgain();
        return;
    }
    const int row = FirstSelected();
    if (!FTPLV->hasFocus() || row < 0)
        return;
    const TFtpEntry entry = FTPLVModel->Entry(row);
    const QString text = QStringLiteral("Загрузить файл ") + entry.Caption +
                         QStringLiteral(" в папку ") + m_host.LeftFolder() + QStringLiteral("?");
    if (Dialogs().MessageBox(text, QStringLiteral("Загрузка файла"), Mb::YesNo) != Mb::IdYes)
        return;
    if (m_sftp->Connected()) {
        if (CheckLocalName(entry.Caption)) {
            // Set before the call because this branch returns without listing the left pane
            // itself, as the FTP branch below does.
            m_sftpListLeft = true;
            m_sftp->Get(NameOf(entry), LocalTarget(entry.Caption));
        }
        return;
    }
    try {
        if (CheckLocalName(entry.Caption)) {
            IdFTP1->SetTransferType(TFtpClient::ftBinary);
            IdFTP1->Get(NameOf(entry), LocalTarget(entry.Caption), entry.SizeValue());
        }
    } catch (...) {
        // The left pane is listed again on failure too, so it shows the folder as the attempt left
        // it; the error then goes on unchanged.
        m_host.ListLeftAgain();
        throw;
    }
    m_host.ListLeftAgain();
}

void TFtpPage::FtpDrop(const QStringList &Names, QPoint Point)
{
    if (!PageConnected())
        return;
    // Point is compared in window coordinates, so the list's corner is mapped to its window first.
    // A list at (420, 110) of size 400 by 300 takes drops from x 420 to 819 and y 110 to 409.
    const QRect bounds(FTPLV->mapTo(FTPLV->window(), QPoint(0, 0)), FTPLV->size());
    if (!bounds.contains(Point))
        return;
    if (RefuseWhileBusy())
        return;
    QStringList accepted;
    QString text;
    for (const QString &name : Names) {
        // By the bytes: a dragged name that is not UTF-8 would else be its look-alike.
        if (NativeIsFile(name)) {
            accepted.append(name);
            text += DisplayName(name) + QStringLiteral("\r\n");
        }
    }
    if (Dialogs().MessageBox(text, QStringLiteral("Копировать файлы на фтп?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    if (m_sftp->Connected()) {
        m_sftpUploads = accepted;
        SftpNextUpload();
        return;
    }
    IdFTP1->SetTransferType(TFtpClient::ftBinary);
    // Files go up one after another, and a failure leaves the loop, so the later ones are not
    // sent. For "/home/u/a.txt" the last slash is at 7 and mid(8) gives "a.txt"; without a slash,
    // -1 + 1 = 0 keeps the whole name.
    for (const QString &name : accepted)
        // The server gets the name as text; the file itself is read by its bytes.
        IdFTP1->Put(name, DisplayName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)));
    ListCurrentAgain();
}

// Acts on the topmost selected entry even when several are selected. The busy check comes before
// the question, so the user is not asked about something that cannot start.
void TFtpPage::Delete1Click()
{
    if (!PageConnected())
        return;
    const int row = FirstSelected();
    if (row < 0 || RefuseWhileBusy())
        return;
    const TFtpEntry entry = FTPLVModel->Entry(row);
    // A link is removed like a file: RMD would not remove it.
    const bool folder = entry.IsFolder() && !entry.Link;
    if (Dialogs().MessageBox(folder ? QStringLiteral("Удалить папку ?")
                                    : QStringLiteral("Удалить файл ?"),
                             QStringLiteral("Внимание удаление"), Mb::YesNo) != Mb::IdYes)
        return;
    if (m_sftp->Connected()) {
        if (folder)
            m_sftp->RemoveDir(NameOf(entry));
        else
            m_sftp->Delete(NameOf(entry));
        return;
    }
    if (folder)
        IdFTP1->RemoveDir(NameOf(entry));
    else
        IdFTP1->Delete(NameOf(entry));
    ListCurrentAgain();
}

void TFtpPage::N36Click()
{
    if (!PageConnected() || RefuseWhileBusy())
        return;
    QString name;
    // Cancel and an empty name both end here without a command to the server.
    if (!Dialogs().InputQuery(QStringLiteral("Введите название папки"), QString(), name) ||
        name.isEmpty())
        return;
    if (m_sftp->Connected()) {
        m_sftp->MakeDir(name);
        return;
    }
    // A typed name carries no listed bytes, so the client encodes it by the connection's rule.
    IdFTP1->MakeDir(name);
    ListCurrentAgain();
}

// Returns true only after a new key was made, so callers may then save or read again. The question
// must come first, since the passwords stored under the old key are lost with it.
bool TFtpPage::OfferNewKey(const EFtpKeyDamaged &error)
{
    const QString text =
        error.Message() + QStringLiteral("\n\nСоздать новый ключ? Сохранённые пароли будут "
                                         "потеряны: их придётся ввести и запомнить заново.");
    if (Dialogs().MessageBox(text, QStringLiteral("FTP"), Mb::YesNo) != Mb::IdYes)
        return false;
    FtpPasswords::MakeNewKey();
    return true;
}

void TFtpPage::ftprembtnClick()
{
    const QString user = FirstLine(FtpUN->currentText());
    const QString password = FirstLine(ftpPWD->currentText());
    // The login keeps the host with its form (ftps://) and the port it was used with.
    const QString host = FirstLine(ftphost->text()).trimmed();
    const QString port = FirstLine(ftpport->text()).trimmed();
    // The user name alone identifies a login: saving "anna" for a second host finds the first
    // record and, after Yes, replaces its password, host and port.
    const int found = m_logins->Find(user);
    if (found >= 0) {
        if (Dialogs().MessageBox(QStringLiteral("Заменить пароль?"),
                                 QStringLiteral("Такой пользователь уже есть"),
                                 Mb::YesNo) == Mb::IdYes) {
            try {
                m_logins->SetPassword(found, password, host, port);
            } catch (const EFtpKeyDamaged &e) {
                // The new password waits in memory; with a new key it is saved.
                if (OfferNewKey(e))
                    m_logins->Save();
            }
        }
        return;
    }
    // The menu item comes with the record, even when the file cannot be written.
    try {
        m_logins->Add(user, password, host, port);
    } catch (const EFtpKeyDamaged &e) {
        // The item is added before the question because making the key or saving may throw. The
        // new record is the last in FtpPWDList, hence Count() - 1. After No it stays in the list
        // and the menu but is not saved here.
        AddLoginItem(user, FtpPWDList->Count() - 1);
        if (OfferNewKey(e))
            m_logins->Save();
        return;
    } catch (...) {
        // Other failures, such as a file that cannot be written, also leave the menu and
        // FtpPWDList in step before they are passed on.
        AddLoginItem(user, FtpPWDList->Count() - 1);
        throw;
    }
    AddLoginItem(user, FtpPWDList->Count() - 1);
}

void TFtpPage::ftpgetrembtnMouseUp()
{
    LoginMenu()->popup(QCursor::pos());
}

void TFtpPage::ftppwdpmitemclick(QAction *item)
{
    const int index = item->data().toInt();
    // The index was stored when the item was made, so it is checked against the present list
    // before use.
    if (index < 0 || index >= FtpPWDList->Count())
        return;
    QString password;
    try {
        password = m_logins->Password(index);
    } catch (const EFtpKeyDamaged &e) {
        if (!OfferNewKey(e))
            return;
        // Tried once more with the new key; a second failure is not caught here and goes to the
        // guard around the handler.
        password = m_logins->Password(index);
    }
    // The boxes change only after the password was read, so a damaged key or a No leaves them as
    // they were.
    FtpUN->setEditText(m_logins->User(index));
    ftpPWD->setEditText(password);
    // A login saved without a host leaves the host and port boxes as they are.
    if (const QString host = m_logins->Host(index); !host.isEmpty()) {
        ftphost->setText(host);
        // A login with a host but no port keeps the port now in the box. A saved port is ignored
        // when the host is missing, since the two belong together.
        if (const QString port = m_logins->Port(index); !port.isEmpty())
            ftpport->setText(port);
    }
}
