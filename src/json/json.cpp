#include "json/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// An object member (by its place in the parser's scratch) with its key's
// prefix, as sorted when an object closes.
struct KeyOrder {
    std::uint64_t prefix;
    std::uint32_t index;
};

// Bytewise a < b for keys with equal prefixes, which agree on their first
// bytes up to eight: a short loop from there, as keys such as "@scope/..."
// tie often and differ soon after.
bool key_less_after_prefix(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = std::min<std::size_t>(common, 8); i < common; ++i) {
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// Objects up to this many members are sorted by insertion.
constexpr std::size_t kInsertionSortLimit = 24;

// A growing run of plain values (members, or their sort order) that
// starts in storage of its own, enough for most documents, and so costs no
// allocation for them. Values are copied bytewise, never constructed one by
// one, which a standard vector would do for a type with default member
// values.
template <typename T>
class GrowingBuffer {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] T* data() { return data_; }
    [[nodiscard]] const T* begin() const { return data_; }
    [[nodiscard]] const T* end() const { return data_ + size_; }
    [[nodiscard]] T& back() { return data_[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == capacity_) reserve(2 * capacity_);
        new (data_ + size_) T(value);
        ++size_;
    }
    // Room for `count` more values at the end, to be written by the caller.
    T* extend(std::size_t count) {
        if (capacity_ - size_ < count) reserve(std::max(2 * capacity_, size_ + count));
        T* tail = data_ + size_;
        size_ += count;
        return tail;
    }
    void append(const T* values, std::size_t count) {
        std::memcpy(static_cast<void*>(extend(count)), values, count * sizeof(T));
    }
    void shrink(std::size_t size) { size_ = size; }
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        auto heap = std::make_unique_for_overwrite<std::byte[]>(capacity * sizeof(T));
        std::memcpy(heap.get(), static_cast<const void*>(data_), size_ * sizeof(T));
        heap_ = std::move(heap);
        data_ = reinterpret_cast<T*>(heap_.get());
        capacity_ = capacity;
    }

private:
    static constexpr std::size_t kInPlace = 64;
    alignas(T) std::array<std::byte, kInPlace * sizeof(T)> in_place_;
    std::unique_ptr<std::byte[]> heap_;
    T* data_ = reinterpret_cast<T*>(in_place_.data());
    std::size_t size_ = 0;
    std::size_t capacity_ = kInPlace;
};

// What reading an object member's key left to do.
enum class KeyRead : std::uint8_t { failed, value_pending, member_placed };

// Trivially constructible: a frame is written when its container opens,
// and zeroing the whole stack would cost as much as reading a small
// document.
struct Frame {
    bool object;
    // Whether the keys so far came in strictly increasing order (objects).
    bool sorted;
    std::uint32_t scratch_start;
    std::uint32_t order_start;
    // The key of the member being read (objects).
    const char* key_data;
    std::size_t key_size;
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

    [[gnu::always_inline]] void skip_space() {
        const char* data = text_.data();
        const std::size_t size = text_.size();
        std::size_t pos = pos_;
        while (pos < size) {
            const char c = data[pos];
            // Every white space byte is at most a blank: one comparison
            // settles the usual case of a token.
            if (static_cast<unsigned char>(c) > ' ') break;
            if (c == ' ') {
                // A lone blank, as after a colon, needs no word-wide step.
                if (pos + 1 < size && static_cast<unsigned char>(data[pos + 1]) > ' ') {
                    ++pos;
                    break;
                }
                pos = skip_blank_run(data, size, pos);
            } else if (c == '\n' || c == '\t' || c == '\r') {
                // A line break is usually followed by indentation.
                pos = skip_blank_run(data, size, pos + 1);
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

    // The common path of strings is kept inline in its callers and the rare
    // one out of line, so that the common one stays short.
    [[gnu::always_inline]] void skip_plain_string_bytes();
    [[gnu::always_inline]] bool read_string(std::string_view& out);
    [[gnu::noinline]] bool read_string_rest(std::size_t start, std::string_view& out);
    bool read_escape(std::string& out);
    [[gnu::always_inline]] KeyRead read_key(Frame& frame);
    KeyRead key_fault(const char* description) {
        fail(description);
        return KeyRead::failed;
    }
    bool read_scalar(Value& value);
    bool read_number(Value& value);
    bool read_literal(std::string_view word, Value& value);
    Value close_container(const Frame& frame);

    [[gnu::always_inline]] std::uint64_t key_prefix(std::string_view key) const;
    void sort_members(std::span<KeyOrder> order, const Member* members);

    std::string_view text_;
    std::size_t pos_ = 0;
    Document& document_;
    // Members of the containers still open, and for those of objects their
    // keys' prefixes, taken as each key is read.
    GrowingBuffer<Member> scratch_;
    GrowingBuffer<KeyOrder> orders_;
    // Members of the closed containers, as the document keeps them. They
    // move to the document once, at their final size: one allocation of
    // just what is needed, which the allocator serves quickly for a small
    // document.
    GrowingBuffer<Member> items_;
    std::string buffer_;
    std::string error_description_;
    std::size_t error_offset_ = 0;
};

// The first eight bytes of a key as a big-endian number, zero-padded. Two
// keys whose prefixes differ are ordered bytewise as their prefixes are, so
// most comparisons while sorting an object are one integer comparison.
inline std::uint64_t Parser::key_prefix(std::string_view key) const {
    std::uint64_t prefix = 0;
    const char* text_end = text_.data() + text_.size();
    const std::less_equal<const char*> not_after;
    // Eight bytes load at once from a key as long, or from a shorter one
    // without escapes, which lies in the text; bytes after the key are
    // cleared.
    if (key.size() >= 8 ||
        (not_after(text_.data(), key.data()) && not_after(key.data(), text_end) && text_end - key.data() >= 8)) {
        std::memcpy(&prefix, key.data(), 8);
        if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
        if (key.size() < 8) prefix &= ~(~std::uint64_t{0} >> (8 * key.size()));
        return prefix;
    }
    const std::size_t size = std::min<std::size_t>(key.size(), 8);
    for (std::size_t i = 0; i < size; ++i)
        prefix |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * (7 - i));
    return prefix;
}

inline void Parser::skip_plain_string_bytes() {
    // Many bytes at a time until one of them needs attention. A local
    // position keeps the loop in registers (the text may alias the parser).
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
#if defined(__SSE2__)
    // Sixteen bytes per step where the processor allows: a signed
    // comparison with 0x20 flags control bytes and every byte from 0x80 on
    // together.
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i blanks = _mm_set1_epi8(0x20);
    while (pos + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i notable =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, backslashes)),
                         _mm_cmplt_epi8(chunk, blanks));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(notable));
        if (mask != 0) {
            pos_ = pos + static_cast<std::size_t>(std::countr_zero(mask));
            return;
        }
        pos += 16;
    }
