// Compares the reader with Python's tomllib (TOML 1.0) on generated
// documents, on the suite's valid documents, on the pyproject.toml fixtures
// and, when VOSSIK_TOML_CORPUS
// names a directory, on every .toml file below it. Where tomllib accepts, the
// values must be the same; where it rejects a document that uses nothing new
// in TOML 1.1, the reader must reject it too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>


#include "conformance.h"
#include "tagged_json.h"
#include "temp_tree.h"
#include "toml/toml.h"

namespace {

namespace fs = std::filesystem;
using namespace vossik::toml::testing;

// Prints one line per file: the tagged JSON of tomllib's result, or ERR.
constexpr const char* kTagger = R"PY(
import sys, json, math, datetime
import tomllib
def tag(v):
    if isinstance(v, dict): return {k: tag(x) for k, x in v.items()}
    if isinstance(v, list): return [tag(x) for x in v]
    if isinstance(v, bool): return {"type": "bool", "value": "true" if v else "false"}
    if isinstance(v, int): return {"type": "integer", "value": str(v)}
    if isinstance(v, float): return {"type": "float", "value": "nan" if math.isnan(v) else repr(v)}
    if isinstance(v, str): return {"type": "string", "value": v}
    if isinstance(v, datetime.datetime):
        return {"type": "datetime" if v.tzinfo else "datetime-local", "value": v.isoformat()}
    if isinstance(v, datetime.date): return {"type": "date-local", "value": v.isoformat()}
    return {"type": "time-local", "value": v.isoformat()}
for path in open(sys.argv[1], encoding="utf-8").read().splitlines():
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
        if text.startswith("\ufeff"):
            text = text[1:]
        print(json.dumps(tag(tomllib.loads(text))))
    except Exception:
        print("ERR")
)PY";

// Builds random TOML-like documents from a seeded mt19937, so one seed always yields the same
// sequence of documents; a third of them are corrupted afterwards, so that both tomllib's
// acceptances and its rejections get exercised.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Writes 1 to 12 lines with kind drawn from 0 to 9: six in ten are key/value pairs, two in ten
    // table headers, one in ten array-of-tables headers and one in ten a comment or an empty line;
    // one line in eight ends with a trailing comment instead of a bare newline.
    std::string document() {
        std::string doc;
        const int lines = pick(12) + 1;
        for (int i = 0; i < lines; ++i) {
            const int kind = pick(10);
            if (kind < 6) {
                doc += dotted_key() + " = " + value(0);
            } else if (kind < 8) {
                doc += "[" + dotted_key() + "]";
            } else if (kind < 9) {
                doc += "[[" + dotted_key() + "]]";
            } else {
                doc += pick(2) ? "# a comment" : "";
            }
            doc += pick(8) ? "\n" : "  # trailing\n";
        }
        // One document in three gets a single inserted or deleted byte at a random offset.
        if (pick(3) == 0) corrupt(doc);
        return doc;
    }

