// A TOML 1.1 reader that keeps the byte range of every value and key.
//
// The tree it builds is general: callers map it onto their own records.
// Integers are carried with up to 128 bits of magnitude (and a flag beyond
// that) so that a caller can decide for itself which widths it accepts, and
// every table's entries come out sorted bytewise by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::toml {

__extension__ typedef unsigned __int128 uint128;

// Containers (arrays, inline tables, and the tables that keys and headers
// open) may nest this deep; one level more is a syntax error. It bounds the
// recursion of everything that walks a tree.
inline constexpr std::size_t kMaxNesting = 128;

struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class Kind : std::uint8_t {
    string,
    integer,
    floating,
    boolean,
    offset_date_time,
    local_date_time,
    local_date,
    local_time,
    array,
    table,
};

// An integer as written: sign and magnitude. `beyond_128_bits` is set when
// the magnitude does not fit 128 bits; the magnitude is then zero. The two
// halves are stored apart so that values need only 8-byte alignment.
struct Integer {
    std::uint64_t magnitude_low = 0;
    std::uint64_t magnitude_high = 0;
    bool negative = false;
    bool beyond_128_bits = false;

    uint128 magnitude() const { return (static_cast<uint128>(magnitude_high) << 64) | magnitude_low; }
    void set_magnitude(uint128 m) {
        magnitude_low = static_cast<std::uint64_t>(m);
        magnitude_high = static_cast<std::uint64_t>(m >> 64);
    }
    [[nodiscard]] std::optional<std::int64_t> as_int64() const;
};

// Decimal text of an integer that fits 128 bits, with its sign.
[[nodiscard]] std::string integer_text(const Integer& value);

struct Entry;

// How a table or array came to be; the parser uses it to enforce the rules on
// redefinition, and it is kept for callers that care.
enum class Origin : std::uint8_t {
    value,          // a scalar, or an array/table written as a value
    header,         // [a.b] or an element of [[a.b]]
    implicit,       // opened only as the parent of a header
    dotted,         // opened by a dotted key
    array_of_tables // the array behind [[a.b]]
};

struct Value {
    Kind kind = Kind::table;
    Origin origin = Origin::value;
    bool boolean = false;
    // A float literal whose value lies beyond the double range (not `inf`).
    bool float_overflowed = false;
    std::uint32_t index_id = 0;  // parser bookkeeping for large tables
    ByteRange range;
    std::string text;   // string: decoded; date-time kinds: normalised RFC 3339
    Integer integer;
    double floating = 0.0;
    std::vector<Value> array;
    std::vector<Entry> table;  // sorted bytewise by key once parsed

    bool is_table() const { return kind == Kind::table; }
    bool is_array() const { return kind == Kind::array; }
    bool is_date_time() const {
        return kind == Kind::offset_date_time || kind == Kind::local_date_time ||
               kind == Kind::local_date || kind == Kind::local_time;
    }
    // Binary search among the sorted entries of a table; null when absent or
    // when this is not a table.
    [[nodiscard]] const Value* find(std::string_view key) const;
};

struct Entry {
    std::string key;
    ByteRange key_range;
    Value value;
};

struct SyntaxError {
    std::string message;
    ByteRange range;
};

struct ParseResult {
    std::optional<Value> document;  // the top-level table
    SyntaxError error;              // meaningful when there is no document

    bool ok() const { return document.has_value(); }
};

// Parses a whole document. Never throws for any input; the first syntax
// error ends the parse.
[[nodiscard]] ParseResult parse(std::string_view text);

}  // namespace vossik::toml
