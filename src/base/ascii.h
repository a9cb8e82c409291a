// ASCII case folding: the names these formats compare without regard to
// case (package names, versions, extensions, manager names) fold only A-Z.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vossik {

// ASCII A-Z lowered; every other byte kept.
[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

// Equal once ASCII A-Z are lowered on both sides.
[[nodiscard]] inline bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace vossik
