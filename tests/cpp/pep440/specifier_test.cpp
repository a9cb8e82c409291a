/*
 * Checks the specifier-set parser and containment through two small helpers. parse_outcome turns a
 * parse into either the number of specifiers or the error message with its offset, and in parses a
 * set and a version and then asks contains. The tables pin refusals to exact byte positions. They
 * cover what each operator means with pre-releases allowed, and the default rule under which only
 * a set that names a pre-release admits one. A last test checks that very large inputs still parse
 * and match correctly.
 */
#include <gtest/gtest.h>

#include <string>

#include "pep440/pep440.h"

namespace vossik::pep440 {
namespace {

// Reduces a parse to one comparable string, so a table row can state either success with the count
// or the message with the offset in one field. For example, ">=1.0,,<2" gives "ok 2", because the
// empty item between the commas adds no specifier.
std::string parse_outcome(std::string_view text) {
    Parsed<SpecifierSet> parsed = parse_specifier_set(text);
    // The position is a byte offset into the text as given. In ">=1, <>2" it is 6, the '>' right
    // after '<', where a version was expected.
    if (!parsed) return parsed.error.message + " at " + std::to_string(parsed.error.position);
    return "ok " + std::to_string(parsed.value->specifiers.size());
}

TEST(SpecifierSet, ParsesOrRefusesWithPosition) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // Rows show that blanks (including multi-byte ones such as U+3000), newlines and empty items
    // between commas are skipped, and that "====1" is accepted as one specifier. They also show
    // that "~=" needs two release numbers, and that a wildcard or local part is refused after any
    // operator other than "==" and "!=".
    const Case cases[] = {
        {"", "ok 0"},
        {" , ,", "ok 0"},
        {">=1.0,,<2", "ok 2"},
        {"== 1.0 ", "ok 1"},
        {"==\n1.0", "ok 1"},
        {"\xE3\x80\x80>=1.0", "ok 1"},
        {"== v1.0.*", "ok 1"},
        {"==1!1.*", "ok 1"},
        {"!=1.0+a.b", "ok 1"},
        {"==1.0a", "ok 1"},
        {"~=1!1.0", "ok 1"},
        {"~=v1.0a1.post2.dev3", "ok 1"},
        {"====1", "ok 1"},
        {"=== x\xC2\xA0", "ok 1"},
        {"1.0", "expected a comparison operator at 0"},
        {"=>1", "expected a comparison operator at 0"},
        {">=1, <>2", "expected a version number at 6"},
        {"==", "expected a version number at 2"},
        {"===", "expected a version number at 3"},
        {">=1.0, ===", "expected a version number at 10"},
        {"<>1", "expected a version number at 1"},
        {"= =1", "expected a comparison operator at 0"},
        {"~=1", "'~=' needs a version with at least two release numbers at 2"},
        {"~=1.0.*", "a wildcard is only allowed after '==' or '!=' at 5"},
        {">=1.0.*", "a wildcard is only allowed after '==' or '!=' at 5"},
        {"<1.0+local", "a local version is only allowed after '==' or '!=' at 4"},
        {"~=1.0+l", "a local version is only allowed after '==' or '!=' at 5"},
        {"==1.0a1.*", "unexpected text in specifier at 7"},
        {"==1.0.post1.*", "unexpected text in specifier at 11"},
        {"==1.*.*", "unexpected text in specifier at 5"},
        {"==1.0.dev1.*", "unexpected text in specifier at 10"},
        {"==1.0 .*", "unexpected text in specifier at 5"},
        {">=1.0 <2", "unexpected text in specifier at 5"},
        {">=1.0;", "unexpected text in specifier at 5"},
        {">1.0_1", "unexpected text in specifier at 4"},
        {"===  x y", "unexpected character in arbitrary version at 6"},
        {"=== x)", "unexpected character in arbitrary version at 5"},
    };
    // Several rows share an expected message, so streaming the text identifies which row failed.
    for (const Case& c : cases) EXPECT_EQ(parse_outcome(c.text), c.expected) << c.text;
    // One digit more than max_number_digits in the second specifier is refused at offset 7, where
    // that number starts, even though the first specifier was valid. The message states the limit
    // as 4300.
    EXPECT_EQ(parse_outcome(">=1, ==" + std::string(max_number_digits + 1, '1')),
              "number has more than 4300 digits at 7");
}

// One row of a containment table: the set text and version text, both of which must parse, and
// whether the version belongs to the set.
struct ContainsCase {
    std::string_view set;
    std::string_view version;
    bool expected;
};

// If either text fails to parse, a failure is recorded and the short-circuit returns false without
// dereferencing an empty value. The default by_specifiers leaves it to the set whether
// pre-releases count.
bool in(std::string_view set, std::string_view version,
        PreReleases prereleases = PreReleases::by_specifiers) {
    Parsed<SpecifierSet> s = parse_specifier_set(set);
    Parsed<Version> v = parse_version(version);
    EXPECT_TRUE(s && v) << set << " / " << version;
    return s && v && contains(*s.value, *v.value, prereleases);
}

// Passing PreReleases::allow means only operator semantics decide. "==" pads releases with zeros
// and ignores the candidate's local part. "<" and ">" leave out pre-, post- and local releases of
// the bound itself. "~=" drops the last release number of its bound. "===" compares the text
// without regard to case, so "1.0.0" does not equal "1.0".
TEST(SpecifierSet, OperatorsFollowTheStandard) {
    // Pre-releases are allowed here so that only the operators decide.
    const ContainsCase cases[] = {
        {"==1.0", "1.0.0", true},
        {"==1.0", "1.0+local", true},
        {"==1.0+local", "1.0", false},
        {"==1.0+LOCAL", "1.0+local", true},
        {"==1.0.*", "1", true},
        {"==1.0.*", "1.0.5a1", true},
        {"==1.0.*", "1.1", false},
        {"==1.*", "1.0.dev1", true},
        {"==1!1.*", "1.5", false},
        {"!=1.0.*", "1.0.1", false},
        {"!=1.0.*", "1.1", true},
        {"!=1.0", "1.0+x", false},
        {"<=1.0", "1.0+x", true},
        {">=1.0", "1.0+x", true},
        {"~=2.2", "2.9", true},
        {"~=2.2", "3.0", false},
        {"~=2.2.1", "2.2.0", false},
        {"~=2.2.1", "2.3", false},
        {"~=1.4.5a4", "1.4.5", true},
        {"~=2.2.post3", "2.9", true},
        {"~=v1.0", "1.5", true},
        {"~=1.0.c1", "1.5", true},
        {"<1.0", "1.0a1", false},
        {"<1.0", "1.0.dev1", false},
        {"<1.0", "0.9a1", true},
        {"<1.0rc1", "1.0a1", true},
        {"<1.0.post1", "1.0.post1.dev1", false},
        {"<1.0", "1.0a1.post1", false},
        {"<1.post3", "1.post3.dev1", false},
        {"<1.post3", "1b1", true},           // not a pre-release of 1.post3
        {"<1.0.post1", "1.0.dev1", true},
        {">1.0", "1.0.post1", false},
        {">1.0", "1.0.post1.dev1", false},
        {">1.0a1", "1.0a1.post1", false},
        {">1.0a1", "1.0.post1", true},        // not a post-release of 1.0a1
        {">1.0.dev1", "1.0.post1", true},
        {">1!1.0", "1!1.0.post1", false},
        {">1.0.post1.dev1", "1.0.post1+x", true},
        {">1.0", "1.0+x", false},
        {">1.0", "1.0.1+x", true},
        {">1.0.post1", "1.0.post2", true},
        {">1.0a1", "1.0b1", true},
        {"===1.0", "1.0", true},
        {"===1.0", "1.0.0", false},
        {"===1.0+AB", "1.0+ab", true},
        {"===v1.0", "1.0", false},
        {"", "1.0a1", true},
        {">=1.0,<2.0", "2.0", false},
    };
    // Rows such as "<1.0rc1" with "1.0a1" show that the bound's own pre-releases are left out only
    // when the bound is not itself a pre-release.
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(in(c.set, c.version, PreReleases::allow), c.expected) << c.set << " / " << c.version;
    }
}

