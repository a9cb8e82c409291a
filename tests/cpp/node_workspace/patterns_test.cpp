/*
 * Tests the workspace pattern pipeline. normalize_workspace_pattern cleans a pattern or returns an
 * error. expand_glob_braces multiplies brace groups under fixed bounds.
 * expand_node_workspace_members cleans, expands and matches each pattern against candidate
 * directories, applies exclusions, and reports members, unmatched raw patterns and messages.
 * path_matches_workspace_patterns tests one path against one pattern, and a glob::TestBudget can
 * carry spent work across calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/patterns.h"

namespace {

using vossik::expand_glob_braces;
using vossik::expand_node_workspace_members;
using vossik::normalize_workspace_pattern;
using vossik::path_matches_workspace_patterns;
using Texts = std::vector<std::string>;

TEST(WorkspacePatterns, Normalisation) {
    struct Case {
        std::string_view input;
        std::string_view result;
        std::string_view error;
    };
    // Leading "./", trailing "/", blanks and doubled slashes go, backslashes become slashes, and a
    // final package.json component is removed. Only a whole ".." component escapes the root; inner
    // "./" and names with dots are kept.
    const std::vector<Case> cases = {
        {"./packages/*/", "packages/*", ""},
        {" \t packages/* \xe2\x80\x83", "packages/*", ""},
        {"packages\\*", "packages/*", ""},
        {"././/apps//", "apps", ""},
        {"apps/web/package.json", "apps/web", ""},
        {"apps//package.json", "apps/", ""},
        {"package.json", "package.json", ""},
        {"/package.json", "package.json", ""},
        {"a/./b", "a/./b", ""},
        {"\xc0\xa0" "a" "\xc0\xa0", "\xc0\xa0" "a" "\xc0\xa0", ""},  // overlong forms of a blank are not blanks
        {"a/..b/c..", "a/..b/c..", ""},
        {"./", "", "empty pattern"},
        {"", "", "empty pattern"},
        {"//", "", "empty pattern"},
        {"../shared", "", "pattern escapes the workspace root"},
        {"a/../b", "", "pattern escapes the workspace root"},
        {"a\\..", "", "pattern escapes the workspace root"},
    };
    for (const auto& c : cases) {
        const auto cleaned = normalize_workspace_pattern(c.input);
        if (c.error.empty()) {
            EXPECT_FALSE(cleaned.error) << c.input;
            EXPECT_EQ(cleaned.text, c.result) << c.input;
        } else {
            // On an unexpected success the mismatch shows the cleaned text in angle brackets.
            EXPECT_EQ(cleaned.error.value_or("<" + cleaned.text + ">"), c.error) << c.input;
        }
    }
}

TEST(WorkspacePatterns, BraceExpansion) {
    struct Case {
        std::string_view input;
        Texts expansions;
    };
    // A group needs a comma to expand and ends at the first closing brace, so "{a,{b,c}}" splits
    // as "a", "{b", "c" with "}" after each; empty and repeated alternatives are kept.
    const std::vector<Case> cases = {
        {"{apps,libs}/*", {"apps/*", "libs/*"}},
        {"pkg{,-x}", {"pkg", "pkg-x"}},
        {"{a}", {"{a}"}},
        {"a{b", {"a{b"}},
        {"a}b{", {"a}b{"}},
        {"{a,b}/{c,d}", {"a/c", "a/d", "b/c", "b/d"}},
        {"{a,{b,c}}", {"a}", "{b}", "c}"}},
        {"x{,}", {"x", "x"}},
    };
    for (const auto& c : cases) {
        const auto expanded = expand_glob_braces(c.input);
        // Asserting first keeps the dereference below from running on a refusal.
        ASSERT_TRUE(expanded) << c.input;
        EXPECT_EQ(*expanded, c.expansions) << c.input;
    }
}

// count groups give 2^count expansions: 10 gives 1024, 11 gives 2048.
std::string two_way_groups(std::size_t count) {
    std::string pattern;
    for (std::size_t i = 0; i < count; ++i) pattern += "{a,b}";
    return pattern;
}

TEST(WorkspacePatterns, BraceExpansionIsBounded) {
    // Ten two-way groups make exactly 1024 patterns; one more is refused,
    // and thirty must be refused without trying a billion.
    ASSERT_TRUE(expand_glob_braces(two_way_groups(10)));
    EXPECT_EQ(expand_glob_braces(two_way_groups(10))->size(), vossik::kMaxBraceExpansions);
    EXPECT_FALSE(expand_glob_braces(two_way_groups(11)));
    EXPECT_FALSE(expand_glob_braces(two_way_groups(30)));
    // One group of 2001 alternatives passes the 1024 bound.
    EXPECT_FALSE(expand_glob_braces("{" + std::string(2000, ',') + "}"));
    // Few patterns, but each one huge.
    EXPECT_FALSE(expand_glob_braces(std::string(600'000, 'x') + "{a,b}"));

    const std::string raw = "apps/" + two_way_groups(30);
    const auto expansion = expand_node_workspace_members({raw, "apps/*"}, {"apps/web"});
    EXPECT_EQ(expansion.members, (Texts{"apps/web"}));
    EXPECT_EQ(expansion.unmatched, (Texts{raw}));
    EXPECT_EQ(expansion.messages,
              (Texts{"invalid workspace glob `" + raw +
                     "`: brace groups expand to more than 1024 patterns or 1048576 bytes"}));
    EXPECT_FALSE(path_matches_workspace_patterns(raw, "apps/aaa"));
}

TEST(WorkspacePatterns, BraceExpansionIsBoundedAcrossTheRootsPatterns) {
    // Each pattern stays within its own bound, but together they would
    // compile a hundred thousand globs: the 65th and later ones are refused.
    std::vector<std::string> patterns;
    // A hundred patterns of 1024 expansions each; the first 64 fit the shared bound.
    for (int i = 0; i < 100; ++i) {
        char prefix[8];
        // "p000/" is five characters plus the terminator, within the eight-byte buffer.
        std::snprintf(prefix, sizeof prefix, "p%03d/", i);
        patterns.push_back(prefix + two_way_groups(10));
    }
    // p064's pattern is refused, so its candidate stays out.
    const auto expansion = expand_node_workspace_members(patterns, {"p000/aaaaaaaaaa", "p064/aaaaaaaaaa"});
    EXPECT_EQ(expansion.members, (Texts{"p000/aaaaaaaaaa"}));
    // Every pattern but p000's is unmatched: 63 accepted ones that match nothing and 36 refused
    // ones.
    EXPECT_EQ(expansion.unmatched.size(), 99u);
    ASSERT_EQ(expansion.messages.size(), 36u);
    EXPECT_EQ(expansion.messages[0],
              "invalid workspace glob `" + patterns[64] +
                  "`: brace groups of the workspace patterns expand to more than 65536 extra patterns in all");
}

TEST(WorkspacePatterns, MemberExpansion) {
    const Texts candidates = {"", "apps/legacy", "apps/web", "apps/web/e2e", "libs/ui"};
    struct Case {
        std::string_view name;
        Texts patterns;
        Texts members;
        Texts unmatched;
    };
    const std::vector<Case> cases = {
        {"star stays in its component", {"apps/*"}, {"apps/legacy", "apps/web"}, {}},
        {"recursive star", {"apps/**"}, {"apps/legacy", "apps/web", "apps/web/e2e"}, {}},
        {"dot is the top directory", {"."}, {""}, {}},
        {"exclusion after include", {"apps/*", "!apps/legacy"}, {"apps/web"}, {}},
        {"exclusion before include", {"!apps/legacy", "apps/*"}, {"apps/web"}, {}},
        {"unmatched exclusion is silent", {"libs/*", "!nothing/*"}, {"libs/ui"}, {}},
        {"ASCII case is ignored", {"APPS/W*"}, {"apps/web"}, {}},
        {"braces and normalisation", {" ./{apps,libs}/*/ "}, {"apps/legacy", "apps/web", "libs/ui"}, {}},
        {"unmatched kept as written, listed once",
         {"tools/*", " tools/* ", "tools/*"},
         {},
         {" tools/* ", "tools/*"}},
    };
    for (const auto& c : cases) {
        const auto expansion = expand_node_workspace_members(c.patterns, candidates);
        EXPECT_EQ(expansion.members, c.members) << c.name;
        EXPECT_EQ(expansion.unmatched, c.unmatched) << c.name;
        EXPECT_TRUE(expansion.messages.empty()) << c.name;
    }
}

