// Compares our parsing, normalisation and containment with the `packaging`
// library on a large generated set of texts (fixed seed). The library is asked
// through tests/data/pep440/packaging_oracle.py; the test is skipped when
// python3 or the library is missing.
//
// Known, deliberate differences:
// - For "~=", the library takes the prefix from the version text as written,
//   so spellings such as "~=v1.0", "~=1.0.c1", "~=1.0.r1" or "~=1.0.0c1" get a
//   wrong prefix there and match nothing or too little. We use the parsed
//   version; such sets are compared with the library's answer for the same
//   set written in normalised spelling.
// - A number of more than 4300 digits: the library accepts it in a specifier
//   and fails later, when it compares; we refuse it when parsing. The
//   generator stays below that length (the unit tests cover the refusal).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pep440/pep440.h"
#include "temp_tree.h"

namespace vossik::pep440 {
namespace {

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }

    template <std::size_t N>
    std::string_view pick(const std::string_view (&items)[N]) {
        return items[below(N)];
    }

    std::string number() {
        static constexpr std::string_view small[] = {"0", "1", "1", "2", "10", "00", "01", "3"};
        static constexpr std::string_view large[] = {
            "18446744073709551615", "18446744073709551616", "99999999999999999999999",
            "000000000000000000000000001", "4294967296"};
        return std::string(chance(4) ? pick(large) : pick(small));
    }

    std::string separator() {
        static constexpr std::string_view seps[] = {"", "", "", ".", "-", "_"};
        return std::string(pick(seps));
    }

