// The walk must list exactly the files that git itself reports as untracked
// and not ignored, on random trees full of nested ignore files.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "temp_tree.h"
#include "walk/walk.h"

namespace vossik {
namespace {

using testing::TempTree;

constexpr int kTrees = 300;
constexpr unsigned kSeed = 20261214;

const std::vector<std::string> kDirNames = {"a", "b", "src", "lib", "docs", "tmp", "log", "x", "ab", "deep", "#d", "!d", "d d", "Lib"};
const std::vector<std::string> kFileNames = {"a.py", "b.log", "keep.log", "c.txt", "x",   "xyz", "README", "#f",
                                             "!f",   "f ",    "a b.txt",  "t.js",  "t.ts", "1.py", "ab.py", "tmp",
                                             "log",  "x.log", "A.PY",     "[ab].c", "a\\b", "*star", "q?"};
const std::vector<std::string> kTokens = {
    "*",      "*.log",  "*.py",   "?.py",   "[abc]*",  "[!a]*",   "x*",        "*x*",    "[a-c].txt", "**",
    "*.[jt]s", "\\#f",  "\\!f",   "f\\ ",   "#f",      "[[:alpha:]]*", "a?b*",  "[[:digit:]].py", "\\*star", "q\\?",
    "[]ab]*", "[ab].c", "\\[ab].c", "a\\\\b", "*.PY",   "[A-Z]*", "d d",       "d\\ d"};

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

bool chance(std::mt19937& rng, int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }

std::string random_component(std::mt19937& rng) {
    const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
    if (kind == 0) return pick(rng, kDirNames);
    if (kind == 1) return pick(rng, kFileNames);
    return pick(rng, kTokens);
}

std::string random_rule(std::mt19937& rng) {
    if (chance(rng, 5)) return "# a comment";
    if (chance(rng, 4)) return "";
    std::string rule;
    if (chance(rng, 25)) rule += "!";
    if (chance(rng, 20)) rule += "/";
    const int parts = chance(rng, 60) ? 1 : std::uniform_int_distribution<int>(2, 3)(rng);
    for (int i = 0; i < parts; ++i) {
        if (i > 0) rule += "/";
        rule += random_component(rng);
    }
    if (chance(rng, 20)) rule += "/";
    if (chance(rng, 8)) rule += "  ";
    if (chance(rng, 5)) rule += "\r";
    return rule;
}

std::string random_rules(std::mt19937& rng) {
    std::string text;
    const int lines = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < lines; ++i) text += random_rule(rng) + "\n";
    return text;
}

void fill(std::mt19937& rng, const TempTree& tree, const std::string& dir, int depth, std::set<std::string>& used) {
    const auto add = [&](const std::string& relative, bool is_dir) {
        if (!used.insert(relative).second) return false;
        if (is_dir) tree.dir(relative);
        return true;
    };
    const std::string prefix = dir.empty() ? "" : dir + "/";
    const int files = std::uniform_int_distribution<int>(0, 5)(rng);
    for (int i = 0; i < files; ++i) {
        const std::string path = prefix + pick(rng, kFileNames);
        if (add(path, false)) tree.file(path);
    }
    if (chance(rng, 45)) {
        const std::string path = prefix + ".gitignore";
        if (add(path, false)) tree.file(path, random_rules(rng));
    }
    if (depth >= 4) return;
    const int dirs = std::uniform_int_distribution<int>(0, depth == 0 ? 4 : 2)(rng);
    for (int i = 0; i < dirs; ++i) {
        const std::string path = prefix + pick(rng, kDirNames);
        if (add(path, true)) fill(rng, tree, path, depth + 1, used);
    }
}

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

std::set<std::string> git_untracked(const TempTree& tree, const TempTree& home) {
    const std::string env = "HOME='" + home.root().string() + "' XDG_CONFIG_HOME='" + home.root().string() +
                            "' GIT_CONFIG_NOSYSTEM=1 ";
    const std::string output =
        run("cd '" + tree.root().string() + "' && " + env + "git ls-files --others --exclude-standard -z");
    std::set<std::string> paths;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
        paths.insert(output.substr(start, end - start));
    }
    return paths;
}

TEST(WalkGitAgreement, RandomTreesListWhatGitLists) {
    const TempTree home;
    std::mt19937 rng(kSeed);
    int compared = 0;
    for (int i = 0; i < kTrees; ++i) {
        const TempTree tree;
        std::set<std::string> used;
        fill(rng, tree, "", 0, used);
        const std::string init = run("cd '" + tree.root().string() + "' && HOME='" + home.root().string() +
                                     "' GIT_CONFIG_NOSYSTEM=1 git init -q 2>&1 && echo ok");
        ASSERT_EQ(init, "ok\n") << "git is needed for this test";
        if (chance(rng, 40)) tree.file(".git/info/exclude", random_rules(rng));

        const auto files = walk_scan_root(tree.root(), std::nullopt, false, {}, std::nullopt);
        std::set<std::string> walked;
        for (const auto& [path, size] : files->inventory) walked.insert(path);
        const std::set<std::string> listed = git_untracked(tree, home);
        if (walked != listed) {
            std::string report;
            for (const auto& p : walked)
                if (!listed.count(p)) report += "  only walked: " + p + "\n";
            for (const auto& p : listed)
                if (!walked.count(p)) report += "  only git: " + p + "\n";
            report += run("cd '" + tree.root().string() + "' && for f in $(find . -name .gitignore) .git/info/exclude; do echo \"== $f\"; cat \"$f\"; done");
            ADD_FAILURE() << "tree " << i << " differs:\n" << report;
            return;
        }
        ++compared;
    }
    EXPECT_EQ(compared, kTrees);
}

}  // namespace
}  // namespace vossik
