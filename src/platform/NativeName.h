#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// File names are bytes on Linux and need not be valid UTF-8. A name read from the system keeps
// every byte: valid UTF-8 becomes its characters, and each byte that is not part of valid UTF-8
// becomes one unpaired low surrogate U+DC80 + byte, which valid text never holds. NativeName()
// turns such a text back into exactly the bytes it was read from.

/// The text of a name or path read from the system, every byte kept.
QString NameFromNative(const char *bytes, qsizetype size);
inline QString NameFromNative(const QByteArray &bytes)
{
    return NameFromNative(bytes.constData(), bytes.size());
}

/// The bytes of a name or path: UTF-8, with the kept bytes of NameFromNative() restored.
QByteArray NativeName(const QString &name);

/// True when \a name holds bytes that are not valid UTF-8: a desktop service that takes only
/// URLs of valid text cannot be handed it.
bool HasForeignBytes(const QString &name);

/// \a name as the screen shows it: each kept byte as the replacement character U+FFFD.
QString DisplayName(const QString &name);

/// Looks at the entry a path names by its bytes. Folders and files follow links; Exists and
/// IsLink look at the link itself.
bool NativeIsDir(const QString &path);
bool NativeIsFile(const QString &path);
bool NativeExists(const QString &path);
bool NativeIsLink(const QString &path);

/// Opens the regular file a path names by its bytes for reading into \a file, which owns the
/// descriptor then; false (errno set) when it cannot be opened or is no regular file (a pipe or
/// a device is never read: it could wait forever).
bool NativeOpenRead(QFile &file, const QString &path);
