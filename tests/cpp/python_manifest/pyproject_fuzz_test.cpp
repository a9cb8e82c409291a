// Mutated pyproject texts: every failure must come back as a well-formed
// five-line error text whose numbers agree with its own layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../toml/mutator.h"
#include "ecosystems/python/manifest/pyproject.h"

namespace {

// Keeps only lines ended by a line feed; text after the last one is dropped. layout_problem checks
// for the final line feed first, so nothing it needs is lost.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

// Checks the layout; returns an empty string when it holds.
std::string layout_problem(const std::string& error) {
    // Checks the first four lines against the layout and requires only that a fifth, the message,
    // exists.
    if (error.empty() || error.back() != '\n') return "no final line feed";
    const auto lines = split_lines(error);
    if (lines.size() != 5) return "not five lines";
    unsigned long line = 0;
    unsigned long column = 0;
    if (std::sscanf(lines[0].c_str(), "TOML parse error at line %lu, column %lu", &line, &column) != 2) {
        return "bad first line";
    }
    const std::string number = std::to_string(line);
    const std::string gutter(number.size() + 1, ' ');
    if (lines[1] != gutter + "|") return "bad second line";
    // The quoted source line starts with the number itself and " | ".
    if (!lines[2].starts_with(number + " | ")) return "bad third line";
    // The carets start after one space per column: for column 8 there are eight spaces after "|",
    // so the first caret sits under the eighth character of the quoted line.
    const std::string carets_prefix = gutter + "|" + std::string(column, ' ');
    // There must be at least one caret and nothing but carets after the prefix.
    if (!lines[3].starts_with(carets_prefix) || lines[3].size() == carets_prefix.size() ||
        lines[3].find_first_not_of('^', carets_prefix.size()) != std::string::npos) {
        return "bad fourth line";
    }
    return {};
}

TEST(PyprojectFuzz, EveryFailureIsAWellFormedErrorText) {
    const std::vector<std::string> seeds = {
        "[project]\nname = \"app\"\ndependencies = [\"fastapi>=0.1\", 'uvicorn[standard]']\n"
        "optional-dependencies = { test = [\"pytest\"] }\nrequires-python = \">=3.10\"\n",
        "[tool.uv]\ndev-dependencies = [\"ruff\"]\nsources = { a = { workspace = true } }\n"
        "[tool.uv.workspace]\nmembers = [\"packages/*\"]\nexclude = []\n",
        "[build-system]\nrequires = [\"hatchling\"]\nbuild-backend = \"hatchling.build\"\n"
        "[tool.fastapi]\nentrypoint = \"app.main:app\"\n[tool.pdm]\ndistribution = true\n",
        "[dependency-groups]\ndev = [{ include-group = \"test\" }, \"mypy\"]\ntest = [\"pytest\"]\n"
        "[tool.poetry.dependencies]\npython = \"^3.11\"\nx = 18446744073709551615\n",
    };
    // A fixed seed makes the 20000 mutations the same on every run, so a failing text can be
    // reproduced.
    vossik::toml::testing::Mutator mutator(11);
    int failures = 0;
    for (int i = 0; i < 20000; ++i) {
        // Each mutation starts from a randomly picked seed, and the whole seed list is passed as
        // well.
        const std::string text =
            mutator.mutate(seeds[static_cast<std::size_t>(mutator.pick(static_cast<int>(seeds.size())))], seeds);
        const auto result = vossik::parse_pyproject(text);
        if (result.ok()) continue;
        ++failures;
        const std::string problem = layout_problem(result.error);
        ASSERT_TRUE(problem.empty()) << problem << "\n" << text << "\n---\n" << result.error;
    }
    // Requiring more than 1000 failures makes sure the layout check actually ran on many error
    // texts.
    EXPECT_GT(failures, 1000);
}

}  // namespace
