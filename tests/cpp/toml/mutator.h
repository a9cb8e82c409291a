// A small deterministic mutator for the fuzz tests: byte flips, inserted
// TOML punctuation, deletions, duplicated slices and splices.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace vossik::toml::testing {

// Seeded mt19937, so the same seed and seed list give the same mutations on every run.
class Mutator {
public:
    explicit Mutator(unsigned seed) : rng_(seed) {}

    // Applies one to four edits at random offsets: overwrite a byte with any value, insert one
    // punctuation character, erase 1 to 8 bytes (clamped at the end), copy up to 31 following
    // bytes in place, or splice in up to 63 bytes from a random seed; seeds must not be empty.
    std::string mutate(std::string text, const std::vector<std::string>& seeds) {
        const int rounds = pick(4) + 1;
        for (int r = 0; r < rounds; ++r) {
            // With empty text the offset is 0, so pick is never called with 0.
            const std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            switch (pick(5)) {
                case 0:
                    if (!text.empty()) text[at] = static_cast<char>(pick(256));
                    break;
                case 1: {
                    static const std::string punctuation = "[]{}=\"'.,#\n\r\\ 0123456789exuU+-:TZ_";
                    text.insert(at, 1, punctuation[static_cast<std::size_t>(pick(static_cast<int>(punctuation.size())))]);
                    break;
                }
                case 2: text.erase(at, static_cast<std::size_t>(pick(8) + 1)); break;
                case 3: text.insert(at, text.substr(at, static_cast<std::size_t>(pick(32)))); break;
                default: {
                    const std::string& other = seeds[static_cast<std::size_t>(pick(static_cast<int>(seeds.size())))];
                    const std::size_t from = other.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(other.size())));
                    text.insert(at, other.substr(from, static_cast<std::size_t>(pick(64))));
                }
            }
        }
        return text;
    }

    // Public so tests draw their seed choice from the same stream as the mutations.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

}  // namespace vossik::toml::testing
