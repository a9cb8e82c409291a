#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vossik::pysource {

struct TextPosition {
    std::uint32_t line = 1;    // 1-based
    std::uint32_t column = 1;  // 1-based, in Unicode scalar values

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// Maps byte offsets of one text to lines and character columns. A line ends
// at LF, CR LF (one end) or a lone CR. A byte-order mark at the start of the
// text is not counted as a column of line 1. The text must outlive the index.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    // Offsets past the end are taken as the end of the text.
    [[nodiscard]] TextPosition position(std::size_t offset) const;

private:
    std::string_view text_;
    std::vector<std::uint32_t> line_starts_;
    bool bom_ = false;
};

}  // namespace vossik::pysource
