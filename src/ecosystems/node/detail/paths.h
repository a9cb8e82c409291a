// Parts of repository paths ("/"-separated, the root as the empty path).
#pragma once

#include <string_view>

namespace vossik::node_detail {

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
