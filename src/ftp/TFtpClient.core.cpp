/*
 * Runs an FTP session over a control socket and one data socket per transfer, with TLS where
 * agreed, while the calling thread goes on handling events. Commands leave through SendLine and
 * are answered through ReadReply; listings, downloads and uploads share Transfer. Network waits go
 * through WaitUntil, which turns an abort, a closed connection or a long silence into an
 * exception. Operations hold a TBusy, because events handled in a wait may call back in; Abort and
 * a nested Disconnect only signal the outer wait. CloseControl ends a session and raises the
 * generation that waits compare.
 */
#include "ftp/TFtpClient.h"
#include "ftp/FtpKnownHosts.h"
#include "ftp/TPartFile.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/TextFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kAborted = QStringLiteral("Operation aborted.");
const QString kClosed = QStringLiteral("Сервер закрыл соединение.");
const QString kSilent = QStringLiteral("Сервер не отвечает");
// Bytes read from the local file per step of an upload, 1 MiB.
constexpr qint64 kChunk = 1 << 20;
// An upload reads on only while less than this, 4 MiB, waits in the socket, so a big file is not
// loaded whole; one more chunk may bring the queue to just under 5 MiB.
constexpr qint64 kSendAhead = 4 << 20;
// Least time in milliseconds between two unforced Work signals.
constexpr int kWorkInterval = 50;

bool IsAscii(const QByteArray &bytes)
{
    // Where char is signed, bytes from 0x80 up are negative, so the comparison needs the unsigned
    // value.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The reverse of the Windows-1251 reader, built from it so that both agree byte for byte.
const QHash<char16_t, char> &Cp1251Table()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        // ToCp1251 copies characters below 0x80 itself, so only the upper half is listed. One such
        // byte alone is never valid UTF-8, so DecodeText reads it as Windows-1251; a byte with no
        // character there is left out.
        for (int b = 0x80; b < 0x100; ++b) {
            const QString s = DecodeText(QByteArray(1, static_cast<char>(b)));
            if (s.size() == 1 && s.at(0) != QChar(0xFFFD))
                t.insert(s.at(0).unicode(), static_cast<char>(b));
        }
        return t;
    }();
    return table;
}

// The socket's reason in Russian, whether or not Qt's own translations are loaded: the reasons
// of the socket engine by their text, the rest by their kind.
QString SocketReason(QAbstractSocket::SocketError error, const QString &text)
{
    struct TReason
    {
        const char *qt;
        const char *ru;
    };
    static constexpr TReason kReasons[] = {
        {"Connection refused", "сервер отказал в соединении"},
        {"Connection timed out", "время ожидания соединения истекло"},
        {"Network operation timed out", "время ожидания истекло"},
        {"Host unreachable", "сервер недоступен"},
        {"Network unreachable", "сеть недоступна"},
        {"The remote host closed the connection", "сервер закрыл соединение"},
        {"Connection reset by peer", "сервер сбросил соединение"},
        {"Network dropped connection on reset", "сеть сбросила соединение"},
        {"Permission denied", "нет прав на соединение"},
        {"Out of resources", "не хватает системных ресурсов"},
        {"The address is not available", "адрес недоступен"},
        {"The address is protected", "адрес защищён"},
        {"The bound address is already in use", "адрес уже занят"},
        {"Temporary error", "временная ошибка сети"},
        {"Unable to write", "не удалось передать данные"},
        {"Network error", "ошибка сети"},
    };
    // The text may be the English one or its loaded translation, so both are compared; a text not
    // in the table falls through to the error's kind.
    for (const TReason &r : kReasons)
        if (text == QLatin1String(r.qt) ||
            text == QCoreApplication::translate("QNativeSocketEngine", r.qt))
            return QString::fromUtf8(r.ru);
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("сервер отказал в соединении");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("сервер закрыл соединение");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("сервер не найден");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("нет прав на соединение");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("не хватает системных ресурсов");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("время ожидания истекло");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("адрес уже занят");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("адрес недоступен");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("адрес этого вида не поддерживается");
    default:
        return QStringLiteral("ошибка сети (%1)").arg(int(error));
    }
}

QString ProtocolName(QSsl::SslProtocol protocol)
{
    switch (protocol) {
    case QSsl::TlsV1_3:
        return QStringLiteral("TLS 1.3");
    case QSsl::TlsV1_2:
        return QStringLiteral("TLS 1.2");
    default:
        return QStringLiteral("TLS");
    }
}

// Why the certificate authorities do not vouch for a certificate, in Russian.
QString CertificateReason(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
        return QStringLiteral("сертификат подписан самим сервером");
    // These five kinds come down to an issuer that is not trusted, so they share one text, which
    // StartTls then shows once.
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("его издатель неизвестен");
    case QSslError::CertificateExpired:
        return QStringLiteral("срок его действия истёк");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("срок его действия ещё не начался");
    case QSslError::HostNameMismatch:
        return QStringLiteral("он выдан другому имени сервера");
    case QSslError::CertificateRevoked:
        return QStringLiteral("он отозван");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("сервер не прислал сертификат");
    default:
        return QStringLiteral("ошибка проверки (%1)").arg(int(error.error()));
    }
}

// A failed handshake in Russian; the library's own words follow for the expert.
QString HandshakeFailure(QAbstractSocket::SocketError error, const QString &text)
{
    // Only an error of the handshake itself gets the wording about versions and ciphers; a server
    // that just hangs up is explained by SocketReason.
    if (error == QAbstractSocket::SslHandshakeFailedError)
        return QStringLiteral("Не удалось установить защищённое соединение: сервер и программа не "
                              "договорились о версии TLS или шифре (%1).")
            .arg(text);
    return QStringLiteral("Не удалось установить защищённое соединение: %1.")
        .arg(SocketReason(error, text));
}

/// Accepts the server's data connections of active mode as TLS-capable sockets.
class TSslListener : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    // The base class would make a plain QTcpSocket here, which SecureData could not cast.
    // Encryption does not start yet, since TakeDataSocket first checks who has connected.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

QString FirstLineOf(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

QHostAddress Plain(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}
} // namespace

/// Marks an operation in progress; a second one started from inside its wait is refused.
class TFtpClient::TBusy
{
public:
    explicit TBusy(TFtpClient *client)
        : m_client(client)
    {
        // A refused call throws before it changes anything, so the running operation keeps its
        // abort mark and its count. Past this check the mark can only be a leftover of an earlier
        // operation and is cleared.
        if (client->m_busy > 0)
            throw ETavrixError(QStringLiteral("The FTP connection is busy."));
        client->m_aborted = false;
        ++client->m_busy;
    }
    ~TBusy() { --m_client->m_busy; }

private:
    TFtpClient *m_client;
};

