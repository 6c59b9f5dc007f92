#pragma once

#include <QString>

#include <array>
#include <cstdint>

/// One entry of a pane: a caption, five sub-item texts (size, type, date, attributes, sort key)
/// and an index into the shared icon list.
struct TPaneEntry
{
    QString caption;
    std::array<QString, 5> sub;
    int imageIndex = -1;
    /// The moment the date text shows, so a date sort need not parse 100,000 texts back.
    std::int64_t moment = 0;
    bool hasMoment = false;

    bool IsParent() const { return sub[4] == QLatin1String("![..]"); }
    bool IsFolder() const { return sub[4].startsWith(QLatin1Char('!')); }
};
