// Runs the reader over the TOML 1.1 files of the toml-test suite: every valid
// document must decode to exactly the expected values, every invalid one must
// be rejected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance.h"
#include "tagged_json.h"
#include "toml/toml.h"

namespace {

using vossik::toml::parse;
using namespace vossik::toml::testing;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The suite's directory with a trailing slash, or empty when it is missing.
std::string suite_dir() {
    const auto suite = vossik::testing::conformance_suite("toml");
    return suite ? suite->string() + "/" : std::string();
}

std::vector<std::string> listed_files(const std::string& suite, std::string_view prefix) {
    std::ifstream list(suite + "files-toml-1.1.0");
    std::vector<std::string> out;
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with(prefix) && line.ends_with(".toml")) out.push_back(line);
    }
    return out;
}

TEST(TomlConformance, ValidFilesDecodeToTheExpectedValues) {
    const std::string suite = suite_dir();
    if (suite.empty()) GTEST_SKIP() << vossik::testing::missing_suite("toml");
    const auto files = listed_files(suite, "valid/");
    ASSERT_FALSE(files.empty()) << "no version list under " << suite;
    std::vector<std::string> failures;
    for (const std::string& file : files) {
        const auto result = parse(read_file(suite + file));
        if (!result.ok()) {
            failures.push_back(file + ": rejected: " + result.error.message);
            continue;
        }
        const std::string json_path = suite + file.substr(0, file.size() - 5) + ".json";
        const auto expected = parse_json(read_file(json_path));
        const auto actual = parse_json(to_tagged_json(*result.document));
        ASSERT_TRUE(expected.has_value()) << json_path;
        ASSERT_TRUE(actual.has_value()) << file;
        std::string why;
        if (!same_tagged(*expected, *actual, 3, why)) failures.push_back(file + ": " + why);
    }
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// No file of the 1.1 list tests 64-bit integer overflow alone (integers
// beyond 64 bits are carried and judged by the pyproject mapping, whose tests
// cover them), so every invalid file must be rejected here.
TEST(TomlConformance, InvalidFilesAreRejected) {
    const std::string suite = suite_dir();
    if (suite.empty()) GTEST_SKIP() << vossik::testing::missing_suite("toml");
    const auto files = listed_files(suite, "invalid/");
    ASSERT_FALSE(files.empty()) << "no version list under " << suite;
    std::vector<std::string> accepted;
    for (const std::string& file : files) {
        if (parse(read_file(suite + file)).ok()) accepted.push_back(file);
    }
    EXPECT_TRUE(accepted.empty()) << ::testing::PrintToString(accepted);
}

}  // namespace
