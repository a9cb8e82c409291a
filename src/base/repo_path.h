// Repository paths: "/"-separated and relative to the repository root, with
// neither a leading nor a trailing "/". The root is the empty path; the
// helpers that take a directory also accept "." for it, as callers and
// users write it.
#pragma once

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
[[nodiscard]] std::string_view parent_path(std::string_view path);

// Everything after the last "/", or the whole path when there is none.
[[nodiscard]] std::string_view base_name(std::string_view path);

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
