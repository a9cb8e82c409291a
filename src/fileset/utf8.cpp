/*
 * Decodes UTF-8 one code point at a time; the strict check and the lossy conversion both advance
 * by each step's length, so an ill-formed run is rejected or replaced as one unit.
 */
#include "fileset/utf8.h"

namespace vossik {

Utf8Step decode_utf8_step(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    // The second byte's range excludes overlong forms, surrogates and code
    // points above U+10FFFF; later bytes are plain continuation bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1 could only encode overlong forms, so two-byte sequences start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        // E0 needs a second byte of A0 or more, else the form is overlong; ED stops at 9F, below
        // the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        // F0 needs 90 or more; F4 stops at 8F, so nothing exceeds U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A cut-off sequence reports the bytes present as one ill-formed run: E2 82 at the end
        // gives length 2.
        if (at + k >= bytes.size()) return {0, k, false};
        const unsigned char next = byte(at + k);
        const bool in_range = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        if (!in_range) return {0, k, false};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length, true};
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII are the common case.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_step(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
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
            // One U+FFFD goes in per ill-formed run, whatever its length.
            text += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
    return text;
}

}  // namespace vossik
