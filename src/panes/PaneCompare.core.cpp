#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"

#include <QLocale>

#include <algorithm>
#include <functional>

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

const TDateTexts &Dates()
{
    static const TDateTexts dates;
    return dates;
}

bool EntryMoment(const TPaneEntry &e, std::int64_t &moment)
{
    if (e.hasMoment) {
        moment = e.moment;
        return true;
    }
    return Dates().Parse(e.sub[2], moment);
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
    switch (column) {
    case 0:
        return LocaleCompare(a.sub[4], b.sub[4]);
    case 1: {
        long long x = 0, y = 0;
        if (!SizeTextValue(a.sub[0], x) || !SizeTextValue(b.sub[0], y))
            return 0;
        return x > y ? 1 : 0;
    }
    case 3: {
        std::int64_t x = 0, y = 0;
        if (!EntryMoment(a, x) || !EntryMoment(b, y))
            return 0;
        return x > y ? 1 : 0;
    }
    case 4:
        return LocaleCompare(a.sub[3], b.sub[3]);
    default:
        return 0;
    }
}

std::vector<int> PaneSortOrder(const std::vector<TPaneEntry> &entries, int column)
{
    const size_t n = entries.size();
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int>(i);
    if (column == 2 || column < 0 || column > 4)
        return order; // every pair compares equal: a stable sort changes nothing
    if (column == 0 || column == 4) {
        // Sort keys are made once per entry; comparing them is a byte comparison.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (const TPaneEntry &e : entries)
            keys.push_back(PaneCollator().sortKey(column == 0 ? e.sub[4] : e.sub[3]));
        MergeSortByGreater(order, [&keys](int a, int b) { return keys[a].compare(keys[b]) > 0; });
    } else {
        std::vector<long long> numbers(n);
        std::vector<char> valid(n);
        for (size_t i = 0; i < n; ++i) {
            const TPaneEntry &e = entries[i];
            if (column == 1) {
                valid[i] = SizeTextValue(e.sub[0], numbers[i]);
            } else {
                std::int64_t m = 0;
                valid[i] = EntryMoment(e, m);
                numbers[i] = m;
            }
        }
        // An entry whose key cannot be read equals every other, which is no ordering: a merge
        // across such entries could leave files out of order. Those entries go first, in their
        // order, and the rest are sorted among themselves; no pair then compares positive.
        std::stable_partition(order.begin(), order.end(), [&](int i) { return !valid[i]; });
        const auto firstValid =
            std::find_if(order.begin(), order.end(), [&](int i) { return valid[i]; });
        std::vector<int> rest(firstValid, order.end());
        MergeSortByGreater(rest, [&](int a, int b) { return numbers[a] > numbers[b]; });
        std::copy(rest.begin(), rest.end(), firstValid);
    }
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
    ApplySortOrder(entries, PaneSortOrder(entries, column));
}