TFtpClient::TFtpClient(QObject *parent)
    : QObject(parent)
{}

TFtpClient::~TFtpClient()
{
    // CloseControl would otherwise emit Status and Disconnected from an object that is being
    // destroyed.
    blockSignals(true);
    CloseControl();
}

bool TFtpClient::Connected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

bool TFtpClient::Encrypted() const
{
    const auto *control = qobject_cast<const QSslSocket *>(m_control);
    return control && control->isEncrypted();
}

QByteArray TFtpClient::ToCp1251(const QString &text)
{
    const auto &table = Cp1251Table();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Each UTF-16 unit gives one byte: "Я" becomes 0xDF. A character that Windows-1251 lacks
        // becomes "?".
        if (c.unicode() < 0x80)
            out.append(static_cast<char>(c.unicode()));
        else
            out.append(table.value(c.unicode(), '?'));
    }
    return out;
}

QByteArray TFtpClient::EncodeName(const TFtpName &name) const
{
    if (!name.Wire.isEmpty())
        return name.Wire;
    // Any sign of UTF-8, from FEAT or from a line already received, outweighs Windows-1251 bytes
    // seen. With no sign of either, the name goes out as UTF-8. The guess concerns typed names
    // only, as a name with Wire has left above.
    const bool cp1251 = m_seen1251 && !m_utf8 && !m_seenUtf8;
    return cp1251 ? ToCp1251(name.Text) : name.Text.toUtf8();
}

QString TFtpClient::Scrub(QString text) const
{
    // Too short a password would blot out ordinary letters of the text.
    if (Password.size() >= 3)
        text.replace(Password, QStringLiteral("***"));
    return text;
}

void TFtpClient::Fail(const QString &text)
{
    // Error texts often quote the server, which may echo the password, hence the scrubbing. This
    // never returns, so callers need no exit after it.
    throw ETavrixError(Scrub(text));
}

void TFtpClient::CheckAborted()
{
    if (m_aborted)
        throw ETavrixError(kAborted);
}

void TFtpClient::WatchTraffic(QTcpSocket *socket)
{
    // Both directions on the control and the data socket restart the same clock. A long transfer
    // therefore does not count as silence just because the control connection is idle.
    connect(socket, &QIODevice::readyRead, this, [this] { m_sinceTraffic.restart(); });
    connect(socket, &QIODevice::bytesWritten, this, [this] { m_sinceTraffic.restart(); });
}

