#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vossik::pysource::detail {

// Closed range of code points [first, last].
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

extern const CodeRange kAlphabetic[];
extern const std::size_t kAlphabetic_size;
extern const CodeRange kNumber[];  // general categories Nd, Nl, No
extern const std::size_t kNumber_size;
extern const CodeRange kXidStart[];
extern const std::size_t kXidStart_size;
extern const CodeRange kXidContinue[];
extern const std::size_t kXidContinue_size;
extern const CodeRange kNonPrintable[];
extern const std::size_t kNonPrintable_size;
extern const CodeRange kUnifiedIdeographs[];  // named algorithmically
extern const std::size_t kUnifiedIdeographs_size;
extern const std::uint64_t kCharacterNameHashes[];  // sorted
extern const std::size_t kCharacterNameHashes_size;

bool in_ranges(const CodeRange* table, std::size_t size, std::uint32_t cp);

// Whether a "\\N{...}" escape accepts `name`: a character name or alias,
// in any letter case, or an algorithmic ideograph or Hangul syllable name.
bool is_character_name(std::string_view name);

}  // namespace vossik::pysource::detail
