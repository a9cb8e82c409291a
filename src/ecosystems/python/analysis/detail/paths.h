// Repository paths inside one candidate directory.
#pragma once

#include <string>
#include <string_view>

namespace vossik::detail {

// The root may be written "" or "."; everything else is a directory path.
inline std::string_view root_as_empty(std::string_view directory) {
    return directory == "." ? std::string_view() : directory;
}

}  // namespace vossik::detail
