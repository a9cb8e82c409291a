// The one glob matcher of the system: script patterns, uv member and exclude
// globs and Node workspace patterns all go through it.
//
// Syntax: "?" is one character, "*" any run of characters inside one path
// component, "**" standing alone as a component any run of whole components,
// "[...]" a class of characters with "a-z" ranges and "[!...]" negation (a
// "]" right after the opening "[" or "[!" is a member). Everything else is
// literal. The options are fixed: ASCII letters match regardless of case,
// "/" is matched only by a literal "/" (no wildcard or class crosses it), and
// a "." at the start of a name is an ordinary character.
//
// A pattern is compiled once and matched against whole paths many times;
// matching takes time polynomial in the sizes (no exponential backtracking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vossik::glob {

enum class GlobErrorKind : std::uint8_t {
    recursive_wildcard_not_alone,  // "a**", "**b"
    too_many_stars,                // "***"
    invalid_range,                 // a "[" without its "]"
};

struct GlobError {
    std::size_t position = 0;  // character index of the fault in the pattern
    GlobErrorKind kind = GlobErrorKind::invalid_range;
};

// "Pattern syntax error near position {}: {}".
std::string describe(const GlobError& error);

namespace detail {

enum class AtomKind : std::uint8_t { literal, any_char, char_class };

struct Atom {
    AtomKind kind = AtomKind::literal;
    char32_t value = 0;  // folded literal, or the index of the class
};

struct CharRange {
    char32_t first = 0;
    char32_t last = 0;
};

struct CharClass {
    bool negated = false;
    std::vector<CharRange> ranges;
};

// One path component of a pattern: the runs of atoms between its "*".
struct Component {
    bool recursive = false;            // the whole component is "**"
    bool literal = false;              // no wildcard at all: compare `text`
    std::string text;                  // folded UTF-8 of a literal component
    std::vector<std::vector<Atom>> pieces;  // pieces.size() == number of "*" + 1
    bool pieces_literal = false;       // every atom of every piece is a literal
    std::vector<std::string> piece_texts;   // folded UTF-8 of each piece, when literal
};

}  // namespace detail

struct Glob {
    std::string pattern;  // as written
    std::vector<detail::Component> components;
    std::vector<detail::CharClass> classes;
    bool has_recursive = false;
    bool whole_literal = false;  // no wildcard anywhere: one folded comparison
    std::string folded;          // folded pattern when `whole_literal`
};

[[nodiscard]] std::variant<Glob, GlobError> compile_glob(std::string_view pattern);

// Does the pattern match the whole of `path` ("/"-separated)?
[[nodiscard]] bool glob_matches(const Glob& glob, std::string_view path);

// Glob tests that one piece of work over hostile patterns may spend, so that
// a long pattern list over many paths cannot run for minutes. A compiled
// pattern costs one test per path it is tried on, plus one for compiling it,
// plus its length times the paths' total length in units of kGlobTestBytes,
// since long patterns against long paths are what make a single test slow.
inline constexpr std::size_t kMaxGlobTests = std::size_t{1} << 22;
inline constexpr std::size_t kGlobTestBytes = 4096;

struct TestBudget {
    std::size_t tests_left = kMaxGlobTests;
};

// What trying a pattern of `pattern_bytes` on `paths` paths of `path_bytes`
// bytes in all costs.
[[nodiscard]] std::size_t glob_test_cost(std::size_t pattern_bytes, std::size_t paths, std::size_t path_bytes);

// Takes `cost` from the budget when it still holds that much; false (and
// nothing taken) otherwise.
[[nodiscard]] bool spend(TestBudget& budget, std::size_t cost);

}  // namespace vossik::glob
