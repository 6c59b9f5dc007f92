#include "ftp/FtpListing.h"
#include "platform/Paths.h"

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

std::vector<TFtpEntry> ParseList(const QStringList &lines)
{
    std::vector<TFtpEntry> entries;
    entries.reserve(lines.size());
    for (const QString &line : lines) {
        std::vector<qsizetype> starts;
        const QStringList f = SplitListingFields(line, &starts);
        if (f.size() < 4)
            continue;
        TFtpEntry e;
        bool folder = false;
        if (f.size() >= 9 && !LooksLikeDosDate(f.at(0)) && f.at(2) != QLatin1String("<DIR>")) {
            // The name is the rest of the line, so it keeps its spaces.
            QString name = line.mid(starts[8]);
            const QChar kind = f.at(0).isEmpty() ? QChar() : f.at(0).at(0);
            if (kind == QLatin1Char('l')) {
                e.Link = true;
                const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
                if (arrow >= 0)
                    name = name.left(arrow);
            }
            folder = kind == QLatin1Char('d');
            e.Caption = name;
            if (!folder)
                e.Size = f.at(4);
        } else {
            e.Caption = line.mid(starts[3]);
            folder = f.at(2) == QLatin1String("<DIR>");
            if (!folder)
                e.Size = f.at(2);
        }
        if (e.Caption.isEmpty())
            continue;
        const bool shownAsFolder = folder || e.Link;
        e.SortKey = (shownAsFolder ? QStringLiteral("1") : QStringLiteral("2")) + e.Caption;
        e.ImageIndex = shownAsFolder ? FtpFolderImage : FtpImageIndex(FtpExtension(e.Caption));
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

bool FTPLVCompare(const TFtpEntry &a, const TFtpEntry &b)
{
    return Collator().compare(a.SortKey, b.SortKey) < 0;
}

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
    return IsPlainName(name) && !name.contains(QLatin1Char('\\'));
}