TEST(WorkspacePatterns, FaultyPatternsCostAMessage) {
    const auto expansion = expand_node_workspace_members(
        {"packages/a**", "../x", "!", "{apps,libs[}/*", "apps/*"}, {"apps/web"});
    EXPECT_EQ(expansion.members, (Texts{"apps/web"}));
    // Refused by the matcher: unmatched too; refused by the clean-up: not.
    EXPECT_EQ(expansion.unmatched, (Texts{"packages/a**"}));
    // Messages come out in byte order of the pattern text, so "!" sorts before "../x".
    ASSERT_EQ(expansion.messages.size(), 4u);
    EXPECT_EQ(expansion.messages[0], "invalid workspace glob `!`: empty pattern");
    EXPECT_EQ(expansion.messages[1], "invalid workspace glob `../x`: pattern escapes the workspace root");
    EXPECT_TRUE(expansion.messages[2].starts_with(
        "invalid workspace glob `packages/a**`: Pattern syntax error near position "))
        << expansion.messages[2];
    EXPECT_TRUE(expansion.messages[3].starts_with(
        "invalid workspace glob `{apps,libs[}/*`: Pattern syntax error near position "))
        << expansion.messages[3];
}

TEST(WorkspacePatterns, OnePathAgainstOnePattern) {
    struct Case {
        std::string_view pattern;
        std::string_view path;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"apps/*", "apps/web", true},
        {"./apps/*/", "apps/web", true},
        {"apps/*", "apps/web/src", false},
        {"{apps,libs}/*", "libs/ui", true},
        {"{x,packages/a**}", "x", true},
        {"packages/a**", "packages/a", false},
        {"../apps/*", "apps/web", false},
        {"", "", false},
        {"**/.hidden", ".hidden", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_matches_workspace_patterns(c.pattern, c.path), c.matches)
            << c.pattern << " ~ " << c.path;
}

}  // namespace

