// Repository paths: relative, "/"-separated, the root written "" (or "." by
// callers that show it).
#pragma once

#include <string>
#include <string_view>

namespace vossik {

// `rest` alone when `directory` is the root ("" or "."), else
// "directory/rest"; an empty `rest` gives the directory itself ("" for the
// root).
[[nodiscard]] std::string join_repository_path(std::string_view directory, std::string_view rest);

}  // namespace vossik
