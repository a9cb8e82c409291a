/*
 * Decides whether a string is a Unicode character name. Hangul syllable names and CJK unified
 * ideograph names are built by rule, so they are checked by parsing them. Every other name is
 * upper-cased, hashed with 64-bit FNV-1a and looked up in the sorted kCharacterNameHashes table.
 */
#include <algorithm>
#include <array>
#include <string>

#include "pysource/detail/unicode_tables.h"

namespace vossik::pysource::detail {
namespace {

// Each byte is xored in and then multiplied by the prime. These constants are the standard 64-bit
// FNV-1a offset basis and prime, and the results must match the hashes stored in
// kCharacterNameHashes.
std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3u;
    }
    return h;
}

// Consumes the longest of `parts` at the front of `rest`.
bool take_longest(std::string_view& rest, const std::string_view* parts, std::size_t count) {
    // npos marks "nothing matched yet". An empty part (the empty leading or trailing entry)
    // matches any text, so it is chosen only when no longer part matches.
    std::size_t best = std::string_view::npos;
    for (std::size_t i = 0; i < count; ++i) {
        if (rest.starts_with(parts[i]) && (best == std::string_view::npos || parts[i].size() > parts[best].size())) {
            best = i;
        }
    }
    if (best == std::string_view::npos) return false;
    rest.remove_prefix(parts[best].size());
    return true;
}

// "HANGUL SYLLABLE " followed by a leading consonant, a vowel and an
// optional trailing consonant, as the syllable names are composed.
bool is_hangul_syllable(std::string_view rest) {
    // The tables are consumed in order from what is left. "GAG" takes G (not GG), then A (not AE),
    // then G, leaving nothing, so it is accepted. "AN" takes the empty leading consonant, then A,
    // then N.
    static constexpr std::array<std::string_view, 19> kLeading{
        "G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
    static constexpr std::array<std::string_view, 21> kVowel{
        "A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O", "WA", "WAE",
        "OE", "YO", "U", "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
    static constexpr std::array<std::string_view, 28> kTrailing{
        "", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG", "LM", "LB", "LS", "LT",
        "LP", "LH", "M", "B", "BS", "S", "SS", "NG", "J", "C", "K", "T", "P", "H"};
    return take_longest(rest, kLeading.data(), kLeading.size()) &&
           take_longest(rest, kVowel.data(), kVowel.size()) &&
           take_longest(rest, kTrailing.data(), kTrailing.size()) && rest.empty();
}

bool is_unified_ideograph(std::string_view hex) {
    // Only four or five upper-case hex digits are accepted; lower case, any other byte or any
    // other length fails. "4E00" becomes 0x4E00, which is then looked up in kUnifiedIdeographs.
    if (hex.size() != 4 && hex.size() != 5) return false;
    std::uint32_t cp = 0;
    for (char c : hex) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        cp = cp * 16 + static_cast<std::uint32_t>(digit);
    }
    return in_ranges(kUnifiedIdeographs, kUnifiedIdeographs_size, cp);
}

}  // namespace

bool is_character_name(std::string_view name) {
    // The longest character name has 88 letters; anything longer is no name.
    constexpr std::size_t kLongestName = 128;
    if (name.empty() || name.size() > kLongestName) return false;
    // Algorithmic names are only recognised in upper case.
    constexpr std::string_view kHangul = "HANGUL SYLLABLE ";
    constexpr std::string_view kIdeograph = "CJK UNIFIED IDEOGRAPH-";
    if (name.starts_with(kHangul) && is_hangul_syllable(name.substr(kHangul.size()))) return true;
    if (name.starts_with(kIdeograph) && is_unified_ideograph(name.substr(kIdeograph.size()))) return true;
    // Other names are matched without regard to ASCII case because a copy is upper-cased before
    // hashing. binary_search needs kCharacterNameHashes to be sorted in ascending order.
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return std::binary_search(kCharacterNameHashes, kCharacterNameHashes + kCharacterNameHashes_size,
                              fnv1a64(upper));
}

}  // namespace vossik::pysource::detail