namespace {

TEST(WorkspacePatterns, SharedMatchBudget) {
    const Texts candidates{"apps/a", "apps/b", "libs/c"};
    // Each compiled pattern costs one test per candidate plus one.
    vossik::glob::TestBudget budget{9};
    const auto first = expand_node_workspace_members({"apps/*", "{libs,tools}/*", "!apps/b"}, candidates, budget);
    // What was matched before the budget ran out stays; the exclusion that
    // could not be tested removes nothing.
    EXPECT_EQ(first.members, (Texts{"apps/a", "apps/b", "libs/c"}));
    EXPECT_EQ(first.untested, (Texts{"{libs,tools}/*", "!apps/b"}));
    // Untested patterns are not reported as matching nothing.
    EXPECT_TRUE(first.unmatched.empty());
    // 9 - 4 - 4 = 1 test is left.
    EXPECT_EQ(budget.tests_left, 1u);

    // What is left carries over to the next root of the same detection.
    const auto second = expand_node_workspace_members({"x/*"}, candidates, budget);
    EXPECT_EQ(second.untested, Texts{"x/*"});
    EXPECT_TRUE(second.members.empty() && second.unmatched.empty());

    vossik::glob::TestBudget enough{12};
    const auto whole = expand_node_workspace_members({"apps/*", "!apps/b"}, candidates, enough);
    EXPECT_EQ(whole.members, Texts{"apps/a"});
    EXPECT_TRUE(whole.untested.empty());
    // 12 - 4 - 4 = 4: both patterns ran, and the exclusion removed apps/b.
    EXPECT_EQ(enough.tests_left, 4u);
}

}  // namespace
