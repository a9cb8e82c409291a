// Strict JSON reader (RFC 8259). One pass over the text with an explicit
// container stack, so hostile nesting cannot overflow the call stack.
//
// A parsed Document refers into the text it was read from: keep the text
// alive while the Document is in use. Strings without escapes are views into
// that text; strings with escapes are decoded once into the Document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::json {

// Containers nested deeper than this are refused.
inline constexpr std::size_t kMaxDepth = 128;

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

struct Member;

struct Value {
    Kind kind = Kind::null;
    // The value of a boolean; for a number, whether its text has neither a
    // fraction nor an exponent.
    bool flag = false;
    // The decoded content of a string, or the literal text of a number.
    std::string_view text;
    // Children of an array or object: a range of Document::items.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// An object member, or an array element (with an empty key).
struct Member {
    std::string_view key;
    Value value;
};

struct Document {
    Value root;
    // Children of every container; an object's members are sorted by key
    // (bytewise) and hold only the last value of a repeated key.
    std::vector<Member> items;
    // Storage of the strings that needed unescaping.
    std::vector<std::unique_ptr<char[]>> decoded;
};

struct ParseError {
    std::string description;
    std::size_t offset = 0;   // byte offset of the fault
    std::uint32_t line = 1;   // 1-based
    std::uint32_t column = 1; // 1-based, in characters
};

// "{description} at line {line} column {column}".
[[nodiscard]] std::string error_text(const ParseError& error);

struct ParseResult {
    Document document;
    std::optional<ParseError> error;
};

// Parses one JSON value; only JSON white space may follow it.
[[nodiscard]] ParseResult parse(std::string_view text);

struct StringLiteralResult {
    std::string value;
    std::optional<ParseError> error;
};

// Decodes a text that must be exactly one JSON string literal (white space
// allowed after it), as used for double-quoted YAML scalars.
[[nodiscard]] StringLiteralResult parse_string_literal(std::string_view text);

// Children of an array or object (empty for any other value). Inline: it is
// called for every container a reader walks.
[[nodiscard]] inline std::span<const Member> children(const Document& document, const Value& value) {
    if (value.kind != Kind::array && value.kind != Kind::object) return {};
    return std::span<const Member>(document.items).subspan(value.first, value.count);
}

// The member of an object with exactly this key, or null.
[[nodiscard]] const Value* find_member(const Document& document, const Value& object,
                                       std::string_view key);

}  // namespace vossik::json
