// The lines of a text, as the line-based readers (requirements files,
// version files, workspace files, inline script blocks) split it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vossik {

// Calls `visit(line)` for each line, split at LF with a CR before the LF
// removed, until it returns false. A last line without LF counts; a final LF
// starts no further (empty) line.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        if (!visit(line) || last) return;
        start = end + 1;
    }
}

}  // namespace vossik
