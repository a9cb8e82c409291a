#include "gitignore/gitignore.h"

#include <gtest/gtest.h>

#include <string>

namespace vossik::gitignore {
namespace {

constexpr Verdict I = Verdict::ignored;
constexpr Verdict A = Verdict::allowed;
constexpr Verdict N = Verdict::none;

struct Case {
    const char* rules;
    const char* path;
    bool is_directory;
    Verdict expected;
};

// Each row: the ignore file, a path relative to its directory, whether the
// path is a directory, and git's verdict for that path alone.
const Case kCases[] = {
    // base-name rules match at any depth
    {"*.log", "a.log", false, I},
    {"*.log", "deep/dir/a.log", false, I},
    {"*.log", "a.LOG", false, N},
    {"*.log", "a.log.txt", false, N},
    {"foo", "x/foo", true, I},
    {"foo", "foo/x", false, N},  // the path alone; parents are another question
    // a slash at the start or in the middle anchors
    {"/foo", "foo", false, I},
    {"/foo", "x/foo", false, N},
    {"doc/frotz", "doc/frotz", false, I},
    {"doc/frotz", "a/doc/frotz", false, N},
    {"a/*.txt", "a/b.txt", false, I},
    {"a/*.txt", "a/b/c.txt", false, N},
    // trailing slash: directories only
    {"build/", "build", true, I},
    {"build/", "build", false, N},
    {"build/", "src/build", true, I},
    {"src/build/", "src/build", true, I},
    // "**" forms
    {"**/foo", "foo", false, I},
    {"**/foo", "a/b/foo", false, I},
    {"**/foo/bar", "x/foo/bar", false, I},
    {"/**/foo", "x/y/foo", false, I},
    {"**/*.log", "x/a.log", false, I},
    {"**/*.log", "a.log/x", false, N},
    {"**/foo/", "x/foo", false, N},
    {"abc/**", "abc/x", false, I},
    {"abc/**", "abc/x/y", false, I},
    {"abc/**", "abc", true, N},
    {"a/**/b", "a/b", false, I},
    {"a/**/b", "a/x/y/b", false, I},
    {"a/**/b", "a/xb", false, N},
    {"a**b", "axb", false, I},
    {"a/x**", "a/xy", false, I},
    {"a/x**", "a/xy/z", false, I},  // the literal start is split off, the rest is a leading "**"
    {"a/**x", "a/y/x", false, N},
    {"/a/x**/b", "a/xy/z/b", false, I},
    {"/a/x**/b", "a/xb", false, I},
    {"/m**n", "mqq/rn", false, N},
    {"/m**n", "mqqn", false, I},
    {"a/*/b", "a/x/b", false, I},
    {"a/*/b", "a/x/y/b", false, N},
    {"a/**\\/b", "a/b", false, N},
    {"a/**\\/b", "a/x/b", false, I},
    // negation: the last matching line wins
    {"*.log\n!keep.log", "keep.log", false, A},
    {"!keep.log\n*.log", "keep.log", false, I},
    {"*\n!*/", "dir", true, A},
    {"*.log\n!keep.log\n*.log", "keep.log", false, I},  // plain names and patterns share one order
    {"keep.log\n!*.log", "keep.log", false, A},
    {"x\n!x/", "x", false, I},
    {"x\n!x/", "x", true, A},
    {"x\nx/\n!x", "x", true, A},
    {"*\n!*/", "file", false, I},
    // "?" and classes
    {"?.c", "a.c", false, I},
    {"?.c", "ab.c", false, N},
    {"a?b", "a/b", false, N},
    {"[abc].c", "b.c", false, I},
    {"[!abc].c", "b.c", false, N},
    {"[^abc].c", "d.c", false, I},
    {"[a-c]x", "bx", false, I},
    {"[a-c]x", "Bx", false, N},
    {"[]a]x", "]x", false, I},
    {"[a-]x", "-x", false, I},
    {"[[:digit:]]x", "7x", false, I},
    {"[[:alpha:][:digit:]]", "q", false, I},
    {"[[:space:]]x", " x", false, I},
    {"[[:upper:]]", "a", false, N},
    {"[[:x]", "x", false, I},   // no ":]": an ordinary class of "[", ":" and "x"
    {"a[/]b", "a/b", false, N},
    {"?", "\xc3\xa9", false, N},  // bytes, not characters
    {"??", "\xc3\xa9", false, I},
    // escapes, comments, blanks
    {"\\#x", "#x", false, I},
    {"#x", "#x", false, N},
    {"\\!x", "!x", false, I},
    {"x\\*", "x*", false, I},
    {"x\\*", "xy", false, N},
    {"trail   ", "trail", false, I},
    {"trail\\ ", "trail ", false, I},
    {"trail\\  ", "trail ", false, I},
    {"tab\t", "tab\t", false, I},
    {" lead", " lead", false, I},
    {"\n\n   \n", "x", false, N},
    // line ends and byte order mark
    {"a\r\nb\r\n", "b", false, I},
    {"\xEF\xBB\xBF" "bom", "bom", false, I},
    {"a\rb", "a\rb", false, I},  // only a CR before the line feed is dropped
};

TEST(GitignoreMatch, Table) {
    for (const auto& c : kCases) {
        std::vector<LineError> errors;
        const Rules rules = parse_rules(c.rules, errors);
        EXPECT_TRUE(errors.empty()) << c.rules;
        EXPECT_EQ(match(rules, c.path, c.is_directory), c.expected)
            << "rules [" << c.rules << "] path [" << c.path << "] dir " << c.is_directory;
    }
}

TEST(GitignoreMatch, ParentsDecideWhenThePathIsNotMentioned) {
    std::vector<LineError> errors;
    const Rules rules = parse_rules("build/\n!build/keep.txt\nlogs\n", errors);
    EXPECT_EQ(match_path_or_parents(rules, "build/keep.txt", false), A);
    EXPECT_EQ(match_path_or_parents(rules, "build/other.txt", false), I);
    EXPECT_EQ(match_path_or_parents(rules, "x/logs/y/z.txt", false), I);
    EXPECT_EQ(match_path_or_parents(rules, "src/main.py", false), N);
    EXPECT_EQ(match_path_or_parents(rules, "build", false), N);  // a file called build
}

TEST(GitignoreParse, BadLinesAreRefusedAndTheRestStillApplies) {
    std::vector<LineError> errors;
    const Rules rules = parse_rules("*.log\n[abc\nx\\\n[[:nope:]]\ntmp/\n", errors);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].line, 2u);
    EXPECT_EQ(errors[0].description, "unclosed character class");
    EXPECT_EQ(errors[1].line, 3u);
    EXPECT_EQ(errors[1].description, "trailing backslash escapes nothing");
    EXPECT_EQ(errors[2].line, 4u);
    EXPECT_EQ(errors[2].description, "unknown character class name");
    EXPECT_EQ(match(rules, "a.log", false), I);
    EXPECT_EQ(match(rules, "tmp", true), I);
    EXPECT_EQ(rules.rules.size(), 2u);
}

