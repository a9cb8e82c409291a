/*
 * Turns byte offsets into 1-based lines and character columns in two ways: text_position scans
 * from the start for one offset, while LineIndex records every line start once and binary-searches
 * per lookup. Both share the same line-end test and the same column count in position_in_line, so
 * under the same rules they give the same position for an offset.
 */
#include "base/line_index.h"

#include <algorithm>

#include "base/utf8.h"

namespace vossik {
namespace {

// Whether a line ends with the byte at `i`: the LF of LF or CR LF, or, where
// CR ends lines, a CR that no LF follows.
bool ends_line_at(std::string_view text, std::size_t i, LineEnds ends) {
    // With lf_only only LF ends a line; under any, the CR of a CR LF is passed over and its LF
    // ends the line, so the pair counts once.
    if (text[i] == '\n') return true;
    return ends == LineEnds::any && text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
}

TextPosition position_in_line(std::string_view text, std::size_t line, std::size_t start, std::size_t offset,
                              PositionRules rules) {
    std::size_t column = 1;
    for (std::size_t i = start; i < offset; ++i) {
        // Every byte that is not a continuation byte starts a character, e.g. "aé" with offset 3
        // counts 'a' and 0xC3 but not 0xA9, giving column 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    // The three bytes of a leading byte-order mark counted one column above; it is taken back
    // unless the rules count it, and the max keeps offsets inside the mark at column 1.
    if (line == 1 && offset > 0 && !rules.byte_order_mark_is_a_column && text.starts_with(kUtf8ByteOrderMark)) {
        column = std::max<std::size_t>(column - 1, 1);
    }
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
}

}  // namespace

TextPosition text_position(std::string_view text, std::size_t offset, PositionRules rules) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (ends_line_at(text, i, rules.line_ends)) {
            ++line;
            start = i + 1;
        }
    }
    return position_in_line(text, line, start, offset, rules);
}

LineIndex::LineIndex(std::string_view text, PositionRules rules) : text_(text), rules_(rules), line_starts_{0} {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ends_line_at(text, i, rules.line_ends)) line_starts_.push_back(i + 1);
    }
}

TextPosition LineIndex::position(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto line = static_cast<std::size_t>(after - line_starts_.begin());  // at least 1
    return position_in_line(text_, line, line_starts_[line - 1], offset, rules_);
}

std::size_t LineIndex::line_start(std::uint32_t line) const {
    return line_starts_[std::clamp<std::size_t>(line, 1, line_starts_.size()) - 1];
}

}  // namespace vossik
