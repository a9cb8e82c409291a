#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/white_space.h"

namespace {

using vossik::starts_with_unicode_white_space;
using vossik::trim_leading_unicode_white_space;
using vossik::trim_unicode_white_space;

// Every character with the White_Space property, in UTF-8.
const std::vector<std::string_view> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80",
    "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
    "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
    "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

// Near misses: neighbours of white space, characters other tables count as
// space (U+001C..U+001F, U+180E, U+200B, U+FEFF), overlong forms of a blank
// and of U+00A0, and truncated sequences.
const std::vector<std::string_view> kNotWhiteSpace = {
    "\x08", "\x0e", "\x1c", "\x1f", "\xc2\x84", "\xc2\xa1", "\xe1\xa0\x8e", "\xe2\x80\x8b",
    "\xe2\x80\xa7", "\xe2\x80\xaa", "\xe2\x80\xb0", "\xe2\x81\xa0", "\xe3\x80\x81",
    "\xef\xbb\xbf", "\xc0\xa0", "\xe0\x82\xa0", "\xc2", "\xe3\x80", "\x80", "a",
};

TEST(UnicodeWhiteSpace, TrimsEveryWhiteSpaceCharacterAndNothingElse) {
    for (const auto space : kWhiteSpace) {
        const std::string text = std::string(space) + "x" + std::string(space) + "y" + std::string(space);
        EXPECT_TRUE(starts_with_unicode_white_space(text)) << text;
        EXPECT_EQ(trim_unicode_white_space(text), text.substr(space.size(), text.size() - 2 * space.size()));
        EXPECT_EQ(trim_leading_unicode_white_space(text), text.substr(space.size()));
        EXPECT_EQ(trim_unicode_white_space(std::string(space) + std::string(space)), "");
    }
    for (const auto other : kNotWhiteSpace) {
        const std::string text = std::string(other) + " x " + std::string(other);
        EXPECT_FALSE(starts_with_unicode_white_space(other)) << other;
        EXPECT_EQ(trim_unicode_white_space(text), text) << other;
        EXPECT_EQ(trim_unicode_white_space(" " + text + "\xe3\x80\x80"), text) << other;
    }
}

TEST(UnicodeWhiteSpace, TrailingMatchIsNotTheTailOfAnotherCharacter) {
    // The last bytes "80 80" of U+3000 and of U+2000 only count with their
    // own lead byte; a lone continuation byte before them is kept.
    EXPECT_EQ(trim_unicode_white_space("a\x80\x80"), "a\x80\x80");
    EXPECT_EQ(trim_unicode_white_space("a\xe3\x80\x80\xe3\x80\x80"), "a");
    EXPECT_EQ(trim_unicode_white_space("\xe2\x80\x80\xe3\x80"), "\xe3\x80");
    EXPECT_EQ(trim_unicode_white_space(""), "");
    EXPECT_FALSE(starts_with_unicode_white_space(""));
}

}  // namespace
