#include "pep440/detail/scan.h"

#include <array>
#include <utility>

#include "base/white_space.h"

namespace vossik::pep440::detail {
namespace {

[[nodiscard]] bool is_separator(char c) { return c == '-' || c == '_' || c == '.'; }

[[nodiscard]] bool is_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] unsigned char byte_at(std::string_view text, std::size_t pos) {
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

// Case-insensitive match of a lower-case `word` at the cursor.
[[nodiscard]] bool matches_word(const Cursor& cursor, std::string_view word) {
    if (cursor.text.size() - cursor.pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii_lower(cursor.text[cursor.pos + i]) != word[i]) return false;
    }
    return true;
}

struct Label {
    std::string_view spelling;
    int meaning;
};

// Longer spellings first: a shorter one that is a prefix ("a" of "alpha")
// would leave letters that nothing else can take.
constexpr std::array<Label, 8> pre_labels{{
    {"preview", static_cast<int>(PreKind::rc)},
    {"alpha", static_cast<int>(PreKind::alpha)},
    {"beta", static_cast<int>(PreKind::beta)},
    {"pre", static_cast<int>(PreKind::rc)},
    {"rc", static_cast<int>(PreKind::rc)},
    {"a", static_cast<int>(PreKind::alpha)},
    {"b", static_cast<int>(PreKind::beta)},
    {"c", static_cast<int>(PreKind::rc)},
}};
constexpr std::array<Label, 3> post_labels{{{"post", 0}, {"rev", 0}, {"r", 0}}};
constexpr std::array<Label, 1> dev_labels{{{"dev", 0}}};

[[nodiscard]] bool scan_number(Cursor& cursor, std::string& number, ParseError& error) {
    const std::size_t start = cursor.pos;
    while (is_digit(cursor.peek())) ++cursor.pos;
    const std::size_t length = cursor.pos - start;
    if (length > max_number_digits) {
        error = make_error("number has more than 4300 digits", start);
        return false;
    }
    std::string_view digits = cursor.text.substr(start, length);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    number.assign(digits.empty() ? std::string_view("0") : digits);
    return true;
}

struct LabelledPart {
    bool found = false;
    int meaning = 0;
    std::string number;  // "0" when the label has no digits
};

// An optional separator, one of `labels`, an optional separator and optional
// digits. When they are there the cursor moves past them and `part.found` is
// set; otherwise the cursor does not move. Fails only on an over-long number.
template <std::size_t N>
[[nodiscard]] bool scan_labelled(Cursor& cursor, const std::array<Label, N>& labels, LabelledPart& part,
                                 ParseError& error) {
    const std::size_t start = cursor.pos;
    if (is_separator(cursor.peek())) ++cursor.pos;
    for (const Label& label : labels) {
        if (!matches_word(cursor, label.spelling)) continue;
        cursor.pos += label.spelling.size();
        // The separator after the label is taken even when no digits follow:
        // "1.0post-" is 1.0.post0. Whatever follows may then start without one.
        if (is_separator(cursor.peek())) ++cursor.pos;
        part.found = true;
        part.meaning = label.meaning;
        return scan_number(cursor, part.number, error);
    }
    cursor.pos = start;
    return true;
}

}  // namespace

ParseError make_error(std::string message, std::size_t position) {
    return ParseError{std::move(message), position};
}

// Python's str.strip() also counts the separators U+001C to U+001F as white
// space, beside the Unicode White_Space characters.
std::size_t white_space_length(std::string_view text, std::size_t pos) {
    const unsigned char b0 = byte_at(text, pos);
    if (b0 >= 0x1C && b0 <= 0x1F) return 1;
    return unicode_white_space_length(text, pos);
}

bool contains_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (white_space_length(text, pos) != 0) return true;
    }
    return false;
}

std::string_view trim(std::string_view text, std::size_t& offset) {
    std::size_t begin = 0;
    while (const std::size_t n = white_space_length(text, begin)) begin += n;
    // Trailing white space may be several bytes long, so find the end of the
    // last other character going forward.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (const std::size_t n = white_space_length(text, pos)) {
            pos += n;
        } else {
            ++pos;
            end = pos;
        }
    }
    offset = begin;
    return text.substr(begin, end - begin);
}

std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool scan_release_head(Cursor& cursor, Version& version, ParseError& error) {
    if (ascii_lower(cursor.peek()) == 'v') ++cursor.pos;
    if (!is_digit(cursor.peek())) {
        error = make_error("expected a version number", cursor.pos);
        return false;
    }
    std::string number;
    if (!scan_number(cursor, number, error)) return false;
    if (cursor.peek() == '!') {
        ++cursor.pos;
        version.epoch = std::move(number);
        if (!is_digit(cursor.peek())) {
            error = make_error("expected a release number after the epoch", cursor.pos);
            return false;
        }
        if (!scan_number(cursor, number, error)) return false;
    }
    version.release.push_back(std::move(number));
    while (cursor.peek() == '.' && is_digit(cursor.peek(1))) {
        ++cursor.pos;
        if (!scan_number(cursor, number, error)) return false;
        version.release.push_back(std::move(number));
    }
    return true;
}

bool scan_suffixes(Cursor& cursor, Version& version, ParseError& error) {
    LabelledPart pre;
    if (!scan_labelled(cursor, pre_labels, pre, error)) return false;
    if (pre.found) version.pre = PreRelease{static_cast<PreKind>(pre.meaning), std::move(pre.number)};

    if (cursor.peek() == '-' && is_digit(cursor.peek(1))) {
        // "1.0-1" is the implicit spelling of 1.0.post1.
        ++cursor.pos;
        std::string number;
        if (!scan_number(cursor, number, error)) return false;
        version.post = std::move(number);
    } else {
        LabelledPart post;
        if (!scan_labelled(cursor, post_labels, post, error)) return false;
        if (post.found) version.post = std::move(post.number);
    }

    LabelledPart dev;
    if (!scan_labelled(cursor, dev_labels, dev, error)) return false;
    if (dev.found) version.dev = std::move(dev.number);
    return true;
}

bool scan_local(Cursor& cursor, Version& version, ParseError& error) {
    if (cursor.peek() != '+') return true;
    ++cursor.pos;
    if (!is_alnum(cursor.peek())) {
        error = make_error("expected a local version label after '+'", cursor.pos);
        return false;
    }
    while (true) {
        const std::size_t start = cursor.pos;
        bool numeric = true;
        std::string segment;
        while (is_alnum(cursor.peek())) {
            numeric = numeric && is_digit(cursor.peek());
            segment.push_back(ascii_lower(cursor.peek()));
            ++cursor.pos;
        }
        if (numeric) {
            Cursor digits{cursor.text, start};
            if (!scan_number(digits, segment, error)) return false;
        }
        version.local.push_back(std::move(segment));
        if (!(is_separator(cursor.peek()) && is_alnum(cursor.peek(1)))) return true;
        ++cursor.pos;
    }
}

}  // namespace vossik::pep440::detail
