#include "ecosystems/python/manifest/detail/error_text.h"

#include <algorithm>

#include "base/line_index.h"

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
    // Lines end at LF only; the CR of CR LF is shown as part of its line.
    const LineIndex index(text, {LineEnds::lf_only, true});
    const TextPosition position = index.position(pos);
    const std::size_t line_start = index.line_start(position.line);
    const std::size_t newline = text.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;

    // Columns count characters, unless the character at the position takes
    // more than one byte; then they count bytes.
    const bool multibyte_here = pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80;
    const std::size_t column = extra_column + (multibyte_here ? pos - line_start + 1 : position.column);

    const std::size_t available = line_end > range.begin ? line_end - range.begin : 0;
    const std::size_t length = range.end > range.begin ? range.end - range.begin : 0;
    const std::size_t carets = std::max<std::size_t>(1, std::min(length, available));

    const std::string number = std::to_string(position.line);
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