    std::string cased(std::string_view word) {
        std::string out(word);
        if (chance(20)) {
            for (char& c : out) {
                if (chance(50) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }

    std::string white_space() {
        static constexpr std::string_view spaces[] = {
            " ", "\t", "\n", "  ", "\x0b", "\x1c", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x8B"};
        return chance(85) ? "" : std::string(pick(spaces));
    }

    std::string release(std::size_t min_numbers) {
        std::string out = number();
        const std::size_t count = min_numbers + below(4);
        for (std::size_t i = 1; i < count; ++i) out += "." + number();
        return out;
    }

    // A version text with random optional parts and spellings. `shape` limits
    // the parts to what a specifier operator accepts.
    enum class Shape { full, no_local, release_only };
    std::string version(Shape shape, std::size_t min_release = 1) {
        static constexpr std::string_view pre[] = {"a", "b", "c", "rc", "alpha", "beta", "pre", "preview"};
        static constexpr std::string_view post[] = {"post", "post", "rev", "r"};
        std::string out;
        if (chance(10)) out += cased("v");
        if (chance(8)) out += number() + "!";
        out += release(min_release);
        if (shape == Shape::release_only) return out;
        if (chance(30)) out += separator() + cased(pick(pre)) + separator() + (chance(80) ? number() : "");
        if (chance(10)) {
            out += "-" + number();
        } else if (chance(18)) {
            out += separator() + cased(pick(post)) + separator() + (chance(80) ? number() : "");
        }
        if (chance(20)) out += separator() + cased("dev") + separator() + (chance(80) ? number() : "");
        if (shape == Shape::full && chance(15)) {
            static constexpr std::string_view segments[] = {"abc", "1", "01", "Ubuntu", "x2", "0", "10"};
            out += "+" + std::string(pick(segments));
            while (chance(40)) out += std::string(1, "._-"[below(3)]) + std::string(pick(segments));
        }
        return out;
    }

    // Random edits that mostly break the text, sometimes in interesting places.
    std::string mutate(std::string text) {
        static constexpr std::string_view alphabet = "0123456789.-_+!vV*abcrpostdevx ,;=<>~)\t";
        const std::size_t edits = 1 + below(3);
        for (std::size_t i = 0; i < edits; ++i) {
            const std::size_t at = text.empty() ? 0 : below(text.size() + 1);
            const char c = alphabet[below(alphabet.size())];
            switch (below(3)) {
                case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        return text;
    }

    std::string specifier() {
        static constexpr std::string_view ops[] = {"==", "==", "!=", "<=", ">=", "<", ">", "~=", "==="};
        const std::string op(pick(ops));
        std::string out = white_space() + op + (chance(15) ? " " : white_space());
        if (op == "===") {
            static constexpr std::string_view words[] = {"foo", "1.0", "1.0.0", "1.0+ABC", "v1.0", ""};
            out += chance(50) ? std::string(pick(words)) : version(Shape::full);
        } else if ((op == "==" || op == "!=") && chance(25)) {
            out += version(Shape::release_only) + ".*";
        } else if (op == "==" || op == "!=") {
            out += version(Shape::full);
        } else {
            out += version(Shape::no_local, op == "~=" ? 2 : 1);
        }
        return out + white_space();
    }

    std::string specifier_set() {
        std::string out;
        const std::size_t count = below(4);
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) out += chance(80) ? "," : (chance(50) ? ", " : ",,");
            out += specifier();
        }
        return out;
    }

private:
    std::mt19937_64 rng_;
};

std::string encode(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string decode(std::string_view field) {
    std::string out;
    for (std::size_t i = 1; i + 1 < field.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(field.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// Runs the oracle over the queries; empty when it cannot run.
std::vector<std::string> ask_packaging(const std::vector<std::string>& queries) {
    const vossik::testing::TempTree scratch;
    const auto in_path = scratch.path("queries");
    const auto out_path = scratch.path("answers");
    {
        std::ofstream in(in_path, std::ios::binary);
        for (const std::string& q : queries) in << q << '\n';
    }
    const std::string oracle = std::string(VOSSIK_TEST_DATA_DIR) + "/pep440/packaging_oracle.py";
    const std::string command = "python3 '" + oracle + "' < '" + in_path.string() + "' > '" +
                                out_path.string() + "'";
    const int status = std::system(command.c_str());
    std::vector<std::string> answers;
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream out(out_path, std::ios::binary);
        for (std::string line; std::getline(out, line);) answers.push_back(line);
    }
    return answers;
}

// The set in normalised spelling, as the library needs it for "~=".
std::string normalised_set(const SpecifierSet& set) {
    static constexpr std::string_view spellings[] = {"~=", "==", "!=", "<=", ">=", "<", ">", "==="};
    std::string out;
    for (const Specifier& specifier : set.specifiers) {
        if (!out.empty()) out += ',';
        out += spellings[static_cast<int>(specifier.op)];
        out += specifier.op == Operator::compatible ? to_string(*specifier.version) : specifier.text;  // "==1.*" keeps its ".*"
    }
    return out;
}

struct Mismatches {
    std::size_t count = 0;
    std::ostringstream shown;

    void add(const std::string& what) {
        if (++count <= 25) shown << what << '\n';
    }
};

TEST(Pep440Differential, AgreesWithPackaging) {
    Generator gen(0x5eed440);
    std::vector<std::string> queries;

    // Versions, about a third of them broken.
    std::vector<std::string> versions;
    for (int i = 0; i < 20000; ++i) {
        std::string text = gen.white_space() + gen.version(Generator::Shape::full) + gen.white_space();
        if (gen.chance(35)) text = gen.mutate(std::move(text));
        versions.push_back(text);
        queries.push_back("V " + encode(text));
    }
    // Specifier sets, about a third of them broken.
    std::vector<std::string> sets;
    for (int i = 0; i < 8000; ++i) {
        std::string text = gen.specifier_set();
        if (gen.chance(35)) text = gen.mutate(std::move(text));
        sets.push_back(text);
        queries.push_back("S " + encode(text));
    }
    // Containment of valid pairs; small numbers make boundaries likely.
    struct Pair {
        std::string set_text;
        SpecifierSet set;
        Version version;
    };
    std::vector<Pair> pairs;
    while (pairs.size() < 40000) {
        const std::string set_text = gen.specifier_set();
        const std::string version_text = gen.version(Generator::Shape::full);
        Parsed<SpecifierSet> set = parse_specifier_set(set_text);
        Parsed<Version> version = parse_version(version_text);
        if (!set || !version) continue;
        const std::string asked = normalised_set(*set.value);
        const bool respelled = std::any_of(set.value->specifiers.begin(), set.value->specifiers.end(),
                                           [](const Specifier& s) { return s.op == Operator::compatible; });
        queries.push_back("C " + encode(respelled ? asked : set_text) + " " + encode(version_text));
        pairs.push_back({set_text, std::move(*set.value), std::move(*version.value)});
    }

    const std::vector<std::string> answers = ask_packaging(queries);
    if (answers.empty()) GTEST_SKIP() << "python3 with the packaging library is not available";
    ASSERT_EQ(answers.size(), queries.size());

    Mismatches mismatches;
    std::size_t skipped = 0;  // texts that are not UTF-8, which Python cannot hold
    std::size_t next = 0;
    std::size_t valid_versions = 0;
    for (const std::string& text : versions) {
        const std::string& expected = answers[next++];
        if (expected == "SKIP" && ++skipped) continue;
        Parsed<Version> ours = parse_version(text);
        if (ours) ++valid_versions;
        const std::string got = ours ? "OK " + to_string(*ours.value) : "ERR";
        const std::string want = expected == "ERR" ? expected : "OK " + decode(expected.substr(3));
        if (got != want) mismatches.add("version '" + text + "': ours " + got + ", packaging " + want);
    }
    std::size_t valid_sets = 0;
    for (const std::string& text : sets) {
        const std::string& expected = answers[next++];
        if (expected == "SKIP" && ++skipped) continue;
        const bool ours = static_cast<bool>(parse_specifier_set(text));
        valid_sets += ours ? 1 : 0;
        if (ours != (expected == "OK")) {
            mismatches.add("set '" + text + "': ours " + (ours ? "OK" : "ERR") + ", packaging " + expected);
        }
    }
    std::size_t contained = 0;
    for (const Pair& pair : pairs) {
        const std::string& expected = answers[next++];
        const bool allow = contains(pair.set, pair.version, PreReleases::allow);
        const bool standard = contains(pair.set, pair.version);
        contained += standard ? 1 : 0;
        const std::string got = std::string("OK ") + (allow ? "1" : "0") + (standard ? "1" : "0");
        if (got != expected) {
            mismatches.add("'" + pair.set_text + "' contains '" + to_string(pair.version) + "': ours " +
                           got + ", packaging " + expected);
        }
    }
    EXPECT_EQ(mismatches.count, 0u) << mismatches.shown.str();
    EXPECT_LT(skipped, (versions.size() + sets.size()) / 50);
    // The generator must exercise both outcomes of every question.
    EXPECT_GT(valid_versions, versions.size() / 2);
    EXPECT_LT(valid_versions, versions.size());
    EXPECT_GT(valid_sets, sets.size() / 2);
    EXPECT_LT(valid_sets, sets.size());
    EXPECT_GT(contained, pairs.size() / 20);
    EXPECT_LT(contained, pairs.size() - pairs.size() / 20);
}

}  // namespace
}  // namespace vossik::pep440
