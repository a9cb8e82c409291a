// Random rules and random paths, each path judged by git itself: the rules
// must give git's verdict for every one, odd syntax included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gitignore/gitignore.h"
#include "temp_tree.h"

namespace vossik::gitignore {
namespace {

// A fixed seed makes every run draw the same rules and paths, so a disagreement can be reproduced.
constexpr int kRounds = 300;
constexpr int kPathsPerRound = 200;
constexpr unsigned kSeed = 1214;

// "/" is listed twice so that it is drawn more often. The pieces mix escapes, classes, negation,
// comment marks and spaces.
const std::vector<std::string> kRulePieces = {
    "a", "b", "ab", "*", "**", "?", "/", "/", "[a-b]", "[!a]", "[^a]", "[]a]", "[[:alpha:]]", "[[:x]", "[a-]",
    "\\*", "\\[", "\\ ", "\\!", "!", "#", " ", ".", "x", "*.c", "-", "[:", ":]", "\\", "]"};
const std::vector<std::string> kPathPieces = {"a", "b", "ab", "x", ".c", "a.c", "!", "#", "*", "[", "]", " ", ":", "-", "\\", "ba"};

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    // Draws a uniform index; items must not be empty.
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

std::string random_rule(std::mt19937& rng) {
    std::string rule;
    // Each rule joins one to six pieces.
    const int pieces = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < pieces; ++i) rule += pick(rng, kRulePieces);
    return rule;
}

std::string random_path(std::mt19937& rng) {
    std::string path;
    // Each path has one to four components of one to three pieces each.
    const int components = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int c = 0; c < components; ++c) {
        if (c > 0) path += "/";
        std::string name;
        const int pieces = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < pieces; ++i) name += pick(rng, kPathPieces);
        // A component of "." or ".." is not a plain name, so it is replaced by "d".
        if (name == "." || name == "..") name = "d";
        path += name;
    }
    if (path.front() == ':') path.insert(path.begin(), 'a');  // a leading ":" means something else to git
    return path;
}

// How git judges a path it is asked about: the shallowest ignored parent
// directory decides, else the path itself.
bool ignored_as_git_does(const Rules& rules, const std::string& path) {
    // Each parent prefix is tried as a directory, shallowest first. For "a/b/c", "a" and then
    // "a/b" are tested before "a/b/c" is tested as a file.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (match(rules, std::string_view(path).substr(0, slash), true) == Verdict::ignored) return true;
    }
    return match(rules, path, false) == Verdict::ignored;
}

TEST(GitignoreGitAgreement, RandomRulesJudgeRandomPathsAsGitDoes) {
    const vossik::testing::TempTree scratch;
    const std::filesystem::path& dir = scratch.root();
    // Pointing HOME and XDG_CONFIG_HOME at the scratch directory and skipping the system config
    // keeps user and system settings out of git's verdicts.
    const std::string env = "HOME='" + dir.string() + "' XDG_CONFIG_HOME='" + dir.string() +
                            "' GIT_CONFIG_NOSYSTEM=1 ";
    const std::string repo = (dir / "repo").string();
    ASSERT_EQ(std::system((env + "git init -q '" + repo + "' >/dev/null 2>&1").c_str()), 0) << "git is needed";

    std::mt19937 rng(kSeed);
    int checked = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(1, 5)(rng);
        for (int i = 0; i < lines; ++i) text += random_rule(rng) + "\n";
        std::ofstream(repo + "/.gitignore", std::ios::binary) << text;
        std::vector<std::string> paths;
        std::string input;
        for (int i = 0; i < kPathsPerRound; ++i) {
            paths.push_back(random_path(rng));
            input += paths.back() + '\0';
        }
        std::ofstream(dir / "paths", std::ios::binary) << input;

        // --no-index judges paths whether or not they are tracked. With -v, -n makes git print a
        // record even for unmatched paths. -z separates fields with NULs.
        const std::string command = "cd '" + repo + "' && " + env +
                                    "git check-ignore --no-index -v -n -z --stdin < '" + (dir / "paths").string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        ::pclose(pipe);

        // Records of four NUL-terminated fields: source, line, pattern, path.
        std::vector<std::string> fields;
        // The output is split at every NUL into fields.
        for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
            fields.push_back(output.substr(start, end - start));
        }
        // Each path needs exactly one four-field record.
        ASSERT_EQ(fields.size(), paths.size() * 4) << "rules:\n" << text;

        std::vector<LineError> errors;
        const Rules rules = parse_rules(text, errors);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string& git_pattern = fields[i * 4 + 2];
            // An empty pattern field means no rule matched. A pattern starting with "!" means the
            // last match re-allowed the path. Either way the path is not ignored.
            const bool git_ignored = !git_pattern.empty() && git_pattern.front() != '!';
            // Records are expected in the same order as the input paths.
            ASSERT_EQ(fields[i * 4 + 3], paths[i]);
            ASSERT_EQ(ignored_as_git_does(rules, paths[i]), git_ignored)
                << "path [" << paths[i] << "] git pattern [" << git_pattern << "] rules:\n" << text;
            ++checked;
        }
    }
    // Confirms that every path of every round was compared.
    EXPECT_EQ(checked, kRounds * kPathsPerRound);
}

}  // namespace
}  // namespace vossik::gitignore
