// UTF-8 checks shared by the reads and by the texts made from file-system
// paths.
#pragma once

#include <string>
#include <string_view>

namespace vossik {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

// One step of decoding at `at`: the code point and the bytes it takes, or,
// for ill-formed input, `valid` false and the length of the maximal
// ill-formed subsequence there (at least 1).
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step decode_utf8_step(std::string_view bytes, std::size_t at);

}  // namespace vossik
