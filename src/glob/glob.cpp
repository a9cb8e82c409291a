/*
 * Compiles a glob pattern into per-component matchers and tests "/"-separated paths against it,
 * folding ASCII case only. compile_glob decodes the pattern into characters, tokenize turns them
 * into atoms, "*", "**" and "/" tokens plus a table of bracket classes, and the tokens between
 * slashes become components that each take the cheapest form: one folded literal, "*"-separated
 * folded literals, or pieces of atoms. glob_matches then compares the whole folded path, walks the
 * components in step, or anchors the blocks around each "**". glob_test_cost and spend price this
 * work and charge it to a TestBudget.
 */
#include "glob/glob.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace vossik::glob {

namespace {

using detail::Atom;
using detail::AtomKind;
using detail::CharClass;
using detail::Component;

// Lowers A to Z only; every other value, non-ASCII letters and the invalid-byte values included,
// is returned unchanged.
char32_t fold_ascii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

// A byte that does not start a well-formed sequence stands for itself as one
// character outside the Unicode range, so it only ever matches itself.
constexpr char32_t kInvalidByteBase = 0x110000;

struct Decoded {
    char32_t value = 0;
    std::size_t length = 1;
};

// Decoding never fails: an ill-formed byte yields a value from kInvalidByteBase upward with length
// 1, so loops that advance by `length` always make progress through bad input.
Decoded decode_char(std::string_view text, std::size_t at) {
    const Utf8Step step = decode_utf8_step(text, at);
    if (!step.valid) return {kInvalidByteBase + static_cast<unsigned char>(text[at]), 1};
    return {step.code_point, step.length};
}

// One decoded pattern character with the bytes it came from, so that literal atoms can later be
// copied out of the pattern as bytes.
struct PatternChar {
    char32_t value;
    std::size_t byte_start;
    std::size_t byte_length;
};

// `recursive` is a "**" already known to stand alone as a component; `slash` separates components
// and is dropped when they are built.
enum class TokenKind : std::uint8_t { atom, star, recursive, slash };

// `atom.value` holds the folded literal, or for a class its index into Tokenized::classes.
struct Token {
    TokenKind kind;
    Atom atom;
    std::size_t byte_start = 0;  // for literal atoms: where the character is in the pattern
    std::size_t byte_length = 0;
};

// The reserve is an upper bound, as every character takes at least one byte.
std::vector<PatternChar> decode_pattern(std::string_view pattern) {
    std::vector<PatternChar> chars;
    chars.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size();) {
        const Decoded decoded = decode_char(pattern, at);
        chars.push_back({decoded.value, at, decoded.length});
        at += decoded.length;
    }
    return chars;
}

// Members between the brackets: single characters and "a-z" ranges; a "-"
// first or last is itself a member.
CharClass parse_class_members(const std::vector<PatternChar>& chars, std::size_t begin, std::size_t end,
                              bool negated) {
    CharClass result;
    result.negated = negated;
    for (std::size_t k = begin; k < end;) {
        // A range needs a character on each side of the "-": in "[a-]" and "[-a]" the "-" fails
        // this test and is added as a single member. Ranges are kept as written, so a reversed one
        // such as "z-a" contains nothing.
        if (k + 2 < end && chars[k + 1].value == U'-') {
            result.ranges.push_back({chars[k].value, chars[k + 2].value});
            k += 3;
        } else {
            result.ranges.push_back({chars[k].value, chars[k].value});
            k += 1;
        }
    }
    return result;
}

struct Tokenized {
    std::vector<Token> tokens;
    std::vector<CharClass> classes;
};

