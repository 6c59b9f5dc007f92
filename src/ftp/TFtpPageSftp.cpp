// The FTP page's commands for an sftp:// host: each starts one operation of the SFTP client and
// the rest follows when the client reports its end (SftpFinished).

#include "ftp/FtpAddress.h"
#include "ftp/FtpListing.h"
#include "ftp/TFtpListModel.h"
#include "ftp/TFtpPage.h"
#include "ftp/TSftpClient.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <utility>

namespace {
// Cuts at the first CR or LF, so a pasted "user\nrest" gives "user"; text without a line break
// comes back whole.
QString FirstLineOf(const QString &text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}
} // namespace

void TFtpPage::SftpConnectHandlers()
{
    m_sftp = new TSftpClient(this);
    m_sftp->setObjectName(QStringLiteral("Sftp"));
    // Called on the page's thread while the worker waits in TWork::Ask. An answer other than Yes
    // refuses the key and ends the login.
    m_sftp->TrustHostKey = [](const QString &question) {
        return Dialogs().MessageBox(question, QStringLiteral("SFTP"), Mb::YesNo) == Mb::IdYes;
    };
    connect(m_sftp, &TSftpClient::Status, this, [this](const QString &text) { Log(text); });
    connect(m_sftp, &TSftpClient::Security, this, [this](const QString &text) { Log(text); });
    connect(m_sftp, &TSftpClient::WorkBegin, this,
            [this](int, qint64 maximum) { OnWorkBegin(maximum); });
    connect(m_sftp, &TSftpClient::Work, this, [this](int, qint64 count) { OnWork(count); });
    connect(m_sftp, &TSftpClient::WorkEnd, this, [this](int) { ftppb->setValue(0); });
    connect(m_sftp, &TSftpClient::Listed, this,
            [this](const QString &folder, const std::vector<TFtpEntry> &entries) {
                ftpdir->setText(folder);
                FTPLVModel->SetEntries(entries);
            });
    GuardedConnect(m_sftp, &TSftpClient::IsFile, this, [this] {
        // The row serves one answer: it is taken and reset to -1, so a later IsFile does not
        // download it again. The range check covers a list that has changed since.
        const int row = std::exchange(m_sftpLinkRow, -1);
        if (row >= 0 && row < FTPLVModel->Count())
            DownloadCommand(row);
    });
    // SftpFinished throws for a failed operation, and Qt does not carry exceptions through a
    // signal, hence GuardedConnect here.
    GuardedConnect(m_sftp, &TSftpClient::Finished, this,
                   [this](int operation, const QString &error) { SftpFinished(operation, error); });
    connect(m_sftp, &TSftpClient::Disconnected, this, [this] { IdLogDebug1Disconnect(); });
}

bool TFtpPage::SftpInUse() const
{
    return m_sftp->Connected() || m_sftp->Busy();
}

// The client's fields have to be set before its Connect, which copies them into the job; changes
// after that do not reach the login under way.
void TFtpPage::SftpConnect(const TFtpAddress &address)
{
    m_sftp->Host = address.Host;
    m_sftp->Port = address.Port;
    m_sftp->Username = FirstLineOf(FtpUN->currentText());
    m_sftp->Password = FirstLineOf(ftpPWD->currentText());
    // [FTP] Timeout of Tavrix.ini, as the FTP connection reads it.
    m_sftp->ReadTimeout = IdFTP1->ReadTimeout;
    m_sftpUploads.clear();
    m_sftp->Connect();
}

void TFtpPage::SftpDisconnect()
{
    // The operation under way ends with an error nobody needs to see: the user asked for it.
    m_sftpUploads.clear();
    // Set only when an operation is running, since its Finished is what resets the flag. Set while
    // idle, it would hide the error of the next operation.
    m_sftpQuiet = m_sftp->Busy();
    m_sftp->Abort();
    m_sftp->Disconnect();
    ftpdir->setText(QStringLiteral("/"));
    FTPLVModel->Clear();
    ftpconbtn->setChecked(false);
    ftpconbtn->setText(QStringLiteral("connect"));
}

// Sends one file per call; SftpFinished calls again after each success, and the emptied queue ends
// in one fresh listing.
void TFtpPage::SftpNextUpload()
{
    if (m_sftpUploads.isEmpty()) {
        m_sftp->List(m_sftp->CurrentDir());
        return;
    }
    // The remote name is what follows the last slash: "/home/u/a.txt" gives "a.txt". Without a
    // slash lastIndexOf is -1, so mid(0) keeps the whole name.
    const QString name = m_sftpUploads.takeFirst();
    m_sftp->Put(name, DisplayName(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)));
}

// The client clears its busy mark before it emits Finished, so the next operation may be started
// from here.
void TFtpPage::SftpFinished(int operation, const QString &error)
{
    const bool connected = m_sftp->Connected();
    const bool quiet = std::exchange(m_sftpQuiet, false);
    if (operation == TSftpClient::opConnect) {
        ftpconbtn->setChecked(connected);
        ftpconbtn->setText(connected ? QStringLiteral("disconnect") : QStringLiteral("connect"));
    }
    if (!connected) {
        // Closed by the user (the button, the window) or lost: nothing more goes to the server.
        m_sftpUploads.clear();
        m_sftpListLeft = false;
        if (!error.isEmpty() && !quiet)
            throw ETavrixError(error);
        return;
    }
    switch (operation) {
    case TSftpClient::opConnect:
        m_sftp->List(FirstLineOf(ftpdir->text()));
        break;
    case TSftpClient::opGet:
        // Taken whether or not the download succeeded, so the request does not stay for a later
        // one.
        if (std::exchange(m_sftpListLeft, false))
            m_host.ListLeftAgain();
        if (error.isEmpty())
            Dialogs().MessageBox(QStringLiteral("received"), QStringLiteral("Tavrix"), Mb::Ok);
        break;
    case TSftpClient::opPut:
        if (!error.isEmpty()) {
            // The files after a failed one stay where they are; the listing shows what went up.
            m_sftpUploads.clear();
            // The listing is started first and the upload's error is thrown after the switch, so
            // the user gets both.
            m_sftp->List(m_sftp->CurrentDir());
            break;
        }
        SftpNextUpload();
        break;
    case TSftpClient::opDelete:
    case TSftpClient::opRemoveDir:
    case TSftpClient::opMakeDir:
        if (error.isEmpty())
            m_sftp->List(m_sftp->CurrentDir());
        break;
    // A listing ends here: its entries came earlier through Listed, and its error is thrown below.
    default:
        break;
    }
    if (!error.isEmpty())
        throw ETavrixError(error);
}
