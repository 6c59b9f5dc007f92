#pragma once

#include <QString>

#include <cstdint>

/// What a pane entry stands for; told by the listing, never by the caption.
enum class TEntryKind : std::uint8_t { File, Folder, Parent };

/// One entry of a pane: typed facts of a folder entry and an index into the shared icon list.
/// The five sub-item texts (size, type, date, attributes, sort key) are made from the facts when
/// asked, so a large folder holds numbers, not 500,000 strings.
struct TPaneEntry
{
    static constexpr std::uint32_t kNoRank = 0xffffffffu;

    QString caption;
    std::int64_t size = 0;  ///< bytes; files only
    std::int64_t mtime = 0; ///< last write, seconds since the epoch (UTC)
    unsigned attrs = 0;     ///< TAttrBit bits, the directory bit included
    int imageIndex = -1;
    /// Place in the name order of its listing, so a click on "Name" sorts integers; kNoRank
    /// until ranked and after the caption changes.
    std::uint32_t nameRank = kNoRank;
    TEntryKind kind = TEntryKind::File;
    /// False for a name read from a folder that may be read but not entered: its size, date
    /// and attributes are unknown and show empty.
    bool hasDetails = true;
    /// A folder whose size (of all it holds) was counted into \a size on the user's request.
    bool sizeCounted = false;

    bool IsParent() const { return kind == TEntryKind::Parent; }
    /// A folder or the parent entry: both lead into a folder.
    bool IsFolder() const { return kind != TEntryKind::File; }
    /// Sub-item \a sub (0 size, 1 type, 2 date, 3 attribute letters, 4 sort key) as the list
    /// shows it; empty for any other index.
    QString SubText(int sub) const;
};