// Error positions count decoded characters, not bytes: in "é**x", where é takes two bytes, the
// stray "**" is reported at 1.
std::variant<Tokenized, GlobError> tokenize(const std::vector<PatternChar>& chars) {
    Tokenized out;
    const std::size_t n = chars.size();
    for (std::size_t i = 0; i < n;) {
        const char32_t c = chars[i].value;
        if (c == U'*') {
            std::size_t run = 1;
            while (i + run < n && chars[i + run].value == U'*') ++run;
            if (run > 2) return GlobError{i, GlobErrorKind::too_many_stars};
            if (run == 2) {
                const bool starts_component = i == 0 || chars[i - 1].value == U'/';
                const bool ends_component = i + 2 == n || chars[i + 2].value == U'/';
                if (!starts_component || !ends_component) {
                    return GlobError{i, GlobErrorKind::recursive_wildcard_not_alone};
                }
                out.tokens.push_back({TokenKind::recursive, {}});
            } else {
                out.tokens.push_back({TokenKind::star, {}});
            }
            i += run;
        } else if (c == U'?') {
            out.tokens.push_back({TokenKind::atom, {AtomKind::any_char, 0}});
            ++i;
        } else if (c == U'[') {
            // The character right after "[" or "[!" is always a member, since the search for "]"
            // starts one past it: "[]a]" is a class of "]" and "a". An unclosed "[" is refused as
            // invalid_range rather than read as a literal.
            const bool negated = i + 1 < n && chars[i + 1].value == U'!';
            const std::size_t members = i + (negated ? 2 : 1);
            std::size_t close = members + 1;
            while (close < n && chars[close].value != U']') ++close;
            if (close >= n) return GlobError{i, GlobErrorKind::invalid_range};
            out.tokens.push_back(
                {TokenKind::atom, {AtomKind::char_class, static_cast<char32_t>(out.classes.size())}});
            out.classes.push_back(parse_class_members(chars, members, close, negated));
            i = close + 1;
        } else if (c == U'/') {
            out.tokens.push_back({TokenKind::slash, {}});
            ++i;
        } else {
            // Literals are stored folded, so atom_matches only has to fold the text side.
            out.tokens.push_back(
                {TokenKind::atom, {AtomKind::literal, fold_ascii(c)}, chars[i].byte_start, chars[i].byte_length});
            ++i;
        }
    }
    return out;
}


// A lone "**" becomes recursive; otherwise the atoms are split into pieces at each "*", and while
// every atom is a literal and the pattern is well-formed UTF-8 the pieces are also kept as lowered
// bytes. One piece of literals becomes `literal` with `text`, several become `pieces_literal`, and
// anything else keeps only the atom pieces.
Component build_component(std::string_view pattern, const Token* first, const Token* last, bool valid_utf8) {
    Component component;
    if (last - first == 1 && first->kind == TokenKind::recursive) {
        component.recursive = true;
        return component;
    }
    component.pieces.emplace_back();
    component.piece_texts.emplace_back();
    bool all_literal = valid_utf8;
    for (const Token* token = first; token != last; ++token) {
        // A star closes the current piece and opens a new one, so "a*" yields the pieces "a" and
        // an empty tail, and "*" alone yields two empty pieces, which any text matches.
        if (token->kind == TokenKind::star) {
            component.pieces.emplace_back();
            component.piece_texts.emplace_back();
            continue;
        }
        component.pieces.back().push_back(token->atom);
        if (token->atom.kind == AtomKind::literal) {
            component.piece_texts.back() += ascii_lower(pattern.substr(token->byte_start, token->byte_length));
        } else {
            all_literal = false;
        }
    }
    if (!all_literal) {
        component.piece_texts.clear();
    } else if (component.pieces.size() == 1) {
        component.literal = true;
        component.text = std::move(component.piece_texts.front());
        component.piece_texts.clear();
        component.pieces.clear();
    } else {
        component.pieces_literal = true;
    }
    return component;
}

// `folded` must already be lower case; only `text` is lowered, byte by byte.
bool folded_equal(std::string_view text, std::string_view folded) {
    if (text.size() != folded.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != folded[i]) return false;
    }
    return true;
}

// A plain left-to-right scan: an empty needle is found at `from` itself, and npos means no place
// from `from` on fits.
std::size_t find_folded(std::string_view text, std::string_view folded, std::size_t from) {
    if (folded.empty()) return from;
    for (std::size_t at = from; at + folded.size() <= text.size(); ++at) {
        if (folded_equal(text.substr(at, folded.size()), folded)) return at;
    }
    return std::string_view::npos;
}

