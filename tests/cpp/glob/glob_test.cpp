/*
 * Checks the glob compiler and matcher against hand-picked cases: a table of pattern and path
 * pairs with expected results, invalid UTF-8, long and deeply nested paths, patterns that would
 * make a naive backtracker exponential, and refused patterns with their exact messages.
 * must_compile turns a refusal into a test failure and still returns a Glob, so the calling test
 * goes on. Every match goes through glob_matches on the compiled value.
 */
#include "glob/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vossik::glob {
namespace {

// On a refusal, the failure is recorded with the compiler's own description and a default Glob is
// returned. Because ADD_FAILURE does not stop the test, the table loop reports every refused
// pattern.
Glob must_compile(std::string_view pattern) {
    auto compiled = compile_glob(pattern);
    if (auto* error = std::get_if<GlobError>(&compiled)) {
        ADD_FAILURE() << "pattern " << pattern << " refused: " << describe(*error);
        return {};
    }
    return std::get<Glob>(std::move(compiled));
}

// One row of the match table: the pattern, the path it is tried on, and whether they should match.
struct MatchCase {
    const char* pattern;
    const char* path;
    bool matches;
};

// Each case runs through whichever fast path the pattern selects; the
// patterns are chosen so that literal, literal-piece and general components
// all appear.
const MatchCase kMatchCases[] = {
    // literals and case
    {"package.json", "package.json", true},
    {"APPS/Web", "apps/web", true},
    {"apps/web", "apps/web/", false},
    {"apps", "apps/web", false},
    {"É", "é", false},  // only ASCII letters fold
    {"", "", true},
    {".", ".", true},
    // "?" and "*" stay inside one component
    {"?", "a", true},
    {"?", "é", true},
    {"??", "é", false},
    {"a?c", "a/c", false},
    {"*", "", true},
    {"*", "anything.at.all", true},
    {"*", "a/b", false},
    {"apps/*", "apps/web", true},
    {"apps/*", "apps/web/e2e", false},
    {"apps/*", "apps", false},
    {"*.py", ".hidden.py", true},
    {"*.py", "main.PY", true},
    {"*.py", "py", false},
    {"test_*.py", "test_a.py", true},
    {"test_*.py", "test_.py", true},
    {"test_*.py", "test.py", false},
    {"*a*b*c*", "xaxbxcx", true},
    {"*a*b*c*", "xcxbxax", false},
    {"*ab*ab", "abab", true},
    {"*ab*ab", "aba", false},
    {"*é*", "café", true},
    {"*?", "é", true},
    {"*??", "é", false},
    {"?*?", "ab", true},
    {"a*?b", "ab", false},
    // "**" as whole components
    {"**", "", true},
    {"**", "a/b/c", true},
    {"**", ".", true},
    {"**/b", "b", true},
    {"**/b", "x/y/b", true},
    {"**/b", "x/yb", false},
    {"apps/**", "apps/web", true},
    {"apps/**", "apps/web/e2e", true},
    {"apps/**", "apps", false},
    {"a/**/b", "a/b", true},
    {"a/**/b", "a/x/y/b", true},
    {"a/**/b", "a/x/y/c", false},
    {"a/**/b/**/c", "a/b/c", true},
    {"a/**/b/**/c", "a/x/b/y/b/z/c", true},
    {"a/**/b/**/c", "a/c/b", false},
    {"**/*.py", "deep/er/x.py", true},
    {"**/*.py", "x.py", true},
    {"**/**", "a", true},
    {"x/**/y/**", "x/y", false},
    {"x/**/y/**", "x/y/z", true},
    // classes
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[a-c]x", "Bx", true},
    {"[A-C]x", "bx", true},
    {"[!a-c]", "d", true},
    {"[!a-c]", "B", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[z-a]", "m", false},
    {"[é]", "é", true},
    {"x[/]y", "x/y", false},
    {"[!a]", "/", false},
    {"pkg[0-9]/*", "pkg7/src", true},
    // leading dots are ordinary
    {"*", ".env", true},
    {"?env", ".env", true},
    {"**/x", ".a/.b/x", true},
};

// Each row compiles its own pattern, so a failure message names the exact pattern and path that
// disagreed.
TEST(GlobMatch, Table) {
    for (const auto& c : kMatchCases) {
        const Glob glob = must_compile(c.pattern);
        EXPECT_EQ(glob_matches(glob, c.path), c.matches) << "pattern " << c.pattern << " path " << c.path;
    }
}

// A byte that is not valid UTF-8 is matched as one literal unit. "a\xff*" needs exactly that byte
// after 'a' (with 'A' folding), then anything. '?' takes one such byte but not two.
TEST(GlobMatch, InvalidUtf8IsLiteralByteByByte) {
    const Glob glob = must_compile("a\xff*");
    EXPECT_TRUE(glob_matches(glob, "a\xff"));
    EXPECT_TRUE(glob_matches(glob, "A\xff\xfe"));
    EXPECT_FALSE(glob_matches(glob, "a\xfe"));
    EXPECT_TRUE(glob_matches(must_compile("?"), "\xff"));
    EXPECT_FALSE(glob_matches(must_compile("?"), "\xff\xfe"));
}

// The path has a 'd' component at each of 100 levels, so "**" has many split points to try. The
// 1000-byte name checks that '?' and '*' consume a long run while the final literal still decides
// the result.
TEST(GlobMatch, LongAndDeepPathsStayCorrect) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "d/";
    deep += "leaf.ts";
    EXPECT_TRUE(glob_matches(must_compile("**/d/*.ts"), deep));
    EXPECT_TRUE(glob_matches(must_compile("d/**/leaf.*"), deep));
    EXPECT_FALSE(glob_matches(must_compile("d/**/e/*.ts"), deep));
    std::string long_name(1000, 'x');
    EXPECT_TRUE(glob_matches(must_compile("x?*x"), long_name));
    EXPECT_FALSE(glob_matches(must_compile("x?*y"), long_name));
}

// A pattern of many stars against a long mismatching name must finish
// quickly; exponential backtracking would never return.
TEST(GlobMatch, ManyStarsDoNotBacktrackExponentially) {
    // Forty "*a" pieces and then "*b" run against 5000 'a's. Every prefix matches and only the
    // missing 'b' fails, which is the worst case for retrying each split of every star.
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    pattern += "*b";
    const std::string text(5000, 'a');
    EXPECT_FALSE(glob_matches(must_compile(pattern), text));
    std::string deep_pattern;
    for (int i = 0; i < 40; ++i) deep_pattern += "**/a/";
    deep_pattern += "b";
    std::string deep_path;
    for (int i = 0; i < 2000; ++i) deep_path += "a/";
    deep_path += "c";
    EXPECT_FALSE(glob_matches(must_compile(deep_pattern), deep_path));
}

// An invalid pattern paired with the full text describe() must produce for it.
struct ErrorCase {
    const char* pattern;
    const char* message;
};

// Positions count characters, not bytes. In "é/[]" the bracket is reported at 2, although the
// two-byte first character puts it at byte 3. In "packages/a**" position 10 is where the "**"
// begins.
const ErrorCase kErrorCases[] = {
    {"packages/a**", "Pattern syntax error near position 10: recursive wildcards must form a single path component"},
    {"**a", "Pattern syntax error near position 0: recursive wildcards must form a single path component"},
    {"a/**b/c", "Pattern syntax error near position 2: recursive wildcards must form a single path component"},
    {"a/***", "Pattern syntax error near position 2: wildcards are either regular `*` or recursive `**`"},
    {"[abc", "Pattern syntax error near position 0: invalid range pattern"},
    {"é/[]", "Pattern syntax error near position 2: invalid range pattern"},
    {"x[!]", "Pattern syntax error near position 1: invalid range pattern"},
};

// The ASSERT ends the test at a pattern that wrongly compiles, because std::get of GlobError on it
// would throw.
TEST(GlobCompile, RefusalsCarryPositionAndReason) {
    for (const auto& c : kErrorCases) {
        const auto compiled = compile_glob(c.pattern);
        ASSERT_TRUE(std::holds_alternative<GlobError>(compiled)) << c.pattern;
        EXPECT_EQ(describe(std::get<GlobError>(compiled)), c.message);
    }
}

// The compiled value keeps the pattern exactly as written, capitals included, even though matching
// folds ASCII case.
TEST(GlobCompile, KeepsPatternText) {
    EXPECT_EQ(must_compile("Apps/*").pattern, "Apps/*");
}

}  // namespace
}  // namespace vossik::glob
