// Git's pattern matching for ignore rules ("/" never matched by a wildcard
// except by a "**" that stands as a whole component), byte by byte. Patterns
// are compiled once into the arrays that the rules of a file share; matching
// keeps the set of pattern positions reachable after each byte, so it takes
// time proportional to the text times the pattern, whatever the pattern
// holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gitignore/gitignore.h"

namespace vossik::gitignore::detail {

// A compiled pattern as matching sees it: its tokens, and the classes that
// their `class_index` points into.
struct Program {
    std::span<const Token> tokens;
    const std::bitset<256>* classes = nullptr;
};

[[nodiscard]] inline Program program_of(const Rules& rules, const Matcher& matcher) {
    return {std::span(rules.tokens).subspan(matcher.tokens.offset, matcher.tokens.length), rules.classes.data()};
}

// Does the program match the whole of `text`? Its start counts as the start
// of a component for "**".
bool run(const Program& program, std::string_view text);

// A rule's matcher, with what tells that a text cannot match without
// looking at the rule itself.
struct CompiledMatcher {
    Matcher matcher;
    std::uint32_t min_length = 0;
    std::uint32_t max_length = 0;
    std::uint64_t required_bytes = 0;
    // The bytes a matching text may end with, as bits of `byte_bit`; every
    // bit when the pattern may end in a run or in any byte.
    std::uint64_t last_bytes = 0;
};

// A pattern that `pattern_fault` accepts, lying within `rules.text`, split at
// its first wildcard or escape into a literal prefix and a program (added to
// the tokens and classes of `rules`), with the cheapest way to match the
// program. Splitting is sound because the start of the program counts as the
// start of a component for "**", as git has it for the literal start of an
// anchored rule, and makes no difference to a base name.
CompiledMatcher compile_matcher(Rules& rules, std::string_view pattern);

// The most tokens and classes a pattern of `length` bytes compiles to: every
// token consumes a byte at least, and every class three ("[a]").
[[nodiscard]] inline std::uint64_t most_tokens(std::size_t length) { return length; }
[[nodiscard]] inline std::uint64_t most_classes(std::size_t length) { return length / 3; }

// Does the matcher (one of `rules`) match the whole of `text`? `work` grows
// by the work the answer took, in units of about a nanosecond: a fixed cost
// per test, one per byte compared, one per byte and token of the general
// matcher.
bool matches(const Rules& rules, const Matcher& matcher, std::string_view text, std::uint64_t& work);
bool matches(const Rules& rules, const Matcher& matcher, std::string_view text);

// The fixed cost of testing one rule, and of looking a base name up among
// the plain names of a file: the rule's own data is looked at, which in a
// long file is a miss of the processor's caches.
inline constexpr std::uint64_t kRuleTestWork = 48;

// The cost of passing over a rule that the bytes or the length of the text
// rule out without looking at the rule itself.
inline constexpr std::uint64_t kRuleSkipWork = 3;

// Why the pattern can never match (an unterminated class, an unknown
// "[:name:]", a backslash with nothing to escape), or nothing when it is
// usable.
std::optional<std::string> pattern_fault(std::string_view pattern);

// Is the byte one that starts a wildcard or an escape?
inline bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

}  // namespace vossik::gitignore::detail
