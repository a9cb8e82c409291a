/*
 * Tests requirement-line parsing. make_declared_dep splits a line into a normalized name, extras,
 * specifier, optional markers and trimmed raw text. parse_requirement_head rejects lines that are
 * no package requirement and leaves the rest of the line unsplit. normalize_package_name collapses
 * separators and lowers ASCII letters only. Each test walks a table of cases and tags failures
 * with the input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ecosystems/python/norm/requirement.h"

namespace vossik {
namespace {

// The per-case fields. Group and source are the same for every case and are checked separately.
struct Expected {
    std::string name;
    std::vector<std::string> extras;
    std::string specifier;
    std::optional<std::string> markers;
    std::string raw;
};

TEST(MakeDeclaredDep, SplitsHeadSpecifierAndMarkers) {
    struct Case {
        std::string_view text;
        Expected expected;
    };
    // "foo ; " gives empty markers, while no semicolon gives nullopt. An unclosed "[bar" stays in
    // the specifier, "(>=1.0)" is kept verbatim, and a tab alone ends the name. The URL case
    // splits at its first ';' even without a space, so "sha=1" starts the markers.
    const Case cases[] = {
        {"requests", {"requests", {}, "", std::nullopt, "requests"}},
        {"  Django[bcrypt, argon2] >=4.2 ; python_version >= '3.10'  ",
         {"django", {"bcrypt", "argon2"}, ">=4.2", "python_version >= '3.10'",
          "Django[bcrypt, argon2] >=4.2 ; python_version >= '3.10'"}},
        {"foo ; ", {"foo", {}, "", "", "foo ;"}},
        {"foo [bar]>=1", {"foo", {"bar"}, ">=1", std::nullopt, "foo [bar]>=1"}},
        {"foo[bar", {"foo", {}, "[bar", std::nullopt, "foo[bar"}},
        {"foo[ , ,x]", {"foo", {"x"}, "", std::nullopt, "foo[ , ,x]"}},
        {"foo[Bar_Baz]", {"foo", {"Bar_Baz"}, "", std::nullopt, "foo[Bar_Baz]"}},
        {"foo(>=1.0)", {"foo", {}, "(>=1.0)", std::nullopt, "foo(>=1.0)"}},
        {"pkg @ https://x.org/p.zip;sha=1 ; os_name == 'nt'",
         {"pkg", {}, "@ https://x.org/p.zip", "sha=1 ; os_name == 'nt'",
          "pkg @ https://x.org/p.zip;sha=1 ; os_name == 'nt'"}},
        {"foo\tbar", {"foo", {}, "bar", std::nullopt, "foo\tbar"}},
        {"Foo.Bar__baz==1", {"foo-bar-baz", {}, "==1", std::nullopt, "Foo.Bar__baz==1"}},
        {"foo-==1", {"foo", {}, "==1", std::nullopt, "foo-==1"}},
        {"foo.", {"foo", {}, "", std::nullopt, "foo."}},
        {"1password~=2", {"1password", {}, "~=2", std::nullopt, "1password~=2"}},
        {"\xE3\x80\x80" "foo\xC2\xA0", {"foo", {}, "", std::nullopt, "foo"}},  // U+3000, U+00A0
    };
    for (const Case& c : cases) {
        // Group and path pass through unchanged, and the source carries no span.
        const std::optional<DeclaredDep> dep = make_declared_dep(c.text, "project", "requirements.txt");
        ASSERT_TRUE(dep.has_value()) << c.text;
        EXPECT_EQ(dep->name, c.expected.name) << c.text;
        EXPECT_EQ(dep->extras, c.expected.extras) << c.text;
        EXPECT_EQ(dep->specifier, c.expected.specifier) << c.text;
        EXPECT_EQ(dep->markers, c.expected.markers) << c.text;
        EXPECT_EQ(dep->raw, c.expected.raw) << c.text;
        EXPECT_EQ(dep->group, "project");
        EXPECT_EQ(dep->source, (SourceRef{"requirements.txt", std::nullopt}));
    }
}

TEST(ParseRequirementHead, RejectsWhatIsNoPackageRequirement) {
    // Names may not start with '_' or '.', nor hold non-ASCII letters. '/', ',', ')', a newline or
    // a non-breaking space after a name also rejects the line, although a trailing non-breaking
    // space is only trimmed.
    const std::string_view rejected[] = {
        "", "   ", "# comment", "-r other.txt", "--index-url x", "_private", ".pkg",
        "foo/bar", "foo,bar", "foo)", "caf\xC3\xA9", "foo\nbar", "foo\xC2\xA0" "bar", "[extra]",
    };
    for (const std::string_view text : rejected) {
        EXPECT_FALSE(parse_requirement_head(text).has_value()) << text;
        // Both entry points have to agree: make_declared_dep gives nullopt whenever the head does
        // not parse.
        EXPECT_FALSE(make_declared_dep(text, "g", "p").has_value()) << text;
    }
}

TEST(ParseRequirementHead, KeepsRemainderWithoutSplittingMarkers) {
    const std::optional<RequirementHead> head = parse_requirement_head("a[x] >=1 ; extra == 'y' ");
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->name, "a");
    EXPECT_EQ(head->extras, std::vector<std::string>{"x"});
    // Trailing space is trimmed from the remainder, but the markers stay inside it.
    EXPECT_EQ(head->remainder, ">=1 ; extra == 'y'");
}

TEST(NormalizePackageName, CollapsesSeparatorsAndLowersAsciiOnly) {
    // Runs of '-', '_' and '.' become one hyphen, and separators at either end drop, so "---"
    // becomes empty. Non-ASCII letters such as "Été" are kept as they are.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Foo.Bar__baz", "foo-bar-baz"}, {"_Foo_", "foo"}, {"a-_.b", "a-b"}, {"", ""},
        {"---", ""}, {"A..B--", "a-b"}, {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // "Été" stays
        {"MiXeD_Case", "mixed-case"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_package_name(text), expected) << text;
}

}  // namespace
}  // namespace vossik
