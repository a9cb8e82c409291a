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
#include <string>
#include <string_view>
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
    std::uint32_t class_index = 0;  // into Rules::classes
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

// `length` items of an array that all the rules of a file share, from
// `offset` on. Offsets fit in 32 bits: no set of rules may take more memory
// than that (kMaxRulesMemory).
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct Matcher {
    Span prefix;  // of Rules::text: literal bytes that the text starts with
    Span tokens;  // of Rules::tokens: what follows them
    // `general`: bytes of Rules::text that every match ends with, and the
    // longest run of literal bytes that every match holds; both tested
    // before the general matcher runs.
    Span suffix;
    Span infix;
    Shape shape = Shape::general;
};

// The bit standing for a byte in masks of bytes (several bytes share one).
inline std::uint64_t byte_bit(unsigned char byte) { return std::uint64_t{1} << (byte & 63U); }

// A patterned rule with what is needed to skip it without looking at the
// rule itself, kept together so that long rule lists are scanned fast.
struct PatternedRule {
    std::uint32_t index = 0;  // into Rules::rules
    bool base_name_only = false;
    bool directory_only = false;
    // The lengths of the texts that may match.
    std::uint32_t min_length = 0;
    std::uint32_t max_length = 0;
    // Every literal byte of the pattern, as bits of `byte_bit`: a text that
    // lacks one of them cannot match.
    std::uint64_t required_bytes = 0;
    // The bytes a matching text may end with, as bits of `byte_bit`.
    std::uint64_t last_bytes = 0;
};

// The last rule naming one plain base name, and the last such rule that
// does not end in "/" (kNoRule where there is none): only these two can
// decide a path of that name.
inline constexpr std::uint32_t kNoRule = std::numeric_limits<std::uint32_t>::max();
struct NamedRules {
    std::uint32_t last = kNoRule;
    std::uint32_t last_for_files = kNoRule;
};

}  // namespace detail

struct Rule {
    detail::Span text;          // of Rules::text: the line after trimming, as written
    std::uint32_t line = 0;     // 1-based line in its file
    bool negated = false;       // "!pattern" re-includes
    bool directory_only = false;  // "pattern/"
    // No "/" left, or only a leading "**/": matched against the base name at
    // any depth.
    bool base_name_only = false;
    // The base-name pattern, or the path pattern without its leading "/".
    detail::Matcher matcher;
};

// The compiled rules of one ignore file. A rule is a small record; its text,
// its program and its classes lie in arrays that all the rules share, so a
// file of many tiny rules costs little more than its text. Moving the rules
// keeps every rule valid.
struct Rules {
    std::string text;                         // the text of every rule, back to back
    std::vector<Rule> rules;                  // in file order; the last matching rule decides
    std::vector<detail::Token> tokens;        // every rule's program
    std::vector<std::bitset<256>> classes;    // never holding "/"
    // Rules that name a base name without any wildcard, found by that name,
    // and all the others in file order. A file of many thousand plain names
    // then costs one lookup per path, not a scan.
    std::map<std::string, detail::NamedRules, std::less<>> plain_names;
    std::uint64_t plain_name_bytes = 0;  // of the names that `plain_names` holds
    // The first bytes of those names: most base names miss them all, and
    // are told so without a lookup.
    std::bitset<256> plain_name_starts;
    std::vector<detail::PatternedRule> patterned;
    // The bytes any of them may end with, and those of the ones that may
    // match a file: a path ending otherwise (most of them, as file names
    // end in their extensions) skips the whole list.
    std::uint64_t patterned_last_bytes = 0;
    std::uint64_t patterned_last_bytes_for_files = 0;
};

// The rule's line after trimming, as written.
[[nodiscard]] inline std::string_view text_of(const Rules& rules, const Rule& rule) {
    return std::string_view(rules.text).substr(rule.text.offset, rule.text.length);
}

// The memory the rules hold, in bytes, counted from what they hold (the
// slack of growing arrays aside, which reading a whole file gives back).
[[nodiscard]] std::uint64_t memory_of(const Rules& rules);

// The most memory any set of rules may take: their offsets fit in 32 bits.
inline constexpr std::uint64_t kMaxRulesMemory = std::numeric_limits<std::uint32_t>::max();

// Memory that compiled rules may still take, in bytes as `memory_of` counts
// them.
struct MemoryBudget {
    std::uint64_t remaining = kMaxRulesMemory;
};

struct LineError {
    std::size_t line = 0;
    std::string description;
};

// Adds the lines of an ignore file to the rules (later lines win): a leading
// UTF-8 byte order mark is skipped, lines end at LF with one CR before it
// dropped, blank lines and comments add nothing. A line that could never
// match is refused with the reason, appended to `errors`, and the rules stay
// as they were; later lines are unaffected.
//
// Each line is added only when the budget covers the most memory it could
// take. False when one was not: the rules then hold the lines before it,
// and the budget is spent.
[[nodiscard]] bool add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors,
                            MemoryBudget& budget);

// The same within kMaxRulesMemory.
void add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors);

// A whole ignore file, within kMaxRulesMemory.
Rules parse_rules(std::string_view text, std::vector<LineError>& errors);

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
