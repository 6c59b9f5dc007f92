#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>

/// A name for the server: its text, and the bytes it was listed with when it came from the
/// server (sent back exactly); a typed name has no bytes and goes by the connection's rule.
struct TFtpName
{
    TFtpName(const QString &text)
        : Text(text)
    {}
    TFtpName(const char *text)
        : Text(QString::fromUtf8(text))
    {}
    TFtpName(const QString &text, const QByteArray &wire)
        : Text(text)
        , Wire(wire)
    {}
    QString Text;
    QByteArray Wire;
};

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
    /// A server silent for longer than this (ms) while an answer or data is awaited: the
    /// operation fails with "Сервер не отвечает" and the connection is closed. 0 waits for ever.
    int ReadTimeout = 60000;
    int QuitTimeout = 5000;
    /// tmWhenOffered: the login goes over TLS when FEAT lists AUTH TLS, else in the clear (and
    /// the log says so); tmRequired: no TLS, no login.
    enum TTlsMode { tmWhenOffered, tmRequired };
    TTlsMode TlsMode = tmWhenOffered;
    /// Certificate authorities trusted besides the system's, such as a company's own.
    QList<QSslCertificate> ExtraCaCertificates;
    /// Asked with the question's text when the server's certificate is neither vouched for by
    /// the certificate authorities nor remembered; true trusts it and remembers it for the
    /// host. Without it such a certificate is refused.
    std::function<bool(const QString &question)> TrustCertificate;
    static constexpr int MaxLineLength = 16384;
    /// Longer replies and listings are a server gone wrong: the connection is closed.
    static constexpr int MaxReplyLines = 10000;
    static constexpr qint64 MaxListingSize = 256LL << 20;

    /// True while the control connection is open.
    bool Connected() const;
    /// True while the control connection is encrypted.
    bool Encrypted() const;
    /// True when the data connections are encrypted too (PROT P).
    bool DataEncrypted() const { return m_protP; }
    /// True while an operation waits on the network; a second one would interleave exchanges.
    bool Busy() const { return m_busy > 0; }
    TTransferType TransferType() const { return m_type; }

    /// Name lookup (each address of the name tried in turn), TCP connection, greeting, USER, PASS
    /// when asked, the current type, SYST, FEAT.
    void Connect();
    /// "QUIT" when connected, then closes; waits QuitTimeout for the answer at most. During a
    /// Connect's name lookup it stops the lookup.
    void Disconnect();
    /// "ABOR" without waiting; any data connection is closed and a waiting transfer fails.
    void Abort();
    /// Sends TYPE only when the type changes and a connection is open.
    void SetTransferType(TTransferType type);
    /// The folder of the PWD reply, its doubled quotes undone.
    QString RetrieveCurrentDir();
    /// RetrieveCurrentDir with the folder's bytes as the server sent them.
    TFtpName RetrieveCurrentDirName();
    void ChangeDir(const TFtpName &folder);
    /// The listing of the current folder, each line decoded as UTF-8 when valid, else
    /// Windows-1251.
    QStringList List();
    /// The listing's lines as the server sent them.
    QList<QByteArray> ListBytes();
    /// RETR into \a localPath, replacing it only once the whole file arrived. A link there is
    /// followed, so the file it names is replaced; a target that is no regular file, or that
    /// the user may not write, is refused before anything is fetched.
    /// \a listedSize is the progress maximum when the server does not tell the size.
    void Get(const TFtpName &name, const QString &localPath, qint64 listedSize = -1);
    /// STOR of \a localPath under a temporary name beside \a name (".name.part-XXXXXXXX"),
    /// then RNFR and RNTO to \a name; a server that refuses the temporary name or the rename
    /// gets the file under \a name directly, and the log says so.
    void Put(const QString &localPath, const TFtpName &name);
    void Delete(const TFtpName &name);
    void RemoveDir(const TFtpName &name);
    void MakeDir(const TFtpName &name);

    /// Wire bytes of a name: the bytes it was listed with; a typed name in UTF-8, unless the
    /// server has shown Windows-1251 and never UTF-8 (not in FEAT, not in any reply or
    /// listing), then in Windows-1251.
    QByteArray EncodeName(const TFtpName &name) const;
    bool Utf8Enabled() const { return m_utf8; }
    bool LastListingWas1251() const { return m_listing1251; }

    /// Windows-1251 bytes of \a text; characters outside it become "?".
    static QByteArray ToCp1251(const QString &text);

signals:
    void Status(const QString &text);
    /// How the login goes: the TLS version and the certificate's standing, or in the clear.
    void Security(const QString &text);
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
        QByteArray firstBytes;
        QString Text() const { return lines.join(QLatin1Char('\n')); }
    };
    class TBusy;

    /// Waits for \a done; \a silence also fails it after ReadTimeout without traffic.
    void WaitUntil(const std::function<bool()> &done, int timeoutMs = -1, bool silence = true);
    /// Traffic on \a socket counts as the server's answer for the silence time-out.
    void WatchTraffic(QTcpSocket *socket);
    void SendLine(const QByteArray &command, const QString &shown = {});
    TReply ReadReply();
    TReply Command(const QByteArray &command, const QString &shown = {});
    /// Throws the reply's text unless its code is one of \a ok.
    TReply Expect(const TReply &reply, std::initializer_list<int> ok);
    QString ReadLine(QByteArray *bytes = nullptr);
    void Fail(const QString &text);
    void CloseControl();
    void Transfer(const QByteArray &command,
                  QIODevice *sink,
                  QIODevice *source,
                  qint64 maximum,
                  qint64 limit = -1);
    /// FEAT, then AUTH TLS and the handshake when TlsMode and the server's features ask for it.
    void SecureControl();
    /// The handshake of the control connection, with the certificate check.
    void StartTls();
    /// Starts TLS on a data connection, resuming the control connection's session.
    void SecureData(QTcpSocket *socket);
    void OpenDataPort();
    QTcpSocket *TakeDataSocket();
    void CloseData();
    QString Scrub(QString text) const;
    static QByteArray PartName(const QByteArray &target);
    void CheckAborted();

    QTcpSocket *m_control = nullptr;
    QPointer<QTcpServer> m_listener;
    QPointer<QTcpSocket> m_data;
    TTransferType m_type = ftBinary;
    int m_busy = 0;
    bool m_aborted = false;
    bool m_abortRepliesPending = false;
    bool m_utf8 = false;
    bool m_listing1251 = false;
    bool m_seen1251 = false;
    bool m_seenUtf8 = false;
    bool m_everConnected = false;
    bool m_protP = false;
    /// The server knows no RNFR: uploads go in place.
    bool m_noRename = false;
    /// The code of a refused transfer command, or 0.
    int m_refusedCode = 0;
    quint64 m_generation = 0;
    QElapsedTimer m_sinceTraffic;
};
