#include "base/utf8.h"

namespace vossik {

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
            text += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
    return text;
}

}  // namespace vossik
