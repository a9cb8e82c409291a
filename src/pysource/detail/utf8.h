#pragma once

#include <cstdint>
#include <string_view>

#include "base/utf8.h"

namespace vossik::pysource::detail {

inline constexpr std::uint32_t kInvalidCodePoint = 0xFFFFFFFFu;

struct Decoded {
    std::uint32_t cp;
    std::uint32_t length;  // bytes consumed, at least 1
};

// Decodes the scalar value starting at `pos`; malformed input yields
// kInvalidCodePoint with length 1 so callers always make progress.
inline Decoded decode_utf8(std::string_view s, std::size_t pos) {
    const Utf8Step step = decode_utf8_step(s, pos);
    if (!step.valid) return {kInvalidCodePoint, 1};
    return {static_cast<std::uint32_t>(step.code_point), static_cast<std::uint32_t>(step.length)};
}

}  // namespace vossik::pysource::detail
