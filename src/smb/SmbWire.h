#pragma once

// What the program and its share workers (one process per host, src/smbworker/) say to each
// other over a socket pair. Each message is a frame: two 32-bit lengths in host order (the head,
// then the data), the head (QDataStream of the fields below) and the data as they are (a file's
// bytes: no copy into the head).

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <cstdint>

namespace SmbWire {

/// The largest head and data one frame may carry; more is a broken peer, not a message.
constexpr quint32 MaxHead = 256u << 20;
constexpr quint32 MaxData = 64u << 20;
/// The largest piece of a file one Read or Write frame carries.
constexpr qint64 MaxChunk = 16 << 20;

/// The worker's socket in its process.
constexpr int WorkerFd = 3;

enum class TOp : quint8 {
    // A share call: context id, timeout, user, password, purge; then its own fields.
    List = 1,    ///< url, hostList → count, then name, size, mtime ms, attrs, isFolder each
    Stat,        ///< url → isFolder, size, mtime ms, mode, inode
    Open,        ///< url, flags, mode → handle
    MakeFolder,  ///< url
    Rename,      ///< from, to
    Unlink,      ///< url
    Rmdir,       ///< url
    Utimes,      ///< url, mtime ms
    SetAttr,     ///< url, bits
    UtimesLater, ///< url, mtime ms; no answer, its failure untold
    // A call on an open file: handle; then its own fields.
    Read,    ///< max → data
    Write,   ///< data; no answer (a failure is told by the next call on the handle)
    Seek,    ///< offset
    Fstat,   ///< → size, mtime ms
    Close,   ///< (a failed write before it is told here)
    Drop,    ///< no answer: closes the handle, its result unwanted
    WriteAt, ///< offset, data; as Write, at that offset
    // No answer: the context and its connections go.
    FreeContext,
    /// Answered once every call before it has run.
    Sync,
};

/// Whether the worker answers \a op.
inline bool Answers(TOp op)
{
    return op != TOp::Write && op != TOp::WriteAt && op != TOp::Drop && op != TOp::FreeContext &&
           op != TOp::UtimesLater;
}

/// A new head for \a op: write the fields after it.
inline QDataStream &Begin(QDataStream &out, TOp op)
{
    out.setVersion(QDataStream::Qt_6_0);
    return out << quint8(op);
}

/// Writes one frame to \a fd: false with errno set when the peer is gone. Never raises SIGPIPE.
bool SendFrame(int fd, const QByteArray &head, const char *data = nullptr, qint64 size = 0);
/// Reads the next frame's head; \a dataSize is what follows it (read it with ReceiveData).
/// False when the peer is gone or sent what is no frame.
bool ReceiveHead(int fd, QByteArray &head, quint32 &dataSize);
/// Reads \a size bytes of data into \a data; false when the peer is gone.
bool ReceiveData(int fd, char *data, qint64 size);

} // namespace SmbWire
