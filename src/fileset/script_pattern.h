// One compiled "script_patterns" glob of an `analyze` call.
#pragma once

#include "glob/glob.h"

namespace vossik {

struct ScriptPattern {
    glob::Glob pattern;
    // True when the text holds no "/": the pattern then sees only a path's
    // base name, otherwise the whole repository-relative path.
    bool match_file_name = false;
};

}  // namespace vossik