// Uses the default rule: a pre-release or development version matches only when some specifier in
// the set names a pre-release. So the empty set, "!=1.0a1" and "==1.0.*" refuse one, while
// ">=1.0.dev0" and "===1.0a1" admit it.
TEST(SpecifierSet, PreReleasesMatchOnlyWhenTheSetNamesOne) {
    const ContainsCase cases[] = {
        {"", "1.0a1", false},
        {"", "1.0", true},
        {">=1.0", "2.0a1", false},
        {">=1.0", "2.0.post1.dev1", false},
        {">=1.0", "2.0.post1", true},
        {">=1.0.dev0", "2.0a1", true},
        {">=1,<3a1", "2.0a1", true},        // one specifier names a pre-release
        {"!=1.0a1", "2.0a1", false},        // "!=" names none
        {"==1.0.*", "1.0a1", false},
        {"===1.0a1", "1.0a1", true},
        {"===foo", "1.0a1", false},
    };
    for (const ContainsCase& c : cases) EXPECT_EQ(in(c.set, c.version), c.expected) << c.set << " / " << c.version;
}

// Only correctness is asserted. The sizes are large enough that parse or containment work growing
// faster than the input would make this test stand out as slow.
TEST(SpecifierSet, LongInputsStayLinear) {
    std::string many = ">=0";
    // Each round adds two specifiers, so 100000 rounds plus the leading ">=0" give 200001.
    for (int i = 0; i < 100000; ++i) many += ", <2, !=1.5.*";
    const Parsed<SpecifierSet> set = parse_specifier_set(many);
    ASSERT_TRUE(set);
    EXPECT_EQ(set.value->specifiers.size(), 200001u);
    // 1.4 passes ">=0", "<2" and every "!=1.5.*", while 1.5.2 falls under the wildcard exclusion.
    EXPECT_TRUE(contains(*set.value, *parse_version("1.4").value));
    EXPECT_FALSE(contains(*set.value, *parse_version("1.5.2").value));

    // A million commas are a million empty items and still form a valid, empty set.
    EXPECT_TRUE(parse_specifier_set(std::string(1'000'000, ',')));
    // As with "===  x y" above, a space followed by more text inside an arbitrary version is
    // refused, here after a million characters of it.
    EXPECT_FALSE(parse_specifier_set("===" + std::string(1'000'000, 'x') + " y"));
}

}  // namespace
}  // namespace vossik::pep440
