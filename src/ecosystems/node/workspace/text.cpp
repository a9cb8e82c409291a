/*
 * Decodes single UTF-8 sequences so that the workspace readers can test and trim Unicode white
 * space instead of ASCII space only. decode_at reports length 0 for a truncated, malformed or
 * overlong sequence, and trimming in both directions stops at such bytes and leaves them in place.
 */
#include "ecosystems/node/workspace/text.h"

namespace vossik {
namespace {

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0 when the bytes are not a UTF-8 sequence
};

Decoded decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    // The lead byte sets the length: 0xC2 gives 2, and a continuation byte such as 0x80 gives 0.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {};
    // `0x7F >> length` keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        code_point = (code_point << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that two bytes require, so it is refused.
    if (code_point < kSmallest[length]) return {};  // overlong form
    return {code_point, length};
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool starts_with_unicode_white_space(std::string_view text) {
    if (text.empty()) return false;
    const Decoded first = decode_at(text, 0);
    return first.length != 0 && is_unicode_white_space(first.code_point);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    while (!text.empty()) {
        const Decoded first = decode_at(text, 0);
        if (first.length == 0 || !is_unicode_white_space(first.code_point)) break;
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back over at most three continuation bytes to reach the lead byte of the last
        // sequence. The check below then requires that sequence to end exactly at the end of the
        // text, so C2 A0 (U+00A0) is removed whole.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const Decoded last = decode_at(text, start);
        if (last.length != text.size() - start || !is_unicode_white_space(last.code_point)) break;
        text.remove_suffix(last.length);
    }
    return text;
}

}  // namespace vossik
