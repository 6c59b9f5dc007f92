#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QIODevice;

/// One FTP control connection with its data connections, working on the user-interface thread:
/// every operation blocks its caller but keeps handling the application's events while it waits,
/// so the window stays usable. Errors are thrown as ETavrixError.
class TFtpClient : public QObject
{
    Q_OBJECT
public:
    enum TTransferType { ftASCII, ftBinary };
    enum TWorkMode { wmRead, wmWrite };

    explicit TFtpClient(QObject *parent = nullptr);
    ~TFtpClient() override;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    /// EPSV, then PASV, instead of PORT: for servers and clients behind NAT.
    bool Passive = false;
    int ConnectTimeout = 15000;
    int QuitTimeout = 5000;
    static constexpr int MaxLineLength = 16384;

    /// True while the control connection is open.
    bool Connected() const;
    /// True while an operation waits on the network; a second one would interleave exchanges.
    bool Busy() const { return m_busy > 0; }
    TTransferType TransferType() const { return m_type; }

    /// TCP connection, greeting, USER, PASS when asked, the current type, SYST, FEAT.
    void Connect();
    /// "QUIT" when connected, then closes; waits QuitTimeout for the answer at most.
    void Disconnect();
    /// "ABOR" without waiting; any data connection is closed and a waiting transfer fails.
    void Abort();
    /// Sends TYPE only when the type changes and a connection is open.
    void SetTransferType(TTransferType type);
    QString RetrieveCurrentDir();
    void ChangeDir(const QString &folder);
    /// The listing of the current folder, decoded as UTF-8 when valid, else Windows-1251.
    QStringList List();
    /// RETR into \a localPath, replacing it only once the whole file arrived.
    /// \a listedSize is the progress maximum when the server does not tell the size.
    void Get(const QString &name, const QString &localPath, qint64 listedSize = -1);
    /// STOR of \a localPath under \a name.
    void Put(const QString &localPath, const QString &name);
    void Delete(const QString &name);
    void RemoveDir(const QString &name);
    void MakeDir(const QString &name);

    /// Wire bytes of a name: Windows-1251 after a Windows-1251 listing, else UTF-8.
    QByteArray EncodeName(const QString &name) const;
    bool Utf8Enabled() const { return m_utf8; }
    bool LastListingWas1251() const { return m_listing1251; }

    /// Windows-1251 bytes of \a text; characters outside it become "?".
    static QByteArray ToCp1251(const QString &text);

signals:
    void Status(const QString &text);
    void WorkBegin(int mode, qint64 maximum);
    void Work(int mode, qint64 count);
    void WorkEnd(int mode);
    void AfterGet();
    /// The control connection closed, for whatever reason.
    void Disconnected();
    /// One protocol line, sent ("<< ") or received (">> "); the password never appears.
    void Trace(const QString &line);

private:
    struct TReply
    {
        int code = 0;
        QStringList lines;
        QString Text() const { return lines.join(QLatin1Char('\n')); }
    };
    class TBusy;

    void WaitUntil(const std::function<bool()> &done, int timeoutMs = -1);
    void SendLine(const QByteArray &command, const QString &shown = {});
    TReply ReadReply();
    TReply Command(const QByteArray &command, const QString &shown = {});
    /// Throws the reply's text unless its code is one of \a ok.
    TReply Expect(const TReply &reply, std::initializer_list<int> ok);
    QString ReadLine();
    void Fail(const QString &text);
    void CloseControl();
    void Transfer(const QByteArray &command, QIODevice *sink, QIODevice *source, qint64 maximum);
    void OpenDataPort();
    QTcpSocket *TakeDataSocket();
    void CloseData();
    QString Scrub(QString text) const;
    void CheckAborted();

    QTcpSocket *m_control = nullptr;
    QPointer<QTcpServer> m_listener;
    QPointer<QTcpSocket> m_data;
    QHostAddress m_passiveHost;
    quint16 m_passivePort = 0;
    TTransferType m_type = ftBinary;
    int m_busy = 0;
    bool m_aborted = false;
    bool m_abortRepliesPending = false;
    bool m_utf8 = false;
    bool m_listing1251 = false;
    bool m_everConnected = false;
    quint64 m_generation = 0;
};
