#include "ecosystems/python/manifest/detail/error_text.h"

#include <algorithm>

namespace vossik::detail {

std::string render_error_text(std::string_view text, toml::ByteRange range, std::string_view message) {
    // A position at the end of the text is shown on the last byte, one
    // column further on.
    std::size_t pos = range.begin;
    std::size_t extra_column = 0;
    if (pos >= text.size()) {
        extra_column = text.empty() ? 0 : 1;
        pos = text.empty() ? 0 : text.size() - 1;
    }
    const std::size_t line_number = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
    const std::size_t before = text.substr(0, pos).rfind('\n');
    const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t newline = text.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;

    // Columns count characters, unless the character at the position takes
    // more than one byte; then they count bytes.
    std::size_t column = 1 + extra_column;
    const bool multibyte_here = pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80;
    for (std::size_t i = line_start; i < pos; ++i) {
        if (multibyte_here || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }

    const std::size_t available = line_end > range.begin ? line_end - range.begin : 0;
    const std::size_t length = range.end > range.begin ? range.end - range.begin : 0;
    const std::size_t carets = std::max<std::size_t>(1, std::min(length, available));

    const std::string number = std::to_string(line_number);
    const std::string gutter(number.size() + 1, ' ');
    std::string out;
    out.reserve(64 + (line_end - line_start) + column + carets + message.size());
    out += "TOML parse error at line " + number + ", column " + std::to_string(column) + "\n";
    out += gutter + "|\n";
    out += number + " | ";
    out.append(text.substr(line_start, line_end - line_start));
    out += '\n';
    out += gutter + "|";
    out.append(column, ' ');
    out.append(carets, '^');
    out += '\n';
    out.append(message);
    out += '\n';
    return out;
}

}  // namespace vossik::detail
