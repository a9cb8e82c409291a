// Node workspace patterns: clean-up, brace expansion, member expansion over
// candidate directories with "!" exclusions, and a yes/no test of one path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/text.h"
#include "glob/glob.h"

namespace vossik {

// Brace groups multiply the number of patterns; one pattern may expand to at
// most this many patterns, of at most this many bytes in all.
inline constexpr std::size_t kMaxBraceExpansions = 1024;
inline constexpr std::size_t kMaxBraceExpansionBytes = 1 << 20;
// The patterns of one workspace root may add at most this many patterns in
// all through their brace groups.
inline constexpr std::size_t kMaxExtraBraceExpansionsPerRoot = 65536;

struct WorkspaceExpansion {
    // Matched by an include pattern and no exclusion; sorted, unique; the
    // top directory is the empty text.
    std::vector<std::string> members;
    // Include patterns, as written, that selected nothing; sorted, unique.
    std::vector<std::string> unmatched;
    // Pattern errors; sorted, unique.
    std::vector<std::string> messages;
    // Patterns, as written and in the given order, that were not (or not
    // fully) matched because the budget ran out. They are never listed in
    // `unmatched`, and `members` may lack what they would have selected or
    // excluded.
    std::vector<std::string> untested;
};

// Trims, turns backslashes into "/", drops leading "./", leading and
// trailing "/" and a final "/package.json"; refuses empty and escaping
// patterns.
[[nodiscard]] TextOrError normalize_workspace_pattern(std::string_view pattern);

// The patterns that the brace groups stand for, in order (at least one), or
// nothing when they exceed the expansion limits.
[[nodiscard]] std::optional<std::vector<std::string>> expand_glob_braces(std::string_view pattern);

// `candidates` are "/"-separated directories, the top one as the empty text.
// The matching is paid from `budget` (one budget serves every workspace root
// of a detection); once it cannot pay for a pattern, that pattern and every
// later one are left untested.
[[nodiscard]] WorkspaceExpansion expand_node_workspace_members(
    const std::vector<std::string>& patterns, const std::vector<std::string>& candidates,
    glob::TestBudget& budget);

// The same on a budget of its own.
[[nodiscard]] WorkspaceExpansion expand_node_workspace_members(
    const std::vector<std::string>& patterns, const std::vector<std::string>& candidates);

// Sets the flag in `matched` (one per candidate) of every candidate that the
// glob matches (the top directory is tested as "."); whether there was one.
bool filter_workspace_globs(const glob::Glob& glob, const std::vector<std::string>& candidates,
                            std::vector<bool>& matched);

// What a member list whose matching ran out of budget says: the first glob
// left untested and how many more (`untested` is not empty).
[[nodiscard]] std::string untested_globs_message(const std::vector<std::string>& untested);

// Does `path` match one raw pattern (given without its "!")? Faulty
// patterns match nothing.
[[nodiscard]] bool path_matches_workspace_patterns(std::string_view pattern,
                                                   std::string_view path);

// Does any of the brace-free patterns compile and match `path`?
[[nodiscard]] bool any_glob_matches(const std::vector<std::string>& patterns,
                                    std::string_view path);

}  // namespace vossik
