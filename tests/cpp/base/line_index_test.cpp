#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/line_index.h"
#include "base/lines.h"

namespace vossik {
namespace {

// Every lookup is made twice: through the index and through the one-shot
// scan, which must agree.
void expect_positions(std::string_view text, PositionRules rules,
                      std::initializer_list<std::pair<std::size_t, TextPosition>> cases) {
    const LineIndex index(text, rules);
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(index.position(offset), expected) << "offset " << offset;
        EXPECT_EQ(text_position(text, offset, rules), expected) << "offset " << offset;
    }
}

TEST(LineIndex, LineEndsAndCharacterColumns) {
    const std::string text = "ab\ncd\r\nef\rg\xC3\xA9h\n\xF0\x9F\x98\x80x";
    expect_positions(text, {}, {
        {0, {1, 1}},  {2, {1, 3}},                // the LF itself still belongs to line 1
        {3, {2, 1}},  {5, {2, 3}},  {6, {2, 4}},  // CR LF counts once
        {7, {3, 1}},  {10, {4, 1}},               // lone CR
        {11, {4, 2}}, {13, {4, 3}},               // é is one column
        {15, {5, 1}}, {19, {5, 2}},               // so is a 4-byte character
        {999, {5, 3}},                            // past the end: the end
    });
}

TEST(LineIndex, ByteOrderMarkIsNotAColumn) {
    const std::string text = "\xEF\xBB\xBFx = )\ny";
    expect_positions(text, {}, {
        {0, {1, 1}},
        {3, {1, 1}},
        {7, {1, 5}},  // same column as without the mark
        {9, {2, 1}},
    });
    expect_positions("", {}, {{0, {1, 1}}});
}

TEST(LineIndex, LineFeedOnlyAndACountedMark) {
    // A CR is an ordinary character here: neither alone nor before LF does it
    // end a line, and it takes a column.
    const std::string text = "\xEF\xBB\xBF" "a\rb\r\nc\rd\n";
    expect_positions(text, {LineEnds::lf_only, true}, {
        {3, {1, 2}},   // the mark is a column
        {5, {1, 4}},   // past the lone CR, still line 1
        {7, {1, 6}},   // the CR of CR LF is a column too
        {8, {2, 1}},
        {11, {2, 4}},
        {12, {3, 1}},  // after a final LF, an empty last line
    });
}

TEST(LineIndex, LineStarts) {
    const LineIndex index("ab\r\ncd\ref");
    EXPECT_EQ(index.line_start(1), 0u);
    EXPECT_EQ(index.line_start(2), 4u);
    EXPECT_EQ(index.line_start(3), 7u);
    EXPECT_EQ(index.line_start(9), 7u);  // past the last line: the last
    EXPECT_EQ(LineIndex("ab\r\ncd", {LineEnds::lf_only}).line_start(2), 4u);
}

TEST(Lines, SplitAtLineFeedWithoutTheCrBeforeIt) {
    const auto lines = [](std::string_view text, LineEnds ends = LineEnds::lf_only) {
        std::vector<std::string_view> seen;
        for_each_line(
            text,
            [&](std::string_view line) {
                seen.push_back(line);
                return true;
            },
            ends);
        return seen;
    };
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(lines(""), Lines{});
    EXPECT_EQ(lines("\n"), Lines{""});
    EXPECT_EQ(lines("a\r\nb\n"), (Lines{"a", "b"}));  // a final LF starts no further line
    EXPECT_EQ(lines("a\rb\n\nc\r"), (Lines{"a\rb", "", "c\r"}));  // a CR not before LF stays
    // Old Mac line ends: a lone CR ends a line too, and CR LF is still one end.
    constexpr LineEnds mac = LineEnds::any;
    EXPECT_EQ(lines("a\rb\n\nc\r", mac), (Lines{"a", "b", "", "c"}));
    EXPECT_EQ(lines("a\r\r\nb\r\n", mac), (Lines{"a", "", "b"}));
    EXPECT_EQ(lines("\r", mac), Lines{""});

    std::vector<std::string_view> seen;
    for_each_line("a\nstop\nc\n", [&](std::string_view line) {
        seen.push_back(line);
        return line != "stop";
    });
    EXPECT_EQ(seen, (Lines{"a", "stop"}));
}

}  // namespace
}  // namespace vossik
