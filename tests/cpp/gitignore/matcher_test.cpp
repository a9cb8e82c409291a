// The shape chosen for a rule must answer as the general matcher does, and
// the filters that skip it must never skip a text it matches.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gitignore/detail/wildmatch.h"

namespace vossik::gitignore::detail {
namespace {

// The rules of one line.
Rules rules_of(std::string_view line) {
    std::vector<LineError> errors;
    return parse_rules(line, errors);
}

std::string_view bytes_of(const Rules& rules, Span span) {
    return std::string_view(rules.text).substr(span.offset, span.length);
}

// The same rule with no shortcut: only the literal prefix and the
// position-set matcher.
Matcher general_of(Matcher matcher) {
    matcher.shape = Shape::general;
    matcher.suffix = {};
    matcher.infix = {};
    return matcher;
}

TEST(GitignoreMatcher, CommonRulesTakeTheirShortcut) {
    const struct {
        const char* pattern;
        Shape shape;
    } cases[] = {
        {"node_modules", Shape::exact}, {"?.c", Shape::fixed},         {"*.pyc", Shape::segments},
        {"*.py[cod]", Shape::segments}, {"build-*", Shape::segments},  {"*x1*y*z*", Shape::segments},
        {"abc/**", Shape::anything},    {"a/*/b", Shape::general},     {"test/**/node_modules", Shape::general},
    };
    for (const auto& c : cases) EXPECT_EQ(rules_of(c.pattern).rules.at(0).matcher.shape, c.shape) << c.pattern;
    const Rules rules = rules_of("/src/**/gen/*.ts");
    const Matcher& general = rules.rules.at(0).matcher;
    EXPECT_EQ(bytes_of(rules, general.prefix), "src/");
    EXPECT_EQ(bytes_of(rules, general.suffix), ".ts");
    EXPECT_EQ(bytes_of(rules, general.infix), "gen/");
    // The literal bytes around an escape are two runs of the text as written.
    const Rules escaped = rules_of("a/**/long\\*x*y");
    EXPECT_EQ(bytes_of(escaped, escaped.rules.at(0).matcher.infix), "long");
    EXPECT_EQ(bytes_of(escaped, escaped.rules.at(0).matcher.suffix), "y");
}

TEST(GitignoreMatcher, ShortcutsAgreeWithTheGeneralMatcher) {
    const std::vector<std::string> pieces = {"a", "b", "ab", "*", "**", "?", "/", "[ab]", "[!a]", "\\*", "\\/", ".", "x"};
    const std::vector<std::string> texts = {"a", "b", "ab", "*", "/", ".", "x", "ba", "a/b", "aab"};
    std::mt19937 rng(77);
    const auto pick = [&](const std::vector<std::string>& items) {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
    };
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        for (int i = std::uniform_int_distribution<int>(1, 6)(rng); i > 0; --i) pattern += pick(pieces);
        const Rules rules = rules_of(pattern);
        if (rules.rules.empty()) continue;
        const Matcher& matcher = rules.rules[0].matcher;
        const Matcher general = general_of(matcher);
        for (int t = 0; t < 10; ++t) {
            std::string text;
            for (int i = std::uniform_int_distribution<int>(0, 5)(rng); i > 0; --i) text += pick(texts);
            const bool matched = matches(rules, matcher, text);
            ASSERT_EQ(matched, matches(rules, general, text))
                << "pattern [" << pattern << "] text [" << text << "] shape " << static_cast<int>(matcher.shape);
            // A rule is skipped for texts whose last byte it cannot end with.
            if (matched && !text.empty() && !rules.patterned.empty()) {
                ASSERT_NE(rules.patterned[0].last_bytes & byte_bit(static_cast<unsigned char>(text.back())), 0U)
                    << "pattern [" << pattern << "] text [" << text << "]";
            }
        }
    }
}

}  // namespace
}  // namespace vossik::gitignore::detail