private:
    std::mt19937 rng_;

    // Uniform over 0 to n-1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // The array's length is deduced from its type, so the lists below can grow without a count to
    // update.
    template <std::size_t N>
    const char* one_of(const char* const (&items)[N]) {
        return items[pick(static_cast<int>(N))];
    }

    std::string key() {
        // Bare, dashed, quoted, literal, digit-only and empty quoted keys; nothing keeps picks
        // apart, so repeated keys and clashing tables arise, giving documents that both parsers
        // must reject.
        static const char* const keys[] = {"a", "b", "c", "d-e", "\"a\"", "'b'", "\"q r\"", "1", "\"\"", "_"};
        return one_of(keys);
    }
    // Three keys in four stay single; otherwise one to three more parts follow, a quarter of the
    // dots written with spaces around them, e.g. pick(4)==0 then pick(3)==2 gives three extra
    // parts such as a.b . 'b'.1.
    std::string dotted_key() {
        std::string k = key();
        const int parts = pick(4) == 0 ? pick(3) + 1 : 0;
        for (int i = 0; i < parts; ++i) k += (pick(4) ? "." : " . ") + key();
        return k;
    }
    // Picks one of four string forms: basic strings take zero to three pieces with escape
    // sequences (the backslashes reach the TOML text), literal strings take pieces without a
    // single quote, and the two multi-line forms take one piece each.
    std::string string_value() {
        static const char* const pieces[] = {"plain", " with space", "\xC3\xA9", "\\n", "\\t", "\\u00E9",
                                             "\\U0001F600", "\\\\", "\\\"", "'", "#", "="};
        static const char* const literal_pieces[] = {"plain", " with space", "\xC3\xA9", "\\n", "\"", "#"};
        std::string body;
        const int n = pick(4);
        switch (pick(4)) {
            case 0:
                for (int i = 0; i < n; ++i) body += one_of(pieces);
                return "\"" + body + "\"";
            case 1:
                for (int i = 0; i < n; ++i) body += one_of(literal_pieces);
                return "'" + body + "'";
            // TOML drops the newline right after the opening quotes, and the backslash at the line
            // end joins "second" to the first line with its indentation removed.
            case 2: return "\"\"\"\nfirst " + std::string(one_of(pieces)) + "\\\n    second\"\"\"";
            // In a literal multi-line string the backslash stays as written, so both parsers must
            // keep it verbatim.
            default: return "'''\nraw \\ " + std::string(one_of(literal_pieces)) + "\n'''";
        }
    }
    // Numbers include both int64 extremes, signed zero, inf and nan, and the two booleans; dates
    // cover offset, local, date-only and time-only forms, a space separator and lowercase t and z.
    std::string scalar() {
        static const char* const numbers[] = {"0", "-17", "+42", "1_000", "0xDEAD_beef", "0o755", "0b1101",
                                              "9223372036854775807", "-9223372036854775808", "3.14", "-0.0",
                                              "1e10", "6.626e-34", "1_000.5", "inf", "-inf", "nan", "1E+3",
                                              "true", "false"};
        static const char* const dates[] = {"1979-05-27T07:32:00Z", "1979-05-27 07:32:00.999999-07:00",
                                            "1979-05-27T00:32:00.5", "1979-05-27", "07:32:00",
                                            "00:32:00.123", "2000-02-29", "1979-05-27t07:32:00z"};
        switch (pick(3)) {
            case 0: return one_of(numbers);
            case 1: return one_of(dates);
            default: return string_value();
        }
    }
    // Below depth 3, one value in eight is an array and one in eight an inline table; at depth 3
    // kind is forced to 0, so nesting stops after three levels and the recursion is bounded.
    std::string value(int depth) {
        const int kind = depth < 3 ? pick(8) : 0;
        if (kind == 6) {
            std::string out = "[";
            const int n = pick(4);
            // Elements after the first are separated by a comma, one time in three followed by a
            // line break and indentation, which arrays already allowed in TOML 1.0.
            for (int i = 0; i < n; ++i) out += (i ? (pick(3) ? ", " : ",\n  ") : "") + value(depth + 1);
            if (n && pick(3) == 0) out += ",";
            return out + "]";
        }
        if (kind == 7) {
            std::string out = "{";
            const int n = pick(3);
            // Inline tables are written on one line, though a nested multi-line string can still
            // bring a line break into them.
            for (int i = 0; i < n; ++i) out += (i ? ", " : " ") + dotted_key() + " = " + value(depth + 1);
            return out + (n ? " }" : "}");
        }
        return scalar();
    }
    // The empty check keeps pick from being called with 0; the position may fall anywhere, inside
    // a string, a key or a comment.
    void corrupt(std::string& doc) {
        if (doc.empty()) return;
        const auto at = static_cast<std::size_t>(pick(static_cast<int>(doc.size())));
        if (pick(2)) {
            static const char* const junk[] = {"=", "[", "]", "{", "}", "\"", "'", ".", "#", "\\", " ", "x"};
            doc.insert(at, one_of(junk));
        } else {
            doc.erase(at, 1);
        }
    }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// std::system returns zero only when python3 runs and the import succeeds, so a missing
// interpreter and a Python without tomllib both skip the test.
bool python_has_tomllib() { return std::system("python3 -c 'import tomllib' >/dev/null 2>&1") == 0; }

// Runs the tagger over `paths` and returns its lines.
std::vector<std::string> run_tomllib(const fs::path& dir, const std::vector<fs::path>& paths) {
    // The temporary stream is flushed and closed at the end of this statement, before python3
    // starts.
    std::ofstream(dir / "tagger.py") << kTagger;
    {
        std::ofstream list(dir / "paths.txt");
        for (const auto& p : paths) list << p.string() << '\n';
    }
    const std::string command =
        "python3 '" + (dir / "tagger.py").string() + "' '" + (dir / "paths.txt").string() + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen returns no lines, which the test's size assertion then reports.
    if (pipe == nullptr) return lines;
    std::string line;
    char buf[65536];
    // A line longer than the buffer arrives in several pieces; they are joined until the newline
    // that print writes after every result.
    while (fgets(buf, sizeof buf, pipe) != nullptr) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    // The exit status is not checked; a crash of the script shows up as too few lines.
    pclose(pipe);
    return lines;
}

