// Searching a sorted range from one end when what is sought lies near it.
#pragma once

#include <algorithm>
#include <cstddef>

namespace vossik {

// The first position in [first, last) where `in_prefix` fails, for a
// predicate that holds on a prefix of the range. It probes 1, 2, 4, ...
// ahead before it bisects, so a short prefix costs few probes however long
// the range is.
template <class It, class InPrefix>
It gallop(It first, It last, InPrefix in_prefix) {
    const auto size = static_cast<std::size_t>(last - first);
    std::size_t known = 0;  // the first `known` positions are in the prefix
    std::size_t probe = 1;
    while (probe <= size && in_prefix(first[probe - 1])) {
        known = probe;
        probe *= 2;
    }
    return std::partition_point(first + known, first + std::min(probe - 1, size), in_prefix);
}

}  // namespace vossik
