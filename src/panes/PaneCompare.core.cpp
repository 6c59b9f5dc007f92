#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/Parallel.h"
#include "platform/Attributes.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>

const QCollator &PaneCollator()
{
    static const QCollator collator = [] {
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

int LocaleCompare(const QString &a, const QString &b)
{
    return PaneCollator().compare(a, b);
}

namespace {

// The name order puts the parent entry first, then folders, then files.
int Group(const TPaneEntry &e)
{
    switch (e.kind) {
    case TEntryKind::Parent:
        return 0;
    case TEntryKind::Folder:
        return 1;
    default:
        return 2;
    }
}

// The four letters' bits, packed so a table of 16 holds every letter text.
int LetterCode(unsigned attrs)
{
    return (attrs & faReadOnly ? 1 : 0) | (attrs & faHidden ? 2 : 0) | (attrs & faSystem ? 4 : 0) |
           (attrs & faArchive ? 8 : 0);
}

// The place of each letter text in the locale's order; equal texts share a place.
const std::array<int, 16> &LetterRanks()
{
    static const std::array<int, 16> ranks = [] {
        std::array<QString, 16> texts;
        for (int code = 0; code < 16; ++code)
            texts[code] = AttrLetters((code & 1 ? faReadOnly : 0u) | (code & 2 ? faHidden : 0u) |
                                      (code & 4 ? faSystem : 0u) | (code & 8 ? faArchive : 0u));
        std::array<int, 16> r{};
        for (int code = 0; code < 16; ++code)
            for (int other = 0; other < 16; ++other)
                if (LocaleCompare(texts[other], texts[code]) < 0)
                    ++r[code];
        return r;
    }();
    return ranks;
}

// Places in the name order: sort keys made once per entry (in a few threads for a large
// folder, each with its own collator), then one sort of byte comparisons.
std::vector<std::uint32_t> ComputeNameRanks(const std::vector<TPaneEntry> &entries)
{
    const size_t n = entries.size();
    std::vector<std::optional<QCollatorSortKey>> keys(n);
    ParallelRanges(n, 8192, [&](size_t first, size_t last) {
        QCollator collator(PaneCollator().locale());
        collator.setCaseSensitivity(PaneCollator().caseSensitivity());
        for (size_t i = first; i < last; ++i)
            keys[i].emplace(collator.sortKey(entries[i].caption));
    });
    auto compare = [&](size_t a, size_t b) {
        const int ga = Group(entries[a]), gb = Group(entries[b]);
        if (ga != gb)
            return ga < gb ? -1 : 1;
        return keys[a]->compare(*keys[b]);
    };
    std::vector<std::uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    std::vector<std::uint32_t> ranks(n);
    std::uint32_t rank = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && compare(order[i - 1], order[i]) != 0)
            rank = static_cast<std::uint32_t>(i);
        ranks[order[i]] = rank;
    }
    return ranks;
}

bool AllRanked(const std::vector<TPaneEntry> &entries)
{
    return std::all_of(entries.begin(), entries.end(),
                       [](const TPaneEntry &e) { return e.nameRank != TPaneEntry::kNoRank; });
}

// Stable bottom-up merge sort that asks only "is a greater than b?".
template <typename T, typename Greater> void MergeSortByGreater(std::vector<T> &v, Greater greater)
{
    const size_t n = v.size();
    if (n < 2)
        return;
    std::vector<T> buffer(n);
    std::vector<T> *from = &v, *to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (greater((*from)[i], (*from)[j]))
                    (*to)[k++] = std::move((*from)[j++]);
                else
                    (*to)[k++] = std::move((*from)[i++]);
            }
            while (i < mid)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < hi)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &v)
        v = std::move(*from);
}

} // namespace

