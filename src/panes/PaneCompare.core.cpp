#include "panes/PaneCompare.h"
#include "panes/PageAllocator.h"
#include "panes/PaneTexts.h"
#include "panes/Parallel.h"
#include "platform/Attributes.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>

#include <unicode/ucol.h>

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

// Sorts \a v in a few runs, each on its own thread, by \a less (a strict total order);
// returns the runs' bounds: run k is [bounds[k], bounds[k + 1]). MergeRuns reads them in order.
template <typename Vector, typename Less> std::vector<size_t> SortRuns(Vector &v, Less less)
{
    const size_t n = v.size();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::clamp<size_t>(n / 16384, 1, std::min<size_t>(cores, 8));
    std::vector<size_t> bounds(threads + 1);
    for (size_t t = 0; t <= threads; ++t)
        bounds[t] = n * t / threads;
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(
            [&, t] { std::sort(v.begin() + bounds[t], v.begin() + bounds[t + 1], less); });
    std::sort(v.begin(), v.begin() + bounds[1], less);
    for (std::thread &thread : pool)
        thread.join();
    return bounds;
}

// Hands the elements of the sorted runs to \a visit in the order of \a less: a merge of a few
// runs with no second array, through a tree of losers (one comparison per level and element).
template <typename Vector, typename Less, typename Visit>
void MergeRuns(const Vector &v, const std::vector<size_t> &bounds, Less less, Visit visit)
{
    const size_t runs = bounds.size() - 1;
    size_t leaves = 1;
    while (leaves < runs)
        leaves *= 2;
    std::vector<size_t> at(leaves, 0), end(leaves, 0);
    for (size_t k = 0; k < runs; ++k) {
        at[k] = bounds[k];
        end[k] = bounds[k + 1];
    }
    // Whether run x's next element comes before run y's; a spent run comes after all.
    const auto before = [&](size_t x, size_t y) {
        if (at[x] == end[x])
            return false;
        if (at[y] == end[y])
            return true;
        return less(v[at[x]], v[at[y]]);
    };
    std::vector<size_t> loser(leaves), winner(2 * leaves);
    for (size_t k = 0; k < leaves; ++k)
        winner[leaves + k] = k;
    for (size_t node = leaves - 1; node >= 1; --node) {
        const size_t a = winner[2 * node], b = winner[2 * node + 1];
        winner[node] = before(b, a) ? b : a;
        loser[node] = winner[node] == a ? b : a;
    }
    size_t top = winner[1];
    while (at[top] != end[top]) {
        visit(v[at[top]]);
        ++at[top];
        for (size_t node = (top + leaves) / 2; node >= 1; node /= 2)
            if (before(loser[node], top))
                std::swap(loser[node], top);
    }
}

// One entry's place in the name sort: its group, the first twelve bytes of its collation key
// and its index; the whole key lies in the shared buffer. Most comparisons end at the prefix, so
// the sort reads one contiguous array of 16-byte records instead of an allocation per key.
struct TNameRecord
{
    std::uint64_t prefix; ///< key bytes 0-7, big-endian, zero past the key's end
    std::uint32_t more;   ///< key bytes 8-11, likewise
    std::uint32_t entry;  ///< the group in the top two bits, the entry's index below
};
constexpr std::uint32_t kIndexBits = 30;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kPrefixBytes = 12;

template <typename T> using TPageVector = std::vector<T, TPageAllocator<T>>;

// What the records' prefixes leave of the keys, in entry order: entry i's is
// bytes[offsets[i], offsets[i + 1]).
struct TNameKeys
{
    TPageVector<std::uint8_t> bytes;
    TPageVector<std::uint32_t> offsets;
};

