// Unicode white space in UTF-8 text: the characters with the White_Space
// property (TAB to CR, blank, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000). Bytes that are not well-formed
// UTF-8, overlong forms included, are never white space.
#pragma once

#include <cstddef>
#include <string_view>

namespace vossik {

// Byte length of the white-space character that starts at `pos`, or 0.
[[nodiscard]] std::size_t unicode_white_space_length(std::string_view text, std::size_t pos);

// Whether the text begins with a white-space character.
[[nodiscard]] bool starts_with_unicode_white_space(std::string_view text);

// The text without white space at its start.
[[nodiscard]] std::string_view trim_leading_unicode_white_space(std::string_view text);

// The text without white space at either end.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace vossik
