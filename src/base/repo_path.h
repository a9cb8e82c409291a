// Repository paths: "/"-separated and relative to the repository root, with
// neither a leading nor a trailing "/". The root is the empty path; the
// helpers that take a directory also accept "." for it, as callers and
// users write it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vossik {

// "" for the root written ".", the directory unchanged otherwise.
[[nodiscard]] inline std::string_view root_as_empty(std::string_view dir) {
    return dir == "." ? std::string_view() : dir;
}

// `name` alone in the root, "dir/name" elsewhere; an empty `name` gives the
// directory itself ("" for the root).
[[nodiscard]] std::string join_repository_path(std::string_view dir, std::string_view name);

// Everything before the last "/", or "" (the root) when there is none.
// Inline, as is `base_name`: both run for every path of an inventory.
[[nodiscard]] inline std::string_view parent_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Everything after the last "/", or the whole path when there is none.
[[nodiscard]] inline std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// How many bytes `a` and `b` share from the start. Compared eight bytes at
// a time: neighbours in a sorted listing share most of their bytes, and
// every path of a million-entry inventory is compared with the one before.
[[nodiscard]] inline std::size_t common_prefix_length(std::string_view a, std::string_view b) {
    const std::size_t shortest = std::min(a.size(), b.size());
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= shortest; at += sizeof(std::uint64_t)) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a.data() + at, sizeof left);
        std::memcpy(&right, b.data() + at, sizeof right);
        if (left != right) {
            // The first differing byte in memory order.
            const std::uint64_t differ = left ^ right;
            return at + static_cast<std::size_t>((std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                                              : std::countl_zero(differ)) /
                                                 8);
        }
    }
    while (at < shortest && a[at] == b[at]) ++at;
    return at;
}

// Whether the last component of `path` is `name`, which holds no "/"; for a
// bare file name, whether the two are equal. Compared in place from the end,
// where inventory paths mostly differ first: it runs for every path of an
// inventory and every name asked about.
[[nodiscard]] inline bool is_named(std::string_view path, std::string_view name) {
    if (path.size() < name.size()) return false;
    const std::size_t cut = path.size() - name.size();
    for (std::size_t i = name.size(); i-- > 0;) {
        if (path[cut + i] != name[i]) return false;
    }
    return cut == 0 || path[cut - 1] == '/';
}

// Whether `path` lies strictly below the directory `dir`: every non-empty
// path lies below the root; a `dir` that ends in "/" (an absolute "/") is
// taken as it stands.
[[nodiscard]] bool path_lies_under(std::string_view path, std::string_view dir);

// `path` is `dir` itself or lies below it.
[[nodiscard]] inline bool path_is_within(std::string_view path, std::string_view dir) {
    return path == dir || path_lies_under(path, dir);
}

// Calls `visit` with each "/"-separated component of `path`, empty ones
// included, while it returns true; true when every component was visited.
// The empty path has no components.
template <class Visit>
bool for_each_path_component(std::string_view path, Visit&& visit) {
    if (path.empty()) return true;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        if (!visit(path.substr(start, slash == std::string_view::npos ? slash : slash - start))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// A path with its "." and empty components dropped and each ".." taking
// the component before it away. A ".." with nothing left to take away is
// dropped as well, and `climbs_out` tells that it was there.
struct NormalizedPath {
    std::string path;
    bool climbs_out = false;
};
[[nodiscard]] NormalizedPath normalize_path(std::string_view path);

}  // namespace vossik
