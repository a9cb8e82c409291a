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

// 300 trees are drawn from one fixed seed, so a failing tree number always rebuilds the same tree.
constexpr int kTrees = 300;
constexpr unsigned kSeed = 20261214;

// The names include characters that ignore rules treat specially (#, !, spaces) and letter case.
// The file names also include names that look like patterns, such as "[ab].c", "*star" and "q?".
const std::vector<std::string> kDirNames = {"a", "b", "src", "lib", "docs", "tmp", "log", "x", "ab", "deep", "#d", "!d", "d d", "Lib"};
const std::vector<std::string> kFileNames = {"a.py", "b.log", "keep.log", "c.txt", "x",   "xyz", "README", "#f",
                                             "!f",   "f ",    "a b.txt",  "t.js",  "t.ts", "1.py", "ab.py", "tmp",
                                             "log",  "x.log", "A.PY",     "[ab].c", "a\\b", "*star", "q?"};
// Covers plain and double stars, ?, ranges, negated and POSIX classes, escapes, and a bracket that
// opens with ].
const std::vector<std::string> kTokens = {
    "*",      "*.log",  "*.py",   "?.py",   "[abc]*",  "[!a]*",   "x*",        "*x*",    "[a-c].txt", "**",
    "*.[jt]s", "\\#f",  "\\!f",   "f\\ ",   "#f",      "[[:alpha:]]*", "a?b*",  "[[:digit:]].py", "\\*star", "q\\?",
    "[]ab]*", "[ab].c", "\\[ab].c", "a\\\\b", "*.PY",   "[A-Z]*", "d d",       "d\\ d"};

// Picks one element uniformly; items must not be empty.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

// True with the given chance: for 25, the draws 0 to 24 out of 0 to 99.
bool chance(std::mt19937& rng, int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }

std::string random_component(std::mt19937& rng) {
    const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
    if (kind == 0) return pick(rng, kDirNames);
    if (kind == 1) return pick(rng, kFileNames);
    return pick(rng, kTokens);
}

// Also gives comment lines, blank lines, trailing spaces and a trailing carriage return, so the
// rule parser meets each of them. The order of the rng calls fixes which tree a seed gives.
std::string random_rule(std::mt19937& rng) {
    if (chance(rng, 5)) return "# a comment";
    if (chance(rng, 4)) return "";
    std::string rule;
    if (chance(rng, 25)) rule += "!";
    if (chance(rng, 20)) rule += "/";
    // One component 60% of the time; otherwise two or three, joined by slashes.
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

struct Node {
    std::string path;
    bool is_dir;
};

// Recursively creates files and directories under dir and records each one in nodes. A directory
// gets up to 5 files, and up to 4 subdirectories at the top or 2 further down; nesting stops at
// depth 4.
void fill(std::mt19937& rng, const TempTree& tree, const std::string& dir, int depth, std::set<std::string>& used,
          std::vector<Node>& nodes) {
    const auto add = [&](const std::string& relative, bool is_dir) {
        // A path already in used is skipped, whether it was a file or a directory, so each path is
        // created once.
        if (!used.insert(relative).second) return false;
        nodes.push_back({relative, is_dir});
        if (is_dir) tree.dir(relative);
        return true;
    };
    const std::string prefix = dir.empty() ? "" : dir + "/";
    const int files = std::uniform_int_distribution<int>(0, 5)(rng);
    for (int i = 0; i < files; ++i) {
        const std::string path = prefix + pick(rng, kFileNames);
        if (add(path, false)) tree.write(path);
    }
    // A directory at depth 4 gets files but no subdirectories.
    if (depth >= 4) return;
    const int dirs = std::uniform_int_distribution<int>(0, depth == 0 ? 4 : 2)(rng);
    for (int i = 0; i < dirs; ++i) {
        const std::string path = prefix + pick(rng, kDirNames);
        // Only a newly added directory is filled in turn.
        if (add(path, true)) fill(rng, tree, path, depth + 1, used, nodes);
    }
}

// A character of a name turned into a wildcard that still matches it.
std::string blur_character(std::mt19937& rng, char c) {
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            return "?";
        case 1:
            return std::string("[") + c + "x]";
        case 2:
            return "*";
        default:
            return std::string("[!") + (c == 'q' ? 'r' : 'q') + "]";
    }
}

std::string escape_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
        out += c;
    }
    if (!out.empty() && (out.front() == '#' || out.front() == '!')) out.insert(out.begin(), '\\');
    if (!out.empty() && out.back() == ' ') out.insert(out.end() - 1, '\\');
    return out;
}

