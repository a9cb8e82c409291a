/*
 * Checks, encodes and repairs UTF-8 byte strings, building on the inline decode_utf8_step. That
 * function reads one sequence and reports how many bytes it covers, even when the sequence is
 * ill-formed. find_invalid_utf8 skips ASCII in eight-byte words and decodes everything else, and
 * is_valid_utf8 only asks whether that walk reaches the end. to_lossy_utf8 decodes every step and
 * copies it or puts U+FFFD in its place.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vossik {

std::size_t find_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Plain ASCII is by far the most common: it is skipped eight bytes
        // at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // Each byte's top bit falls under the mask in either byte order, so a non-zero result
            // means some byte of the word is 0x80 or above, and the byte loop below resumes at
            // that word's first byte.
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_step(bytes, i);
        // The offset of the bad sequence's lead byte: for "ab\xC0x", 0xC0 is no lead byte, so 2 is
        // returned.
        if (!step.valid) return i;
        i += step.length;
    }
    return std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) { return find_invalid_utf8(bytes) == std::string_view::npos; }

// The length comes from the value's size alone. For U+00E9, 0xC0|(0xE9>>6) gives 0xC3 and
// 0x80|(0xE9&0x3F) gives 0xA9.
void append_utf8(std::string& out, char32_t code_point) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) {
        out += byte(code_point);
    } else if (code_point < 0x800) {
        out += byte(0xC0 | (code_point >> 6));
        out += byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += byte(0xE0 | (code_point >> 12));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    } else {
        out += byte(0xF0 | (code_point >> 18));
        out += byte(0x80 | ((code_point >> 12) & 0x3F));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    }
}

std::string to_lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8_step(bytes, i);
        if (step.valid) {
            text.append(bytes.substr(i, step.length));
        } else {
            text += "\xEF\xBF\xBD";
        }
        // step.length is at least 1, so one U+FFFD stands for a whole maximal ill-formed
        // subsequence: a final "\xE2\x82" gives a single replacement of two bytes.
        i += step.length;
    }
    return text;
}

}  // namespace vossik
