// uv member and exclude globs, compiled once for matching many paths.
#pragma once

#include <optional>
#include <string_view>

#include "glob/glob.h"

namespace vossik {

// The glob without its leading "./"; nothing when the matcher refuses it.
[[nodiscard]] std::optional<glob::Glob> compile_member_glob(std::string_view glob);

}  // namespace vossik
