#include "ftp/FtpListing.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>

qint64 TFtpEntry::SizeValue() const
{
    bool ok = false;
    const qint64 v = Size.toLongLong(&ok);
    return ok ? v : -1;
}

QStringList SplitListingFields(const QString &line, std::vector<qsizetype> *starts)
{
    QStringList fields;
    QString field;
    qsizetype fieldStart = 0;
    const QString text = line + QLatin1Char(' ');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char(' ')) {
            if (field.isEmpty())
                fieldStart = i;
            field += c;
            continue;
        }
        if (i > 0 && text.at(i - 1) == QLatin1Char(' '))
            continue;
        fields.append(field);
        if (starts)
            starts->push_back(field.isEmpty() ? i : fieldStart);
        field.clear();
    }
    return fields;
}

namespace {
// A DOS line starts with its date; with many spaces in its name it would otherwise pass for
// a Unix line by its field count.
bool LooksLikeDosDate(const QString &field)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,2}-\\d{1,2}-\\d{2,4}$"));
    return re.match(field).hasMatch();
}
} // namespace

namespace {
// One listing line as an entry; false for a line that names nothing. \a nameStart and
// \a nameLength tell where the name lies in the line.
bool ParseLine(const QString &line, TFtpEntry &e, qsizetype &nameStart, qsizetype &nameLength)
{
    std::vector<qsizetype> starts;
    const QStringList f = SplitListingFields(line, &starts);
    if (f.size() < 4)
        return false;
    auto end = [&](int field) { return starts[field] + f.at(field).size(); };
    bool folder = false;
    if (f.size() >= 9 && !LooksLikeDosDate(f.at(0)) && f.at(2) != QLatin1String("<DIR>")) {
        // The name begins after the one space that ends the time (or year): the rest of the
        // line, so it keeps its spaces, leading ones too.
        nameStart = std::min(end(7) + 1, line.size());
        nameLength = line.size() - nameStart;
        const QChar kind = f.at(0).isEmpty() ? QChar() : f.at(0).at(0);
        if (kind == QLatin1Char('l')) {
            e.Link = true;
            const qsizetype arrow = line.indexOf(QLatin1String(" -> "), nameStart);
            if (arrow >= 0)
                nameLength = arrow - nameStart;
        }
        folder = kind == QLatin1Char('d');
        if (!folder)
            e.Size = f.at(4);
    } else {
        folder = f.at(2) == QLatin1String("<DIR>");
        // One space after the size, or after "<DIR>"; IIS pads "<DIR>" to the width of its
        // size column, whose end (22 characters after the time) is where its names begin.
        nameStart = end(2) + 1;
        const qsizetype column = end(1) + 22;
        if (folder && column > nameStart && column <= starts[3])
            nameStart = column;
        nameStart = std::min(nameStart, line.size());
        nameLength = line.size() - nameStart;
        if (!folder)
            e.Size = f.at(2);
    }
    e.Caption = line.mid(nameStart, nameLength);
    if (e.Caption.isEmpty())
        return false;
    const bool shownAsFolder = folder || e.Link;
    e.SortKey = (shownAsFolder ? QStringLiteral("1") : QStringLiteral("2")) + e.Caption;
    e.ImageIndex = shownAsFolder ? FtpFolderImage : FtpImageIndex(FtpExtension(e.Caption));
    return true;
}
} // namespace

std::vector<TFtpEntry> ParseList(const QStringList &lines)
{
    std::vector<TFtpEntry> entries;
    entries.reserve(lines.size());
    for (const QString &line : lines) {
        TFtpEntry e;
        qsizetype start = 0, length = 0;
        if (ParseLine(line, e, start, length))
            entries.push_back(std::move(e));
    }
    SortFtpEntries(entries);
    return entries;
}

std::vector<TFtpEntry> ParseListBytes(const QList<QByteArray> &lines)
{
    std::vector<TFtpEntry> entries;
    entries.reserve(lines.size());
    for (const QByteArray &raw : lines) {
        // Each line by itself: one Windows-1251 name does not make its neighbours 1251.
        const bool utf8 = IsValidUtf8(raw);
        TFtpEntry e;
        qsizetype start = 0, length = 0;
        if (!ParseLine(DecodeText(raw), e, start, length))
            continue;
        // Windows-1251 gives one character per byte; valid UTF-8 comes back byte for byte.
        e.Wire = utf8 ? e.Caption.toUtf8() : raw.mid(start, length);
        entries.push_back(std::move(e));
    }
    SortFtpEntries(entries);
    return entries;
}

namespace {
QCollator &Collator()
{
    static QCollator collator{QLocale::system()};
    return collator;
}
} // namespace

void SortFtpEntries(std::vector<TFtpEntry> &entries)
{
    // One sort key per entry, so a listing of many thousands sorts in a blink.
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(Collator().sortKey(entries[i].SortKey), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    std::vector<TFtpEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(entries[k.second]));
    entries = std::move(sorted);
}

int FtpImageIndex(const QString &extension)
{
    static const char *const groups[FtpImageCount] = {
        nullptr,
        nullptr,
        ".rar.zip.iso",
        ".avi.mpg.wav.wmv.wma.mp3.mid.cda.mpeg",
        ".bmp",
        ".doc.dot.rtf",
        ".exe.com",
        ".jpg.jpeg.wmf.emf.png",
        ".ini.inf.log.sys",
        ".tpx",
        ".txt.lst.plt",
        ".upx",
        ".xls.xlt",
    };
    const QString ext = extension.toLower();
    if (ext.isEmpty())
        return 0;
    for (int i = 2; i < FtpImageCount; ++i)
        if (QLatin1String(groups[i]).contains(ext))
            return i;
    return 0;
}

QString FtpExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsSafeFtpLocalName(const QString &name)
{
    if (!IsPlainName(name) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}
