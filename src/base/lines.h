// The lines of a text, as the line-based readers (requirements files,
// version files, workspace files, inline script blocks) split it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vossik {

// Which bytes end a line.
enum class LineEnds : std::uint8_t {
    any,      // LF, CR LF (one end) or a lone CR, as in files with old Mac line ends
    lf_only,  // LF alone; a CR is an ordinary character
};

// Calls `visit(line)` for each line until it returns false. A line is given
// without its line end, nor the CR of a CR LF. A last line without a line end
// counts; a final line end starts no further (empty) line.
template <class Visit>
void for_each_line(std::string_view text, Visit visit, LineEnds ends = LineEnds::lf_only) {
    const std::string_view breaks = ends == LineEnds::lf_only ? std::string_view("\n") : std::string_view("\n\r");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(breaks, start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t next = end + 1;
        if (!last && text[end] == '\r') {
            if (next < text.size() && text[next] == '\n') ++next;  // CR LF is one line end
        } else if (!last && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!visit(line) || next >= text.size()) return;
        start = next;
    }
}

}  // namespace vossik
