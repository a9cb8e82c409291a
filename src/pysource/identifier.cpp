#include "pysource/identifier.h"

#include "pysource/detail/unicode_tables.h"
#include "pysource/detail/utf8.h"

namespace vossik::pysource {

bool is_python_identifier(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = detail::decode_utf8(text, i);
        if (d.cp == detail::kInvalidCodePoint) return false;
        const bool ok = d.cp == '_' || detail::in_ranges(detail::kAlphabetic, detail::kAlphabetic_size, d.cp) ||
                        (i > 0 && detail::in_ranges(detail::kNumber, detail::kNumber_size, d.cp));
        if (!ok) return false;
        i += d.length;
    }
    return true;
}

}  // namespace vossik::pysource
