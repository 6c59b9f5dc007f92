#pragma once

#include "ftp/FtpLogins.h"
#include "ftp/TFtpHost.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QProgressBar;
class QToolButton;
class QTreeView;
class QPushButton;
class QWidget;
class TAnchorPanel;
class EFtpKeyDamaged;
class TFtpClient;
class TSftpClient;
struct TFtpAddress;
struct TFtpName;
class TFtpListModel;
class TMyList;

/// The FTP page of the right half: its boxes, list, log and progress bar, the connection and
/// every command of the page. It builds its controls on the page widget it is given.
class TFtpPage : public QObject
{
    Q_OBJECT
public:
    /// Builds the controls on \a page (ftptab); \a host (not owned) is the rest of the window.
    TFtpPage(QWidget *page, TFtpHost &host, QObject *parent = nullptr);
    QWidget *Page() const { return ftptab; }
    ~TFtpPage() override;

    /// Start-up: user "anonymous", \a anonymousPassword, port "21", folder "/".
    void SetDefaults(const QString &anonymousPassword);
    /// Start-up: the saved logins of lpmem.lst (when it exists) and their menu items.
    void LoadSavedLogins();
    /// ftppwdpm with an item for every saved login; the items of the loaded ones are made here,
    /// when first needed (Qt looks at every item of a menu before adding one).
    QMenu *LoginMenu();

    /// The window closes: an operation still waiting on the server is aborted and the
    /// connection closed, so the program can end. Called by the window's close event.
    void WindowClosing();

    /// The copy command while this page is shown.
    void FtpCopy();
    /// Files dropped while this page is shown; \a Point in the main window's coordinates.
    void FtpDrop(const QStringList &Names, QPoint Point);

    // Handlers, public so that the window can forward them and tests can run them.
    void ftpconbtnClick();
    void GetFtpList(const TFtpName &folder);
    void ParseList(const QStringList &lines);
    void FTPLVDblClick();
    void ftpupbtnClick();
    void BitBtn2Click();
    void N36Click();
    void Delete1Click();
    void ftprembtnClick();
    void ftpgetrembtnMouseUp();
    void ftppwdpmitemclick(QAction *item);
    void IdLogDebug1Disconnect();

    TFtpClient *IdFTP1 = nullptr;
    TMyList *FtpPWDList = nullptr;
    bool FtpWorkStarted = false;

    QWidget *ftptab = nullptr;
    TAnchorPanel *FtpPanel = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr;
    QComboBox *FtpUN = nullptr, *ftpPWD = nullptr;
    QLineEdit *ftphost = nullptr, *ftpport = nullptr, *ftpdir = nullptr;
    QPushButton *ftpconbtn = nullptr;
    QToolButton *ftpupbtn = nullptr, *ftprembtn = nullptr, *ftpgetrembtn = nullptr,
                *BitBtn2 = nullptr;
    QTreeView *FTPLV = nullptr;
    TFtpListModel *FTPLVModel = nullptr;
    QListWidget *ftplb = nullptr;
    QProgressBar *ftppb = nullptr;
    QMenu *ftppm = nullptr, *ftppwdpm = nullptr;
    QAction *N36 = nullptr, *N35 = nullptr, *Delete1 = nullptr;
    QList<QIcon> ImageList1;

private:
    void Build();
    void ConnectHandlers();
    /// True (after telling the user) when an operation still waits on the connection.
    bool RefuseWhileBusy();
    void Log(const QString &line);
    /// First selected row of FTPLV, or -1.
    int FirstSelected() const;
    void DownloadCommand(int row);
    /// Lists the server's current folder again after a change.
    void ListCurrentAgain();
    /// The steps of GetFtpList after the change of folder.
    void ListChangedFolder();
    /// False (after telling the user) when a server's name must not become a local file, or
    /// when the left pane lists no folder to put it in.
    bool CheckLocalName(const QString &name);
    QString LocalTarget(const QString &name) const;
    void AddLoginItem(const QString &user, int index);
    void MakeLoginItems();
    /// Says which key file is damaged and asks to make a new one; true when it was made.
    bool OfferNewKey(const EFtpKeyDamaged &error);
    void OnWorkBegin(qint64 maximum);
    void OnWork(qint64 count);
    /// True while the FTP or the SFTP connection is open.
    bool PageConnected() const;

    // The sftp:// host (TFtpPageSftp.cpp): the commands start an operation of the SFTP client
    // and go on when it reports its end, so the window never waits on the server.
    void SftpConnectHandlers();
    /// True while the SFTP connection is open or an operation of it is under way.
    bool SftpInUse() const;
    void SftpConnect(const TFtpAddress &address);
    void SftpDisconnect();
    void SftpFinished(int operation, const QString &error);
    /// The next file of a drop, or the listing again once all went up.
    void SftpNextUpload();

    TFtpHost &m_host;
    TSftpClient *m_sftp = nullptr;
    /// Files of a drop still to go up to the SFTP server.
    QStringList m_sftpUploads;
    /// A download by the copy command: the left pane is listed again at its end.
    bool m_sftpListLeft = false;
    /// The entry whose link may lead to a file: downloaded when the server says it does.
    int m_sftpLinkRow = -1;
    /// The user closed the connection: the operation it cut short ends without a box.
    bool m_sftpQuiet = false;
    std::unique_ptr<TFtpLogins> m_logins;
    /// Users of the loaded records whose menu items are not made yet, record i at i.
    QStringList m_loadedUsers;
    bool m_interceptOn = false;
    qint64 m_pbDivisor = 1;
};
