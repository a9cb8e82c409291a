// Shared by the lexing pieces of the reader: a position in the text and the
// way a syntax error leaves the parse.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "toml/toml.h"

namespace vossik::toml::detail {

// Thrown inside the reader only; `parse` turns it into its result.
struct Failure {
    SyntaxError error;
};

[[noreturn]] inline void fail(std::string message, std::size_t begin, std::size_t end) {
    throw Failure{SyntaxError{std::move(message), ByteRange{begin, end}}};
}

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    // NUL past the end keeps look-ahead branches simple; a real NUL in the
    // text is a control character and is rejected wherever it stands.
    char peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }
    bool starts_with(std::string_view s) const { return text.substr(pos).starts_with(s); }
    [[noreturn]] void fail_here(std::string message) const {
        fail(std::move(message), pos, pos < text.size() ? pos + 1 : pos);
    }
    void skip_blanks() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline constexpr bool is_bare_key_byte(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
inline constexpr auto kBareKeyBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = is_bare_key_byte(c);
    return table;
}();
inline bool is_bare_key_char(char c) { return kBareKeyBytes[static_cast<unsigned char>(c)]; }
// Control characters other than tab may not stand in strings or comments.
inline constexpr bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Shown in messages: a printable ASCII character as itself, anything else as
// its code.
std::string describe_char(const Cursor& cursor);

// Lexing of the pieces of a document; each advances the cursor past what it
// reads or fails.
std::string read_basic_string(Cursor& cursor);      // at the opening quote
std::string read_literal_string(Cursor& cursor);    // at the opening apostrophe
std::string read_multiline_basic(Cursor& cursor);   // at the first of three quotes
std::string read_multiline_literal(Cursor& cursor); // at the first of three apostrophes
void read_number_or_date(Cursor& cursor, Value& out);  // fills kind and payload
void skip_comment(Cursor& cursor);                  // at the '#'

}  // namespace vossik::toml::detail