// "*"-separated literal pieces: the first anchored at the start, the last at
// the end, each middle one at its leftmost place (which never loses a match).
bool match_literal_pieces(const std::vector<std::string>& pieces, std::string_view text) {
    const std::string& head = pieces.front();
    const std::string& tail = pieces.back();
    // Head and tail must fit without overlapping: "ab*ba" against "aba" fails here although both
    // ends match.
    if (head.size() + tail.size() > text.size()) return false;
    if (!folded_equal(text.substr(0, head.size()), head)) return false;
    if (!folded_equal(text.substr(text.size() - tail.size()), tail)) return false;
    std::size_t position = head.size();
    // Middle pieces are searched only in the text before the tail, so none can use bytes the tail
    // has claimed.
    const std::string_view middle = text.substr(0, text.size() - tail.size());
    // For "a*b*c" against "axbyc": head "a" and tail "c" match, "b" is found at 2, position moves
    // to 3, and the match succeeds.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t found = find_folded(middle, pieces[i], position);
        if (found == std::string_view::npos) return false;
        position = found + pieces[i].size();
    }
    return true;
}

bool class_contains(const CharClass& cls, char32_t c) {
    const auto in_ranges = [&](char32_t x) {
        return std::any_of(cls.ranges.begin(), cls.ranges.end(),
                           [x](const detail::CharRange& r) { return r.first <= x && x <= r.last; });
    };
    bool found = in_ranges(c);
    // Case is folded only for ASCII letters and only when the exact character missed: "[a-c]"
    // contains "B" because "b" is in range. Negation inverts the final answer, so "[!a]" refuses
    // both "a" and "A".
    if (!found && c < 128 && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) found = in_ranges(c ^ 0x20);
    return found != cls.negated;
}

// A class atom's value is its index into glob.classes; literal values were folded at compile time.
bool atom_matches(const Glob& glob, const Atom& atom, char32_t c) {
    switch (atom.kind) {
        case AtomKind::literal:
            return fold_ascii(c) == atom.value;
        case AtomKind::any_char:
            return true;
        case AtomKind::char_class:
            return class_contains(glob.classes[atom.value], c);
    }
    return false;
}

// No bounds check here: callers make sure that at + piece.size() does not pass the text's end.
bool piece_matches_at(const Glob& glob, const std::vector<Atom>& piece, const char32_t* text, std::size_t at) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (!atom_matches(glob, piece[i], text[at + i])) return false;
    }
    return true;
}

// Characters of one path component, kept on the stack when short.
class DecodedText {
public:
    // A text's byte count bounds its character count, so up to 128 bytes always fit the inline
    // array, and a longer text gets a heap buffer with one slot per byte.
    explicit DecodedText(std::string_view text) {
        char32_t* out = inline_.data();
        if (text.size() > inline_.size()) {
            heap_.resize(text.size());
            out = heap_.data();
        }
        data_ = out;
        for (std::size_t at = 0; at < text.size();) {
            const Decoded decoded = decode_char(text, at);
            out[size_++] = decoded.value;
            at += decoded.length;
        }
    }
    const char32_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::array<char32_t, 128> inline_{};
    std::vector<char32_t> heap_;
    const char32_t* data_ = nullptr;
    std::size_t size_ = 0;
};

