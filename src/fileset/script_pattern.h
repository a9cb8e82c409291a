// One compiled "script_patterns" glob of an `analyze` call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vossik {

struct ScriptPattern {
    std::string text;
    // True when the text holds no "/": the pattern then sees only a path's
    // base name, otherwise the whole repository-relative path.
    bool match_file_name = false;
    std::function<bool(std::string_view)> matches;
};

}  // namespace vossik