// The collation keys' bytes the way QCollator::sortKey makes them (the same attributes as
// PaneCollator()), so the order is the one QCollatorSortKey gave, without an object per key.
class TKeyMaker
{
public:
    TKeyMaker()
    {
        const QCollator &pane = PaneCollator();
        const QByteArray name = pane.locale().bcp47Name().replace('-', '_').toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr; // as QCollator: every key empty, every name equal
            return;
        }
        const auto set = [this](UColAttribute attribute, UColAttributeValue value) {
            UErrorCode s = U_ZERO_ERROR;
            ucol_setAttribute(m_collator, attribute, value, &s);
        };
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH,
            pane.caseSensitivity() == Qt::CaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY);
        set(UCOL_NUMERIC_COLLATION, pane.numericMode() ? UCOL_ON : UCOL_OFF);
        set(UCOL_ALTERNATE_HANDLING, pane.ignorePunctuation() ? UCOL_SHIFTED : UCOL_NON_IGNORABLE);
    }
    ~TKeyMaker()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    TKeyMaker(const TKeyMaker &) = delete;
    TKeyMaker &operator=(const TKeyMaker &) = delete;

    // Appends the key of \a text to \a out; returns its length.
    std::uint32_t Append(const QString &text, TPageVector<std::uint8_t> &out) const
    {
        if (!m_collator)
            return 0;
        const size_t at = out.size();
        const auto *chars = reinterpret_cast<const UChar *>(text.constData());
        const auto length = static_cast<int32_t>(text.size());
        int32_t room = static_cast<int32_t>(16 + text.size() + (text.size() >> 2));
        out.resize(at + static_cast<size_t>(room));
        int32_t size = ucol_getSortKey(m_collator, chars, length, out.data() + at, room);
        if (size > room) {
            out.resize(at + static_cast<size_t>(size));
            size = ucol_getSortKey(m_collator, chars, length, out.data() + at, size);
        }
        out.resize(at + static_cast<size_t>(size));
        return static_cast<std::uint32_t>(size);
    }

private:
    UCollator *m_collator = nullptr;
};

