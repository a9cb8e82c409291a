#pragma once

#include <string>
#include <string_view>

#include "toml/toml.h"

namespace vossik::detail {

// The five-line error text: the 1-based line and column of `range.begin`,
// a bar, the line itself, carets under the range, and the message; every
// line ends with a line feed.
std::string render_error_text(std::string_view text, toml::ByteRange range, std::string_view message);

}  // namespace vossik::detail