// Constructs that TOML 1.1 added: a document using one may be rejected by
// tomllib and still be valid here.
bool may_use_new_syntax(const std::string& text) {
    if (text.find("\\e") != std::string::npos || text.find("\\x") != std::string::npos) return true;
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    int braces = 0;
    char last = 0;  // the last character that is not white space
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') ++braces;
        // last skips white space, so in { a = 1, } the comma is still seen at the brace.
        if (c == '}' && last == ',') return true;              // trailing comma
        // The count never drops below zero, so a stray } cannot cancel a later {.
        if (c == '}' && braces > 0) --braces;
        if (c == '\n' && braces > 0) return true;              // line break in an inline table
        // Needs two digits, a colon and two digits, with no colon just before or after; for "t =
        // 07:32\n" it fires at offset 4, while in "07:32:00" the first digit pair has a colon
        // after it and the second a colon before it.
        if ((i == 0 || text[i - 1] != ':') && digit(i) && digit(i + 1) && i + 2 < text.size() &&
            text[i + 2] == ':' && digit(i + 3) && digit(i + 4) && (i + 5 >= text.size() || text[i + 5] != ':')) {
            return true;                                        // time without seconds
        }
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') last = c;
    }
    return false;
}

TEST(TomlDifferential, AgreesWithTomllib) {
    if (!python_has_tomllib()) GTEST_SKIP() << "python3 with tomllib not available";
    vossik::testing::TempTree scratch;
    const fs::path& dir = scratch.root();

    std::vector<fs::path> paths;
    // A fixed seed makes the 3000 documents, and so any failure among them, the same on every run.
    Generator gen(20261214);
    for (int i = 0; i < 3000; ++i) {
        const fs::path p = dir / ("gen_" + std::to_string(i) + ".toml");
        std::ofstream(p, std::ios::binary) << gen.document();
        paths.push_back(p);
    }
    if (const auto suite = vossik::testing::conformance_suite("toml")) {
        std::ifstream list(*suite / "files-toml-1.1.0");
        for (std::string line; std::getline(list, line);) {
            if (line.starts_with("valid/") && line.ends_with(".toml")) paths.push_back(*suite / line);
        }
    }
    // Every entry of the fixture directory is added, whatever its extension.
    for (const auto& entry : fs::directory_iterator(fs::path(VOSSIK_TEST_DATA_DIR) / "pyproject")) {
        paths.push_back(entry.path());
    }
    if (const char* corpus = std::getenv("VOSSIK_TOML_CORPUS")) {
        for (const auto& entry : fs::recursive_directory_iterator(
                 corpus, fs::directory_options::skip_permission_denied)) {
            if (entry.is_regular_file() && entry.path().extension() == ".toml") paths.push_back(entry.path());
        }
    }

    const std::vector<std::string> theirs = run_tomllib(dir, paths);
    // Pairing by index needs exactly one result line per path.
    ASSERT_EQ(theirs.size(), paths.size());
    int compared = 0;
    int both_rejected = 0;
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string text = read_file(paths[i]);
        const auto ours = vossik::toml::parse(text);
        // tomllib rejected: the reader may accept only when the text may use TOML 1.1 syntax; a
        // document both parsers reject counts toward both_rejected, while one excused this way
        // counts in neither tally.
        if (theirs[i] == "ERR") {
            if (ours.ok() && !may_use_new_syntax(text)) failures.push_back("accepted: " + paths[i].string());
            both_rejected += ours.ok() ? 0 : 1;
            continue;
        }
        // tomllib accepted, so a rejection by the reader is always reported.
        if (!ours.ok()) {
            failures.push_back("rejected: " + paths[i].string() + ": " + ours.error.message);
            continue;
        }
        const auto expected = parse_json(theirs[i]);
        const auto actual = parse_json(to_tagged_json(*ours.document));
        std::string why;
        if (!expected || !actual || !same_tagged(*expected, *actual, 6, why)) {
            failures.push_back("values differ: " + paths[i].string() + ": " + why);
        }
        // compared counts every document that reached value comparison, whether the values agreed
        // or not.
        ++compared;
    }
    // The message is built only when the expectation fails, so front() is read only when at least
    // one failure is present.
    EXPECT_TRUE(failures.empty()) << failures.size() << " disagreements, first: " << failures.front();
    std::printf("compared %d documents; %d rejected by both; of %zu\n", compared, both_rejected, paths.size());
    // The floors keep the run meaningful: more than 500 documents must have been compared and more
    // than 500 rejected by both parsers.
    EXPECT_GT(compared, 500);
    EXPECT_GT(both_rejected, 500);
    // EXPECT macros do not return, so this line runs after a disagreement and the files named in
    // failures stay on disk; an ASSERT failure above returns first, and the tree is removed.
    if (!failures.empty()) scratch.keep();
}

}  // namespace