// The name order's comparison of two records: group, then the key bytes as
// QCollatorSortKey::compare reads them (bytes, then length).
int CompareNames(const TNameRecord &a, const TNameRecord &b, const TNameKeys &keys)
{
    const std::uint32_t ga = a.entry >> kIndexBits, gb = b.entry >> kIndexBits;
    if (ga != gb)
        return ga < gb ? -1 : 1;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    if (a.more != b.more)
        return a.more < b.more ? -1 : 1;
    // Equal prefixes: the rest of the keys decides. A key ends in its only zero byte, so two keys
    // that end within equal prefixes are equal.
    const std::uint32_t ia = a.entry & kIndexMask, ib = b.entry & kIndexMask;
    const std::uint32_t oa = keys.offsets[ia], ob = keys.offsets[ib];
    const std::uint32_t la = keys.offsets[ia + 1] - oa, lb = keys.offsets[ib + 1] - ob;
    const std::uint32_t common = std::min(la, lb);
    if (common > 0) {
        if (const int c = std::memcmp(keys.bytes.data() + oa, keys.bytes.data() + ob, common))
            return c;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The name order of \a entries: the sorted records (equal names in listing order) and the keys
// they point into.
struct TNameOrder
{
    TPageVector<TNameRecord> records; ///< in sorted runs
    std::vector<size_t> runs;         ///< the runs' bounds
    TNameKeys keys;
};

bool NameBefore(const TNameRecord &a, const TNameRecord &b, const TNameKeys &keys)
{
    // Equal names keep their listing order, as a stable sort keeps them.
    const int c = CompareNames(a, b, keys);
    return c != 0 ? c < 0 : (a.entry & kIndexMask) < (b.entry & kIndexMask);
}

// Hands each entry's index to \a visit in the name order, with its rank: equal names share
// the place of the first of them.
template <typename Visit> void VisitNameOrder(const TNameOrder &order, Visit visit)
{
    const TNameRecord *previous = nullptr;
    std::uint32_t position = 0, rank = 0;
    MergeRuns(
        order.records, order.runs,
        [&order](const TNameRecord &a, const TNameRecord &b) {
            return NameBefore(a, b, order.keys);
        },
        [&](const TNameRecord &r) {
            if (previous && CompareNames(*previous, r, order.keys) != 0)
                rank = position;
            visit(r.entry & kIndexMask, rank);
            previous = &r;
            ++position;
        });
}

// Keys made once per entry (in a few threads for a large folder, each with its own collator)
// into one buffer, then one sort of fixed-size records.
TNameOrder SortNames(const std::vector<TPaneEntry> &entries)
{
    const size_t n = entries.size();
    TNameOrder result;
    TPageVector<TNameRecord> &records = result.records;
    records.resize(n);
    TNameKeys &keys = result.keys;
    keys.offsets.resize(n + 1);
    struct TPart
    {
        size_t first, last;
        TPageVector<std::uint8_t> bytes;
    };
    std::vector<TPart> parts;
    std::mutex partsLock;
    ParallelRanges(n, 2048, [&](size_t first, size_t last) {
        const TKeyMaker maker;
        TPageVector<std::uint8_t> bytes;
        bytes.reserve((last - first) * 48);
        for (size_t i = first; i < last; ++i) {
            const TPaneEntry &e = entries[i];
            const auto offset = static_cast<std::uint32_t>(bytes.size());
            keys.offsets[i] = offset;
            const std::uint32_t length = maker.Append(e.caption, bytes);
            std::uint64_t prefix = 0;
            for (std::uint32_t k = 0; k < 8; ++k)
                prefix = prefix << 8 | (k < length ? bytes[offset + k] : 0u);
            std::uint32_t more = 0;
            for (std::uint32_t k = 8; k < kPrefixBytes; ++k)
                more = more << 8 | (k < length ? bytes[offset + k] : 0u);
            // Only the rest is kept: the prefix is in the record.
            const auto cut = static_cast<std::ptrdiff_t>(std::min(length, kPrefixBytes));
            bytes.erase(bytes.begin() + offset, bytes.begin() + offset + cut);
            records[i] = {prefix, more,
                          static_cast<std::uint32_t>(Group(e)) << kIndexBits |
                              static_cast<std::uint32_t>(i)};
        }
        const std::lock_guard<std::mutex> hold(partsLock);
        parts.push_back({first, last, std::move(bytes)});
    });
    std::sort(parts.begin(), parts.end(),
              [](const TPart &a, const TPart &b) { return a.first < b.first; });
    size_t total = 0;
    for (const TPart &p : parts)
        total += p.bytes.size();
    if (parts.size() == 1) {
        keys.bytes = std::move(parts.front().bytes);
    } else {
        keys.bytes.reserve(total);
        for (TPart &p : parts) {
            const auto base = static_cast<std::uint32_t>(keys.bytes.size());
            for (size_t i = p.first; i < p.last; ++i)
                keys.offsets[i] += base;
            keys.bytes.insert(keys.bytes.end(), p.bytes.begin(), p.bytes.end());
            TPageVector<std::uint8_t>().swap(p.bytes); // its pages go back now
        }
    }
    keys.offsets[n] = static_cast<std::uint32_t>(total);
    result.runs = SortRuns(records, [&keys](const TNameRecord &a, const TNameRecord &b) {
        return NameBefore(a, b, keys);
    });
    return result;
}

// Places in the name order; equal names share one.
std::vector<std::uint32_t> ComputeNameRanks(const std::vector<TPaneEntry> &entries)
{
    std::vector<std::uint32_t> ranks(entries.size());
    VisitNameOrder(SortNames(entries),
                   [&ranks](std::uint32_t entry, std::uint32_t rank) { ranks[entry] = rank; });
    return ranks;
}

// Stable order of the indices \a first..end by small integer keys (below \a bound): one
// counting pass, no comparisons.
void CountingSort(std::vector<int>::iterator first,
                  std::vector<int>::iterator last,
                  const std::vector<std::uint32_t> &keys,
                  size_t bound)
{
    std::vector<std::uint32_t> starts(bound + 1, 0);
    for (auto it = first; it != last; ++it)
        ++starts[keys[*it] + 1];
    for (size_t k = 1; k <= bound; ++k)
        starts[k] += starts[k - 1];
    std::vector<int> sorted(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it)
        sorted[starts[keys[*it]]++] = *it;
    std::copy(sorted.begin(), sorted.end(), first);
}

bool AllRanked(const std::vector<TPaneEntry> &entries)
{
    return std::all_of(entries.begin(), entries.end(),
                       [](const TPaneEntry &e) { return e.nameRank != TPaneEntry::kNoRank; });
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
        // Ranks are small integers: places in the listing, or below 16 for the letters.
        const std::uint32_t bound = *std::max_element(keys.begin(), keys.end()) + 1;
        CountingSort(rest, order.end(), keys, bound);
        return order;
    }
    const auto valid = [&](int i) {
        const TPaneEntry &e = entries[i];
        return column == 1 ? e.kind == TEntryKind::File && e.hasDetails
                           : !e.IsParent() && e.hasDetails;
    };
    // An entry whose key cannot be read equals every other, which is no ordering: a merge
    // across such entries could leave files out of order. Those entries go first, in their
    // order, and the rest are sorted among themselves; no pair then compares positive.
    std::stable_partition(rest, order.end(), [&](int i) { return !valid(i); });
    const auto firstValid = std::find_if(rest, order.end(), valid);
    struct TNumbered
    {
        std::int64_t number;
        std::uint32_t index;
    };
    TPageVector<TNumbered> known;
    known.reserve(static_cast<size_t>(order.end() - firstValid));
    for (auto it = firstValid; it != order.end(); ++it) {
        const TPaneEntry &e = entries[*it];
        known.push_back({column == 1 ? e.size / 1024 : TDateTexts::DisplayedMoment(e.mtime),
                         static_cast<std::uint32_t>(*it)});
    }
    // Equal figures keep their listing order: the index decides between them.
    const auto less = [](const TNumbered &a, const TNumbered &b) {
        return a.number != b.number ? a.number < b.number : a.index < b.index;
    };
    const std::vector<size_t> runs = SortRuns(known, less);
    auto to = firstValid;
    MergeRuns(known, runs, less, [&to](const TNumbered &k) { *to++ = static_cast<int>(k.index); });
    return order;
}

void ApplySortOrder(std::vector<TPaneEntry> &entries, const std::vector<int> &order)
{
    constexpr int kPrefetchSteps = 6;
    // Follows the permutation's cycles in place: a second array of 100,000 entries would be
    // the largest allocation of a listing.
    std::vector<char> placed(order.size(), 0);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == static_cast<int>(start))
            continue;
        TPaneEntry held = std::move(entries[start]);
        size_t at = start;
        // The cycle visits the entries in no order of memory: the ones a few steps on are
        // fetched while this one moves.
        size_t ahead = start;
        for (int k = 0; k < kPrefetchSteps; ++k)
            ahead = static_cast<size_t>(order[ahead]);
        while (true) {
            placed[at] = 1;
            const size_t from = static_cast<size_t>(order[at]);
            ahead = static_cast<size_t>(order[ahead]);
            __builtin_prefetch(&entries[ahead], 1);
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
    if (column == 0 && !AllRanked(entries)) {
        // The sorted records are the order itself: no second sort of the ranks.
        std::vector<int> positions;
        positions.reserve(entries.size());
        TPageVector<std::uint32_t> ranks; // by place: written in order, read in order
        ranks.reserve(entries.size());
        VisitNameOrder(SortNames(entries), [&](std::uint32_t entry, std::uint32_t rank) {
            positions.push_back(static_cast<int>(entry));
            ranks.push_back(rank);
        });
        ApplySortOrder(entries, positions);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].nameRank = ranks[i];
        return;
    }
    ApplySortOrder(entries, PaneSortOrder(entries, column));
}
