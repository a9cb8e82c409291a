#pragma once

#include <cstdint>
#include <string_view>

namespace vossik::pysource::detail {

inline constexpr std::uint32_t kInvalidCodePoint = 0xFFFFFFFFu;

struct Decoded {
    std::uint32_t cp;
    std::uint32_t length;  // bytes consumed, at least 1
};

// Decodes the scalar value starting at `pos`; malformed input yields
// kInvalidCodePoint with length 1 so callers always make progress.
inline Decoded decode_utf8(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::uint32_t need = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; min = 0x10000; }
    else return {kInvalidCodePoint, 1};
    if (pos + need >= s.size()) return {kInvalidCodePoint, 1};
    for (std::uint32_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {kInvalidCodePoint, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalidCodePoint, 1};
    return {cp, need + 1};
}

}  // namespace vossik::pysource::detail
