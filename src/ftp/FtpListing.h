#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

/// One entry of the FTP list: what a listing line says, with the texts the list shows.
struct TFtpEntry
{
    QString Caption;
    /// The name's bytes as the server listed them, sent back as they are; empty when the entry
    /// came from text alone.
    QByteArray Wire;
    /// The size field exactly as the server wrote it; empty for a folder.
    QString Size;
    /// "1" and the name for a folder (and a link), "2" and the name for a file.
    QString SortKey;
    int ImageIndex = 0;
    /// A symbolic link: shown as a folder, but it may turn out to be a file.
    bool Link = false;

    bool IsFolder() const { return SortKey.startsWith(QLatin1Char('1')); }
    /// The size as a number, or -1 when the field is no number.
    qint64 SizeValue() const;
};

/// Splits a listing line at runs of spaces (tabs are no separators); a leading space gives one
/// empty field. \a starts receives where each field begins in \a line.
QStringList SplitListingFields(const QString &line, std::vector<qsizetype> *starts = nullptr);

/// Turns the lines of a LIST reply (Unix or DOS layout) into entries sorted by SortFtpEntries.
/// Lines of fewer than four fields ("total 12") are skipped.
std::vector<TFtpEntry> ParseList(const QStringList &lines);

/// ParseList of the listing's raw lines: each line decoded on its own (UTF-8 when valid, else
/// Windows-1251), each entry keeping its name's bytes in Wire.
std::vector<TFtpEntry> ParseListBytes(const QList<QByteArray> &lines);

/// Entries before one another by the locale's comparison of their sort keys, folders first.
void SortFtpEntries(std::vector<TFtpEntry> &entries);

/// The picture of a file with \a extension (dot included, as from the last dot on): the first
/// group of the picture table whose text holds it, else 0.
int FtpImageIndex(const QString &extension);
/// The extension of \a name: from its last dot on, empty when there is none.
QString FtpExtension(const QString &name);

/// True when a name from the server may become a file in a local folder: no "/", no backslash, not
/// "." or
/// "..", no control character and no bidirectional embedding, override or isolate, which would
/// show the local name as another one ("photo\u202egpj.exe" looks like "photoexe.jpg").
bool IsSafeFtpLocalName(const QString &name);

/// Pictures of the FTP list: 0 other file, 1 folder, then the groups of FtpImageIndex.
constexpr int FtpImageCount = 13;
constexpr int FtpFolderImage = 1;