// A rule made from a path that exists below the ignore file's directory, so
// that anchored, multi-component and "**" rules really meet their paths.
std::string rule_for(std::mt19937& rng, const std::string& relative, bool is_dir) {
    // Splits on slashes: "a/b/c" gives a, b and c.
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        parts.push_back(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::vector<std::string> pattern;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int choice = std::uniform_int_distribution<int>(0, 9)(rng);
        // ** replaces only a component that is not the last, so the final component still names
        // the path.
        if (choice == 0 && i + 1 < parts.size()) {
            pattern.push_back("**");
        } else if (choice == 1) {
            pattern.push_back("*");
        } else if (choice == 2 && !parts[i].empty()) {
            std::string blurred = escape_name(parts[i]);
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, parts[i].size() - 1)(rng);
            const std::string head = escape_name(parts[i].substr(0, at));
            const std::string tail = escape_name(parts[i].substr(at + 1));
            const char c = parts[i][at];
            // When the character picked is a backslash, a bracket, ! or /, the component is
            // escaped whole and not blurred.
            blurred = (c == '\\' || c == '[' || c == ']' || c == '!' || c == '/') ? escape_name(parts[i])
                                                                                   : head + blur_character(rng, c) + tail;
            pattern.push_back(blurred);
        } else {
            pattern.push_back(escape_name(parts[i]));
        }
    }
    std::string rule;
    if (chance(rng, 30)) rule += "!";
    if (chance(rng, 15)) {
        rule += "**/";
    } else if (chance(rng, 30)) {
        rule += "/";
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) rule += (i ? "/" : "") + pattern[i];
    if (chance(rng, 10)) rule += "/**";
    if (is_dir && chance(rng, 40)) rule += "/";
    return rule;
}

// The root and each created directory get a .gitignore with a 45% chance. About half of its 1 to 6
// lines aim at a real path below that directory; the rest are random rules.
void write_ignore_files(std::mt19937& rng, const TempTree& tree, const std::vector<Node>& nodes) {
    std::vector<std::string> dirs = {""};
    for (const Node& node : nodes)
        if (node.is_dir) dirs.push_back(node.path);
    for (const std::string& dir : dirs) {
        if (!chance(rng, 45)) continue;
        const std::string prefix = dir.empty() ? "" : dir + "/";
        std::vector<const Node*> below;
        // below holds the nodes strictly inside dir. For the root the prefix is empty, so every
        // node is included.
        for (const Node& node : nodes)
            if (node.path.size() > prefix.size() && node.path.compare(0, prefix.size(), prefix) == 0)
                below.push_back(&node);
        std::string text;
        const int lines = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < lines; ++i) {
            if (!below.empty() && chance(rng, 50)) {
                const Node& node = *pick(rng, below);
                // The path is made relative to the directory of the ignore file.
                text += rule_for(rng, node.path.substr(prefix.size()), node.is_dir) + "\n";
            } else {
                text += random_rule(rng) + "\n";
            }
        }
        tree.write(prefix + ".gitignore", text);
    }
}

// Runs the command through the shell and collects its standard output. The result is empty if
// popen fails, and the exit status is not looked at.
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

// HOME and XDG_CONFIG_HOME point at an empty scratch directory, and the system config is turned
// off, so no user or global excludes file shapes git's answer. -z separates paths with NUL bytes
// and keeps names with spaces or backslashes unquoted.
std::set<std::string> git_untracked(const TempTree& tree, const TempTree& home) {
    const std::string env = "HOME='" + home.root().string() + "' XDG_CONFIG_HOME='" + home.root().string() +
                            "' GIT_CONFIG_NOSYSTEM=1 ";
    const std::string output =
        run("cd '" + tree.root().string() + "' && " + env + "git ls-files --others --exclude-standard -z");
    std::set<std::string> paths;
    std::size_t start = 0;
    // Each path, the last one included, ends with a NUL byte, so the loop takes every path.
    for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
        paths.insert(output.substr(start, end - start));
    }
    return paths;
}

TEST(WalkGitAgreement, RandomTreesListWhatGitLists) {
    // One empty home serves every tree.
    const TempTree home;
    std::mt19937 rng(kSeed);
    int compared = 0;
    for (int i = 0; i < kTrees; ++i) {
        const TempTree tree;
        std::set<std::string> used;
        std::vector<Node> nodes;
        fill(rng, tree, "", 0, used, nodes);
        write_ignore_files(rng, tree, nodes);
        const std::string init = run("cd '" + tree.root().string() + "' && HOME='" + home.root().string() +
                                     "' GIT_CONFIG_NOSYSTEM=1 git init -q >/dev/null 2>&1 && echo ok");
        // init is "ok\n" only when git init succeeded, because echo runs only after it.
        ASSERT_EQ(init, "ok\n") << "git is needed for this test";
        if (chance(rng, 40)) {
            std::string text = random_rules(rng);
            if (!nodes.empty()) text += rule_for(rng, pick(rng, nodes).path, false) + "\n";
            // info/exclude is written after git init, inside the repository it just made. Its
            // targeted rule uses a path relative to the root.
            tree.write(".git/info/exclude", text);
        }

        // No file cap, links not followed, no extra ignore files and no depth cap, which matches
        // what git sees.
        const auto files = walk_scan_root(tree.root(), std::nullopt, false, {}, std::nullopt);
        std::set<std::string> walked;
        for (const auto& [path, size] : files->inventory) walked.emplace(path);
        const std::set<std::string> listed = git_untracked(tree, home);
        // At the first tree that differs, this lists the paths only one side has, prints every
        // ignore file, and stops.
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
    // compared reaches kTrees only when every tree agreed.
    EXPECT_EQ(compared, kTrees);
}

}  // namespace
}  // namespace vossik
