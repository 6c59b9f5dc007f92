#pragma once

#include "platform/Attributes.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <utility>

/// The two lowercase parts a pane mask is split into; both are substring tests, not patterns.
struct TMaskParts
{
    QString name;
    QString ext;
};

/// "*" or an empty mask lists everything, as "*.*".
QString NormaliseMask(const QString &mask);
TMaskParts MaskParts(const QString &mask);
/// The filter of a listing for one file (folders always pass and are not asked).
bool FilePassesMask(const QString &fileName,
                    const QString &normalisedMask,
                    const TMaskParts &parts);

/// "%d KB" of the size divided by 1024, remainder dropped.
QString SizeText(std::int64_t bytes);
/// The number a "Size" sort reads back from a size text; false for an empty or foreign text.
bool SizeTextValue(const QString &text, long long &value);

/// "A", "S", "H", "R" in this order for the bits set.
QString AttrLetters(unsigned attrs);

/// Writes and reads back the "Modified" texts in the user's locale: short date, a blank and the
/// long time without its time zone; the time is left out at exactly 00:00:00. The moment is cut
/// to an even second first.
class TDateTexts
{
public:
    explicit TDateTexts(const QLocale &locale = QLocale::system());

    /// The date (and time, unless midnight) shown for the moment \a utcSeconds after the epoch,
    /// in local wall-clock time.
    QString Text(std::int64_t utcSeconds) const;
    /// The local wall-clock moment, cut to an even second, that Text() writes for \a utcSeconds;
    /// moments outside the years 1 to 9999 are held at the nearest end of that range.
    static std::int64_t DisplayedMoment(std::int64_t utcSeconds);
    /// Reads a text of Text() back to its displayed moment (local wall-clock seconds).
    bool Parse(const QString &text, std::int64_t &moment) const;

private:
    QString FormatDate(std::int64_t day) const;
    QString FormatTime(int seconds) const;

    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    mutable std::int64_t m_cachedDay = INT64_MIN;
    mutable QString m_cachedDate;
};

/// The "Modified" texts of the panes, in the system locale.
const TDateTexts &PaneDateTexts();

/// The style of an entry's text in a list column, from the list's own \a font and \a palette:
/// in the name column (0) read-only greys the text, hidden strikes it out and system takes the
/// highlight colour of \a system (over the grey); every other column is plain window text.
void StyleEntryText(
    unsigned attrs, int column, QFont &font, QPalette &palette, const QPalette &system);

/// Total and free texts of a drive: "Gb" with divisor 1 074 790 400 above it, else "Mb" with
/// 1 049 600, two decimals with the locale's separator and no blank before the unit.
std::pair<QString, QString>
DiskSpaceText(double total, double free, const QLocale &locale = QLocale::system());
/// "Total=<total>, Free=<free>".
QString DiskSpaceLabel(double total, double free, const QLocale &locale = QLocale::system());
