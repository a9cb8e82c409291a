// A stable sort for lists of large records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace vossik {

// Sorts `records` stably by `less`. The positions are sorted, not the
// records: each record then moves once rather than once per merge pass, and
// a list already in order is not moved at all.
template <class Record, class Less>
void stable_sort_by_position(std::vector<Record>& records, Less less) {
    if (std::is_sorted(records.begin(), records.end(), less)) return;
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(records[a], records[b]); });
    std::vector<Record> sorted;
    sorted.reserve(records.size());
    for (const std::size_t position : order) sorted.push_back(std::move(records[position]));
    records = std::move(sorted);
}

}  // namespace vossik
