#include "json/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "base/line_index.h"
#include "base/utf8.h"

namespace vossik::json {
namespace {

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that a string may hold without a closer look: printable ASCII other
// than the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
    return table;
}();

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytewise a < b, deciding on the first byte when it differs, as it
// usually does between neighbouring keys.
bool key_precedes(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

// Objects up to this many members are sorted by insertion.
constexpr std::ptrdiff_t kInsertionSortLimit = 24;

struct Frame {
    bool object = false;
    std::uint32_t scratch_start = 0;
    std::string_view key;  // key of the member being read (objects)
};

class Parser {
public:
    Parser(std::string_view text, Document& document) : text_(text), document_(document) {}

    bool parse_document();
    bool parse_lone_string(std::string& out);

    ParseError take_error() {
        ParseError error;
        error.description = std::move(error_description_);
        error.offset = error_offset_;
        // JSON has no lines of its own: they end at LF, the common reading,
        // and a CR is white space that takes a column like any other.
        const TextPosition position = text_position(text_, error_offset_, {LineEnds::lf_only, true});
        error.line = position.line;
        error.column = position.column;
        return error;
    }

private:
    bool fail(const char* description, std::size_t offset) {
        error_description_ = description;
        error_offset_ = offset;
        return false;
    }
    bool fail(const char* description) { return fail(description, pos_); }

    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
    bool at_end() const { return pos_ >= text_.size(); }

    void skip_space() {
        const char* data = text_.data();
        const std::size_t size = text_.size();
        std::size_t pos = pos_;
        while (pos < size) {
            const char c = data[pos];
            if (c == ' ') {
                pos = skip_blank_run(data, size, pos);
            } else if (c == '\n' || c == '\t' || c == '\r') {
                ++pos;
            } else {
                break;
            }
        }
        pos_ = pos;
    }

    // Indentation comes in long runs of blanks: step over them a word at a
    // time.
    static std::size_t skip_blank_run(const char* data, std::size_t size, std::size_t pos) {
        constexpr std::uint64_t blanks = 0x2020202020202020ULL;
        while (pos + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + pos, 8);
            const std::uint64_t different = word ^ blanks;
            if (different != 0) {
                if constexpr (std::endian::native == std::endian::little)
                    return pos + static_cast<std::size_t>(std::countr_zero(different)) / 8;
                break;
            }
            pos += 8;
        }
        while (pos < size && data[pos] == ' ') ++pos;
        return pos;
    }

    void skip_plain_string_bytes();
    bool read_string(std::string_view& out);
    bool read_escape(std::string& out);
    bool read_key(Frame& frame);
    bool read_scalar(Value& value);
    bool read_number(Value& value);
    bool read_literal(std::string_view word, Value& value);
    Value close_container(const Frame& frame);

    std::string_view text_;
    std::size_t pos_ = 0;
    Document& document_;
    std::vector<Member> scratch_;
    std::string buffer_;
    std::string error_description_;
    std::size_t error_offset_ = 0;
};

void Parser::skip_plain_string_bytes() {
    // Eight bytes at a time until one of them may need attention. A local
    // position keeps the loop in registers (the text may alias the parser).
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    while (pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + pos, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        const std::uint64_t notable = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                      ((word - ones * 0x20) & ~word) | word;
        if (notable & highs) break;
        pos += 8;
    }
    while (pos < size && kPlainStringByte[static_cast<unsigned char>(data[pos])]) ++pos;
    pos_ = pos;
}

// Reads a string whose opening quote is at pos_.
bool Parser::read_string(std::string_view& out) {
    const std::size_t open = pos_;
    const std::size_t start = ++pos_;
    std::size_t uncopied = start;  // first byte not yet copied to buffer_
    bool escaped = false;
    for (;;) {
        skip_plain_string_bytes();
        if (at_end()) return fail("unterminated string", open);
        const unsigned char c = peek();
        if (c == '"') break;
        if (c == '\\') {
            if (!escaped) {
                buffer_.clear();
                escaped = true;
            }
            buffer_.append(text_.data() + uncopied, pos_ - uncopied);
            if (!read_escape(buffer_)) return false;
            uncopied = pos_;
            continue;
        }
        if (c < 0x20) return fail("control character in string");
        const Utf8Step step = decode_utf8_step(text_, pos_);
        if (!step.valid) return fail("invalid UTF-8 in string");
        pos_ += step.length;
    }
    if (!escaped) {
        out = text_.substr(start, pos_ - start);
    } else {
        buffer_.append(text_.data() + uncopied, pos_ - uncopied);
        auto storage = std::make_unique_for_overwrite<char[]>(buffer_.size() + 1);
        std::memcpy(storage.get(), buffer_.data(), buffer_.size());
        out = std::string_view(storage.get(), buffer_.size());
        document_.decoded.push_back(std::move(storage));
    }
    ++pos_;
    return true;
}

bool Parser::read_escape(std::string& out) {
    const std::size_t start = pos_;
    if (pos_ + 1 >= text_.size()) return fail("unterminated string", start);
    const unsigned char c = static_cast<unsigned char>(text_[pos_ + 1]);
    pos_ += 2;
    switch (c) {
        case '"': out.push_back('"'); return true;
        case '\\': out.push_back('\\'); return true;
        case '/': out.push_back('/'); return true;
        case 'b': out.push_back('\b'); return true;
        case 'f': out.push_back('\f'); return true;
        case 'n': out.push_back('\n'); return true;
        case 'r': out.push_back('\r'); return true;
        case 't': out.push_back('\t'); return true;
        case 'u': break;
        default: return fail("invalid escape", start);
    }
    auto read_hex4 = [&](std::uint32_t& unit) {
        if (pos_ + 4 > text_.size()) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(static_cast<unsigned char>(text_[pos_ + i]));
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        pos_ += 4;
        return true;
    };
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return fail("invalid \\u escape", start);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("unpaired surrogate in \\u escape", start);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const std::size_t low_start = pos_;
        std::uint32_t low = 0;
        if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
            return fail("unpaired surrogate in \\u escape", start);
        pos_ += 2;
        if (!read_hex4(low)) return fail("invalid \\u escape", low_start);
        if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate in \\u escape", start);
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return true;
}

bool Parser::read_key(Frame& frame) {
    skip_space();
    if (at_end()) return fail("unexpected end of input");
    if (peek() != '"') return fail("expected a string key");
    if (!read_string(frame.key)) return false;
    skip_space();
    if (at_end()) return fail("unexpected end of input");
    if (peek() != ':') return fail("expected `:` after the key");
    ++pos_;
    return true;
}

bool Parser::read_number(Value& value) {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (at_end() || !is_digit(peek())) return fail("invalid number", start);
    if (peek() == '0') {
        ++pos_;
    } else {
        while (!at_end() && is_digit(peek())) ++pos_;
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
        ++pos_;
        if (at_end() || !is_digit(peek())) return fail("invalid number", start);
        while (!at_end() && is_digit(peek())) ++pos_;
        integer = false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        ++pos_;
        if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
        if (at_end() || !is_digit(peek())) return fail("invalid number", start);
        while (!at_end() && is_digit(peek())) ++pos_;
        integer = false;
    }
    value.kind = Kind::number;
    value.flag = integer;
    value.text = text_.substr(start, pos_ - start);
    return true;
}

bool Parser::read_literal(std::string_view word, Value& value) {
    if (text_.substr(pos_, word.size()) != word) return fail("invalid literal");
    pos_ += word.size();
    value.kind = word == "null" ? Kind::null : Kind::boolean;
    value.flag = word == "true";
    return true;
}

bool Parser::read_scalar(Value& value) {
    value = Value{};
    switch (peek()) {
        case '"':
            value.kind = Kind::string;
            return read_string(value.text);
        case 't': return read_literal("true", value);
        case 'f': return read_literal("false", value);
        case 'n': return read_literal("null", value);
        default:
            if (peek() == '-' || is_digit(peek())) return read_number(value);
            return fail("expected a value");
    }
}

Value Parser::close_container(const Frame& frame) {
    const auto begin = scratch_.begin() + frame.scratch_start;
    auto end = scratch_.end();
    if (frame.object) {
        const auto key_less = [](const Member& a, const Member& b) {
            return key_precedes(a.key, b.key);
        };
        const bool strictly_sorted =
            std::adjacent_find(begin, end, [](const Member& a, const Member& b) {
                return !key_precedes(a.key, b.key);
            }) == end;
        if (!strictly_sorted) {
            if (end - begin <= kInsertionSortLimit) {
                // Small objects (most of them): a stable insertion sort
                // without the merge sort's scratch buffer.
                for (auto it = begin + 1; it != end; ++it) {
                    Member member = *it;
                    auto hole = it;
                    for (; hole != begin && key_precedes(member.key, (hole - 1)->key); --hole)
                        *hole = *(hole - 1);
                    *hole = member;
                }
            } else {
                std::stable_sort(begin, end, key_less);
            }
            // Equal keys are now adjacent in source order: keep the last one.
            auto out = begin;
            for (auto it = begin; it != end; ++it) {
                if (out != begin && (out - 1)->key == it->key) {
                    *(out - 1) = *it;
                } else {
                    *out++ = *it;
                }
            }
            end = out;
        }
    }
    Value value;
    value.kind = frame.object ? Kind::object : Kind::array;
    value.first = static_cast<std::uint32_t>(document_.items.size());
    value.count = static_cast<std::uint32_t>(end - begin);
    document_.items.insert(document_.items.end(), begin, end);
    scratch_.resize(frame.scratch_start);
    return value;
}

bool Parser::parse_document() {
    // Offsets and counts are kept in 32 bits.
    if (text_.size() >= std::numeric_limits<std::uint32_t>::max())
        return fail("document larger than 4 GiB", 0);
    std::array<Frame, kMaxDepth> stack;
    std::size_t depth = 0;
    // Room for the usual density of values, so that the storage rarely
    // grows (and is copied) while a large document is read.
    document_.items.reserve(text_.size() / 16);
    scratch_.reserve(64);
    for (;;) {
        skip_space();
        if (at_end()) return fail("unexpected end of input");
        Value value;
        const unsigned char c = peek();
        if (c == '[' || c == '{') {
            if (depth == kMaxDepth) return fail("nesting deeper than 128 levels");
            ++pos_;
            Frame& frame = stack[depth++];
            frame = Frame{c == '{', static_cast<std::uint32_t>(scratch_.size()), {}};
            skip_space();
            if (!at_end() && peek() == (frame.object ? '}' : ']')) {
                ++pos_;
                value = close_container(frame);
                --depth;
            } else {
                if (frame.object && !read_key(frame)) return false;
                continue;
            }
        } else if (!read_scalar(value)) {
            return false;
        }
        // Hand the finished value to its container, closing every container
        // that ends right after it.
        for (;;) {
            if (depth == 0) {
                document_.root = value;
                skip_space();
                if (!at_end()) return fail("unexpected character after the value");
                return true;
            }
            Frame& frame = stack[depth - 1];
            scratch_.push_back(Member{frame.object ? frame.key : std::string_view{}, value});
            skip_space();
            if (at_end()) return fail("unexpected end of input");
            const unsigned char next = peek();
            if (next == ',') {
                ++pos_;
                if (frame.object && !read_key(frame)) return false;
                break;
            }
            if (next == (frame.object ? '}' : ']')) {
                ++pos_;
                value = close_container(frame);
                --depth;
                continue;
            }
            return fail(frame.object ? "expected `,` or `}`" : "expected `,` or `]`");
        }
    }
}

bool Parser::parse_lone_string(std::string& out) {
    if (at_end()) return fail("unexpected end of input");
    if (peek() != '"') return fail("expected a string");
    std::string_view view;
    if (!read_string(view)) return false;
    out.assign(view);
    skip_space();
    if (!at_end()) return fail("unexpected character after the string");
    return true;
}

}  // namespace

std::string error_text(const ParseError& error) {
    return error.description + " at line " + std::to_string(error.line) + " column " +
           std::to_string(error.column);
}

ParseResult parse(std::string_view text) {
    ParseResult result;
    Parser parser(text, result.document);
    if (!parser.parse_document()) {
        result.error = parser.take_error();
        result.document = Document{};
    }
    return result;
}

StringLiteralResult parse_string_literal(std::string_view text) {
    StringLiteralResult result;
    Document scratch;
    Parser parser(text, scratch);
    if (!parser.parse_lone_string(result.value)) {
        result.error = parser.take_error();
        result.value.clear();
    }
    return result;
}

std::span<const Member> children(const Document& document, const Value& value) {
    if (value.kind != Kind::array && value.kind != Kind::object) return {};
    return std::span<const Member>(document.items).subspan(value.first, value.count);
}

const Value* find_member(const Document& document, const Value& object, std::string_view key) {
    if (object.kind != Kind::object) return nullptr;
    const auto members = children(document, object);
    const auto it = std::lower_bound(members.begin(), members.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key < k; });
    if (it == members.end() || it->key != key) return nullptr;
    return &it->value;
}

}  // namespace vossik::json
