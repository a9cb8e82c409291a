// A stable sort for lists of large records that are mostly in order
// already: an application's evidence is the concatenation of its
// technologies' lists, each of which is nearly sorted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "base/gallop.h"

namespace vossik {

namespace positional_sort_detail {

// Merges the adjacent runs [first, middle) and [middle, last) into `out`,
// the first run's records ahead of equal ones. Whole stretches of either
// run are found by galloping, so runs that barely interleave cost a few
// comparisons instead of one per record.
template <class Before>
std::size_t* merge_runs(const std::size_t* first, const std::size_t* middle, const std::size_t* last,
                        std::size_t* out, Before before) {
    const std::size_t* a = first;
    const std::size_t* b = middle;
    while (a != middle && b != last) {
        const std::size_t* a_stop = gallop(a, middle, [&](std::size_t x) { return !before(*b, x); });
        out = std::copy(a, a_stop, out);
        a = a_stop;
        if (a == middle) break;
        const std::size_t* b_stop = gallop(b, last, [&](std::size_t y) { return before(y, *a); });
        out = std::copy(b, b_stop, out);
        b = b_stop;
    }
    out = std::copy(a, middle, out);
    return std::copy(b, last, out);
}

}  // namespace positional_sort_detail

// The positions 0 to `size` - 1 in the stable order of `before`, which
// compares the records at two positions; those before `sorted_until` (at
// least 1 when there are any) are known to be in order. The records are cut
// into their ascending runs, and runs are merged pairwise until one is left.
template <class Before>
std::vector<std::size_t> stable_positions(std::size_t size, std::size_t sorted_until, Before before) {
    using namespace positional_sort_detail;
    // One allocation: the positions, a buffer to merge them into, and the
    // ends of the runs.
    std::vector<std::size_t> work(3 * size);
    std::size_t* order = work.data();
    std::size_t* buffer = order + size;
    std::size_t* ends = buffer + size;
    std::iota(order, order + size, std::size_t{0});
    std::size_t runs = 0;
    if (size > 0) ends[runs++] = sorted_until;
    for (std::size_t i = sorted_until + 1; i < size; ++i) {
        if (before(i, i - 1)) ends[runs++] = i;
    }
    if (sorted_until < size) ends[runs++] = size;

    while (runs > 1) {
        std::size_t start = 0;
        std::size_t merged = 0;
        for (std::size_t run = 0; run < runs; run += 2) {
            const std::size_t middle = ends[run];
            const std::size_t end = run + 1 < runs ? ends[run + 1] : middle;
            // Runs already in order, which neighbouring lists often are,
            // cost one comparison.
            if (end == middle || !before(order[middle], order[middle - 1])) {
                std::copy(order + start, order + end, buffer + start);
            } else {
                merge_runs(order + start, order + middle, order + end, buffer + start, before);
            }
            ends[merged++] = end;
            start = end;
        }
        runs = merged;
        std::swap(order, buffer);
    }
    if (order != work.data()) std::copy(order, order + size, work.data());
    work.resize(size);
    return work;
}

// Sorts `records` stably by `less`. A short list is sorted in place by
// insertion, which allocates nothing. A longer one is ordered by its
// positions, not its records: each record then moves once rather than once
// per merge, and a list already in order is not moved at all.
template <class Record, class Less>
void stable_sort_by_position(std::vector<Record>& records, Less less) {
    const std::size_t size = records.size();
    const std::size_t sorted_until =
        static_cast<std::size_t>(std::is_sorted_until(records.begin(), records.end(), less) - records.begin());
    if (sorted_until == size) return;

    constexpr std::size_t kInsertionLimit = 8;
    if (size <= kInsertionLimit) {
        for (std::size_t i = sorted_until; i < size; ++i) {
            if (!less(records[i], records[i - 1])) continue;
            Record moving = std::move(records[i]);
            std::size_t at = i;
            do {
                records[at] = std::move(records[at - 1]);
                --at;
            } while (at > 0 && less(moving, records[at - 1]));
            records[at] = std::move(moving);
        }
        return;
    }

    const std::vector<std::size_t> order = stable_positions(
        size, sorted_until, [&](std::size_t a, std::size_t b) { return less(records[a], records[b]); });
    std::vector<Record> sorted;
    sorted.reserve(size);
    for (const std::size_t position : order) sorted.push_back(std::move(records[position]));
    records = std::move(sorted);
}

}  // namespace vossik
