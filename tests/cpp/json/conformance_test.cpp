// The JSONTestSuite parsing corpus: y_ must be accepted, n_ refused; of the
// implementation-defined i_ files, only the numbers are accepted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "conformance.h"
#include "json/json.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JsonConformance, ParsingCorpusByPrefix) {
    const auto suite = vossik::testing::conformance_suite("json");
    if (!suite) GTEST_SKIP() << vossik::testing::missing_suite("json");
    const fs::path dir = *suite / "test_parsing";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string text = read_bytes(entry.path());
        const auto result = vossik::json::parse(text);
        ++seen;
        if (name.starts_with("y_")) {
            EXPECT_FALSE(result.error) << name << ": " << vossik::json::error_text(*result.error);
        } else if (name.starts_with("n_")) {
            EXPECT_TRUE(result.error) << name << " was accepted";
        } else if (name.starts_with("i_number_")) {
            // Out-of-range numbers are kept as text: reading them is fine.
            EXPECT_FALSE(result.error) << name;
        } else {
            // Lone surrogates, invalid UTF-8, other encodings, a byte order
            // mark and 500 levels of nesting are all refused.
            EXPECT_TRUE(result.error) << name << " was accepted";
        }
    }
    EXPECT_GT(seen, 300);
}

}  // namespace
