/*
 * Decodes one character at `at`; a byte that starts no well-formed sequence becomes
 * kInvalidByteBase plus its value, one byte long.
 */
#include "glob/detail/utf8.h"

#include "base/utf8.h"

namespace vossik::glob::detail {

Decoded decode_utf8(std::string_view text, std::size_t at) {
    const Utf8Step step = decode_utf8_step(text, at);
    if (!step.valid) return {kInvalidByteBase + static_cast<unsigned char>(text[at]), 1};
    return {step.code_point, step.length};
}

}  // namespace vossik::glob::detail