int ComparePaneEntries(int column, const TPaneEntry &a, const TPaneEntry &b)
{
    // The parent entry leads in every order.
    if (a.IsParent() != b.IsParent())
        return a.IsParent() ? -1 : 1;
    switch (column) {
    case 0: {
        const int ga = Group(a), gb = Group(b);
        if (ga != gb)
            return ga < gb ? -1 : 1;
        return ga == 0 ? 0 : LocaleCompare(a.caption, b.caption);
    }
    case 1:
        // The figure shown: kilobytes with the remainder dropped.
        if (a.kind != TEntryKind::File || b.kind != TEntryKind::File || !a.hasDetails ||
            !b.hasDetails)
            return 0;
        return a.size / 1024 > b.size / 1024 ? 1 : 0;
    case 3:
        if (a.IsParent() || b.IsParent() || !a.hasDetails || !b.hasDetails)
            return 0;
        return TDateTexts::DisplayedMoment(a.mtime) > TDateTexts::DisplayedMoment(b.mtime) ? 1 : 0;
    case 4: {
        const int x = LetterRanks()[LetterCode(a.IsParent() ? 0 : a.attrs)];
        const int y = LetterRanks()[LetterCode(b.IsParent() ? 0 : b.attrs)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        return 0;
    }
}

void RankByName(std::vector<TPaneEntry> &entries)
{
    if (AllRanked(entries))
        return;
    const std::vector<std::uint32_t> ranks = ComputeNameRanks(entries);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].nameRank = ranks[i];
}

std::vector<int> PaneSortOrder(const std::vector<TPaneEntry> &entries, int column)
{
    const size_t n = entries.size();
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int>(i);
    // The parent entry leads in every order; the rest are sorted behind it.
    const auto rest = std::stable_partition(order.begin(), order.end(),
                                            [&](int i) { return entries[i].IsParent(); });
    if (rest == order.end() || column == 2 || column < 0 || column > 4)
        return order; // every pair compares equal: a stable sort changes nothing
    if (column == 0 || column == 4) {
        std::vector<std::uint32_t> keys;
        if (column == 0 && AllRanked(entries)) {
            keys.resize(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = entries[i].nameRank;
        } else if (column == 0) {
            keys = ComputeNameRanks(entries);
        } else {
            keys.resize(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = static_cast<std::uint32_t>(
                    LetterRanks()[LetterCode(entries[i].IsParent() ? 0 : entries[i].attrs)]);
        }
        std::stable_sort(rest, order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
        return order;
    }
    std::vector<std::int64_t> numbers(n);
    std::vector<char> valid(n);
    for (size_t i = 0; i < n; ++i) {
        const TPaneEntry &e = entries[i];
        if (column == 1) {
            valid[i] = e.kind == TEntryKind::File && e.hasDetails;
            numbers[i] = e.size / 1024;
        } else {
            valid[i] = !e.IsParent() && e.hasDetails;
            numbers[i] = valid[i] ? TDateTexts::DisplayedMoment(e.mtime) : 0;
        }
    }
    // An entry whose key cannot be read equals every other, which is no ordering: a merge
    // across such entries could leave files out of order. Those entries go first, in their
    // order, and the rest are sorted among themselves; no pair then compares positive.
    std::stable_partition(rest, order.end(), [&](int i) { return !valid[i]; });
    const auto firstValid = std::find_if(rest, order.end(), [&](int i) { return valid[i]; });
    std::vector<int> known(firstValid, order.end());
    MergeSortByGreater(known, [&](int a, int b) { return numbers[a] > numbers[b]; });
    std::copy(known.begin(), known.end(), firstValid);
    return order;
}

void ApplySortOrder(std::vector<TPaneEntry> &entries, const std::vector<int> &order)
{
    // Follows the permutation's cycles in place: a second array of 100,000 entries would be
    // the largest allocation of a listing.
    std::vector<char> placed(order.size(), 0);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == static_cast<int>(start))
            continue;
        TPaneEntry held = std::move(entries[start]);
        size_t at = start;
        while (true) {
            placed[at] = 1;
            const size_t from = static_cast<size_t>(order[at]);
            if (from == start) {
                entries[at] = std::move(held);
                break;
            }
            entries[at] = std::move(entries[from]);
            at = from;
        }
    }
}

void SortPaneEntries(std::vector<TPaneEntry> &entries, int column)
{
    if (column == 0)
        RankByName(entries);
    ApplySortOrder(entries, PaneSortOrder(entries, column));
}
