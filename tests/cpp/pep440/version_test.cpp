/*
 * Checks version parsing, normalisation, ordering and pre-release detection. The normalised helper
 * maps a text either to its canonical spelling via to_string or to the error message with its byte
 * offset, so each table row compares one string. Further tests cover the per-number digit limit,
 * exact comparison of numbers past 64 bits, a strict ordering chain, equality across different
 * spellings, and very long inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pep440/pep440.h"

namespace vossik::pep440 {
namespace {

// Failures carry the "invalid: " prefix, so no canonical spelling can be mistaken for an error
// string.
std::string normalised(std::string_view text) {
    Parsed<Version> parsed = parse_version(text);
    return parsed ? to_string(*parsed.value) : "invalid: " + parsed.error.message + " at " +
                                                   std::to_string(parsed.error.position);
}

TEST(Version, NormalisesAcceptedSpellings) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // Rows show the spelling rules. A leading v, surrounding white space and a zero epoch are
    // dropped, and numbers lose leading zeros. Pre-release words map to a, b or rc, a bare "-N"
    // becomes .postN, and a missing number becomes 0. Local labels are lowercased with '-' and '_'
    // turned into '.', and numeric local segments lose leading zeros while "0a" is kept as a word.
    // The long last row shows that release numbers are kept exactly, beyond 64 bits.
    const Case cases[] = {
        {"1.0", "1.0"},
        {"v1.0", "1.0"},
        {" \t V1.0\n", "1.0"},
        {"\xE3\x80\x80" "1.0\xC2\xA0", "1.0"},  // U+3000 and U+00A0 around it
        {"1.0\x1c", "1.0"},
        {"0!1.0", "1.0"},
        {"01!02.003", "1!2.3"},
        {"1.0a", "1.0a0"},
        {"1.0alpha1", "1.0a1"},
        {"1.0-BETA-2", "1.0b2"},
        {"1.0_c_3", "1.0rc3"},
        {"1.0.pre4", "1.0rc4"},
        {"1.0preview", "1.0rc0"},
        {"1.0RC1", "1.0rc1"},
        {"1.0-1", "1.0.post1"},
        {"1.0.post", "1.0.post0"},
        {"1.0post-", "1.0.post0"},
        {"1.0-r", "1.0.post0"},
        {"1.0rev7", "1.0.post7"},
        {"1.0a--1", "1.0a0.post1"},
        {"1.0a.-post", "1.0a0.post0"},
        {"1.0a1-1", "1.0a1.post1"},
        {"1.0-dev", "1.0.dev0"},
        {"1.0dev-1", "1.0.dev1"},
        {"1.0.post.dev", "1.0.post0.dev0"},
        {"01.02a03.post04.dev05+006", "1.2a3.post4.dev5+6"},
        {"1.0+AbC-1_02", "1.0+abc.1.2"},
        {"1.0+0a.00", "1.0+0a.0"},
        {"12345678901234567890123456789.0", "12345678901234567890123456789.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalised(c.text), c.expected) << c.text;
}

TEST(Version, RefusesWithPosition) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // Offsets mark where usable text ends. In "   " it is 3, past the skipped blanks. In "1..0"
    // the release ends after "1", so the leftover starts at 1. "1.0_1" is refused at 3 because
    // only '-' introduces a bare post number. U+200B and the Kelvin sign are treated neither as
    // space nor as a letter.
    const Case cases[] = {
        {"", "invalid: expected a version number at 0"},
        {"   ", "invalid: expected a version number at 3"},
        {"v", "invalid: expected a version number at 1"},
        {"vv1", "invalid: expected a version number at 1"},
        {"1!", "invalid: expected a release number after the epoch at 2"},
        {"1!2!3", "invalid: unexpected text in version at 3"},
        {" 1.0.", "invalid: unexpected text in version at 4"},
        {"1..0", "invalid: unexpected text in version at 1"},
        {"1.0-", "invalid: unexpected text in version at 3"},
        {"1.0_1", "invalid: unexpected text in version at 3"},
        {"1.0 a1", "invalid: unexpected text in version at 3"},
        {"1.0post1.post2", "invalid: unexpected text in version at 8"},
        {"1.0r1rc1", "invalid: unexpected text in version at 5"},
        {"1.0+", "invalid: expected a local version label after '+' at 4"},
        {"1.0+-a", "invalid: expected a local version label after '+' at 4"},
        {"1.0+a-", "invalid: unexpected text in version at 5"},
        {"1.0\xE2\x80\x8B", "invalid: unexpected text in version at 3"},  // U+200B is no space
        {"1.0\xE2\x84\xAA", "invalid: unexpected text in version at 3"},  // Kelvin sign is no "k"
        {"1e3", "invalid: unexpected text in version at 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalised(c.text), c.expected) << c.text;
}

// The limit applies to each number, in the release and in the local part alike, and the error
// offset is where the over-long number begins: 2 after "1." and 4 after "1.0+".
TEST(Version, HugeNumbersCompareExactlyUpToTheDigitLimit) {
    const std::string limit(max_number_digits, '9');
    // Exactly max_number_digits digits including the leading zeros; this is accepted and
    // normalises to "1".
    const std::string zeros_then_one = std::string(max_number_digits - 1, '0') + "1";
    EXPECT_EQ(normalised("1." + limit), "1." + limit);
    EXPECT_EQ(normalised(zeros_then_one), "1");
    EXPECT_EQ(normalised("1." + limit + "9"),
              "invalid: number has more than 4300 digits at 2");
    EXPECT_EQ(normalised("1.0+" + limit + "9"),
              "invalid: number has more than 4300 digits at 4");
    // A long local word is no number and has no such limit.
    EXPECT_EQ(normalised("1.0+" + limit + "x"), "1.0+" + limit + "x");

    // These values check that numbers compare by value past the range of a 64-bit integer: 2^64-1
    // < 2^64 < 2^64+1, and the 21-digit 10^20 sorts above all three.
    const Version big = *parse_version("18446744073709551616").value;    // 2^64
    const Version bigger = *parse_version("18446744073709551617").value;
    const Version u64 = *parse_version("18446744073709551615").value;
    EXPECT_TRUE(compare(u64, big) < 0);
    EXPECT_TRUE(compare(big, bigger) < 0);
    EXPECT_TRUE(compare(*parse_version("100000000000000000000").value, big) > 0);
}

// Within one release the chain orders dev before pre, pre before final, and local variants after
// the plain final but before post releases. Local segments with numbers sort after words and
// compare numerically, so 1.0+2 < 1.0+10. An epoch of 1 puts "1!0.1" above "10".
TEST(Version, OrdersByTheStandardRules) {
    // Each version sorts strictly before the next.
    const std::vector<std::string_view> ascending = {
        "1.0.dev0", "1.0.dev1", "1.0a1.dev1", "1.0a1", "1.0a1.post1.dev1", "1.0a1.post1",
        "1.0a2", "1.0b1", "1.0rc1", "1.0", "1.0+abc", "1.0+abc.1", "1.0+1", "1.0+1.abc",
        "1.0+2", "1.0+10", "1.0.post1.dev0", "1.0.post1", "1.0.post2", "1.0.1", "1.1.dev1",
        "2", "10", "1!0.1",
    };
    // Both directions are checked, so a compare that is not antisymmetric for neighbouring pairs
    // fails.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const Version a = *parse_version(ascending[i]).value;
        const Version b = *parse_version(ascending[i + 1]).value;
        EXPECT_TRUE(compare(a, b) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare(b, a) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // Equal pairs cover trailing zero releases, a leading v, a zero epoch, leading zeros in a
    // local number, and c as a spelling of rc.
    const std::pair<std::string_view, std::string_view> equal[] = {
        {"1.0", "1.0.0.0"}, {"1", "v1.0"}, {"0!1", "1"}, {"1.0+01", "1.0+1"}, {"1.0c1", "1.0rc1"},
    };
    for (const auto& [a, b] : equal) {
        EXPECT_TRUE(compare(*parse_version(a).value, *parse_version(b).value) == 0) << a << " == " << b;
    }
}

// A development release counts as a pre-release even on a post release, and a local part does not
// change the answer.
TEST(Version, PreReleaseIncludesDevelopmentReleases) {
    const std::pair<std::string_view, bool> cases[] = {
        {"1.0", false}, {"1.0a1", true}, {"1.0.dev1", true}, {"1.0.post1.dev1", true},
        {"1.0.post1", false}, {"1.0rc1+local", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(is_prerelease(*parse_version(text).value), expected) << text;
    }
}

// 200000 rounds of ".0" give 200001 release numbers, and trailing zeros make the result equal to
// "1".
TEST(Version, LongInputsStayLinear) {
    std::string many_numbers = "1";
    for (int i = 0; i < 200000; ++i) many_numbers += ".0";
    const Parsed<Version> parsed = parse_version(many_numbers);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value->release.size(), 200001u);
    EXPECT_TRUE(compare(*parsed.value, *parse_version("1").value) == 0);

    std::string many_labels = "1.0+a";
    for (int i = 0; i < 200000; ++i) many_labels += "-b";
    // Each "-b" adds one label after the first "a", giving 200001 labels.
    EXPECT_EQ(parse_version(many_labels).value->local.size(), 200001u);

    // Large malformed inputs must be refused: a run of dots, a run of blanks before a stray
    // letter, and a run of letters with no number.
    EXPECT_FALSE(parse_version("1" + std::string(1'000'000, '.')));
    EXPECT_FALSE(parse_version(std::string(1'000'000, ' ') + "x"));
    EXPECT_FALSE(parse_version(std::string(1'000'000, 'a')));
}

}  // namespace
}  // namespace vossik::pep440
