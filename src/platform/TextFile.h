#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Decodes a file's bytes: UTF-16 after its byte order mark, valid UTF-8 as UTF-8, anything else
/// as Windows-1251.
QString DecodeText(const QByteArray &bytes);

/// True when \a bytes begin with a UTF-16 byte order mark (either order).
bool HasUtf16Bom(const QByteArray &bytes);

/// True when \a bytes are valid UTF-8.
bool IsValidUtf8(const QByteArray &bytes);

/// Splits text into lines ended by CR, LF or CR LF; a final line end gives no extra line.
QStringList SplitLines(const QString &text);

/// Reads a data file whole. Anything but a regular file (a FIFO, a device, a link to one) is
/// refused without waiting on it, and so are a link of another user than ours or root and a file
/// another user owns (\a foreign then true). False with \a error naming the path and the reason.
bool ReadRegularFile(const QString &path,
                     QByteArray &bytes,
                     QString *error = nullptr,
                     bool *foreign = nullptr);

/// Reads a text file's lines; a file ReadRegularFile refuses as another user's reads as empty.
/// Throws ETavrixError when the file exists but cannot be read or is not a regular file.
QStringList ReadTextLines(const QString &path);

/// Writes \a lines as UTF-8, each followed by CR LF, replacing the file.
/// Throws ETavrixError with the path and the system's reason when the write fails.
void WriteTextLines(const QString &path, const QStringList &lines);

/// Writes \a bytes replacing the file through a temporary beside it, synced to the disk before
/// the rename, so a failed write leaves the old file whole; a link is followed when it and every
/// link after it are of our own user or root (FollowOwnLinks), and a file that is not a regular
/// one is never replaced. Throws ETavrixError with the path and the system's
/// reason. \a ownerOnly: the file is 0600 from its first byte on, whatever the umask or the
/// old file's mode.
void WriteFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly = false);

/// WriteFileAtomically that answers: false with the system's reason alone in \a reason.
bool SaveFile(const QString &path,
              const QByteArray &bytes,
              QString *reason = nullptr,
              bool ownerOnly = false);

/// Removes from \a folder the temporaries SaveFile left when its process was killed mid-save:
/// only names of its pattern, only regular files of our own user, only when their writer's
/// process is gone or they are an hour old. Returns how many it removed.
int RemoveStaleSaveTemporaries(const QString &folder);

/// The bytes WriteTextLines writes: UTF-8 lines, each followed by CR LF.
QByteArray TextLinesBytes(const QStringList &lines);

/// The file \a native names through its links, in \a target; false when a link on the way belongs
/// to another user than ours or root, so that a link planted in our folder is never written
/// through.
bool FollowOwnLinks(const QByteArray &native, QByteArray &target);

/// The file \a native names through every link on the way (at most 40), so that a write that
/// replaces it keeps the links naming it; \a native itself when it is no link.
QByteArray FinalLinkTarget(const QByteArray &native);
