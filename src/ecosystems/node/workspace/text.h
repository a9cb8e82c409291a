// Small text helpers shared by the Node manifest readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vossik {

// A cleaned or decoded text, or the message saying why there is none.
struct TextOrError {
    std::string text;
    std::optional<std::string> error;
};

// Whether a code point has the Unicode White_Space property.
[[nodiscard]] bool is_unicode_white_space(char32_t code_point);

// Whether the UTF-8 text begins with a white-space character.
[[nodiscard]] bool starts_with_unicode_white_space(std::string_view text);

// The UTF-8 text without Unicode white space at either end.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace vossik
