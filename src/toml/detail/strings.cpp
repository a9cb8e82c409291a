// Strings and comments.
#include <array>
#include <cstdint>
#include <cstdio>

#include "base/utf8.h"
#include "toml/detail/cursor.h"

namespace vossik::toml::detail {
namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for any other byte, which callers
// treat as a missing digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At the backslash of an escape in a basic string; appends its character.
void read_escape(Cursor& cursor, std::string& out) {
    // start is the backslash, so every error range covers the escape from its first byte.
    const std::size_t start = cursor.pos;
    const char kind = cursor.peek(1);
    // Steps over the backslash and the kind letter before any digits are read; an unknown kind
    // fails on exactly those two bytes.
    cursor.pos += 2;
    switch (kind) {
        case 'b': out += '\b'; return;
        case 't': out += '\t'; return;
        case 'n': out += '\n'; return;
        case 'f': out += '\f'; return;
        case 'r': out += '\r'; return;
        case 'e': out += '\x1B'; return;
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case 'x':
        case 'u':
        case 'U': break;
        default: fail("invalid escape sequence in string", start, start + 2);
    }
    const int digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
    std::uint32_t cp = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hex_value(cursor.peek());
        if (v < 0) fail("escape sequence needs " + std::to_string(digits) + " hexadecimal digits", start, cursor.pos);
        cp = cp * 16 + static_cast<std::uint32_t>(v);
        ++cursor.pos;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        fail("escape sequence is not a Unicode scalar value", start, cursor.pos);
    }
    append_utf8(out, cp);
}

// Only called with a byte already known to stop a string; line breaks get their own message and
// anything else is reported as a control character.
void check_string_char(const Cursor& cursor, unsigned char c) {
    if (c == '\n' || c == '\r') cursor.fail_here("line break in a single-line string");
    cursor.fail_here("control character " + describe_char(cursor) + " in a string");
}

// A line break inside a multi-line string: LF or CRLF, given back as LF.
bool take_line_break(Cursor& cursor) {
    if (cursor.peek() == '\n') {
        ++cursor.pos;
        return true;
    }
    // A lone CR is not taken; the caller decides whether that is an error.
    if (cursor.peek() == '\r' && cursor.peek(1) == '\n') {
        cursor.pos += 2;
        return true;
    }
    return false;
}

// At a run of `quote` characters inside a multi-line string: three or more
// close it, up to two of the extra ones belonging to the content. Returns
// whether the string ended.
bool take_quotes(Cursor& cursor, char quote, std::string& out) {
    // Counts the consecutive quotes from the current byte without moving the cursor.
    std::size_t run = 0;
    while (cursor.peek(run) == quote) ++run;
    if (run < 3) {
        out.append(run, quote);
        cursor.pos += run;
        return false;
    }
    if (run > 5) fail("too many quotes at the end of a multi-line string", cursor.pos, cursor.pos + run);
    // Four quotes close the string and leave one in the content; five leave two.
    out.append(run - 3, quote);
    cursor.pos += run;
    return true;
}

std::string read_multiline(Cursor& cursor, char quote) {
    const std::size_t start = cursor.pos;
    cursor.pos += 3;
    // A line break directly after the opening delimiter is dropped from the content.
    take_line_break(cursor);
    std::string out;
    for (;;) {
        if (cursor.at_end()) fail("unterminated multi-line string", start, start + 3);
        const unsigned char c = static_cast<unsigned char>(cursor.peek());
        if (c == static_cast<unsigned char>(quote)) {
            if (take_quotes(cursor, quote, out)) return out;
        } else if (c == '\n' || c == '\r') {
            if (!take_line_break(cursor)) cursor.fail_here("carriage return not followed by a line feed");
            out += '\n';
        } else if (c == '\\' && quote == '"') {
            // A backslash at the end of a line swallows the break and all
            // blanks and breaks after it.
            std::size_t p = cursor.pos + 1;
            while (p < cursor.text.size() && (cursor.text[p] == ' ' || cursor.text[p] == '\t')) ++p;
            // Scans ahead on a copy, so cursor stays on the backslash when no line break follows
            // and read_escape can take the escape from there.
            Cursor probe{cursor.text, p};
            if (take_line_break(probe)) {
                for (;;) {
                    // Blank and indented lines after the break are all swallowed.
                    probe.skip_blanks();
                    if (!take_line_break(probe)) break;
                }
                cursor.pos = probe.pos;
            } else {
                read_escape(cursor, out);
            }
        } else if (is_forbidden_control(c)) {
            cursor.fail_here("control character " + describe_char(cursor) + " in a string");
        } else {
            // Plain bytes are copied with one append, up to the next byte that needs its own
            // handling.
            const std::size_t run_start = cursor.pos;
            while (!cursor.at_end()) {
                const unsigned char d = static_cast<unsigned char>(cursor.peek());
                if (d == static_cast<unsigned char>(quote) || (d == '\\' && quote == '"') || d == '\n' ||
                    d == '\r' || is_forbidden_control(d)) {
                    break;
                }
                ++cursor.pos;
            }
            out.append(cursor.text.substr(run_start, cursor.pos - run_start));
        }
    }
}

}  // namespace

