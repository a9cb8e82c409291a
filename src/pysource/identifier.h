#pragma once

#include <string_view>

namespace vossik::pysource {

// True when `text` (UTF-8) is non-empty, starts with "_" or a character of
// the Unicode Alphabetic property, and continues with "_", Alphabetic
// characters or numbers (general categories Nd, Nl, No). Keywords pass; no
// normalisation is applied.
bool is_python_identifier(std::string_view text);

}  // namespace vossik::pysource
