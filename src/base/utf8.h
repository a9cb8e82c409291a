// UTF-8: the one decoder, validator and encoder of the project. The readers
// (TOML, JSON, glob, Python source), the inventory and the walk all use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vossik {

// The UTF-8 form of U+FEFF, which some editors write at the start of a file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte that does not start a well-formed sequence,
// or npos when all of `bytes` is well-formed.
[[nodiscard]] std::size_t find_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string to_lossy_utf8(std::string_view bytes);

// One step of decoding at `at`: the code point and the bytes it takes, or,
// for ill-formed input, `valid` false and the length of the maximal
// ill-formed subsequence there (at least 1).
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

inline Utf8Step decode_utf8_step(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    // The second byte's range excludes overlong forms, surrogates and code
    // points above U+10FFFF; later bytes are plain continuation bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= bytes.size()) return {0, k, false};
        const unsigned char next = byte(at + k);
        const bool in_range = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        if (!in_range) return {0, k, false};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length, true};
}

}  // namespace vossik
