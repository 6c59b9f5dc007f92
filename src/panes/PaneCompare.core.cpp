#include "panes/PaneCompare.h"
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

// Sorts \a v by \a less (a strict total order, so the result does not depend on the split):
// ranges sorted in a few threads, then merged pairwise, each round's merges in parallel.
template <typename T, typename Less> void ParallelSort(std::vector<T> &v, Less less)
{
    const size_t n = v.size();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::clamp<size_t>(n / 16384, 1, std::min<size_t>(cores, 8));
    if (threads <= 1) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds(threads + 1);
    for (size_t t = 0; t <= threads; ++t)
        bounds[t] = n * t / threads;
    {
        std::vector<std::thread> pool;
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(
                [&, t] { std::sort(v.begin() + bounds[t], v.begin() + bounds[t + 1], less); });
        std::sort(v.begin(), v.begin() + bounds[1], less);
        for (std::thread &thread : pool)
            thread.join();
    }
    std::vector<T> buffer(n);
    std::vector<T> *from = &v, *to = &buffer;
    while (bounds.size() > 2) {
        std::vector<size_t> next;
        std::vector<std::thread> pool;
        for (size_t k = 0; k + 1 < bounds.size(); k += 2) {
            const size_t lo = bounds[k], mid = bounds[k + 1];
            const size_t hi = k + 2 < bounds.size() ? bounds[k + 2] : mid;
            next.push_back(lo);
            pool.emplace_back([from, to, lo, mid, hi, &less] {
                std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid,
                           from->begin() + hi, to->begin() + lo, less);
            });
        }
        next.push_back(n);
        for (std::thread &thread : pool)
            thread.join();
        std::swap(from, to);
        bounds = std::move(next);
    }
    if (from != &v)
        v = std::move(*from);
}

// One entry's place in the name sort: its group, the first bytes of its collation key, and
// where the whole key lies in the shared buffer. Most comparisons end at the prefix, so the
// sort reads one contiguous array instead of a separate allocation per key.
struct TNameRecord
{
    std::uint64_t prefix; ///< the key's first eight bytes, big-endian, zero past its end
    std::uint32_t offset; ///< of the key in the buffer
    std::uint32_t length;
    std::uint32_t index; ///< of the entry
    std::uint8_t group;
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
    std::uint32_t Append(const QString &text, std::vector<std::uint8_t> &out) const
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
int CompareNames(const TNameRecord &a, const TNameRecord &b, const std::uint8_t *bytes)
{
    if (a.group != b.group)
        return a.group < b.group ? -1 : 1;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    // Equal prefixes hold equal bytes up to the shorter key's end or the eighth byte.
    const std::uint32_t common = std::min(a.length, b.length);
    const std::uint32_t from = std::min<std::uint32_t>(common, 8);
    if (common > from) {
        if (const int c =
                std::memcmp(bytes + a.offset + from, bytes + b.offset + from, common - from))
            return c;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// Places in the name order: keys made once per entry (in a few threads for a large folder,
// each with its own collator) into one buffer, then one sort of fixed-size records.
std::vector<std::uint32_t> ComputeNameRanks(const std::vector<TPaneEntry> &entries)
{
    const size_t n = entries.size();
    std::vector<TNameRecord> records(n);
    struct TPart
    {
        size_t first, last;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<TPart> parts;
    std::mutex partsLock;
    ParallelRanges(n, 8192, [&](size_t first, size_t last) {
        const TKeyMaker maker;
        std::vector<std::uint8_t> bytes;
        bytes.reserve((last - first) * 48);
        for (size_t i = first; i < last; ++i) {
            const TPaneEntry &e = entries[i];
            TNameRecord &r = records[i];
            r.offset = static_cast<std::uint32_t>(bytes.size());
            r.length = maker.Append(e.caption, bytes);
            r.index = static_cast<std::uint32_t>(i);
            r.group = static_cast<std::uint8_t>(Group(e));
            std::uint64_t prefix = 0;
            for (std::uint32_t k = 0; k < 8; ++k)
                prefix = prefix << 8 | (k < r.length ? bytes[r.offset + k] : 0u);
            r.prefix = prefix;
        }
        const std::lock_guard<std::mutex> hold(partsLock);
        parts.push_back({first, last, std::move(bytes)});
    });
    std::sort(parts.begin(), parts.end(),
              [](const TPart &a, const TPart &b) { return a.first < b.first; });
    std::vector<std::uint8_t> bytes;
    if (parts.size() == 1) {
        bytes = std::move(parts.front().bytes);
    } else {
        size_t total = 0;
        for (const TPart &p : parts)
            total += p.bytes.size();
        bytes.reserve(total);
        for (TPart &p : parts) {
            const auto base = static_cast<std::uint32_t>(bytes.size());
            for (size_t i = p.first; i < p.last; ++i)
                records[i].offset += base;
            bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
            std::vector<std::uint8_t>().swap(p.bytes);
        }
    }
    const std::uint8_t *data = bytes.data();
    // Equal names keep their listing order, as a stable sort keeps them.
    ParallelSort(records, [data](const TNameRecord &a, const TNameRecord &b) {
        const int c = CompareNames(a, b, data);
        return c != 0 ? c < 0 : a.index < b.index;
    });
    std::vector<std::uint32_t> ranks(n);
    std::uint32_t rank = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && CompareNames(records[i - 1], records[i], data) != 0)
            rank = static_cast<std::uint32_t>(i);
        ranks[records[i].index] = rank;
    }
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
    struct TNumbered
    {
        std::int64_t number;
        std::uint32_t index;
    };
    std::vector<TNumbered> known;
    known.reserve(static_cast<size_t>(order.end() - firstValid));
    for (auto it = firstValid; it != order.end(); ++it)
        known.push_back({numbers[*it], static_cast<std::uint32_t>(*it)});
    // Equal figures keep their listing order: the index decides between them.
    ParallelSort(known, [](const TNumbered &a, const TNumbered &b) {
        return a.number != b.number ? a.number < b.number : a.index < b.index;
    });
    for (size_t i = 0; i < known.size(); ++i)
        firstValid[static_cast<std::ptrdiff_t>(i)] = static_cast<int>(known[i].index);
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
