// Gitignore rules with git's own matching: the rules of one ignore file,
// added line by line, answer whether a path below the file's directory is
// ignored, re-included by a "!" line, or not mentioned.
//
// Paths are relative to the directory of the ignore file, "/"-separated,
// without a leading or trailing "/". Matching is byte-wise and case-sensitive,
// as git does it with core.ignorecase off.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vossik::gitignore {

enum class Verdict : std::uint8_t { none, ignored, allowed };

namespace detail {

// A pattern compiled for matching: every step consumes one byte or is a
// run. Runs: "*" is any bytes but "/"; a "**" that stands as a component is
// any bytes at the end of the pattern, and before a "/" it is "nothing, or
// any bytes ending in /": a `directories` gate that may be skipped, followed
// by `inside_directories`, which must end on a "/".
enum class Op : std::uint8_t { literal, any_byte, byte_class, star, any_run, directories, inside_directories };

struct Token {
    Op op = Op::literal;
    unsigned char byte = 0;         // the literal
    std::uint32_t class_index = 0;  // into Program::classes
};

struct Program {
    std::vector<Token> tokens;
    std::vector<std::bitset<256>> classes;  // never holding "/"
    std::size_t min_length = 0;             // bytes that any match consumes at least
};

// How the text after a rule's literal prefix is matched, chosen when the
// rule is compiled so that common rules never reach the general matcher.
enum class Shape : std::uint8_t {
    exact,     // nothing follows the prefix
    fixed,     // one byte per token ("?", a class, an escaped literal)
    segments,  // runs of such tokens between "*": found left to right, in a text without "/"
    anything,  // a final "**": any text
    general,   // the position-set matcher
};

struct Matcher {
    std::string prefix;  // literal bytes that the text starts with
    Program program;     // what follows them
    Shape shape = Shape::general;
    // `segments`: the token ranges [first, last) between stars, and whether
    // the first and the last range are tied to the ends of the text.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> segments;
    bool tied_start = false;
    bool tied_end = false;
    // `general`: literal bytes that every match ends with, and the longest
    // run of literal bytes that every match holds; both tested before the
    // general matcher runs.
    std::string suffix;
    std::string infix;
    // Every literal byte of the pattern, as bits of `byte_bit`: a text that
    // lacks one of them cannot match.
    std::uint64_t required_bytes = 0;
    // The lengths of the texts that may match.
    std::uint32_t min_length = 0;
    std::uint32_t max_length = std::numeric_limits<std::uint32_t>::max();
};

// The bit standing for a byte in masks of bytes (several bytes share one).
inline std::uint64_t byte_bit(unsigned char byte) { return std::uint64_t{1} << (byte & 63U); }

// A patterned rule with what is needed to skip it without looking at the
// rule itself, kept together so that long rule lists are scanned fast.
struct PatternedRule {
    std::uint32_t index = 0;  // into Rules::rules
    bool base_name_only = false;
    bool directory_only = false;
    std::uint32_t min_length = 0;
    std::uint32_t max_length = 0;
    std::uint64_t required_bytes = 0;
};

}  // namespace detail

struct Rule {
    std::string text;          // the line after trimming, as written
    std::string pattern;       // without "!" and without a trailing "/"
    std::size_t line = 0;      // 1-based line in its file
    bool negated = false;      // "!pattern" re-includes
    bool directory_only = false;     // "pattern/"
    // No "/" left, or only a leading "**/": matched against the base name at
    // any depth.
    bool base_name_only = false;
    // The base-name pattern, or the path pattern without its leading "/".
    detail::Matcher matcher;
};

struct Rules {
    std::vector<Rule> rules;  // in file order; the last matching rule decides
    // Rules that name a base name without any wildcard, found by that name,
    // and the indexes of all the others; both ascending. A file of many
    // thousand plain names then costs one lookup per path, not a scan.
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> plain_names;
    // The first bytes of those names: most base names miss them all, and
    // are told so without a lookup.
    std::bitset<256> plain_name_starts;
    std::vector<detail::PatternedRule> patterned;
};

struct LineError {
    std::size_t line = 0;
    std::string description;
};

// Adds one line (without its line end). Blank lines and comments add nothing.
// A line that could never match is refused with the reason, and the rules
// stay as they were; later lines are unaffected.
[[nodiscard]] std::optional<std::string> add_line(Rules& rules, std::string_view line, std::size_t line_number);

// A whole ignore file: a leading UTF-8 byte order mark is skipped, lines end
// at LF with one CR before it dropped. Refused lines are appended to `errors`.
Rules parse_rules(std::string_view text, std::vector<LineError>& errors);

// The same, adding to rules that already hold lines (later lines win).
void add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors);

// Matching work that may still be spent, in units of about a nanosecond (a
// fixed cost per rule tested, one per byte compared, one per byte and token
// of the general matcher). One budget serves a whole call, so that no set
// of rules and paths can make it match without end.
struct MatchBudget {
    std::uint64_t remaining = std::numeric_limits<std::uint64_t>::max();
};

// The last rule that matches the path (a directory when `is_directory`), or
// none. `cut` when the budget ran out before every rule that could decide
// was tried: the rules then have no opinion.
struct RuleMatch {
    const Rule* rule = nullptr;
    bool cut = false;
};
[[nodiscard]] RuleMatch matching_rule(const Rules& rules, std::string_view path, bool is_directory,
                                      MatchBudget& budget);

// The same without a bound.
[[nodiscard]] const Rule* matching_rule(const Rules& rules, std::string_view path, bool is_directory);

// The verdict of that rule.
[[nodiscard]] Verdict match(const Rules& rules, std::string_view path, bool is_directory);
[[nodiscard]] inline Verdict verdict_of(const Rule* rule) {
    return rule == nullptr ? Verdict::none : rule->negated ? Verdict::allowed : Verdict::ignored;
}

// The path itself, then each of its parents as a directory, upward, until a
// rule has an opinion.
[[nodiscard]] Verdict match_path_or_parents(const Rules& rules, std::string_view path, bool is_directory);

}  // namespace vossik::gitignore
