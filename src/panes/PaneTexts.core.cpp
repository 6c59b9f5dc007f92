/*
 * Turns raw file data into the texts a pane shows, and some of them back into values: masks,
 * sizes, attributes, dates and drive space. A listing mask goes through NormaliseMask and
 * MaskParts before FilePassesMask tests names against it. For dates, Text gets a local moment from
 * DisplayedMoment, splits it into day and seconds and joins FormatDate and FormatTime, while Parse
 * reads the same two formats back. The last formatted day is kept in mutable members, so even
 * const calls change a TDateTexts.
 */
#include "panes/PaneTexts.h"

#include <QTimeZone>

#include <algorithm>
#include <ctime>

QString NormaliseMask(const QString &mask)
{
    if (mask.isEmpty() || mask == QLatin1String("*"))
        return QStringLiteral("*.*");
    return mask;
}

TMaskParts MaskParts(const QString &mask)
{
    TMaskParts parts;
    const qsizetype dot = mask.lastIndexOf(QLatin1Char('.'));
    // Without a dot only the last character counts, as the extension part: "txt" gives ext "t",
    // and a mask ending in "*" gives two empty parts.
    if (dot < 0) {
        if (!mask.isEmpty() && mask.back() != QLatin1Char('*'))
            parts.ext = QString(mask.back()).toLower();
        return parts;
    }
    // The character just before the dot is never part of the name (in "*.txt" it is the star).
    QString name = dot > 0 ? mask.left(dot - 1) : QString();
    // For "rep*.tx*" the dot is at 4, so the name is the first three characters, "rep", and the
    // extension becomes "tx".
    name.remove(QLatin1Char('*'));
    parts.name = name.toLower();
    QString ext = mask.mid(dot + 1);
    ext.remove(QLatin1Char('*'));
    parts.ext = ext.toLower();
    return parts;
}

bool FilePassesMask(const QString &fileName, const QString &normalisedMask, const TMaskParts &parts)
{
    if (normalisedMask == QLatin1String("*.*"))
        return true;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString lower = fileName.toLower();
    const QString base = dot < 0 ? lower : lower.left(dot);
    // Either part is enough: with "rep*.txt" the file "report.doc" passes by its name alone.
    if (!parts.name.isEmpty() && base.contains(parts.name))
        return true;
    if (parts.ext.isEmpty())
        return false;
    // The dot stays in this text, so a file without an extension gives an empty one and fails any
    // extension test.
    const QString ext = dot < 0 ? QString() : lower.mid(dot);
    return ext.contains(parts.ext);
}

QString SizeText(std::int64_t bytes)
{
    return QString::number(bytes / 1024) + QLatin1String(" KB");
}

