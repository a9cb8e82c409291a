// Runs the reader over the TOML 1.1 files of the toml-test suite: every valid
// document must decode to exactly the expected values, every invalid one must
// be rejected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tagged_json.h"
#include "toml/toml.h"

namespace {

using vossik::toml::parse;
using namespace vossik::toml::testing;

const std::string kSuite = std::string(VOSSIK_CONFORMANCE_DIR) + "/toml/";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listed_files(std::string_view prefix) {
    std::ifstream list(kSuite + "files-toml-1.1.0");
    std::vector<std::string> out;
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with(prefix) && line.ends_with(".toml")) out.push_back(line);
    }
    return out;
}

TEST(TomlConformance, ValidFilesDecodeToTheExpectedValues) {
    const auto files = listed_files("valid/");
    ASSERT_FALSE(files.empty()) << "conformance data missing under " << kSuite;
    std::vector<std::string> failures;
    for (const std::string& file : files) {
        const auto result = parse(read_file(kSuite + file));
        if (!result.ok()) {
            failures.push_back(file + ": rejected: " + result.error.message);
            continue;
        }
        const std::string json_path = kSuite + file.substr(0, file.size() - 5) + ".json";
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
    const auto files = listed_files("invalid/");
    ASSERT_FALSE(files.empty());
    std::vector<std::string> accepted;
    for (const std::string& file : files) {
        if (parse(read_file(kSuite + file)).ok()) accepted.push_back(file);
    }
    EXPECT_TRUE(accepted.empty()) << ::testing::PrintToString(accepted);
}

}  // namespace
