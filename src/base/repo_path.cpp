/*
 * Joins, tests and normalizes slash-separated repository paths, where an empty directory stands
 * for the root.
 */
#include "base/repo_path.h"

#include <vector>

namespace vossik {

std::string join_repository_path(std::string_view dir, std::string_view name) {
    // Whatever root_as_empty turns into an empty directory joins as the root, giving `name` alone.
    dir = root_as_empty(dir);
    if (dir.empty()) return std::string(name);
    if (name.empty()) return std::string(dir);
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    path.push_back('/');
    path.append(name);
    return path;
}

// Under the root every non-empty path lies; otherwise `path` must be longer and continue past
// `dir` with a separator, so "src" contains neither "src" nor "srcx".
bool path_lies_under(std::string_view path, std::string_view dir) {
    if (dir.empty()) return !path.empty();
    if (path.size() <= dir.size() || !path.starts_with(dir)) return false;
    return dir.back() == '/' || path[dir.size()] == '/';
}

NormalizedPath normalize_path(std::string_view path) {
    NormalizedPath result;
    std::vector<std::string_view> kept;
    for_each_path_component(path, [&](std::string_view component) {
        // A ".." with nothing left to pop is dropped and sets climbs_out: "a/../../b" gives "b"
        // with climbs_out set.
        if (component == "..") {
            if (kept.empty()) {
                result.climbs_out = true;
            } else {
                kept.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            kept.push_back(component);
        }
        return true;
    });
    for (const std::string_view component : kept) {
        if (!result.path.empty()) result.path.push_back('/');
        result.path.append(component);
    }
    return result;
}

}  // namespace vossik
