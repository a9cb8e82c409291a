// Git's pattern matching for ignore rules ("/" never matched by a wildcard
// except by a "**" that stands as a whole component), byte by byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vossik::gitignore::detail {

// The whole of `text` against the whole of `pattern`.
bool wildmatch(std::string_view pattern, std::string_view text);

// Why the pattern can never match (an unterminated class, an unknown
// "[:name:]", a backslash with nothing to escape, too many "*" runs), or
// nothing when it is usable.
std::optional<std::string> pattern_fault(std::string_view pattern);

// Is the byte one that starts a wildcard or an escape?
inline bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

}  // namespace vossik::gitignore::detail
