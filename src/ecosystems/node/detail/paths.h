// Repository paths as the Node detection forms them: "/"-separated, the root
// written as the empty path (or ".").
#pragma once

#include <string>
#include <string_view>

namespace vossik::node_detail {

// `name` alone in the root, else "dir/name".
inline std::string path_in(std::string_view dir, std::string_view name) {
    if (dir.empty() || dir == ".") return std::string(name);
    std::string path(dir);
    path.push_back('/');
    path.append(name);
    return path;
}

// The directory of a path: the part before its last "/", empty at the root.
inline std::string_view directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The part after the last "/".
inline std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vossik::node_detail
