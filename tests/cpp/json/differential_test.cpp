// Differential test against Python's json module: generated documents, most
// valid and some broken in typical ways, are read by both; the Python side
// (tests/data/json/differential_oracle.py) judges the verdicts and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "canonical.h"
#include "json/json.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

// Produces random JSON text from a fixed seed, so the 3000 documents are the same on each run.
// Some are broken on purpose, so refusals get compared as well as values.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        space(out);
        if (chance(40)) {
            // Close to the nesting limit on either side.
            const std::size_t depth = 124 + rng_() % 8;
            for (std::size_t i = 0; i < depth; ++i) out += chance(2) ? "[" : "{\"d\":";
            value(out, 3);
            // close_all appends the closers still owed for every container opened so far.
            close_all(out);
        } else {
            value(out, 0);
        }
        space(out);
        // One document in 60 gets a trailing extra piece. One in 80 gets a byte sequence inserted
        // at offset 0, ahead of any leading whitespace.
        if (chance(60)) out += pick({",", "x", "\f", "\v", "\xc2\xa0", "/**/", "\xef\xbb\xbf"});
        if (chance(80)) out.insert(0, "\xef\xbb\xbf");
        return out;
    }

private:
    // True with probability 1 in one_in; for example, chance(3) holds about a third of the time.
    bool chance(unsigned one_in) { return rng_() % one_in == 0; }

    const char* pick(std::initializer_list<const char*> options) {
        // Chooses one option uniformly by indexing the list's storage.
        return options.begin()[rng_() % options.size()];
    }

    // Each further whitespace piece is added with chance one in three, so most runs are empty and
    // long runs are rare.
    void space(std::string& out) {
        while (chance(3)) out += pick({" ", "\t", "\n", "\r", "\r\n"});
    }

    // Scans the text built so far, skipping string contents and the byte after each backslash
    // inside a string, so brackets inside strings are not counted. It pushes a closer for each '['
    // or '{' and pops one for each ']' or '}'. The closers left over are appended innermost first.
    static void close_all(std::string& out) {
        std::string closers;
        bool in_string = false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const char c = out[i];
            if (in_string) {
                if (c == '\\') ++i;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[') {
                closers.push_back(']');
            } else if (c == '{') {
                closers.push_back('}');
            } else if (c == ']' || c == '}') {
                closers.pop_back();
            }
        }
        out.append(closers.rbegin(), closers.rend());
    }

    // One number in 40 is a fixed literal outside JSON number syntax. Otherwise it writes an
    // optional minus, then either a lone 0 or 1 to 19 digits with no leading zero, then an
    // optional fraction of 1 to 17 digits, then an optional exponent of 1 to 3 digits with
    // optional sign. For example, '-', '7', '.', '25' gives -7.25.
    void number(std::string& out) {
        if (chance(40)) {
            out += pick({"NaN", "Infinity", "-Infinity", "01", "1.", ".5", "+1", "-", "1e", "0x1F",
                         "1.0e+", "--1"});
            return;
        }
        if (chance(3)) out += '-';
        if (chance(4)) {
            out += '0';
        } else {
            out += static_cast<char>('1' + rng_() % 9);
            for (unsigned n = rng_() % 19; n > 0; --n) out += static_cast<char>('0' + rng_() % 10);
        }
        if (chance(3)) {
            out += '.';
            for (unsigned n = 1 + rng_() % 17; n > 0; --n) out += static_cast<char>('0' + rng_() % 10);
        }
        if (chance(4)) {
            out += pick({"e", "E"});
            if (chance(2)) out += pick({"+", "-"});
            for (unsigned n = 1 + rng_() % 3; n > 0; --n) out += static_cast<char>('0' + rng_() % 10);
        }
    }

    void string(std::string& out, bool key) {
        out += '"';
        // In the default case, keys are 0 to 2 characters from 'a' to 'd', so duplicate keys
        // within one object are common.
        const unsigned length = key ? rng_() % 3 : rng_() % 12;
        for (unsigned i = 0; i < length; ++i) {
            switch (rng_() % 14) {
                case 0: out += pick({"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"}); break;
                case 1: {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(rng_() % 0x10000));
                    out += escape;
                    break;
                }
                case 2: out += pick({"\\ud83d\\ude00", "\\uD834\\uDD1E", "\\u00e9", "\\u0000"}); break;
                case 3: out += pick({"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\x9f\xbf"}); break;
                case 4:
                    if (chance(8)) out += pick({"\t", "\x01", "\xff", "\xc3", "\xed\xa0\x80", "\\x", "\\u12"});
                    break;
                default: out += static_cast<char>(key ? 'a' + rng_() % 4 : 0x20 + rng_() % 0x5f);
            }
            // The default case can emit a single backslash. Doubling it when the byte before is
            // not a backslash keeps it from escaping the next piece or the closing quote.
            if (out.back() == '\\' && out[out.size() - 2] != '\\') out += '\\';
        }
        out += '"';
    }

    void value(std::string& out, int depth) {
        // Past depth 6, only scalars (kinds 0 to 3) are drawn, which bounds the recursion. Kind 0
        // sometimes yields a misspelled literal.
        const unsigned kind = depth > 6 ? rng_() % 4 : rng_() % 6;
        switch (kind) {
            case 0: out += pick({"null", "true", "false", "nul", "True"}); break;
            case 1: number(out); break;
            case 2:
            case 3: string(out, false); break;
            case 4:
            case 5: {
                const bool object = kind == 5;
                out += object ? '{' : '[';
                const unsigned count = rng_() % 5;
                for (unsigned i = 0; i < count; ++i) {
                    if (i > 0) out += ',';
                    space(out);
                    if (object) {
                        string(out, true);
                        space(out);
                        out += ':';
                        space(out);
                    }
                    value(out, depth + 1);
                    space(out);
                }
                // One non-empty container in 50 gets a trailing comma.
                if (count > 0 && chance(50)) out += ',';
                out += object ? '}' : ']';
                break;
            }
        }
    }

    std::mt19937 rng_;
};