TEST(GitignoreParse, RuleKeepsItsTextAndFlags) {
    std::vector<LineError> errors;
    const Rules rules = parse_rules("# six lines\n\n\n\n\n\n!/a/b/  \n", errors);
    ASSERT_EQ(rules.rules.size(), 1u);
    const Rule& rule = rules.rules[0];
    EXPECT_EQ(text_of(rules, rule), "!/a/b/");
    EXPECT_EQ(rule.line, 7u);
    EXPECT_TRUE(rule.negated);
    EXPECT_TRUE(rule.directory_only);
    EXPECT_FALSE(rule.base_name_only);
}

// A class crowded with "[:" that never closes a name: each "[:" must not
// rescan the rest of the line, or a long line takes quadratic time.
TEST(GitignoreParse, ClassOfManyOpenNamesStaysLinear) {
    std::string line = "[";
    for (int i = 0; i < 200000; ++i) line += "[:";
    std::vector<LineError> errors;
    const Rules rules = parse_rules(line + "x\n" + line + "x]\n", errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 1u);
    EXPECT_EQ(errors[0].description, "unclosed character class");
    EXPECT_EQ(match(rules, "x", false), I);
    EXPECT_EQ(match(rules, ":", false), I);
    EXPECT_EQ(match(rules, "y", false), N);
}

// Patterns that make a backtracking matcher try every way to split the
// path; each must answer at once.
TEST(GitignoreMatch, WildcardHeavyRulesAnswerWithoutBacktracking) {
    std::string many_stars;
    for (int i = 0; i < 300; ++i) many_stars += "*a";
    std::string nested_dirs;
    for (int i = 0; i < 200; ++i) nested_dirs += "**/a/";
    std::string deep_path;
    for (int i = 0; i < 500; ++i) deep_path += "a/";
    std::vector<LineError> errors;
    const Rules rules = parse_rules(many_stars + "\n/" + nested_dirs + "b\n/a" + nested_dirs + "*b/c\n", errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(match(rules, std::string(1000, 'a'), false), I);
    EXPECT_EQ(match(rules, std::string(1000, 'a') + "b", false), N);
    EXPECT_EQ(match(rules, deep_path + "c", false), N);
    EXPECT_EQ(match(rules, deep_path + "b", false), I);
    EXPECT_EQ(match(rules, "a" + deep_path + "xb/c", false), I);
}

// A line is added only when the budget covers the most it could take;
// blank lines and comments take nothing. Rules read within the budget take
// from it what they hold.
TEST(GitignoreParse, MemoryBudgetStopsAtTheFirstRuleItDoesNotCover) {
    std::vector<LineError> errors;
    MemoryBudget plenty{1'000'000};
    Rules read;
    ASSERT_TRUE(add_text(read, "*.log\nbuild/\n", errors, plenty));
    EXPECT_EQ(plenty.remaining, 1'000'000 - memory_of(read));

    const std::string long_rule = std::string(20'000, 'x');
    MemoryBudget budget{10'000};
    Rules cut;
    EXPECT_FALSE(add_text(cut, "*.log\n" + long_rule + "\n*.tmp\n", errors, budget));
    EXPECT_EQ(budget.remaining, 0u);
    EXPECT_EQ(cut.rules.size(), 1u);
    EXPECT_EQ(match(cut, "a.log", false), I);
    EXPECT_EQ(match(cut, "a.tmp", false), N);

    Rules comments;
    EXPECT_TRUE(add_text(comments, "# nothing\n\n   \n", errors, budget));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vossik::gitignore