#endif
    // Eight bytes at a time (the rest of the text, or every processor).
    while (pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + pos, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        const std::uint64_t notable = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                       ((word - ones * 0x20) & ~word) | word) &
                                      highs;
        if (notable != 0) {
            // Each test may mark bytes after a marked one (a borrow carries
            // upwards), never before: the lowest mark is the first notable
            // byte, so no byte-by-byte rescan of the word is needed.
            if constexpr (std::endian::native == std::endian::little) {
                pos_ = pos + static_cast<std::size_t>(std::countr_zero(notable)) / 8;
                return;
            }
            break;
        }
        pos += 8;
    }
    while (pos < size && kPlainStringByte[static_cast<unsigned char>(data[pos])]) ++pos;
    pos_ = pos;
}

// Reads a string whose opening quote is at pos_. Most strings hold neither
// escapes nor anything beyond printable ASCII: they are cut from the text at
// once, and only the others take the careful loop.
inline bool Parser::read_string(std::string_view& out) {
    const std::size_t start = ++pos_;
    skip_plain_string_bytes();
    if (!at_end() && peek() == '"') {
        out = std::string_view(text_.data() + start, pos_ - start);
        ++pos_;
        return true;
    }
    return read_string_rest(start, out);
}

// Goes on with a string from its first byte that needs attention.
bool Parser::read_string_rest(std::size_t start, std::string_view& out) {
    std::size_t uncopied = start;  // first byte not yet copied to buffer_
    bool escaped = false;
    for (;; skip_plain_string_bytes()) {
        if (at_end()) return fail("unterminated string", start - 1);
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

// Reads a key and its colon; a string value right after them, as most are,
// is read at once into the member's place, sparing it the general dispatch.
inline KeyRead Parser::read_key(Frame& frame) {
    skip_space();
    if (at_end()) return key_fault("unexpected end of input");
    if (peek() != '"') return key_fault("expected a string key");
    std::string_view key;
    if (!read_string(key)) return KeyRead::failed;
    frame.key_data = key.data();
    frame.key_size = key.size();
    // Keys are ordered as they come, so that an object whose keys come
    // sorted, as often, needs no sorting at all.
    const std::uint64_t prefix = key_prefix(key);
    const auto index = static_cast<std::uint32_t>(scratch_.size() - frame.scratch_start);
    if (index != 0 && frame.sorted) {
        const std::uint64_t previous = orders_.back().prefix;
        frame.sorted = previous < prefix ||
                       (previous == prefix && key_less_after_prefix(scratch_.back().key, key));
    }
    orders_.push_back(KeyOrder{prefix, index});
    // The colon mostly follows the key at once.
    if (at_end() || peek() != ':') {
        skip_space();
        if (at_end()) return key_fault("unexpected end of input");
        if (peek() != ':') return key_fault("expected `:` after the key");
    }
    ++pos_;
    // The one blank that pretty printers put after the colon is stepped
    // over here; any other white space is left to the general path.
    if (!at_end() && peek() == ' ') ++pos_;
    if (at_end() || peek() != '"') return KeyRead::value_pending;
    Member* const member = scratch_.extend(1);
    member->key = key;
    member->value = Value{};
    member->value.kind = Kind::string;
    return read_string(member->value.text) ? KeyRead::member_placed : KeyRead::failed;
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

// `value` comes fresh from its default.
bool Parser::read_scalar(Value& value) {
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

void Parser::sort_members(std::span<KeyOrder> order, const Member* members) {
    // By prefix first, ties kept in source order: the key bytes are needed
    // only where prefixes tie, and there too source order is kept, so that
    // of a repeated key the last one comes last.
    bool ties = false;
    if (order.size() > kInsertionSortLimit) {
        std::sort(order.begin(), order.end(), [](const KeyOrder& a, const KeyOrder& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : a.index < b.index;
        });
        ties = true;
    } else {
        // Small objects (most of them): an insertion sort, in which the
        // member moving comes after all before it in the source, so the
        // prefix alone decides.
        KeyOrder* const first = order.data();
        for (KeyOrder* next = first + 1; next < first + order.size(); ++next) {
            const KeyOrder moving = *next;
            KeyOrder* hole = next;
            for (; hole != first && moving.prefix < hole[-1].prefix; --hole) *hole = hole[-1];
            *hole = moving;
            ties |= hole != first && moving.prefix == hole[-1].prefix;
        }
    }
    if (!ties) return;
    const auto key_less = [members](const KeyOrder& a, const KeyOrder& b) {
        return key_less_after_prefix(members[a.index].key, members[b.index].key);
    };
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && order[end].prefix == order[start].prefix) ++end;
        if (end - start > 1) std::stable_sort(order.begin() + start, order.begin() + end, key_less);
        start = end;
    }
}

Value Parser::close_container(const Frame& frame) {
    Value value;
    value.kind = frame.object ? Kind::object : Kind::array;
    value.first = static_cast<std::uint32_t>(items_.size());
    const std::size_t count = scratch_.size() - frame.scratch_start;
    const Member* members = scratch_.data() + frame.scratch_start;
    if (frame.sorted) {
        value.count = static_cast<std::uint32_t>(count);
        items_.append(members, count);
    } else {
        const std::span<KeyOrder> order(orders_.data() + frame.order_start, count);
        sort_members(order, members);
        // Equal keys are now adjacent in source order: keep the last one.
        Member* const first = items_.extend(count);
        Member* out = first;
        *out = members[order[0].index];
        for (std::size_t i = 1; i < count; ++i) {
            const Member& member = members[order[i].index];
            if (order[i - 1].prefix != order[i].prefix || out->key != member.key) ++out;
            *out = member;
        }
        value.count = static_cast<std::uint32_t>(out + 1 - first);
        items_.shrink(value.first + value.count);
    }
    scratch_.shrink(frame.scratch_start);
    orders_.shrink(frame.order_start);
    return value;
}

bool Parser::parse_document() {
    // Offsets and counts are kept in 32 bits.
    if (text_.size() >= std::numeric_limits<std::uint32_t>::max())
        return fail("document larger than 4 GiB", 0);
    std::array<Frame, kMaxDepth> stack;
    std::size_t depth = 0;
    // A large document gets room for the usual density of values at once,
    // so that its members are rarely copied as they grow.
    items_.reserve(text_.size() / 16);
    for (;;) {
        skip_space();
        if (at_end()) return fail("unexpected end of input");
        Value value;
        // Whether the value read is in its container already.
        bool placed = false;
        const unsigned char c = peek();
        if (c == '[' || c == '{') {
            if (depth == kMaxDepth) return fail("nesting deeper than 128 levels");
            ++pos_;
            Frame& frame = stack[depth++];
            frame = Frame{c == '{', true, static_cast<std::uint32_t>(scratch_.size()),
                          static_cast<std::uint32_t>(orders_.size()), nullptr, 0};
            skip_space();
            if (!at_end() && peek() == (frame.object ? '}' : ']')) {
                ++pos_;
                value = close_container(frame);
                --depth;
            } else if (!frame.object) {
                continue;
            } else {
                const KeyRead read = read_key(frame);
                if (read == KeyRead::failed) return false;
                if (read == KeyRead::value_pending) continue;
                placed = true;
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
                document_.items.assign(items_.begin(), items_.end());
                return true;
            }
            Frame& frame = stack[depth - 1];
            if (!placed) {
                // An array's frame holds an empty key.
                Member* const member = scratch_.extend(1);
                member->key = std::string_view(frame.key_data, frame.key_size);
                member->value = value;
            }
            skip_space();
            if (at_end()) return fail("unexpected end of input");
            const unsigned char next = peek();
            if (next == ',') {
                ++pos_;
                if (!frame.object) break;
                const KeyRead read = read_key(frame);
                if (read == KeyRead::failed) return false;
                if (read == KeyRead::value_pending) break;
                placed = true;
                continue;
            }
            if (next == (frame.object ? '}' : ']')) {
                ++pos_;
                value = close_container(frame);
                --depth;
                placed = false;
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

const Value* find_member(const Document& document, const Value& object, std::string_view key) {
    if (object.kind != Kind::object) return nullptr;
    const auto members = children(document, object);
    const auto it = std::lower_bound(members.begin(), members.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key < k; });
    if (it == members.end() || it->key != key) return nullptr;
    return &it->value;
}

}  // namespace vossik::json