std::string describe_char(const Cursor& cursor) {
    if (cursor.at_end()) return "end of input";
    const unsigned char c = static_cast<unsigned char>(cursor.peek());
    // Printable ASCII other than space is shown in backticks; anything else is shown in hex, for
    // example a tab as 0x09.
    if (c > 0x20 && c < 0x7F) return std::string("`") + static_cast<char>(c) + "`";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

// Bytes that end a run of plain characters in a basic string.
constexpr auto kBasicStringStops = [] {
    // Built at compile time, so the scan of plain bytes is one table lookup per byte.
    std::array<bool, 256> stops{};
    for (int c = 0; c < 256; ++c) {
        stops[static_cast<std::size_t>(c)] = c == '"' || c == '\\' || is_forbidden_control(static_cast<unsigned char>(c));
    }
    return stops;
}();

std::string read_basic_string(Cursor& cursor) {
    const std::size_t start = cursor.pos++;
    std::string out;
    // The bytes are read unsigned so that bytes above 0x7F index the 256-entry table.
    const auto* bytes = reinterpret_cast<const unsigned char*>(cursor.text.data());
    const std::size_t size = cursor.text.size();
    for (;;) {
        const std::size_t run_start = cursor.pos;
        std::size_t p = cursor.pos;
        while (p < size && !kBasicStringStops[bytes[p]]) ++p;
        cursor.pos = p;
        // Nothing has been appended yet, so the result is built straight from the run without
        // going through out.
        if (out.empty() && p < size && bytes[p] == '"') {
            // The common case: no escape at all.
            ++cursor.pos;
            return std::string(cursor.text.data() + run_start, p - run_start);
        }
        out.append(cursor.text.substr(run_start, cursor.pos - run_start));
        // A stop byte was never found before the end of input.
        if (cursor.at_end()) fail("unterminated string", start, start + 1);
        const char c = cursor.peek();
        if (c == '"') {
            ++cursor.pos;
            return out;
        }
        if (c == '\\') {
            read_escape(cursor, out);
        } else {
            // The remaining stops are forbidden control bytes, so this always fails.
            check_string_char(cursor, static_cast<unsigned char>(c));
        }
    }
}

std::string read_literal_string(Cursor& cursor) {
    const std::size_t start = cursor.pos++;
    const std::size_t body = cursor.pos;
    for (;;) {
        if (cursor.at_end()) fail("unterminated string", start, start + 1);
        const unsigned char c = static_cast<unsigned char>(cursor.peek());
        if (c == '\'') break;
        // Literal strings have no escapes, so a backslash is kept as written and only forbidden
        // control bytes are checked.
        if (is_forbidden_control(c)) check_string_char(cursor, c);
        ++cursor.pos;
    }
    std::string out(cursor.text.substr(body, cursor.pos - body));
    ++cursor.pos;
    return out;
}

std::string read_multiline_basic(Cursor& cursor) { return read_multiline(cursor, '"'); }
std::string read_multiline_literal(Cursor& cursor) { return read_multiline(cursor, '\''); }

void skip_comment(Cursor& cursor) {
    ++cursor.pos;
    while (!cursor.at_end()) {
        const unsigned char c = static_cast<unsigned char>(cursor.peek());
        // The line break is left unconsumed for the caller.
        if (c == '\n') return;
        if (c == '\r' && cursor.peek(1) == '\n') return;
        if (is_forbidden_control(c)) cursor.fail_here("control character " + describe_char(cursor) + " in a comment");
        ++cursor.pos;
    }
}

}  // namespace vossik::toml::detail
