// Bounded random inputs for the YAML subset and the pattern pipeline (clean-up,
// brace expansion, glob compilation and matching): no fault, no hang, and
// the results keep their documented shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ecosystems/node/workspace/patterns.h"
#include "ecosystems/node/workspace/pnpm_workspace.h"

namespace {

// Draws 0 to max_pieces pieces inclusive, so the empty text is among the inputs; with 40 there are
// 41 possible counts.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t max_pieces) {
    std::string text;
    for (std::size_t n = rng() % (max_pieces + 1); n > 0; --n) text += alphabet[rng() % alphabet.size()];
    return text;
}

// adjacent_find stops at the first pair that is not strictly increasing, so this is true only for
// strictly ascending texts; empty and single-element vectors pass.
bool sorted_unique(const std::vector<std::string>& texts) {
    return std::adjacent_find(texts.begin(), texts.end(),
                              [](const auto& a, const auto& b) { return !(a < b); }) == texts.end();
}

TEST(WorkspaceFuzz, YamlSubsetNeverFaults) {
    // Pieces of keys, flow brackets, every line-ending kind, quotes, escapes, document markers and
    // malformed multibyte sequences, glued together at random.
    const std::vector<std::string> alphabet = {
        "packages:", "packages: [", "]", "[", "\n", "\r\n", "\r", "  ", "\t", "-", "- ", "'", "''",
        "\"", "\\", "\\u00e9", "\\ud800", "#", ",", "apps/*", "{a,b}", "---", "...", "name: x",
        "\xe2\x80\x83", "\xff", "\xc3"};
    // A fixed seed makes each run replay the same 20000 inputs.
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_text(rng, alphabet, 40);
        const auto file = vossik::parse_pnpm_workspace_yaml(text);
        // Whatever the input, patterns stay sorted, unique and non-empty, and each message has one
        // of three prefixes.
        EXPECT_TRUE(sorted_unique(file.patterns)) << text;
        for (const auto& pattern : file.patterns) EXPECT_FALSE(pattern.empty()) << text;
        for (const auto& message : file.messages) {
            EXPECT_TRUE(message.starts_with("line ") || message.starts_with("duplicate `packages` key at line ") ||
                        message == "missing root `packages` key")
                << message;
        }
    }
}

TEST(WorkspaceFuzz, PatternPipelineNeverFaults) {
    const std::vector<std::string> alphabet = {"*", "**", "?", "[", "]", "[!", "a-z", "-", "{", "}",
                                               ",", "/", "./", "..", "\\", "!", " ", "a", "B", ".",
                                               "\xc3\xa9", "\xe2\x80\x83", "package.json"};
    // Members must come from this fixed list; the root is the empty string.
    const std::vector<std::string> candidates = {"", "a", "apps/a", "apps/B/c", ".hidden/a", "\xc3\xa9"};
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> patterns;
        // One to three patterns per round, each up to 16 pieces.
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) patterns.push_back(random_text(rng, alphabet, 16));
        const auto expansion = vossik::expand_node_workspace_members(patterns, candidates);
        EXPECT_TRUE(sorted_unique(expansion.members));
        EXPECT_TRUE(sorted_unique(expansion.unmatched));
        EXPECT_TRUE(sorted_unique(expansion.messages));
        for (const auto& member : expansion.members)
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), member), candidates.end());
        for (const auto& message : expansion.messages)
            EXPECT_TRUE(message.starts_with("invalid workspace glob `")) << message;
        for (const auto& candidate : candidates)
            (void)vossik::path_matches_workspace_patterns(patterns.front(), candidate);
    }
}

TEST(WorkspaceFuzz, HostileBraceAndGlobShapesFinish) {
    std::string many_groups;
    // Sixty-four three-way groups would multiply out to 3^64 patterns, so expansion must be
    // refused, not tried.
    for (int i = 0; i < 64; ++i) many_groups += "{a,b,c}";
    std::string long_stars;
    for (int i = 0; i < 2000; ++i) long_stars += "*a";
    std::string deep_recursive;
    for (int i = 0; i < 500; ++i) deep_recursive += "**/";
    // Long star runs test backtracking in matching, and the huge runs of braces and commas test
    // the brace scanner.
    const std::vector<std::string> patterns = {many_groups, long_stars, deep_recursive + "x",
                                               std::string(100000, '{'), std::string(100000, ',')};
    const std::vector<std::string> candidates = {std::string(5000, 'a'), "x", "a/x"};
    const auto expansion = vossik::expand_node_workspace_members(patterns, candidates);
    EXPECT_TRUE(sorted_unique(expansion.members));
    for (const auto& pattern : patterns)
        for (const auto& candidate : candidates)
            (void)vossik::path_matches_workspace_patterns(pattern, candidate);
}

}  // namespace
