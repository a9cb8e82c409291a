/*
 * Checks a UTF-8 identifier by decoding one scalar value at a time and looking each up in the
 * Alphabetic and Number range tables; the first malformed sequence or disallowed character returns
 * false.
 */
#include "pysource/identifier.h"

#include "base/utf8.h"
#include "pysource/detail/unicode_tables.h"

namespace vossik::pysource {

bool is_python_identifier(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_step(text, i);
        if (!step.valid) return false;
        const auto cp = static_cast<std::uint32_t>(step.code_point);
        const bool ok = cp == '_' || detail::in_ranges(detail::kAlphabetic, detail::kAlphabetic_size, cp) ||
                        (i > 0 && detail::in_ranges(detail::kNumber, detail::kNumber_size, cp));
        if (!ok) return false;
        i += step.length;
    }
    return true;
}

}  // namespace vossik::pysource
