#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Decodes a file's bytes: valid UTF-8 as UTF-8, anything else as Windows-1251.
QString DecodeText(const QByteArray &bytes);

/// True when \a bytes are valid UTF-8.
bool IsValidUtf8(const QByteArray &bytes);

/// Splits text into lines ended by CR, LF or CR LF; a final line end gives no extra line.
QStringList SplitLines(const QString &text);

/// Reads a text file's lines. Throws ETavrixError when the file exists but cannot be read.
QStringList ReadTextLines(const QString &path);

/// Writes \a lines as UTF-8, each followed by CR LF, replacing the file.
/// Throws ETavrixError with the path and the system's reason when the write fails.
void WriteTextLines(const QString &path, const QStringList &lines);

/// Writes \a bytes replacing the file through a temporary beside it, so a failed write
/// never leaves half a file. Throws ETavrixError on failure.
void WriteFileAtomically(const QString &path, const QByteArray &bytes);