// Handles events until \a done holds. Throws on an abort, on a closed control connection, after \a
// timeoutMs (negative for no limit) and, with \a silence, after ReadTimeout without traffic. Any
// slot may run in here, Disconnect included, so m_control and m_data may be null afterwards;
// callers keep copies of the pointers they test.
void TFtpClient::WaitUntil(const std::function<bool()> &done, int timeoutMs, bool silence)
{
    QElapsedTimer clock;
    clock.start();
    // The tick wakes the wait at least every 50 ms, so an abort or a time-out is noticed even
    // when nothing arrives, and the window's events are handled all the while.
    QTimer tick;
    tick.setInterval(50);
    tick.start();
    // CloseControl raises the number, so a wait learns that its connection is gone even when a new
    // one has taken its place.
    const quint64 generation = m_generation;
    for (;;) {
        // The abort and the generation are looked at before \a done, which may test sockets that
        // were already closed and given up for deletion. The abort comes first, so a nested
        // Disconnect is reported as an abort.
        if (m_aborted)
            throw ETavrixError(kAborted);
        if (generation != m_generation)
            throw ETavrixError(kClosed);
        if (done())
            return;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            throw ETavrixError(QStringLiteral("Read timed out."));
        // A ReadTimeout of 0 or less switches this limit off.
        if (silence && ReadTimeout > 0 && m_sinceTraffic.isValid() &&
            m_sinceTraffic.elapsed() >= ReadTimeout) {
            // A late answer could no longer be told from the next one's.
            CloseControl();
            throw ETavrixError(kSilent);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TFtpClient::SendLine(const QByteArray &command, const QString &shown)
{
    // \a shown replaces the command in the trace, which is how PASS appears there without the
    // password.
    if (!Connected())
        Fail(QStringLiteral("Нет соединения с сервером."));
    emit Trace(QStringLiteral("<< ") + (shown.isEmpty() ? DecodeText(command) : shown));
    m_control->write(command + "\r\n");
    // The silence counts from the question on.
    m_sinceTraffic.restart();
}

QString TFtpClient::ReadLine(QByteArray *bytes)
{
    QTcpSocket *control = m_control;
    // The 2 makes room for CR and LF. The wait also ends on too many bytes without a line end,
    // which would otherwise pile up for as long as the server sends them.
    WaitUntil([&] {
        return control->canReadLine() || control->bytesAvailable() > MaxLineLength + 2 ||
               control->state() != QAbstractSocket::ConnectedState;
    });
    // A whole line is taken even from a connection that has closed meanwhile, so the server's last
    // words before hanging up are not lost.
    if (!control->canReadLine()) {
        if (control->bytesAvailable() > MaxLineLength + 2) {
            // The rest of the stream cannot be told from replies any more.
            CloseControl();
            Fail(QStringLiteral("Reply line too long (over %1 characters).").arg(MaxLineLength));
        }
        CloseControl();
        Fail(kClosed);
    }
    // The read is capped, so a line that comes back without its end was too long. One that just
    // fits the cap is measured again once CR and LF are off.
    QByteArray line = control->readLine(MaxLineLength + 3);
    if (!line.endsWith('\n')) {
        CloseControl();
        Fail(QStringLiteral("Reply line too long (over %1 characters).").arg(MaxLineLength));
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineLength) {
        CloseControl();
        Fail(QStringLiteral("Reply line too long (over %1 characters).").arg(MaxLineLength));
    }
    // Plain ASCII says nothing about the encoding. Any other line marks the server for EncodeName,
    // for the rest of the connection.
    if (!IsAscii(line))
        (IsValidUtf8(line) ? m_seenUtf8 : m_seen1251) = true;
    const QString text = DecodeText(line);
    if (bytes)
        *bytes = line;
    emit Trace(QStringLiteral(">> ") + Scrub(text));
    return text;
}

// Gathers one whole reply. A first line "230-..." opens a multi-line one, which ends at a line
// starting with "230 " or being just "230"; lines between may start with other codes and are kept
// whole. A first line without a code closes the connection, since replies could no longer be
// matched to commands.
TFtpClient::TReply TFtpClient::ReadReply()
{
    // Three digits, alone or before a space or hyphen: "220 Ready" gives 220, while "2200" and "22
    // x" give -1.
    auto codeOf = [](const QString &line) {
        if (line.size() < 3 || !line.at(0).isDigit() || !line.at(1).isDigit() ||
            !line.at(2).isDigit() ||
            !(line.size() == 3 || line.at(3) == QLatin1Char(' ') || line.at(3) == QLatin1Char('-')))
            return -1;
        return line.left(3).toInt();
    };
    for (;;) {
        TReply reply;
        const QString first = ReadLine(&reply.firstBytes);
        reply.code = codeOf(first);
        if (reply.code < 0) {
            CloseControl();
            Fail(QStringLiteral("Invalid reply from the server: ") + first.left(200));
        }
        // The text starts after the code and its separator. A bare "220" adds an empty text, so
        // the list of lines is never empty.
        reply.lines.append(first.mid(4));
        if (first.size() > 3 && first.at(3) == QLatin1Char('-')) {
            const QString end = first.left(3) + QLatin1Char(' ');
            for (;;) {
                if (reply.lines.size() >= MaxReplyLines) {
                    // An endless reply would take all memory; nothing after it can be trusted.
                    CloseControl();
                    Fail(QStringLiteral("Reply too long (over %1 lines).").arg(MaxReplyLines));
                }
                const QString line = ReadLine();
                if (line.startsWith(end) || line == first.left(3)) {
                    reply.lines.append(line.mid(4));
                    break;
                }
                reply.lines.append(line);
            }
        }
        // What follows an ABOR (225, or 426 and 226) answers no command of ours.
        if (m_abortRepliesPending) {
            if (reply.code == 225 || reply.code == 226 || reply.code == 426)
                continue;
            // The first other code answers the command sent since, so the skipping ends here and a
            // later 226 counts as a reply again.
            m_abortRepliesPending = false;
        }
        return reply;
    }
}

TFtpClient::TReply TFtpClient::Command(const QByteArray &command, const QString &shown)
{
    SendLine(command, shown);
    return ReadReply();
}

// Passes the reply on when its code is accepted, else throws with the server's code and text. A
// number below 10 stands for a whole class: {2} takes 226 and 250, {200} takes 200 alone.
TFtpClient::TReply TFtpClient::Expect(const TReply &reply, std::initializer_list<int> ok)
{
    for (const int code : ok)
        if (reply.code == code || (code < 10 && reply.code / 100 == code))
            return reply;
    Fail(QString::number(reply.code) + QLatin1Char(' ') + reply.Text());
    return reply;
}

// Drops the data connection and the listening port at once, with whatever is still unsent.
// Deletion is deferred because this can run inside one of their signals, or while a wait further
// out still holds the pointer.
void TFtpClient::CloseData()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    if (m_data) {
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
}

void TFtpClient::CloseControl()
{
    CloseData();
    if (!m_control)
        return;
    QTcpSocket *control = m_control;
    // The member is cleared and the generation raised before the socket is aborted, so code run
    // from here on finds the session gone. Cutting the socket's signals keeps its own disconnected
    // signal from coming back here.
    m_control = nullptr;
    ++m_generation;
    control->disconnect(this);
    control->abort();
    control->deleteLater();
    // Only a connection that once stood is announced as lost; failed tries in Connect's address
    // loop stay silent. The flag falls before the signals, so a slot that closes again causes no
    // second announcement.
    if (m_everConnected) {
        m_everConnected = false;
        emit Status(QStringLiteral("Disconnected."));
        emit Disconnected();
    }
}

// Resolves the name, connects, reads the greeting, takes up TLS, logs in, and then settles data
// protection, transfer type and UTF-8. This order matters: TLS comes before the name and password,
// and PROT needs the encrypted control connection.
void TFtpClient::Connect()
{
    if (Connected())
        Fail(QStringLiteral("Already connected."));
    TBusy busy(this);
    CloseControl();
    // What was learnt about an earlier server says nothing about this one, so the findings start
    // afresh.
    m_utf8 = false;
    m_listing1251 = false;
    m_seen1251 = false;
    m_seenUtf8 = false;
    m_noRename = false;
    m_abortRepliesPending = false;
    m_protP = false;

    emit Status(QStringLiteral("Resolving hostname %1.").arg(Host));
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(Host)) {
        addresses.append(literal);
    } else {
        bool done = false;
        QHostInfo info;
        const int id = QHostInfo::lookupHost(Host, this, [&](const QHostInfo &result) {
            info = result;
            done = true;
        });
        try {
            // No traffic exists yet whose silence could be measured, so the connect time-out alone
            // limits this wait.
            WaitUntil([&] { return done; }, ConnectTimeout, false);
        } catch (...) {
            // The callback writes to locals of this method, so a lookup still running must be
            // cancelled before the exception leaves their scope.
            QHostInfo::abortHostLookup(id);
            throw;
        }
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            Fail(QStringLiteral("Сервер %1 не найден.").arg(Host));
        addresses = info.addresses();
    }
    emit Status(QStringLiteral("Connecting to %1.").arg(Host));
    // Each address of the name in turn: "localhost" may be refused on 127.0.0.1 and served
    // on ::1.
    QString reason;
    for (const QHostAddress &address : addresses) {
        CloseControl();
        // A socket that can take up TLS when the server offers it.
        m_control = new QSslSocket(this);
        QTcpSocket *control = m_control;
        m_control->connectToHost(address, static_cast<quint16>(Port));
        try {
            WaitUntil(
                [&] {
                    return control->state() == QAbstractSocket::ConnectedState ||
                           control->state() == QAbstractSocket::UnconnectedState;
                },
                ConnectTimeout, false);
        } catch (const ETavrixError &) {
            // A time-out and an abort arrive as the same exception type. With the socket still
            // there and no abort mark it was a time-out, and the next address gets its turn;
            // otherwise the whole attempt ends. This is worked out before CloseControl clears the
            // member.
            const bool timedOut = m_control && !m_aborted;
            CloseControl();
            if (!timedOut)
                throw;
            reason = QStringLiteral("Нет соединения с сервером: время ожидания истекло.");
            continue;
        }
        if (control->state() == QAbstractSocket::ConnectedState)
            break;
        reason = QStringLiteral("Нет соединения с сервером: ") +
                 SocketReason(control->error(), control->errorString()) + QLatin1Char('.');
        CloseControl();
    }
    // A socket is left only when some address answered; otherwise the reason is that of the last
    // address tried.
    if (!m_control)
        Fail(reason);
    m_everConnected = true;
    WatchTraffic(m_control);
    // The greeting is awaited from the connection on.
    m_sinceTraffic.restart();
    // A connection that the server drops while nothing waits still has to reach the page.
    connect(m_control, &QTcpSocket::disconnected, this, [this] {
        // During an operation the wait in progress notices the closed state itself. Closing here
        // would take away replies that are buffered but not yet read.
        if (!Busy())
            CloseControl();
    });
    emit Status(QStringLiteral("Connected."));
    try {
        TReply greeting = ReadReply();
        // 120 announces a delay, and the real greeting follows it.
        if (greeting.code == 120)
            greeting = ReadReply();
        Expect(greeting, {220});
        SecureControl();
        TReply user = Command("USER " + Username.toUtf8());
        // A server that lets the user in on the name alone answers 230 at once, and no password is
        // sent.
        if (user.code == 331 || user.code == 332)
            user = Command("PASS " + Password.toUtf8(), QStringLiteral("PASS ***"));
        Expect(user, {230, 202});
        if (Encrypted()) {
            // PROT is accepted only after PBSZ, whose size is 0 under TLS.
            Expect(Command("PBSZ 0"), {200});
            const TReply prot = Command("PROT P");
            // Decides whether later data connections are made as TLS sockets. A refusal ends the
            // login when TLS is required, and otherwise only raises a message.
            m_protP = prot.code == 200;
            if (!m_protP && TlsMode == tmRequired)
                Fail(QStringLiteral("Сервер не шифрует передачу данных (PROT P: %1 %2).")
                         .arg(prot.code)
                         .arg(prot.Text()));
            if (!m_protP)
                emit Security(QStringLiteral("Сервер не шифрует передачу данных (PROT P: %1 %2): "
                                             "файлы и списки идут открытым текстом.")
                                  .arg(prot.code)
                                  .arg(FirstLineOf(prot.Text())));
        }
        // Sent at each login, because SetTransferType without a connection merely notes the type.
        SendLine(m_type == ftASCII ? "TYPE A" : "TYPE I");
        Expect(ReadReply(), {200});
        // Some servers refuse SYST; the login stands all the same.
        Command("SYST");
        // Asked again for its UTF8 line; the FEAT in SecureControl was searched for AUTH only.
        const TReply feat = Command("FEAT");
        if (feat.code == 211) {
            for (const QString &line : feat.lines)
                if (line.trimmed().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
                    m_utf8 = true;
        }
        // Servers that list UTF8 and then answer 501 still speak it.
        if (m_utf8)
            Command("OPTS UTF8 ON");
    } catch (...) {
        // A login that fails half-way leaves no open connection behind, whatever was thrown.
        CloseControl();
        throw;
    }
    emit Status(QStringLiteral("Connection established"));
}

// Under tmWhenOffered, AUTH TLS is sent only if FEAT lists it, and a refusal leaves the login in
// the clear with a Security message. Under tmRequired it is tried without an offer too, since a
// server may support it unlisted, and a refusal ends the login before any password is sent.
void TFtpClient::SecureControl()
{
    // Before USER: the password goes only over the encrypted connection.
    bool offered = false;
    const TReply feat = Command("FEAT");
    if (feat.code == 211)
        for (const QString &line : feat.lines) {
            // Servers differ in case and in how they list the kinds: " auth ssl;tls" becomes "AUTH
            // SSL;TLS" and counts as an offer.
            const QString feature = line.trimmed().toUpper();
            if (feature.startsWith(QLatin1String("AUTH")) && feature.contains(QLatin1String("TLS")))
                offered = true;
        }
    if (!offered && TlsMode == tmWhenOffered) {
        emit Security(
            QStringLiteral("Сервер не предлагает TLS: имя и пароль передаются открытым текстом."));
        return;
    }
    const TReply auth = Command("AUTH TLS");
    if (auth.code != 234) {
        const QString refusal =
            QString::number(auth.code) + QLatin1Char(' ') + FirstLineOf(auth.Text());
        if (TlsMode == tmRequired) {
            CloseControl();
            Fail(QStringLiteral("Сервер не поддерживает TLS (AUTH TLS: %1): вход по ftps:// "
                                "невозможен, пароль не отправлен.")
                     .arg(refusal));
        }
        emit Security(QStringLiteral("Сервер отказал в TLS (%1): имя и пароль передаются "
                                     "открытым текстом.")
                          .arg(refusal));
        return;
    }
    // After 234 the next bytes on this socket belong to the handshake, so no command may come in
    // between.
    StartTls();
}

// Encrypts the control connection and settles whether its certificate is accepted. One that the
// authorities vouch for goes straight through. Otherwise the handshake pauses and the fingerprint
// decides: the remembered one goes on, a different one ends the login, and an unknown one is put
// to the user. Every refusal throws, which keeps Connect from reaching USER.
void TFtpClient::StartTls()
{
    // Connect makes each control socket a QSslSocket, so the cast holds.
    auto *control = static_cast<QSslSocket *>(m_control);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!ExtraCaCertificates.isEmpty())
        config.addCaCertificates(ExtraCaCertificates);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The session is kept so that the data connections resume it: vsftpd and ProFTPD
    // refuse a data connection of another session.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    control->setSslConfiguration(config);
    // The socket was connected to a bare address, so the name that the certificate must match has
    // to be given here.
    control->setPeerVerifyName(Host);
    // On a certificate nobody vouches for the handshake waits for the user's answer.
    control->setPauseMode(QAbstractSocket::PauseOnSslErrors);
    QList<QSslError> errors;
    bool paused = false;
    const QMetaObject::Connection watch =
        connect(control, &QSslSocket::sslErrors, this, [&](const QList<QSslError> &found) {
            errors = found;
            paused = true;
        });
    // The slot writes to locals of this method, so it must be cut on every way out, exceptions
    // included.
    const auto unwatch = qScopeGuard([&] { disconnect(watch); });
    control->startClientEncryption();
    auto settled = [&] {
        return control->isEncrypted() || paused ||
               control->state() != QAbstractSocket::ConnectedState;
    };
    auto failed = [&] {
        // The error is read before CloseControl aborts the socket and gives it up.
        const QString text = HandshakeFailure(control->error(), control->errorString());
        CloseControl();
        Fail(text);
    };
    WaitUntil(settled);
    QString trust = QStringLiteral("сертификат проверен");
    if (paused && !control->isEncrypted()) {
        // Where the socket holds no peer certificate yet, the one that came with the first error
        // is used.
        const QSslCertificate certificate = control->peerCertificate().isNull()
                                                ? errors.value(0).certificate()
                                                : control->peerCertificate();
        const QString fingerprint = FtpKnownHosts::Fingerprint(certificate.toDer());
        const QString name = FtpKnownHosts::Name(Host, Port);
        const QString known = FtpKnownHosts::Lookup(name);
        if (known == fingerprint) {
            trust = QStringLiteral("сертификат известен, SHA-256 %1").arg(fingerprint);
        } else if (!known.isEmpty()) {
            // A changed certificate is not put to the user as a question. The old line has to
            // leave the file by hand before a new certificate can be accepted.
            CloseControl();
            Fail(QStringLiteral(
                     "ВНИМАНИЕ: сертификат сервера %1 изменился! Запомнен SHA-256 отпечаток %2, "
                     "сервер показал %3. Возможно, соединение перехвачено; вход прерван, пароль "
                     "не отправлен. Если сервер действительно сменил сертификат, удалите строку "
                     "«%1» из %4.")
                     .arg(name, known, fingerprint, FtpKnownHosts::File()));
        } else {
            QStringList reasons;
            // One flaw often raises several errors: a missing local issuer and an unverifiable
            // first certificate give the same text, which is listed once.
            for (const QSslError &error : errors) {
                const QString reason = CertificateReason(error);
                if (!reasons.contains(reason))
                    reasons.append(reason);
            }
            const QString question =
                QStringLiteral("Сертификат сервера %1 не проверен: %2, SHA-256 отпечаток %3; "
                               "доверять?")
                    .arg(name, reasons.join(QStringLiteral(", ")), fingerprint);
            // Without a TrustCertificate callback the answer is no.
            const bool trusted = TrustCertificate && TrustCertificate(question);
            // The user's thinking is no silence of the server.
            m_sinceTraffic.restart();
            if (!trusted) {
                CloseControl();
                Fail(QStringLiteral("Сертификат сервера %1 не принят: вход прерван, пароль не "
                                    "отправлен.")
                         .arg(name));
            }
            // A connection lost while the question stood open ends here, before the fingerprint is
            // stored.
            if (!Connected())
                failed();
            try {
                FtpKnownHosts::Remember(name, fingerprint);
                trust = QStringLiteral("сертификат принят, SHA-256 %1").arg(fingerprint);
            } catch (const ETavrixError &error) {
                // A file that cannot be written does not stop this login, but the question will
                // come again at the next one.
                trust = QStringLiteral("сертификат принят на этот раз, не запомнен: %1")
                            .arg(error.Message());
            }
        }
        // The errors must be ignored before the handshake resumes, or it would fail on them. Only
        // those collected above are let through.
        control->ignoreSslErrors(errors);
        control->resume();
        WaitUntil([&] {
            return control->isEncrypted() || control->state() != QAbstractSocket::ConnectedState;
        });
    }
    if (!control->isEncrypted())
        failed();
    emit Security(ProtocolName(control->sessionProtocol()) + QStringLiteral(", ") + trust);
}

void TFtpClient::SecureData(QTcpSocket *socket)
{
    auto *data = static_cast<QSslSocket *>(socket);
    const auto *control = static_cast<QSslSocket *>(m_control);
    // The control connection's configuration holds its session, which the data one resumes.
    data->setSslConfiguration(control->sslConfiguration());
    data->setPeerVerifyName(Host);
    // The data connection must show the certificate the control connection showed.
    const QSslCertificate expected = control->peerCertificate();
    // Flaws accepted on the control connection are reported anew on this socket. They are ignored
    // only for that same certificate; otherwise the handshake fails and the socket closes, which
    // the waits in Transfer notice.
    connect(data, &QSslSocket::sslErrors, data, [data, expected](const QList<QSslError> &errors) {
        if (data->peerCertificate() == expected)
            data->ignoreSslErrors(errors);
    });
    // Returns at once. The handshake runs during the waits of Transfer, and data written before
    // its end is queued by the socket.
    data->startClientEncryption();
}

// Ends the session in one of three ways. During Connect's name lookup it only marks the abort.
// Inside another operation it sends QUIT, reads nothing and closes. When idle it waits for 221,
// but no longer than QuitTimeout.
void TFtpClient::Disconnect()
{
    if (!m_control) {
        // A Connect still looking the name up stops there.
        if (Busy())
            m_aborted = true;
        return;
    }
    emit Status(QStringLiteral("Disconnecting."));
    if (Busy()) {
        // An outer wait owns the replies; it is told by the closed connection.
        if (Connected())
            SendLine("QUIT");
        m_aborted = true;
        CloseControl();
        return;
    }
    TBusy busy(this);
    if (Connected()) {
        try {
            SendLine("QUIT");
            QTcpSocket *control = m_control;
            QElapsedTimer clock;
            clock.start();
            // QUIT's answer, after whatever an earlier ABOR left, within the bounded wait.
            for (;;) {
                // The time left is worked out anew for each line, so a server that keeps talking
                // cannot stretch the total. It must not reach WaitUntil as a negative number,
                // which would mean no limit.
                const int left = QuitTimeout - static_cast<int>(clock.elapsed());
                if (left <= 0)
                    break;
                WaitUntil(
                    [&] {
                        return control->canReadLine() ||
                               control->state() != QAbstractSocket::ConnectedState;
                    },
                    left);
                if (!control->canReadLine())
                    break;
                const QString line = ReadLine();
                if (line.startsWith(QLatin1String("221")))
                    break;
            }
        } catch (const ETavrixError &) {
            // The connection closes all the same.
        }
    }
    CloseControl();
}

// Waits for nothing. It sends ABOR, has ReadReply skip the answers to it, and drops the data
// connection, while the control connection stays open. A running operation throws when its wait
// next looks at the mark.
void TFtpClient::Abort()
{
    if (!m_control) {
        if (Busy())
            m_aborted = true;
        return;
    }
    if (Connected()) {
        SendLine("ABOR");
        m_abortRepliesPending = true;
    }
    CloseData();
    if (Busy())
        m_aborted = true;
}

void TFtpClient::SetTransferType(TTransferType type)
{
    if (type == m_type)
        return;
    // The type is noted only after the server has agreed; on a refusal Expect throws and the old
    // one stands, as it does on the server.
    if (Connected()) {
        TBusy busy(this);
        Expect(Command(type == ftASCII ? "TYPE A" : "TYPE I"), {200});
    }
    m_type = type;
}

QString TFtpClient::RetrieveCurrentDir()
{
    return RetrieveCurrentDirName().Text;
}

TFtpName TFtpClient::RetrieveCurrentDirName()
{
    TBusy busy(this);
    const TReply reply = Expect(Command("PWD"), {257});
    // The folder is quoted, a quote inside it doubled: 257 "/say ""hi""" is "/say "hi"".
    const QByteArray &first = reply.firstBytes;
    qsizetype i = first.indexOf('"');
    if (i < 0)
        Fail(QStringLiteral("257 ") + reply.lines.constFirst());
    QByteArray folder;
    // Works on the raw bytes, so the name can be kept just as sent. A reply that ends before the
    // closing quote is shown whole as the error.
    for (++i;; ++i) {
        if (i >= first.size())
            Fail(QStringLiteral("257 ") + reply.lines.constFirst());
        if (first.at(i) != '"') {
            folder += first.at(i);
        } else if (i + 1 < first.size() && first.at(i + 1) == '"') {
            folder += '"';
            ++i;
        } else {
            break;
        }
    }
    // The bytes travel with the decoded text, so a later CWD to this folder can send what the
    // server itself named.
    return TFtpName(DecodeText(folder), folder);
}

void TFtpClient::ChangeDir(const TFtpName &folder)
{
    TBusy busy(this);
    // Any 2xx will do, as servers answer CWD with 200 or with 250.
    Expect(Command("CWD " + EncodeName(folder)), {2});
}

void TFtpClient::Delete(const TFtpName &name)
{
    TBusy busy(this);
    Expect(Command("DELE " + EncodeName(name)), {2});
}

void TFtpClient::RemoveDir(const TFtpName &name)
{
    TBusy busy(this);
    Expect(Command("RMD " + EncodeName(name)), {2});
}

void TFtpClient::MakeDir(const TFtpName &name)
{
    TBusy busy(this);
    Expect(Command("MKD " + EncodeName(name)), {2});
}

QStringList TFtpClient::List()
{
    QStringList lines;
    for (const QByteArray &line : ListBytes())
        lines.append(DecodeText(line));
    return lines;
}

QList<QByteArray> TFtpClient::ListBytes()
{
    TBusy busy(this);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The size is unknown, hence -1. The listing is held whole in memory, so its length is
    // limited.
    Transfer("LIST", &buffer, nullptr, -1, MaxListingSize);
    QList<QByteArray> lines;
    bool cp1251 = false;
    for (QByteArray line : buffer.data().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (!IsAscii(line))
            (IsValidUtf8(line) ? m_seenUtf8 : cp1251) = true;
        lines.append(line);
    }
    // The first flag speaks of the latest listing only; the second stays set for the whole
    // connection and steers EncodeName.
    m_listing1251 = cp1251;
    m_seen1251 = m_seen1251 || cp1251;
    return lines;
}

void TFtpClient::Get(const TFtpName &name, const QString &localPath, qint64 listedSize)
{
    TBusy busy(this);
    TPartFile file(localPath);
    if (!file.Open())
        Fail(QStringLiteral("Cannot create file \"%1\". %2")
                 .arg(DisplayName(localPath), file.OpenError()));
    // A failed or cut-off transfer throws here, so Commit below sees only a complete file.
    Transfer("RETR " + EncodeName(name), &file, nullptr, listedSize);
    QString reason;
    if (!file.ReplacesBigFile()) {
        reason = file.Commit();
    } else {
        // Replacing a big old file frees its blocks, which takes a tenth of a second and more:
        // the window goes on meanwhile, woken by the commit's end. The file is complete, so an
        // abort no longer stops this.
        std::atomic<bool> committed = false;
        // The thread uses locals by reference and must be joined before this method ends. It
        // writes the reason before it sets the flag, and the reason is read after the join, so the
        // two threads never touch it together. The empty queued call wakes the event loop, which
        // could otherwise sleep on with the flag already set.
        std::thread commit([&] {
            reason = file.Commit();
            committed = true;
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
        });
        while (!committed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        commit.join();
    }
    if (!reason.isEmpty())
        Fail(QStringLiteral("Cannot create file \"%1\". %2").arg(DisplayName(localPath), reason));
    emit AfterGet();
}

// Gives a hidden name in the target's own folder: "/pub/a.txt" becomes
// "/pub/.a.txt.part-0012abcd". Without a slash the index is -1, the folder part is empty, and the
// name alone is changed. The random number keeps two uploads of one file apart.
QByteArray TFtpClient::PartName(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) +
           QStringLiteral(".part-%1")
               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
               .toLatin1();
}

// Uploads under a temporary name and renames with RNFR and RNTO. When the server refuses that name
// with 550 to 553, or refuses the rename, the file is sent straight to its own name instead. Other
// failures throw.
void TFtpClient::Put(const QString &localPath, const TFtpName &name)
{
    TBusy busy(this);
    QFile file;
    if (!NativeOpenRead(file, localPath))
        Fail(QStringLiteral("Cannot open file \"%1\". %2")
                 .arg(DisplayName(localPath), SystemErrorText(errno)));
    const QByteArray target = EncodeName(name);
    // An earlier upload on this connection found that the server has no rename, so the detour is
    // left out.
    if (m_noRename) {
        Transfer("STOR " + target, nullptr, &file, file.size());
        return;
    }
    // The file goes up under a temporary name and takes its own only when whole: a cut-off
    // upload leaves the old file on the server as it was.
    const QByteArray part = PartName(target);
    QString refusal;
    try {
        Transfer("STOR " + part, nullptr, &file, file.size());
    } catch (const ETavrixError &error) {
        if (!Connected() || m_aborted)
            throw;
        // A server that forbids such names (hidden files, say) still takes the file in place.
        if (m_refusedCode < 550 || m_refusedCode > 553) {
            // Our partial goes, while the connection allows it.
            if (m_refusedCode == 0) {
                // STOR was not refused, so a part of the file may already lie on the server.
                try {
                    Command("DELE " + part);
                } catch (const ETavrixError &) {
                    // The upload's own error is the one to show.
                }
            }
            throw;
        }
        emit Status(Scrub(QStringLiteral("Сервер не принял временное имя (%1): файл "
                                         "загружается прямо под своим именем")
                              .arg(FirstLineOf(error.Message()))));
    }
    // Zero means that the upload under the temporary name is complete. Otherwise the name was
    // refused and there is nothing to rename.
    if (m_refusedCode == 0) {
        const TReply from = Command("RNFR " + part);
        if (from.code == 350) {
            const TReply to = Command("RNTO " + target);
            if (to.code / 100 == 2)
                return;
            refusal = QString::number(to.code) + QLatin1Char(' ') + to.Text();
        } else {
            // 500, 502 and 504 mean that the command itself is not available. A code such as 550
            // concerns this file only, and the next upload tries the rename again.
            refusal = QString::number(from.code) + QLatin1Char(' ') + from.Text();
            // A server without RNFR is not asked again on this connection.
            m_noRename = from.code == 500 || from.code == 502 || from.code == 504;
        }
        // Clears away the copy under the temporary name. Its reply is not checked, because the
        // direct upload follows either way.
        Command("DELE " + part);
        emit Status(Scrub(QStringLiteral("Сервер не переименовал загруженный файл (%1): файл "
                                         "загружается прямо под своим именем")
                              .arg(FirstLineOf(refusal))));
    }
    // A completed first upload left the file at its end, and without going back the second would
    // send nothing.
    file.seek(0);
    Transfer("STOR " + target, nullptr, &file, file.size());
}

// Prepares the data connection before the transfer command is sent. In passive mode m_data is
// connected on return, though its handshake may still be running. In active mode only m_listener
// is set, and TakeDataSocket fetches the connection later.
void TFtpClient::OpenDataPort()
{
    CloseData();
    const QHostAddress peer = Plain(m_control->peerAddress());
    if (Passive) {
        // EPSV comes first because its reply names just a port and so serves IPv4 and IPv6 alike.
        // A refusal or an unreadable reply leaves the port at 0 and leads to PASV.
        TReply reply = Command("EPSV");
        quint16 port = 0;
        if (reply.code == 229) {
            // The delimiter may be any character but a digit, and must be the same throughout:
            // "(|||5001|)" gives the port 5001.
            static const QRegularExpression re(QStringLiteral("\\(([^\\d])\\1\\1(\\d+)\\1\\)"));
            const auto m = re.match(reply.Text());
            if (m.hasMatch())
                port = static_cast<quint16>(m.captured(2).toUInt());
        }
        if (port == 0) {
            reply = Expect(Command("PASV"), {227});
            static const QRegularExpression re(
                QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            const auto m = re.match(reply.Text());
            if (!m.hasMatch())
                Fail(QStringLiteral("Invalid PASV reply: ") + reply.Text());
            // The port comes as two bytes, the high one first: "127,0,0,1,19,137" gives 19 * 256 +
            // 137 = 5001.
            port = static_cast<quint16>(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
        }
        // The data connection goes to the server we are talking to, whatever address a
        // PASV reply names: anything else would let a server aim us at a third host.
        m_data = m_protP ? new QSslSocket(this) : new QTcpSocket(this);
        QTcpSocket *data = m_data;
        data->connectToHost(peer, port);
        WaitUntil(
            [&] {
                return data->state() == QAbstractSocket::ConnectedState ||
                       data->state() == QAbstractSocket::UnconnectedState;
            },
            ConnectTimeout, false);
        if (data->state() != QAbstractSocket::ConnectedState)
            Fail(QStringLiteral("Нет соединения для передачи данных: ") +
                 SocketReason(data->error(), data->errorString()) + QLatin1Char('.'));
        // The handshake is started but not awaited: a server may begin its side only after the
        // transfer command, which has not been sent yet.
        if (m_protP)
            SecureData(data);
        WatchTraffic(data);
        m_sinceTraffic.restart();
        return;
    }
    // The server already reaches this address over the control connection. Port 0 lets the system
    // choose a free one.
    const QHostAddress local = Plain(m_control->localAddress());
    m_listener = m_protP ? new TSslListener(this) : new QTcpServer(this);
    if (!m_listener->listen(local, 0))
        Fail(QStringLiteral("Не удалось открыть порт для передачи данных: ") +
             SocketReason(m_listener->serverError(), m_listener->errorString()) + QLatin1Char('.'));
    const quint16 port = m_listener->serverPort();
    if (local.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = local.toIPv4Address();
        // The reverse of the PASV sum: port 5001 goes out as 19,137.
        const QString arg = QStringLiteral("%1,%2,%3,%4,%5,%6")
                                .arg(a >> 24)
                                .arg((a >> 16) & 255)
                                .arg((a >> 8) & 255)
                                .arg(a & 255)
                                .arg(port >> 8)
                                .arg(port & 255);
        Expect(Command("PORT " + arg.toLatin1()), {200});
    } else {
        // PORT has room for an IPv4 address only. EPRT names the family, 2 for IPv6, as in
        // "|2|::1|5001|".
        Expect(Command("EPRT |2|" + local.toString().toLatin1() + '|' + QByteArray::number(port) +
                       '|'),
               {200});
    }
}

// Returns the first waiting connection that comes from the server's address, with TLS started
// where agreed, or null when there is none. Connections from elsewhere are dropped on the way.
QTcpSocket *TFtpClient::TakeDataSocket()
{
    const QHostAddress peer = Plain(m_control->peerAddress());
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        // Only the server itself may deliver the data.
        if (Plain(socket->peerAddress()) == peer) {
            // This only stops further connections. The listener still owns the socket as its
            // child, so it must live until CloseData gives up both.
            m_listener->close();
            if (m_protP)
                SecureData(socket);
            WatchTraffic(socket);
            m_sinceTraffic.restart();
            return socket;
        }
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}

// Carries one listing, download or upload: data port, command, 1xx reply, data, close, final
// reply. A \a sink means receiving, otherwise \a source is sent. \a maximum only feeds the
// progress display, and a \a limit of 0 or more caps the bytes received. Returning means that the
// server confirmed with 2xx and the sizes that could be checked agree.
void TFtpClient::Transfer(
    const QByteArray &command, QIODevice *sink, QIODevice *source, qint64 maximum, qint64 limit)
{
    if (!Connected())
        Fail(QStringLiteral("Нет соединения с сервером."));
    const int mode = sink ? wmRead : wmWrite;
    // Put reads this after a failure: any other value is the code with which the server refused
    // the command itself.
    m_refusedCode = 0;
    OpenDataPort();
    SendLine(command);
    QTcpSocket *control = m_control;
    // Active mode: the server may connect before or after its preliminary reply.
    TReply first;
    bool haveFirst = false;
    // Passive mode has set m_data already and skips this loop.
    while (!m_data) {
        WaitUntil([&] {
            return control->canReadLine() || (m_listener && m_listener->hasPendingConnections()) ||
                   control->state() != QAbstractSocket::ConnectedState;
        });
        m_data = TakeDataSocket();
        if (!m_data && !haveFirst) {
            first = ReadReply();
            haveFirst = true;
            if (first.code / 100 != 1) {
                // No data will follow a refusal, so the port is closed and the code kept before
                // Expect throws.
                CloseData();
                m_refusedCode = first.code;
                Expect(first, {1});
            }
        }
    }
    if (!haveFirst) {
        // The preliminary reply is still owed, in passive mode or when the connection came before
        // it. It must be read now, or it would pass for the final one.
        first = ReadReply();
        if (first.code / 100 != 1) {
            CloseData();
            m_refusedCode = first.code;
            Expect(first, {1});
        }
    }
    // A reply like "150 Opening data connection for a.zip (1234 bytes)" announces 1234, which
    // replaces the listed size in the progress display. An announced 0 does not, yet it still
    // counts in the check at the end.
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+) bytes\\)"));
    qint64 announced = -1;
    if (const auto m = sizeRe.match(first.Text()); m.hasMatch())
        announced = m.captured(1).toLongLong();
    if (announced > 0)
        maximum = announced;

    emit Status(QStringLiteral("Starting FTP transfer"));
    emit WorkBegin(mode, maximum);
    qint64 count = 0;
    QElapsedTimer sinceWork;
    sinceWork.start();
    auto report = [&](bool force) {
        if (force || sinceWork.elapsed() >= kWorkInterval) {
            emit Work(mode, count);
            sinceWork.restart();
        }
    };
    QTcpSocket *data = m_data;
    // A TLS server that ends the session with close_notify may wait for our close before it
    // closes (vsftpd): the socket reports the end as an error and stays connected.
    bool sessionEnded = false;
    QMetaObject::Connection endWatch;
    if (qobject_cast<QSslSocket *>(data))
        endWatch = connect(data, &QAbstractSocket::errorOccurred, data,
                           [&sessionEnded](QAbstractSocket::SocketError error) {
                               if (error == QAbstractSocket::RemoteHostClosedError)
                                   sessionEnded = true;
                           });
    // The slot refers to a local flag and must not outlive it. For a plain socket there is no
    // connection, and the disconnect does nothing.
    const auto unwatch = qScopeGuard([&] { disconnect(endWatch); });
    auto ended = [&] { return sessionEnded || data->state() != QAbstractSocket::ConnectedState; };
    try {
        if (sink) {
            for (;;) {
                // Bytes may still be buffered after the connection has ended, so the loop stops
                // only when it has ended and nothing is left to read.
                WaitUntil([&] { return data->bytesAvailable() > 0 || ended(); });
                const QByteArray chunk = data->readAll();
                if (limit >= 0 && count + chunk.size() > limit) {
                    // An endless listing would take all memory.
                    CloseControl();
                    Fail(QStringLiteral("Listing too long (over %1 MiB).").arg(limit >> 20));
                }
                if (!chunk.isEmpty()) {
                    if (sink->write(chunk) != chunk.size()) {
                        const QString reason = sink->errorString();
                        // Tells the server to stop but keeps the control connection. Abort also
                        // sets the mark, which is cleared because the failed write, not the user,
                        // ended the transfer.
                        Abort();
                        m_aborted = false;
                        Fail(QStringLiteral("Cannot write the file: ") + reason);
                    }
                    count += chunk.size();
                    report(false);
                }
                if (ended() && data->bytesAvailable() == 0)
                    break;
            }
        } else {
            qint64 queued = 0;
            bool atEnd = false;
            while (!atEnd) {
                // Waiting for room in the queue also lets the event loop send what is in it.
                WaitUntil([&] {
                    return data->bytesToWrite() < kSendAhead ||
                           data->state() != QAbstractSocket::ConnectedState;
                });
                if (data->state() != QAbstractSocket::ConnectedState)
                    break;
                const QByteArray chunk = source->read(kChunk);
                // A failed read looks like the end of the file here; the comparison with the
                // file's size after the final reply tells them apart.
                if (chunk.isEmpty()) {
                    atEnd = true;
                } else {
                    data->write(chunk);
                    queued += chunk.size();
                }
                // What still waits in the socket is not counted as sent: 3 MiB queued with 1 MiB
                // waiting reports 2 MiB.
                count = queued - data->bytesToWrite();
                report(false);
            }
            WaitUntil([&] {
                return data->bytesToWrite() == 0 ||
                       data->state() != QAbstractSocket::ConnectedState;
            });
            // An empty file is written before the handshake ends; closing then would cut it.
            if (auto *ssl = qobject_cast<QSslSocket *>(data))
                WaitUntil([&] {
                    return (ssl->isEncrypted() && ssl->encryptedBytesToWrite() == 0) ||
                           data->state() != QAbstractSocket::ConnectedState;
                });
            count = queued - data->bytesToWrite();
            // A TLS server may still send records of its own (session tickets): a close with
            // them unread resets the connection, and the server loses what it has not read
            // yet. A copy of the socket keeps it open after the close_notify, so only the
            // sending half closes, and the server's close ends it.
            const int kept =
                qobject_cast<QSslSocket *>(data) && data->state() == QAbstractSocket::ConnectedState
                    ? ::fcntl(int(data->socketDescriptor()), F_DUPFD_CLOEXEC, 0)
                    : -1;
            // The waits below may throw, and the copied descriptor belongs to no socket object
            // that would close it.
            const auto closeKept = qScopeGuard([kept] {
                if (kept >= 0)
                    ::close(kept);
            });
            data->disconnectFromHost();
            WaitUntil([&] { return data->state() == QAbstractSocket::UnconnectedState; });
            if (kept >= 0) {
                ::shutdown(kept, SHUT_WR);
                // Reads and drops what the server still sends, until it closes (0) or a real error
                // comes. No signal watches this copy, so the read does not block, and with nothing
                // there the wait's tick tries again within 50 ms.
                WaitUntil([&] {
                    char buffer[4096];
                    for (;;) {
                        const ssize_t n = ::recv(kept, buffer, sizeof buffer, MSG_DONTWAIT);
                        if (n > 0)
                            continue;
                        return n == 0 ||
                               (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                    }
                });
            }
        }
        report(true);
        // After a close_notify the socket may still be open. It is closed before the final reply
        // is awaited, because the server may hold that reply back until then.
        CloseData();
        const TReply last = ReadReply();
        Expect(last, {2});
        // Compared in binary type only, since ASCII type may change line ends and with them the
        // count.
        if (sink && announced >= 0 && m_type == ftBinary && count != announced)
            Fail(QStringLiteral("Transfer incomplete: %1 of %2 bytes received.")
                     .arg(count)
                     .arg(announced));
        // Catches an upload that was cut short even where the server answered with 2xx.
        if (source && count != source->size())
            Fail(QStringLiteral("Transfer incomplete: %1 of %2 bytes sent.")
                     .arg(count)
                     .arg(source->size()));
    } catch (...) {
        // WorkEnd follows WorkBegin on failure too, so a progress display can close. A command
        // refused earlier has sent neither.
        CloseData();
        emit Status(QStringLiteral("Transfer aborted"));
        emit WorkEnd(mode);
        throw;
    }
    emit Status(QStringLiteral("Transfer complete"));
    emit WorkEnd(mode);
}
