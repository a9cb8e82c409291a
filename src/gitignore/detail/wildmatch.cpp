#include "gitignore/detail/wildmatch.h"

#include <cstring>

#include "gitignore/gitignore.h"

namespace vossik::gitignore::detail {

namespace {

using uchar = unsigned char;

// Outcomes of one matching attempt. The two aborts prune the search: once
// the text ran out no later start can succeed, and a single "*" that met a
// "/" hands control back to the nearest enclosing "**".
enum class Outcome { match, no_match, abort_all, abort_to_double_star };

struct Cursor {
    const uchar* at;
    const uchar* end;
    uchar peek(std::ptrdiff_t offset = 0) const {
        const uchar* p = at + offset;
        return p < end ? *p : 0;
    }
};

bool is_ascii_in(uchar c, uchar low, uchar high) { return c >= low && c <= high; }
bool c_upper(uchar c) { return is_ascii_in(c, 'A', 'Z'); }
bool c_lower(uchar c) { return is_ascii_in(c, 'a', 'z'); }
bool c_digit(uchar c) { return is_ascii_in(c, '0', '9'); }
bool c_alpha(uchar c) { return c_upper(c) || c_lower(c); }
bool c_space(uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool c_print(uchar c) { return c >= 0x20 && c <= 0x7e; }
bool c_graph(uchar c) { return c > 0x20 && c <= 0x7e; }
bool c_punct(uchar c) { return c_graph(c) && !c_alpha(c) && !c_digit(c); }
bool c_xdigit(uchar c) { return c_digit(c) || is_ascii_in(c, 'a', 'f') || is_ascii_in(c, 'A', 'F'); }

// A "[:name:]" member; nothing when the name is unknown.
std::optional<bool> in_named_class(std::string_view name, uchar c) {
    if (name == "alnum") return c_alpha(c) || c_digit(c);
    if (name == "alpha") return c_alpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 0x20 || c == 0x7f;
    if (name == "digit") return c_digit(c);
    if (name == "graph") return c_graph(c);
    if (name == "lower") return c_lower(c);
    if (name == "print") return c_print(c);
    if (name == "punct") return c_punct(c);
    if (name == "space") return c_space(c);
    if (name == "upper") return c_upper(c);
    if (name == "xdigit") return c_xdigit(c);
    return std::nullopt;
}

enum class ClassResult { member, not_member, malformed_end, malformed_name };

// A bracket class starting at p (on the "["). On success p is left on the
// closing "]". The shape of the class never depends on the character tested,
// so the same walk also validates patterns.
ClassResult scan_class(Cursor& p, uchar t) {
    uchar pc = p.peek(1);
    ++p.at;
    if (pc == '^') pc = '!';
    const bool negated = pc == '!';
    if (negated) {
        ++p.at;
        pc = p.peek();
    }
    uchar previous = 0;
    bool matched = false;
    // The first "]" after a "[:" that turned out not to open a named class.
    // Every later "[:" before it finds the same "]", so a class full of "[:"
    // is scanned once, not once per "[:".
    const uchar* known_close = nullptr;
    do {
        if (!pc) return ClassResult::malformed_end;
        if (pc == '\\') {
            ++p.at;
            pc = p.peek();
            if (!pc) return ClassResult::malformed_end;
            if (t == pc) matched = true;
        } else if (pc == '-' && previous && p.peek(1) && p.peek(1) != ']') {
            ++p.at;
            pc = p.peek();
            if (pc == '\\') {
                ++p.at;
                pc = p.peek();
                if (!pc) return ClassResult::malformed_end;
            }
            if (t <= pc && t >= previous) matched = true;
            pc = 0;
        } else if (pc == '[' && p.peek(1) == ':') {
            p.at += 2;
            const uchar* name_start = p.at;
            if (known_close != nullptr && p.at <= known_close) {
                p.at = known_close;
                pc = ']';
            } else {
                while ((pc = p.peek()) != 0 && pc != ']') ++p.at;
            }
            if (!pc) return ClassResult::malformed_end;
            const std::ptrdiff_t length = p.at - name_start - 1;
            if (length < 0 || p.at[-1] != ':') {
                // No ":]": the "[" is an ordinary member after all.
                known_close = p.at;
                p.at = name_start - 2;
                pc = '[';
                if (t == pc) matched = true;
                continue;
            }
            const std::string_view name(reinterpret_cast<const char*>(name_start), static_cast<std::size_t>(length));
            const std::optional<bool> member = in_named_class(name, t);
            if (!member) return ClassResult::malformed_name;
            if (*member) matched = true;
            pc = 0;
        } else if (t == pc) {
            matched = true;
        }
    } while (previous = pc, ++p.at, (pc = p.peek()) != ']');
    return matched != negated ? ClassResult::member : ClassResult::not_member;
}

const uchar* find_slash(const uchar* from, const uchar* end) {
    const void* found = std::memchr(from, '/', static_cast<std::size_t>(end - from));
    return static_cast<const uchar*>(found);
}

Outcome match_from(const uchar* pattern_start, Cursor p, Cursor text) {
    for (; p.at < p.end; ++text.at, ++p.at) {
        uchar pc = *p.at;
        const bool text_done = text.at >= text.end;
        const uchar tc = text_done ? 0 : *text.at;
        if (text_done && pc != '*') return Outcome::abort_all;
        switch (pc) {
            case '\\':
                ++p.at;
                pc = p.peek();
                [[fallthrough]];
            default:
                if (tc != pc) return Outcome::no_match;
                continue;
            case '?':
                if (tc == '/') return Outcome::no_match;
                continue;
            case '[': {
                const ClassResult result = scan_class(p, tc);
                if (result == ClassResult::malformed_end || result == ClassResult::malformed_name) {
                    return Outcome::abort_all;
                }
                if (result == ClassResult::not_member || tc == '/') return Outcome::no_match;
                continue;
            }
            case '*': {
                bool match_slash = false;
                ++p.at;
                if (p.peek() == '*') {
                    const uchar* before = p.at - 2;
                    while (p.peek() == '*') ++p.at;
                    const uchar next = p.peek();
                    if ((before < pattern_start || *before == '/') &&
                        (next == 0 || next == '/' || (next == '\\' && p.peek(1) == '/'))) {
                        if (next == '/' && match_from(p.at + 1, {p.at + 1, p.end}, text) == Outcome::match) {
                            return Outcome::match;
                        }
                        match_slash = true;
                    }
                }
                if (p.at >= p.end) {
                    // A trailing "**" takes the rest; a trailing "*" only the
                    // rest of this component.
                    if (!match_slash && text.at < text.end && find_slash(text.at, text.end)) {
                        return Outcome::no_match;
                    }
                    return Outcome::match;
                }
                if (!match_slash && *p.at == '/') {
                    // One "*" then "/": the star spans up to the next "/".
                    const uchar* slash = text.at < text.end ? find_slash(text.at, text.end) : nullptr;
                    if (!slash) return Outcome::no_match;
                    text.at = slash;
                    break;
                }
                uchar t = tc;
                while (true) {
                    if (text.at >= text.end) break;
                    if (!is_glob_special(static_cast<char>(*p.at))) {
                        // The text before the next literal belongs to the star.
                        const uchar literal = *p.at;
                        while (text.at < text.end && (match_slash || *text.at != '/') && *text.at != literal) {
                            ++text.at;
                        }
                        t = text.at < text.end ? *text.at : 0;
                        if (t != literal) {
                            // Not before the end: no later start can find it
                            // either. Not before a "/": only a "**" further
                            // out can help.
                            return text.at >= text.end ? Outcome::abort_all : Outcome::abort_to_double_star;
                        }
                    }
                    const Outcome inner = match_from(p.at, p, text);
                    if (inner != Outcome::no_match) {
                        if (!match_slash || inner != Outcome::abort_to_double_star) return inner;
                    } else if (!match_slash && t == '/') {
                        return Outcome::abort_to_double_star;
                    }
                    ++text.at;
                    t = text.at < text.end ? *text.at : 0;
                }
                return Outcome::abort_all;
            }
        }
    }
    return text.at < text.end ? Outcome::no_match : Outcome::match;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text) {
    const auto* p = reinterpret_cast<const uchar*>(pattern.data());
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    return match_from(p, {p, p + pattern.size()}, {t, t + text.size()}) == Outcome::match;
}

std::optional<std::string> pattern_fault(std::string_view pattern) {
    const auto* begin = reinterpret_cast<const uchar*>(pattern.data());
    Cursor p{begin, begin + pattern.size()};
    std::size_t star_runs = 0;
    while (p.at < p.end) {
        const uchar c = *p.at;
        if (c == '\\') {
            if (p.at + 1 >= p.end) return "trailing backslash escapes nothing";
            p.at += 2;
        } else if (c == '[') {
            switch (scan_class(p, 0)) {
                case ClassResult::malformed_end:
                    return "unclosed character class";
                case ClassResult::malformed_name:
                    return "unknown character class name";
                default:
                    ++p.at;
            }
        } else if (c == '*') {
            while (p.at < p.end && *p.at == '*') ++p.at;
            if (++star_runs > kMaxWildcardRuns) {
                return "more than " + std::to_string(kMaxWildcardRuns) + " wildcards";
            }
        } else {
            ++p.at;
        }
    }
    return std::nullopt;
}

}  // namespace vossik::gitignore::detail
