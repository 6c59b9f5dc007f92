/*
 * Reads and edits an INI file as text lines, so a write can leave the lines it does not change in
 * place. Reads go through Values, which parses the file once into a hash keyed by case-folded
 * names; the integer and bool readers build on ReadString. Writes bypass that cache: WriteStrings
 * loads the lines again, has SetValue change them one key at a time, replaces the file and drops
 * the cache. Where a section repeats a key, reads and writes both go by the first one.
 */
#include "settings/TIniFile.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace {

// Expects a trimmed line. Text after the first ] is ignored, so "[ Sets ] x" names Sets; a line
// without ] is no header and may still count as a key line.
bool IsSectionLine(const QString &trimmed, QString &name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool SplitKeyLine(const QString &line, QString &key, QString &value)
{
    // The first = divides the line: "a=b=c" gives key a and value b=c.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(fileName)
{}

QStringList TIniFile::Lines() const
{
    // Anything but a regular file (a FIFO, a device) reads as missing: the defaults.
    QByteArray bytes;
    if (!ReadRegularFile(m_fileName, bytes))
        return {};
    return SplitLines(DecodeText(bytes));
}

const QHash<QString, QHash<QString, QString>> &TIniFile::Values() const
{
    if (m_read)
        return m_values;
    // Set before the read, so a missing file is remembered as empty and not tried again at each
    // read.
    m_read = true;
    QHash<QString, QString> *section = nullptr;
    for (const QString &line : Lines()) {
        const QString trimmed = line.trimmed();
        QString name;
        if (IsSectionLine(trimmed, name)) {
            // The pointer stays valid because m_values grows only here, where it is taken anew. A
            // section that appears twice adds to the same entry.
            section = &m_values[name.toCaseFolded()];
            continue;
        }
        QString k, value;
        if (!section || !SplitKeyLine(line, k, value))
            continue;
        const QString key = k.toCaseFolded();
        if (section->contains(key))
            continue;
        if (value.size() >= 2 &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        section->insert(key, value.left(MaxValueLength));
    }
    return m_values;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const auto &values = Values();
    const auto s = values.constFind(section.toCaseFolded());
    if (s != values.constEnd()) {
        const auto v = s->constFind(key.toCaseFolded());
        if (v != s->constEnd())
            return *v;
    }
    return def.left(MaxValueLength);
}

bool TIniFile::ParseInteger(const QString &text, long long &value)
{
    bool ok = false;
    long long v = 0;
    // "0x1F" gives 31; a bare "0x" fails the length test and then fails as a decimal too.
    if (text.size() > 2 &&
        (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        v = text.mid(2).toLongLong(&ok, 16);
    else
        v = text.toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

long long TIniFile::ReadInteger(const QString &section, const QString &key, long long def) const
{
    long long value = def;
    // A missing key comes back as empty text, which does not parse, so it gives def just as an
    // empty value does.
    const QString text = ReadString(section, key, QString());
    if (!ParseInteger(text, value))
        return def;
    return value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

namespace {
// Puts key=value into \a lines where a write of that one key would.
void SetValue(QStringList &lines, const TIniValue &v)
{
    const QString entry = v.key + QLatin1Char('=') + v.value;
    qsizetype sectionStart = -1;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        QString name;
        if (IsSectionLine(trimmed, name)) {
            if (sectionStart >= 0)
                break;
            if (SameName(name, v.section)) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        QString k, value;
        if (SplitKeyLine(lines[i], k, value) && SameName(k, v.key)) {
            lines[i] = entry;
            return;
        }
        // Blank lines do not move the insertion point: in "[Sets]", "A=1", "", "[Exts]" a new key
        // goes in at index 2, above the gap.
        if (!trimmed.isEmpty())
            insertAt = i + 1;
    }
    if (sectionStart >= 0) {
        lines.insert(insertAt, entry);
    } else {
        lines.append(QLatin1Char('[') + v.section + QLatin1Char(']'));
        lines.append(entry);
    }
}
} // namespace

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    WriteStrings({{section, key, value}});
}

void TIniFile::WriteStrings(const QList<TIniValue> &values)
{
    QStringList lines = Lines();
    for (const TIniValue &v : values)
        SetValue(lines, v);
    QString reason;
    if (!SaveFile(m_fileName, TextLinesBytes(lines), &reason))
        throw ETavrixError(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, reason));
    // The next read sees what was written.
    m_read = false;
    // The flag alone is not enough: Values keeps the first value it meets for a key, so old
    // entries left here would win over the lines just written.
    m_values.clear();
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
