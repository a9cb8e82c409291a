// Decoding UTF-8 one character at a time, tolerating invalid bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace vossik::glob::detail {

// A byte that does not start a valid sequence stands for itself as one
// character outside the Unicode range, so it only ever matches itself.
inline constexpr char32_t kInvalidByteBase = 0x110000;

struct Decoded {
    char32_t value = 0;
    std::size_t length = 1;
};

Decoded decode_utf8(std::string_view text, std::size_t at);

inline char32_t fold_ascii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

inline char fold_ascii_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace vossik::glob::detail
