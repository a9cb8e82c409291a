// The shared grammar of versions and specifiers: a cursor over the text and
// scanners for each component of a version, all case-insensitive and ASCII-only
// except for the white space that may surround the text.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "pep440/pep440.h"

namespace vossik::pep440::detail {

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    [[nodiscard]] bool at_end() const { return pos >= text.size(); }
    [[nodiscard]] char peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }
};

[[nodiscard]] inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Byte length of the white-space character at `pos` (Python's notion of white
// space, encoded in UTF-8), or 0 when there is none.
[[nodiscard]] std::size_t white_space_length(std::string_view text, std::size_t pos);
[[nodiscard]] bool contains_white_space(std::string_view text);

// `text` without its leading and trailing white space; `offset` receives the
// number of bytes cut at the front.
[[nodiscard]] std::string_view trim(std::string_view text, std::size_t& offset);

// Compares two digit strings without leading zeros by numeric value.
[[nodiscard]] std::strong_ordering compare_numbers(std::string_view a, std::string_view b);

// "v"? (epoch "!")? release: the part that every version and specifier starts with.
[[nodiscard]] bool scan_release_head(Cursor& cursor, Version& version, ParseError& error);

// Optional pre-, post- and development release, in this order. Consumes only
// what forms one of them; fails only on an over-long number.
[[nodiscard]] bool scan_suffixes(Cursor& cursor, Version& version, ParseError& error);

// Optional "+" local label.
[[nodiscard]] bool scan_local(Cursor& cursor, Version& version, ParseError& error);

[[nodiscard]] ParseError make_error(std::string message, std::size_t position);

}  // namespace vossik::pep440::detail
