#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace vossik {
namespace {

TEST(Utf8, RefusesMalformedSequences) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    for (const char* bad : {"\x80", "\xC0\xAF", "\xC3", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF8\x88\x80\x80\x80", "a\xFF"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

TEST(Utf8, LossyTextReplacesEachMaximalBadRun) {
    EXPECT_EQ(to_lossy_utf8("ok"), "ok");
    // A truncated three-byte sequence is one bad run; a stray continuation
    // byte and an impossible lead byte are one each.
    EXPECT_EQ(to_lossy_utf8("a\xE2\x82" "b\x80\xFF" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c");
    EXPECT_EQ(to_lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, FirstInvalidByteAcrossTheAsciiFastPath) {
    // The bad byte sits before, on and after the eight-byte steps over ASCII.
    for (const std::size_t at : {0u, 7u, 8u, 9u, 15u, 16u, 23u}) {
        std::string text(at, 'a');
        text += "\xC3\xA9\xFF";
        text += std::string(20, 'b');
        EXPECT_EQ(find_invalid_utf8(text), at + 2) << at;
    }
    EXPECT_EQ(find_invalid_utf8(std::string(17, 'a') + "\xE2\x82"), 17u);  // cut short at the end
    EXPECT_EQ(find_invalid_utf8(std::string(40, 'a') + "\xF0\x9F\x98\x80"), std::string::npos);
}

TEST(Utf8, EncodingRoundTripsAtEveryLengthBoundary) {
    const struct {
        char32_t code_point;
        std::size_t length;
    } cases[] = {{0, 1}, {0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xD7FF, 3},
                 {0xE000, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}};
    for (const auto& c : cases) {
        std::string out = "x";
        append_utf8(out, c.code_point);
        ASSERT_EQ(out.size(), 1 + c.length) << static_cast<std::uint32_t>(c.code_point);
        const Utf8Step step = decode_utf8_step(out, 1);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.code_point, c.code_point);
        EXPECT_EQ(step.length, c.length);
    }
}

}  // namespace
}  // namespace vossik
