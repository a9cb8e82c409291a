/*
 * Builds a sorted table of line-start byte offsets once, then answers each query with a binary
 * search for the line and a scan of that line's bytes for the column.
 */
#include "pysource/line_index.h"

#include <algorithm>

namespace vossik::pysource {

LineIndex::LineIndex(std::string_view text) : text_(text), line_starts_{0} {
    bom_ = text.substr(0, 3) == "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR ends a line only when no LF follows, so CR LF yields one line start, just after the
        // LF.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
}

TextPosition LineIndex::position(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto line = static_cast<std::size_t>(it - line_starts_.begin());  // >= 1
    const std::size_t start = line_starts_[line - 1];
    std::uint32_t column = 1;
    for (std::size_t i = start; i < offset; ++i) {
        // Count lead bytes only: every scalar value has exactly one.
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    if (line == 1 && bom_ && offset > 0) --column;
    return {static_cast<std::uint32_t>(line), std::max<std::uint32_t>(column, 1)};
}

}  // namespace vossik::pysource