bool match_atom_pieces(const Glob& glob, const Component& component, std::string_view text) {
    const DecodedText chars(text);
    const std::size_t n = chars.size();
    const auto& pieces = component.pieces;
    // Works on decoded characters so that "?" and classes consume one whole character; a single
    // piece must be exactly as long as the text: "a?" matches "aé" but not "aéb".
    if (pieces.size() == 1) return pieces[0].size() == n && piece_matches_at(glob, pieces[0], chars.data(), 0);
    const auto& head = pieces.front();
    const auto& tail = pieces.back();
    if (head.size() + tail.size() > n) return false;
    if (!piece_matches_at(glob, head, chars.data(), 0)) return false;
    if (!piece_matches_at(glob, tail, chars.data(), n - tail.size())) return false;
    std::size_t position = head.size();
    const std::size_t end = n - tail.size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        bool found = false;
        // `position` never moves back, so each middle piece is taken at its leftmost fit after the
        // previous one, as in match_literal_pieces.
        for (; position + piece.size() <= end; ++position) {
            if (piece_matches_at(glob, piece, chars.data(), position)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        position += piece.size();
    }
    return true;
}

// Uses the form build_component chose; the atom form decodes the text, the other two compare
// bytes.
bool component_matches(const Glob& glob, const Component& component, std::string_view text) {
    if (component.literal) return folded_equal(text, component.text);
    if (component.pieces_literal) return match_literal_pieces(component.piece_texts, text);
    return match_atom_pieces(glob, component, text);
}

// Splits a path at "/" without allocating for the usual short paths.
class PathComponents {
public:
    // Each "/" ends a component, so "a//b" gives "a", "", "b", a trailing "/" gives a last empty
    // component, and the empty path a single empty one.
    explicit PathComponents(std::string_view path) {
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = path.find('/', start);
            push(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    std::size_t size() const { return size_; }
    std::string_view operator[](std::size_t i) const { return size_ <= inline_.size() ? inline_[i] : heap_[i]; }

private:
    // The first 32 parts stay inline; the 33rd copies them to the heap, after which operator[]
    // reads only the heap, as it switches on size_ being above 32.
    void push(std::string_view part) {
        if (size_ < inline_.size()) {
            inline_[size_] = part;
        } else {
            if (heap_.empty()) heap_.assign(inline_.begin(), inline_.end());
            heap_.push_back(part);
        }
        ++size_;
    }
    std::array<std::string_view, 32> inline_{};
    std::vector<std::string_view> heap_;
    std::size_t size_ = 0;
};

// Matches the pattern components [first, last) against consecutive path components from `at`; the
// caller has checked that those exist.
bool block_matches_at(const Glob& glob, std::size_t first, std::size_t last, const PathComponents& parts,
                      std::size_t at) {
    for (std::size_t i = first; i < last; ++i) {
        if (!component_matches(glob, glob.components[i], parts[at + (i - first)])) return false;
    }
    return true;
}

// Without "**": one pattern component per path component, walked in step.
bool match_fixed(const Glob& glob, std::string_view path) {
    std::size_t start = 0;
    const std::size_t count = glob.components.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slash = path.find('/', start);
        const bool last_part = slash == std::string_view::npos;
        // The path must have exactly as many components as the pattern: reaching the last pattern
        // component before the path's last part, or the other way round, fails at once.
        if (last_part != (i + 1 == count)) return false;
        const std::string_view part = path.substr(start, last_part ? std::string_view::npos : slash - start);
        if (!component_matches(glob, glob.components[i], part)) return false;
        start = slash + 1;
    }
    return true;
}

// With "**": the blocks between recursive components. The first block is
// anchored at the start, the last at the end, and each middle block taken at
// its leftmost place, since a "**" gap accepts any number of components. A
// trailing "**" after other components needs at least one component ("a/**"
// matches below a, not a itself).
bool match_recursive(const Glob& glob, std::string_view path) {
    const PathComponents parts(path);
    const std::size_t n = parts.size();
    const auto& comps = glob.components;
    const std::size_t k = comps.size();
    // The scans for the first and last "**" rely on has_recursive, so at least one component is
    // recursive and both loops stop.
    std::size_t first_recursive = 0;
    while (!comps[first_recursive].recursive) ++first_recursive;
    std::size_t last_recursive = k - 1;
    while (!comps[last_recursive].recursive) --last_recursive;
    const std::size_t head = first_recursive;
    const std::size_t tail = k - 1 - last_recursive;
    if (head + tail > n) return false;
    if (!block_matches_at(glob, 0, head, parts, 0)) return false;
    if (!block_matches_at(glob, last_recursive + 1, k, parts, n - tail)) return false;
    std::size_t low = head;
    std::size_t high = n - tail;
    if (tail == 0 && k > 1) {
        if (high == 0) return false;
        --high;
    }
    std::size_t i = first_recursive + 1;
    while (i < last_recursive) {
        std::size_t block_end = i;
        while (!comps[block_end].recursive) ++block_end;
        const std::size_t length = block_end - i;
        bool found = false;
        for (; low + length <= high; ++low) {
            if (block_matches_at(glob, i, block_end, parts, low)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        low += length;
        i = block_end + 1;
    }
    // What lies between low and high is taken by the "**" gaps, which accept any number of
    // components.
    return low <= high;
}

}  // namespace

// `position` is an index into the decoded characters of the pattern, as tokenize reports it, not a
// byte offset.
std::string describe(const GlobError& error) {
    std::string_view reason;
    switch (error.kind) {
        case GlobErrorKind::recursive_wildcard_not_alone:
            reason = "recursive wildcards must form a single path component";
            break;
        case GlobErrorKind::too_many_stars:
            reason = "wildcards are either regular `*` or recursive `**`";
            break;
        case GlobErrorKind::invalid_range:
            reason = "invalid range pattern";
            break;
    }
    return "Pattern syntax error near position " + std::to_string(error.position) + ": " + std::string(reason);
}

std::variant<Glob, GlobError> compile_glob(std::string_view pattern) {
    const std::vector<PatternChar> chars = decode_pattern(pattern);
    auto tokenized = tokenize(chars);
    if (auto* error = std::get_if<GlobError>(&tokenized)) return *error;
    auto& [tokens, classes] = std::get<Tokenized>(tokenized);

    // False when some pattern byte decoded to kInvalidByteBase or above; build_component then
    // keeps only the atom pieces.
    const bool valid_utf8 = std::none_of(chars.begin(), chars.end(),
                                         [](const PatternChar& c) { return c.value >= kInvalidByteBase; });
    Glob glob;
    glob.pattern = std::string(pattern);
    glob.classes = std::move(classes);
    const Token* begin = tokens.data();
    const Token* end = tokens.data() + tokens.size();
    const Token* start = begin;
    for (const Token* token = begin;; ++token) {
        // Tokens are cut at each slash and at the end, so a pattern with n slashes yields n + 1
        // components, and the empty pattern a single empty literal that matches only the empty
        // path.
        if (token == end || token->kind == TokenKind::slash) {
            glob.components.push_back(build_component(pattern, start, token, valid_utf8));
            glob.has_recursive = glob.has_recursive || glob.components.back().recursive;
            if (token == end) break;
            start = token + 1;
        }
    }
    // Only when every component is a single literal is the whole pattern lowered and compared with
    // the path in one pass; a "**" component is never literal.
    glob.whole_literal = std::all_of(glob.components.begin(), glob.components.end(),
                                     [](const Component& c) { return c.literal; });
    if (glob.whole_literal) glob.folded = ascii_lower(pattern);
    return glob;
}

bool glob_matches(const Glob& glob, std::string_view path) {
    if (glob.whole_literal) return folded_equal(path, glob.folded);
    if (glob.has_recursive) return match_recursive(glob, path);
    return match_fixed(glob, path);
}

// The cost is one per path plus one, plus pattern bytes times path bytes divided by
// kGlobTestBytes: a 10-byte pattern over 3 paths of 60 bytes in all costs 4 + 600 /
// kGlobTestBytes. A product that would overflow size_t makes the cost the largest size_t.
std::size_t glob_test_cost(std::size_t pattern_bytes, std::size_t paths, std::size_t path_bytes) {
    const std::size_t fixed = paths + 1;
    if (pattern_bytes != 0 && path_bytes > std::numeric_limits<std::size_t>::max() / pattern_bytes) {
        return std::numeric_limits<std::size_t>::max();
    }
    return fixed + pattern_bytes * path_bytes / kGlobTestBytes;
}

// All or nothing: when the cost exceeds what is left, the answer is false and the budget is left
// untouched.
bool spend(TestBudget& budget, std::size_t cost) {
    if (budget.tests_left < cost) return false;
    budget.tests_left -= cost;
    return true;
}

}  // namespace vossik::glob