bool SizeTextValue(const QString &text, long long &value)
{
    // The last three characters stand for the " KB" of SizeText and are cut off unread: "12 KB"
    // leaves "12". On failure the caller's value stays untouched.
    if (text.size() < 3)
        return false;
    bool ok = false;
    const long long v = QStringView(text).left(text.size() - 3).toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

QString AttrLetters(unsigned attrs)
{
    QString s;
    if (attrs & faArchive)
        s += QLatin1Char('A');
    if (attrs & faSystem)
        s += QLatin1Char('S');
    if (attrs & faHidden)
        s += QLatin1Char('H');
    if (attrs & faReadOnly)
        s += QLatin1Char('R');
    return s;
}

namespace {
QString StripTimeZone(QString format)
{
    // A zone name in the text could not be read back reliably, and local time is meant anyway.
    format.remove(QLatin1Char('t'));
    // Removing the zone letter can leave its blank behind: "HH:mm:ss t" becomes "HH:mm:ss " and is
    // then trimmed.
    return format.trimmed();
}
} // namespace

TDateTexts::TDateTexts(const QLocale &locale)
    : m_locale(locale)
    , m_dateFormat(locale.dateFormat(QLocale::ShortFormat))
    , m_timeFormat(StripTimeZone(locale.timeFormat(QLocale::LongFormat)))
{}

namespace {
// What QDate and every locale's year format show: 0001-01-01 00:00:00 to 9999-12-31 23:59:58
// (an even second). A file system can hold any 64-bit moment; the sum with the zone offset
// must not overflow and localtime must not fail.
constexpr std::int64_t kFirstMoment = -62135596800LL;
constexpr std::int64_t kLastMoment = 253402300798LL;
// Two days are more than any zone offset, so a moment just outside the range in UTC can still be
// shifted into it.
constexpr std::int64_t kOffsetMargin = 2 * 86400;
} // namespace

std::int64_t TDateTexts::DisplayedMoment(std::int64_t utcSeconds)
{
    // The first clamp keeps the addition of the offset from overflowing, the second holds the
    // local result inside the displayable range.
    const std::int64_t utc =
        std::clamp(utcSeconds, kFirstMoment - kOffsetMargin, kLastMoment + kOffsetMargin);
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    // If the conversion fails, the offset is 0 and the moment is shown as UTC.
    const std::int64_t offset = localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
    const std::int64_t local = std::clamp(utc + offset, kFirstMoment, kLastMoment);
    // Floor to an even second, also before the epoch.
    std::int64_t even = local - (local % 2);
    // The remainder of a negative odd number is -1, so -3 first becomes -2; two less gives the
    // floor, -4.
    if (local < 0 && local % 2 != 0)
        even -= 2;
    return even;
}

QString TDateTexts::FormatDate(std::int64_t day) const
{
    // Neighbouring entries often share a day, so the last text is reused. The initial INT64_MIN
    // can match no day, because the moments from DisplayedMoment are held in range.
    if (day != m_cachedDay) {
        const QDate date = QDate(1970, 1, 1).addDays(day);
        m_cachedDate = m_locale.toString(date, m_dateFormat);
        m_cachedDay = day;
    }
    return m_cachedDate;
}

QString TDateTexts::FormatTime(int seconds) const
{
    // Formatting by hand is much cheaper than QLocale per entry, and a large folder has many.
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    QString out;
    const QString &f = m_timeFormat;
    const qsizetype n = f.size();
    // An am/pm marker anywhere in the format switches "h" to twelve hours; "H" keeps 0 to 23
    // regardless.
    bool twelveHour = f.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    for (qsizetype i = 0; i < n;) {
        const QChar c = f.at(i);
        // A run of equal letters is one field: for nine o'clock "hh" writes "09" and "h" writes
        // "9".
        qsizetype run = 1;
        while (i + run < n && f.at(i + run) == c)
            ++run;
        auto two = [&out](int v, bool pad) {
            if (pad && v < 10)
                out += QLatin1Char('0');
            out += QString::number(v);
        };
        if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            int hv = h;
            if (c == QLatin1Char('h') && twelveHour) {
                // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
                hv = h % 12;
                if (hv == 0)
                    hv = 12;
            }
            two(hv, run >= 2);
        } else if (c == QLatin1Char('m')) {
            two(m, run >= 2);
        } else if (c == QLatin1Char('s')) {
            two(s, run >= 2);
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            out += h < 12 ? m_locale.amText() : m_locale.pmText();
            // The marker may be written "AP" or "ap"; the extra step keeps its "p" from being
            // copied as text.
            if (i + 1 < n && (f.at(i + 1) == QLatin1Char('p') || f.at(i + 1) == QLatin1Char('P')))
                ++run;
        } else if (c == QLatin1Char('\'')) {
            // Quoted text is copied without its quotes, so letters in it are not taken for fields.
            // If the closing quote is absent, the rest of the format is literal and the loop ends.
            qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                end = n;
            out += f.mid(i + 1, end - i - 1);
            run = end - i + 1;
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}

QString TDateTexts::Text(std::int64_t utcSeconds) const
{
    const std::int64_t moment = DisplayedMoment(utcSeconds);
    std::int64_t day = moment / 86400;
    std::int64_t secs = moment % 86400;
    // Division truncates towards zero, so before the epoch the seconds come out negative. Moment
    // -2 gives day 0 and -2 seconds, corrected to day -1 and 86398, that is 23:59:58 on
    // 1969-12-31.
    if (secs < 0) {
        secs += 86400;
        --day;
    }
    QString text = FormatDate(day);
    if (secs != 0)
        text += QLatin1Char(' ') + FormatTime(static_cast<int>(secs));
    return text;
}

bool TDateTexts::Parse(const QString &text, std::int64_t &moment) const
{
    if (text.isEmpty())
        return false;
    QDateTime dt = m_locale.toDateTime(text, m_dateFormat + QLatin1Char(' ') + m_timeFormat);
    // Text() leaves midnight out, so a text with a date alone is read as 00:00:00 of that day.
    if (!dt.isValid()) {
        const QDate d = m_locale.toDate(text, m_dateFormat);
        if (!d.isValid())
            return false;
        dt = QDateTime(d, QTime(0, 0));
    }
    // Short date formats with two-digit years read back in 1900-1999; keep them near today.
    if (!m_dateFormat.contains(QLatin1String("yyyy")) && dt.date().year() < 1970)
        dt = dt.addYears(100);
    // The wall-clock fields are taken as if they were UTC, so no zone offset is applied and the
    // result is on the same scale as DisplayedMoment.
    const QDateTime utcWall(dt.date(), dt.time(), Qt::UTC);
    moment = utcWall.toSecsSinceEpoch();
    return true;
}

const TDateTexts &PaneDateTexts()
{
    // Built on the first call and kept, so the system locale's formats are read only once.
    static const TDateTexts dates;
    return dates;
}

void StyleEntryText(unsigned attrs, int column, QFont &font, QPalette &palette,
                    const QPalette &system)
{
    // The strike-out and colour are reset explicitly, in case the caller's font and palette still
    // carry the style of a name column.
    if (column != 0) {
        font.setStrikeOut(false);
        palette.setColor(QPalette::Text, system.color(QPalette::WindowText));
        return;
    }
    if (attrs & faReadOnly)
        palette.setColor(QPalette::Text, QColor(128, 128, 128));
    if (attrs & faHidden)
        font.setStrikeOut(true);
    if (attrs & faSystem)
        palette.setColor(QPalette::Text, system.color(QPalette::Highlight));
}

std::pair<QString, QString> DiskSpaceText(double total, double free, const QLocale &locale)
{
    // The total chooses the unit for both texts: with a total of 2149580800 and 107479040 free
    // they are 2.00 and 0.10, both in "Gb".
    const bool giga = total > 1074790400.0;
    const double divisor = giga ? 1074790400.0 : 1049600.0;
    const QString unit = giga ? QStringLiteral("Gb") : QStringLiteral("Mb");
    auto format = [&](double v) {
        QString s = locale.toString(v / divisor, 'f', 2);
        // Grouping is removed so that a thousand reads "1000.00Mb", not "1,000.00Mb".
        s.remove(locale.groupSeparator());
        return s + unit;
    };
    return {format(total), format(free)};
}

QString DiskSpaceLabel(double total, double free, const QLocale &locale)
{
    const auto [t, f] = DiskSpaceText(total, free, locale);
    return QStringLiteral("Total=") + t + QStringLiteral(", Free=") + f;
}
