// Byte offsets of a text as 1-based lines and 1-based columns counted in
// characters (Unicode scalar values: every byte that is not a UTF-8
// continuation byte starts one), the way messages show positions to people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/lines.h"

namespace vossik {

// How the positions of one text are counted.
struct PositionRules {
    LineEnds line_ends = LineEnds::any;
    // Whether a byte-order mark at the start of the text takes a column of
    // line 1. By default it does not: it is no character of the text.
    bool byte_order_mark_is_a_column = false;
};

struct TextPosition {
    std::uint32_t line = 1;    // 1-based
    std::uint32_t column = 1;  // 1-based, in characters

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The position of one offset, found by a single scan up to it; offsets past
// the end are taken as the end of the text.
[[nodiscard]] TextPosition text_position(std::string_view text, std::size_t offset, PositionRules rules = {});

// The positions of many offsets of one text: line starts are found once and
// each lookup is a binary search. The text must outlive the index.
class LineIndex {
public:
    explicit LineIndex(std::string_view text, PositionRules rules = {});

    // Offsets past the end are taken as the end of the text.
    [[nodiscard]] TextPosition position(std::size_t offset) const;

    // The byte offset at which `line` starts (1-based; lines past the last
    // are taken as the last).
    [[nodiscard]] std::size_t line_start(std::uint32_t line) const;

private:
    std::string_view text_;
    PositionRules rules_;
    std::vector<std::size_t> line_starts_;
};

}  // namespace vossik