// Writes each document as N.json and, when parse accepts it, its canonical form as N.ours in a
// scratch tree. It then runs the Python oracle once over the whole directory, and the test passes
// only on a zero exit status.
TEST(JsonDifferential, AgreesWithPythonJsonOnGeneratedDocuments) {
    // Skips rather than fails when python3 or its json module cannot be run.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    const fs::path oracle = fs::path(VOSSIK_TEST_DATA_DIR) / "json" / "differential_oracle.py";
    ASSERT_TRUE(fs::exists(oracle)) << oracle;
    vossik::testing::TempTree scratch;
    const fs::path& dir = scratch.root();
    Generator generator(4242);
    int accepted = 0;
    const int documents = 3000;
    for (int i = 0; i < documents; ++i) {
        const std::string text = generator.document();
        // File stems are the document index, which pairs each .json with its .ours. A .json
        // without a .ours is one that parse refused.
        const std::string stem = (dir / std::to_string(i)).string();
        std::ofstream(stem + ".json", std::ios::binary) << text;
        const auto result = vossik::json::parse(text);
        if (!result.error) {
            ++accepted;
            std::ofstream(stem + ".ours", std::ios::binary) << vossik::json::testing::canonical(result.document);
        }
    }
    const fs::path report = dir / "report.txt";
    // The paths are single-quoted for the shell. Both output streams go to report.txt, so its text
    // shows up in the failure message.
    const std::string command =
        "python3 '" + oracle.string() + "' '" + dir.string() + "' > '" + report.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(status, 0) << output << "(documents kept in " << dir << ")";
    // The generator must exercise both sides.
    EXPECT_GT(accepted, documents / 5);
    EXPECT_LT(accepted, documents * 9 / 10);
    // On failure the scratch tree is kept, as the failure message states, so the documents it
    // names remain available.
    if (status != 0) scratch.keep();
}

}  // namespace
