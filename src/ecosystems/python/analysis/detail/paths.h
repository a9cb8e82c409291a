// Repository paths inside one candidate directory.
#pragma once

#include <string>
#include <string_view>

namespace vossik::detail {

// The root may be written "" or "."; everything else is a directory path.
inline std::string_view root_as_empty(std::string_view directory) {
    return directory == "." ? std::string_view() : directory;
}

// `name` alone in the root, else "directory/name".
inline std::string path_in(std::string_view directory, std::string_view name) {
    directory = root_as_empty(directory);
    if (directory.empty()) return std::string(name);
    std::string path(directory);
    path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace vossik::detail
