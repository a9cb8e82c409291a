/*
 * Resolves the workspace patterns of one Node root into the member directories among the given
 * candidates, and collects diagnostics along the way. Each pattern is first cleaned, then
 * brace-expanded. Each resulting glob is compiled and tested against every candidate, which sets
 * flags in an inclusion set or an exclusion set. Work is capped by per-pattern expansion limits,
 * by a per-call allowance of extra patterns and by a glob-test budget. Once that budget runs out,
 * the remaining patterns are left untested.
 */
#include "ecosystems/node/workspace/patterns.h"

#include <algorithm>
#include <variant>

#include "base/repo_path.h"
#include "base/white_space.h"

namespace vossik {
namespace {

// Stripped so that a pattern naming a manifest, such as "packages/a/package.json", selects its
// directory.
constexpr std::string_view kManifestSuffix = "/package.json";

template <class Text>
void sort_unique(std::vector<Text>& texts) {
    // Lists made in candidate order mostly are in order already.
    if (!std::is_sorted(texts.begin(), texts.end())) std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::string invalid_glob_message(std::string_view raw, std::string_view reason) {
    std::string message = "invalid workspace glob `";
    message += raw;
    message += "`: ";
    message += reason;
    return message;
}

// True when the walk over the pattern's components is cut short by a ".." component, wherever it
// lies.
bool escapes_root(std::string_view pattern) {
    return !for_each_path_component(pattern, [](std::string_view component) { return component != ".."; });
}

}  // namespace

TextOrError normalize_workspace_pattern(std::string_view pattern) {
    std::string text(trim_unicode_white_space(pattern));
    std::replace(text.begin(), text.end(), '\\', '/');
    std::size_t start = 0;
    while (text.size() - start >= 2 && text.compare(start, 2, "./") == 0) start += 2;
    while (start < text.size() && text[start] == '/') ++start;
    std::size_t end = text.size();
    while (end > start && text[end - 1] == '/') --end;
    text = text.substr(start, end - start);
    if (text.ends_with(kManifestSuffix)) text.resize(text.size() - kManifestSuffix.size());
    // Patterns such as "./" or "/" end up empty here.
    if (text.empty()) return TextOrError{{}, "empty pattern"};
    if (escapes_root(text)) return TextOrError{{}, "pattern escapes the workspace root"};
    return TextOrError{std::move(text), std::nullopt};
}

std::optional<std::vector<std::string>> expand_glob_braces(std::string_view pattern) {
    // Depth-first over the expansion tree, with the pending texts on an
    // explicit stack (last piece pushed first, so results keep their order).
    // Every pending text yields at least one result, so the limits can be
    // checked before the work is done.
    std::vector<std::string> results;
    std::vector<std::string> pending{std::string(pattern)};
    std::size_t bytes = pattern.size();
    while (!pending.empty()) {
        std::string text = std::move(pending.back());
        pending.pop_back();
        // Only the first '{' and the first '}' after it form a group. A group without a comma, or
        // a '{' with no closing '}', leaves the text as one result with its braces kept.
        const std::size_t open = text.find('{');
        const std::size_t close = open == std::string::npos ? open : text.find('}', open + 1);
        const std::string_view group =
            close == std::string::npos ? std::string_view{}
                                       : std::string_view(text).substr(open + 1, close - open - 1);
        if (close == std::string::npos || group.find(',') == std::string_view::npos) {
            results.push_back(std::move(text));
            continue;
        }
        std::vector<std::string_view> pieces;
        for (std::size_t start = 0;;) {
            const std::size_t comma = group.find(',', start);
            // Pieces may be empty, so "a{,b}" gives "a" and "ab".
            pieces.push_back(group.substr(start, comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        const std::string_view prefix = std::string_view(text).substr(0, open);
        const std::string_view suffix = std::string_view(text).substr(close + 1);
        bytes -= text.size();
        for (const auto piece : pieces) bytes += prefix.size() + piece.size() + suffix.size();
        if (results.size() + pending.size() + pieces.size() > kMaxBraceExpansions ||
            bytes > kMaxBraceExpansionBytes)
            return std::nullopt;
        // "{a,b}{c,d}" becomes "a{c,d}" and "b{c,d}", and then, in this order, "ac", "ad", "bc",
        // "bd".
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            std::string expanded;
            expanded.reserve(prefix.size() + it->size() + suffix.size());
            expanded.append(prefix).append(*it).append(suffix);
            pending.push_back(std::move(expanded));
        }
    }
    return results;
}

bool filter_workspace_globs(const glob::Glob& glob, const std::vector<std::string>& candidates,
                            std::vector<bool>& matched) {
    bool any = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The root candidate, the empty path, is tested as ".". Flags are only ever set, so the
        // globs of all patterns accumulate into the same set.
        if (glob::glob_matches(glob, candidates[i].empty() ? std::string_view(".") : candidates[i])) {
            matched[i] = true;
            any = true;
        }
    }
    return any;
}

WorkspaceExpansion expand_node_workspace_members(const std::vector<std::string>& patterns,
                                                 const std::vector<std::string>& candidates) {
    glob::TestBudget budget;
    // This form uses a fresh budget on each call; only the three-argument form lets callers share
    // one budget across calls.
    return expand_node_workspace_members(patterns, candidates, budget);
}

WorkspaceExpansion expand_node_workspace_members(const std::vector<std::string>& patterns,
                                                 const std::vector<std::string>& candidates,
                                                 glob::TestBudget& budget) {
    WorkspaceExpansion expansion;
    // One flag per candidate: sets of directories without a copy of each.
    std::vector<bool> included(candidates.size());
    std::vector<bool> excluded(candidates.size());
    // A pattern expanding to n globs uses n - 1 of this allowance, which all patterns of the call
    // share; "{a,b,c}" uses 2.
    std::size_t extra_expansions_left = kMaxExtraBraceExpansionsPerRoot;
    std::size_t candidate_bytes = 0;
    // Each candidate counts at least one byte, since the empty root is tested as the one-byte ".".
    for (const auto& candidate : candidates) candidate_bytes += std::max<std::size_t>(candidate.size(), 1);
    bool spent = false;
    for (const auto& raw : patterns) {
        // From the pattern that spends the budget onward, every pattern is recorded as untested,
        // in pattern order; untested_globs_message names the first of them.
        if (spent) {
            expansion.untested.push_back(raw);
            continue;
        }
        const bool exclusion = raw.starts_with('!');
        const TextOrError body =
            normalize_workspace_pattern(std::string_view(raw).substr(exclusion ? 1 : 0));
        if (body.error) {
            expansion.messages.push_back(invalid_glob_message(raw, *body.error));
            continue;
        }
        bool matched = false;
        // A member must be included and not excluded, so a "!" pattern removes candidates wherever
        // it stands in the list.
        std::vector<bool>& marked = exclusion ? excluded : included;
        const auto expanded = expand_glob_braces(body.text);
        if (!expanded) {
            expansion.messages.push_back(invalid_glob_message(
                raw, "brace groups expand to more than " + std::to_string(kMaxBraceExpansions) +
                         " patterns or " + std::to_string(kMaxBraceExpansionBytes) + " bytes"));
        } else if (expanded->size() - 1 > extra_expansions_left) {
            expansion.messages.push_back(invalid_glob_message(
                raw, "brace groups of the workspace patterns expand to more than " +
                         std::to_string(kMaxExtraBraceExpansionsPerRoot) + " extra patterns in all"));
        } else {
            extra_expansions_left -= expanded->size() - 1;
            for (const auto& text : *expanded) {
                // The cost is charged before compiling, so the budget can run out in the middle of
                // a pattern; the globs of that pattern already tested keep their marks.
                if (!glob::spend(budget, glob::glob_test_cost(text.size(), candidates.size(), candidate_bytes))) {
                    spent = true;
                    break;
                }
                auto compiled = glob::compile_glob(text);
                if (const auto* error = std::get_if<glob::GlobError>(&compiled)) {
                    expansion.messages.push_back(invalid_glob_message(raw, glob::describe(*error)));
                    continue;
                }
                // The filter runs first so that it marks candidates for every glob; written the
                // other way round, || would skip it once matched is true.
                matched = filter_workspace_globs(std::get<glob::Glob>(compiled), candidates, marked) || matched;
            }
        }
        if (spent) {
            expansion.untested.push_back(raw);
        } else if (!exclusion && !matched) {
            // An inclusion pattern whose expansion was refused lands here as well as in messages.
            // A match counts even when the candidate is excluded later, and patterns that failed
            // normalization never get this far.
            expansion.unmatched.push_back(raw);
        }
    }
    // Members in bytewise order, each once, as a set of texts would list them.
    std::vector<std::string_view> members;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (included[i] && !excluded[i]) members.push_back(candidates[i]);
    }
    // Candidates need not be in order; the views are sorted and deduplicated before they are
    // assigned. untested keeps its pattern order.
    sort_unique(members);
    expansion.members.assign(members.begin(), members.end());
    sort_unique(expansion.unmatched);
    sort_unique(expansion.messages);
    return expansion;
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view path) {
    for (const auto& text : patterns) {
        const auto compiled = glob::compile_glob(text);
        const auto* glob = std::get_if<glob::Glob>(&compiled);
        // Patterns that fail to compile are skipped, not reported.
        if (glob != nullptr && glob::glob_matches(*glob, path)) return true;
    }
    return false;
}

bool path_matches_workspace_patterns(std::string_view pattern, std::string_view path) {
    // One pattern, with no budget and no extra-expansion allowance. If it fails normalization or
    // exceeds the expansion limits, it matches nothing.
    const TextOrError cleaned = normalize_workspace_pattern(pattern);
    if (cleaned.error) return false;
    const auto expanded = expand_glob_braces(cleaned.text);
    return expanded && any_glob_matches(*expanded, path);
}

std::string untested_globs_message(const std::vector<std::string>& untested) {
    // untested must not be empty. With {"a", "b", "c"}, the message names `a` and then adds "and 2
    // more pattern(s) could be matched".
    std::string message = "workspace members are incomplete: the budget of " + std::to_string(glob::kMaxGlobTests) +
                          " glob tests was spent before `" + untested.front() + "`";
    if (untested.size() > 1) message += " and " + std::to_string(untested.size() - 1) + " more pattern(s)";
    message += " could be matched";
    return message;
}

}  // namespace vossik
