// The compiled matcher, with its literal and greedy fast paths, against a
// plain backtracking matcher of the same syntax on many small random cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "glob/glob.h"

namespace vossik::glob {
namespace {

// kCases random pattern and path pairs come from a fixed seed, so a failing case repeats on every
// run.
constexpr int kCases = 200000;
constexpr unsigned kSeed = 7;

// Code points of a valid UTF-8 text.
std::u32string decode(const std::string& text) {
    // A lead byte below 0x80 becomes one code point. Any other lead byte is taken as the first of
    // a two-byte sequence: its low five bits go above the next byte's low six bits. For example,
    // bytes 0xC2 0x80 give (0x02<<6)|0x00 = 0x80.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c;
            i += 1;
        } else {  // the test alphabet only has two-byte characters beyond ASCII
            out += static_cast<char32_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
        }
    }
    return out;
}

// Only ASCII capitals fold, by adding 32, so 'A' (65) becomes 'a' (97). Code points beyond ASCII
// compare as they stand, which matches the table case where only ASCII letters fold.
char32_t fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

bool in_class(const std::u32string& members, char32_t c) {
    // Members are read left to right. Each is either a single code point or a range first-last
    // when a '-' sits between two members. A '-' at either end stays literal, because k+2 must be
    // in bounds; for example, "a-" gives 'a' and '-'. A letter also hits when its other case is in
    // the range: for "A-C" and 'b', 'b'^0x20 is 'B', which is inside.
    for (std::size_t k = 0; k < members.size();) {
        char32_t first = members[k];
        char32_t last = first;
        if (k + 2 < members.size() && members[k + 1] == U'-') {
            last = members[k + 2];
            k += 3;
        } else {
            k += 1;
        }
        if (first <= c && c <= last) return true;
        const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        if (letter && first <= (c ^ 0x20) && (c ^ 0x20) <= last) return true;
    }
    return false;
}

// Straight from the syntax: "**/" takes zero or more whole components, a
// final "**" the rest of the path, "*" a run without "/", "?" and classes one
// character other than "/".
bool reference(const std::u32string& p, std::size_t pi, const std::u32string& t, std::size_t ti) {
    // The pattern is spent, so the match holds only if the text is spent too.
    if (pi == p.size()) return ti == t.size();
    // random_pattern emits "**" only as a whole component. So when it is not last, the next code
    // point is '/', and pi+3 starts the next component.
    if (p[pi] == U'*' && pi + 1 < p.size() && p[pi + 1] == U'*') {
        // A final "**" takes whatever remains, including nothing.
        if (pi + 2 == p.size()) return true;
        // "**/": here at a component start; skip zero or more components.
        if (reference(p, pi + 3, t, ti)) return true;
        for (std::size_t k = ti; k < t.size(); ++k) {
            if (t[k] == U'/' && reference(p, pi + 3, t, k + 1)) return true;
        }
        return false;
    }
    if (p[pi] == U'*') {
        // A single '*' tries every end from zero characters onward. It gives up at the text's end
        // or at a '/', so it never crosses a component.
        for (std::size_t k = ti;; ++k) {
            if (reference(p, pi + 1, t, k)) return true;
            if (k == t.size() || t[k] == U'/') return false;
        }
    }
    // Every remaining pattern item consumes one code point, so an exhausted text fails here.
    if (ti == t.size()) return false;
    if (p[pi] == U'?') return t[ti] != U'/' && reference(p, pi + 1, t, ti + 1);
    if (p[pi] == U'[') {
        // A leading '!' negates. The search for ']' starts one past the first member, so a ']' in
        // first place is a member, as in "[]]".
        const bool negated = p[pi + 1] == U'!';
        const std::size_t members = pi + (negated ? 2 : 1);
        std::size_t close = members + 1;
        while (p[close] != U']') ++close;
        // Comparing with negated flips the result for "[!...]". Both plain and negated classes
        // then refuse '/'.
        const bool hit = in_class(p.substr(members, close - members), t[ti]) != negated;
        return hit && t[ti] != U'/' && reference(p, close + 1, t, ti + 1);
    }
    // Any other code point is a literal, compared after ASCII case folding.
    return fold(p[pi]) == fold(t[ti]) && reference(p, pi + 1, t, ti + 1);
}

std::string random_pattern(std::mt19937& rng) {
    // Every class atom is well-formed, so the test asserts that each generated pattern compiles.
    static const std::vector<std::string> atoms = {"a", "b", "A", "*", "?", "[ab]", "[!a]", "[A-C]", ".", "\xc3\xa9", "[\xc3\xa9]"};
    std::string pattern;
    const int components = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int c = 0; c < components; ++c) {
        if (c > 0) pattern += "/";
        // One component in six is a bare "**". The others hold zero to four atoms, so empty
        // components occur as well.
        if (std::uniform_int_distribution<int>(0, 5)(rng) == 0) {
            pattern += "**";
            continue;
        }
        const int length = std::uniform_int_distribution<int>(0, 4)(rng);
        std::string last;
        for (int i = 0; i < length; ++i) {
            std::string atom = atoms[std::uniform_int_distribution<std::size_t>(0, atoms.size() - 1)(rng)];
            // Two stars in a row would form "**" inside a component, which the compiler refuses,
            // so the second one becomes a literal.
            if (atom == "*" && last == "*") atom = "a";
            pattern += atom;
            last = atom;
        }
    }
    return pattern;
}

std::string random_path(std::mt19937& rng) {
    // 'a' and 'b' appear twice, which makes them likelier to match pattern letters. 'B' exercises
    // case folding.
    static const std::vector<std::string> chars = {"a", "b", "B", "c", "/", ".", "\xc3\xa9", "a", "b"};
    std::string path;
    const int length = std::uniform_int_distribution<int>(0, 9)(rng);
    for (int i = 0; i < length; ++i) path += chars[std::uniform_int_distribution<std::size_t>(0, chars.size() - 1)(rng)];
    return path;
}

TEST(GlobReference, RandomPatternsAgreeWithBacktracking) {
    std::mt19937 rng(kSeed);
    int disagreements = 0;
    // The loop stops after ten reported disagreements, even if cases remain.
    for (int i = 0; i < kCases && disagreements < 10; ++i) {
        const std::string pattern = random_pattern(rng);
        const std::string path = random_path(rng);
        const auto compiled = compile_glob(pattern);
        ASSERT_TRUE(std::holds_alternative<Glob>(compiled)) << pattern;
        const bool expected = reference(decode(pattern), 0, decode(path), 0);
        if (glob_matches(std::get<Glob>(compiled), path) != expected) {
            ++disagreements;
            ADD_FAILURE() << "pattern [" << pattern << "] path [" << path << "] expected " << expected;
        }
    }
}

}  // namespace
}  // namespace vossik::glob
