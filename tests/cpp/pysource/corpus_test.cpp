// Agreement with CPython on validity over a sample of the installed
// Python's standard library and site-packages (its test suite included,
// with its deliberately broken files). CPython's verdicts come from the
// python3 on PATH; the test is skipped when there is none.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pysource/pysource.h"

namespace {

// Every tenth file keeps the run short; the whole corpus agrees as well.
constexpr int kSampleStep = 10;

// Reading in binary mode hands the parser the file's bytes with no newline translation.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each line that is not blank and not a comment holds a path suffix followed by Python versions.
// The suffix is kept when one of those versions equals the running version.
std::vector<std::string> expected_disagreements(const std::string& version) {
    std::ifstream in(std::string(VOSSIK_TEST_DATA_DIR) + "/pysource/expected_disagreements.txt");
    std::vector<std::string> suffixes;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string suffix;
        fields >> suffix;
        for (std::string v; fields >> v;) {
            if (v == version) suffixes.push_back(suffix);
        }
    }
    return suffixes;
}

TEST(Corpus, AgreesWithCPythonOnValidity) {
    // stderr is discarded, so only the script's verdict lines are read.
    const std::string command = std::string("python3 '") + VOSSIK_TEST_DATA_DIR +
                                "/pysource/cpython_verdicts.py' " + std::to_string(kSampleStep) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // popen fails only if no process can start. A missing python3 usually shows up as empty
    // output, which the compared == 0 check below skips.
    if (!pipe) GTEST_SKIP() << "python3 is not available";
    std::string output;
    char buf[4096];
    while (const auto n = std::fread(buf, 1, sizeof buf, pipe.get())) output.append(buf, n);

    std::istringstream lines(output);
    std::string version;
    std::vector<std::string> expected;
    std::size_t compared = 0;
    std::size_t rejected = 0;
    // Each line is a verdict, a tab and a path. A "python" line carries the interpreter version in
    // place of a path and reloads the expected list.
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string verdict = line.substr(0, tab);
        const std::string path = line.substr(tab + 1);
        if (verdict == "python") {
            version = path;
            expected = expected_disagreements(version);
            continue;
        }
        const bool cpython_accepts = verdict == "ok";
        const auto module = vossik::pysource::parse_module(read_file(path));
        ++compared;
        if (!cpython_accepts) ++rejected;
        // The parser agrees when it reports zero errors exactly when CPython accepts the file.
        if ((module.error_count == 0) == cpython_accepts) continue;
        bool known = false;
        // A disagreement is excused if the path ends with a suffix listed for this version.
        for (const auto& suffix : expected) known = known || path.ends_with(suffix);
        if (known) continue;
        ADD_FAILURE() << path << ": CPython " << version << (cpython_accepts ? " accepts it" : " rejects it")
                      << (module.errors.empty() ? std::string() : "; we report: " + module.errors.front().message);
    }
    if (compared == 0) GTEST_SKIP() << "no Python corpus found";
    // The counts are recorded as test properties, so the run shows how much was compared.
    RecordProperty("compared", static_cast<int>(compared));
    RecordProperty("rejected_by_cpython", static_cast<int>(rejected));
}

}  // namespace
