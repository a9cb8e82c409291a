#include "base/white_space.h"

namespace vossik {
namespace {

// Every white-space character is one to three bytes long, so a match needs
// at most the three bytes at `pos`, and never decoding.
std::size_t white_space_at(const unsigned char* p, std::size_t available) {
    const unsigned char b0 = p[0];
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (available < 2) return 0;
    const unsigned char b1 = p[1];
    if (b0 == 0xC2) return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
    if (available < 3) return 0;
    const unsigned char b2 = p[2];
    if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80)  // U+2000..U+200A, U+2028, U+2029, U+202F
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
    if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Byte length of the white-space character that ends the text, or 0. A lead
// byte is never a continuation byte, so a match cannot be the tail of a
// longer character.
std::size_t white_space_before_end(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const std::size_t start = text.size() - length;
        if (white_space_at(bytes(text) + start, length) == length) return length;
    }
    return 0;
}

}  // namespace

std::size_t unicode_white_space_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    return white_space_at(bytes(text) + pos, text.size() - pos);
}

bool starts_with_unicode_white_space(std::string_view text) {
    return unicode_white_space_length(text, 0) != 0;
}

std::string_view trim_leading_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t length = unicode_white_space_length(text, begin)) begin += length;
    return text.substr(begin);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    text = trim_leading_unicode_white_space(text);
    while (const std::size_t length = white_space_before_end(text)) text.remove_suffix(length);
    return text;
}

}  // namespace vossik
