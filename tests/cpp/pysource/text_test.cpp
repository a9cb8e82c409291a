// Line index (line ends, character columns, byte-order mark) and the
// identifier test of entrypoint values.
#include <gtest/gtest.h>

#include "pysource/identifier.h"
#include "pysource/line_index.h"

namespace {

using vossik::pysource::is_python_identifier;
using vossik::pysource::LineIndex;
using vossik::pysource::TextPosition;

TEST(LineIndex, LineEndsAndCharacterColumns) {
    const std::string text = "ab\ncd\r\nef\rg\xC3\xA9h\n\xF0\x9F\x98\x80x";
    const LineIndex index(text);
    const struct {
        std::size_t offset;
        TextPosition expected;
    } cases[] = {
        {0, {1, 1}},  {2, {1, 3}},                // the LF itself still belongs to line 1
        {3, {2, 1}},  {5, {2, 3}},  {6, {2, 4}},  // CR LF counts once
        {7, {3, 1}},  {10, {4, 1}},               // lone CR
        {11, {4, 2}}, {13, {4, 3}},               // é is one column
        {15, {5, 1}}, {19, {5, 2}},               // so is a 4-byte character
        {999, {5, 3}},                            // past the end: the end
    };
    for (const auto& c : cases) EXPECT_EQ(index.position(c.offset), c.expected) << c.offset;
}

TEST(LineIndex, ByteOrderMarkIsNotAColumn) {
    const std::string text = "\xEF\xBB\xBFx = )\ny";
    const LineIndex index(text);
    EXPECT_EQ(index.position(0), (TextPosition{1, 1}));
    EXPECT_EQ(index.position(3), (TextPosition{1, 1}));
    EXPECT_EQ(index.position(7), (TextPosition{1, 5}));  // same column as without the mark
    EXPECT_EQ(index.position(9), (TextPosition{2, 1}));
    EXPECT_EQ(LineIndex("").position(0), (TextPosition{1, 1}));
}

TEST(Identifier, AlphabeticStartThenAlphabeticNumbersOrUnderscore) {
    for (const char* yes : {"app", "_", "_private", "class", "x2", "\xC3\xA9t\xC3\xA9", "\xCE\xA9",
                            "a\xD9\xA3",        // Arabic-Indic digit three (Nd)
                            "x\xE2\x85\xA0",    // Roman numeral one (Nl)
                            "y\xC2\xB2",       // superscript two (No)
                            "\xE1\xB2\x89",    // Cyrillic capital TJE, new in Unicode 16.0
                            "a\xCD\xA3"}) {     // combining small a, Alphabetic since 16.0
        EXPECT_TRUE(is_python_identifier(yes)) << yes;
    }
    for (const char* no : {"", "2x", "a-b", "a.b", "a b", "\xC2\xB2y", "$", "a\xE2\x82\xAC", "\xFF"}) {
        EXPECT_FALSE(is_python_identifier(no)) << no;
    }
}

}  // namespace
