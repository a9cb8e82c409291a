/*
 * Checks walk_scan_root on scratch trees. The tests cover a bad root, the file and depth budgets,
 * reading named files ahead, pruning of tool directories, ignore files and their limits, links,
 * non-UTF-8 names and very deep trees. Each test builds a fresh TempTree and calls walk with the
 * options it changes set by name. It then checks the recorded paths, the problems reported and
 * what file_set_read returns. The expected path lists are written in byte order.
 */
#include "walk/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include "temp_tree.h"

namespace vossik {
namespace {

using testing::TempTree;
using Paths = std::vector<std::string>;

// The defaults give a plain walk. Tests set fields with designated initialisers, which must follow
// this declaration order.
struct WalkOptions {
    std::optional<std::uint64_t> max_files = std::nullopt;
    bool follow_symlinks = false;
    std::vector<std::string> extra_ignore_files = {};
    std::optional<std::uint64_t> max_depth = std::nullopt;
    IgnoreLimits ignore_limits = {};  // the bounds every call has
    std::vector<std::string_view> read_ahead = {};
};

std::unique_ptr<FileSet> walk(const std::filesystem::path& root, const WalkOptions& options = {}) {
    // When neither limit is set, the overload without limits is called, so walk_scan_root applies
    // its own defaults; otherwise the limits given are passed on.
    if (!options.ignore_limits.match_work && !options.ignore_limits.rule_memory) {
        return walk_scan_root(root, options.max_files, options.follow_symlinks, options.extra_ignore_files,
                              options.max_depth, options.read_ahead);
    }
    return walk_scan_root(root, options.max_files, options.follow_symlinks, options.extra_ignore_files,
                          options.max_depth, options.ignore_limits, options.read_ahead);
}

Paths read_ahead_paths(const FileSet& files) {
    Paths out;
    for (const auto& [path, bytes] : files.read_ahead) out.emplace_back(path);
    return out;
}

std::vector<std::string> paths(const FileSet& files) {
    std::vector<std::string> out;
    for (const auto& [path, size] : files.inventory) out.emplace_back(path);
    return out;
}

// A regular file and a missing path as root behave alike: nothing is recorded, and one problem
// names the full path.
TEST(WalkRoot, MissingOrFileRootGivesOneProblem) {
    TempTree tree;
    tree.write("plain.txt");
    for (const std::string relative : {"plain.txt", "missing"}) {
        const auto files = walk(tree.path(relative));
        EXPECT_TRUE(files->inventory.empty());
        ASSERT_EQ(files->problems.size(), 1u);
        EXPECT_EQ(files->problems[0].path, tree.path(relative).string());
        EXPECT_EQ(files->problems[0].message, "scan root does not exist or is not a directory");
        EXPECT_EQ(files->root, tree.path(relative));
        EXPECT_EQ(files->mode, FileSetMode::file_system);
    }
}

// Files whose names start with a dot are recorded like any other, and their bytes can be read back
// through the set by relative path.
TEST(WalkRoot, RecordsHiddenFilesAndReadsThroughTheSet) {
    TempTree tree;
    tree.write(".python-version", "3.12\n");
    tree.write(".nvmrc", "20");
    tree.write("src/app.py", std::string(1000, 'a'));
    const auto files = walk(tree.root());
    EXPECT_EQ(paths(*files), (Paths{".nvmrc", ".python-version", "src/app.py"}));
    EXPECT_EQ(file_set_read(*files, "src/app.py"), std::string(1000, 'a'));
    EXPECT_TRUE(files->problems.empty());
    EXPECT_FALSE(files->content_omitted);
}

// A root given through a link that is re-pointed after the walk: reads
// still come from the tree that was listed.
TEST(WalkRoot, ReadsStayInTheTreeThatWasWalked) {
    TempTree tree;
    tree.write("first/pyproject.toml", "first");
    tree.write("second/pyproject.toml", "second");
    tree.link("root", "first");
    const auto files = walk(tree.path("root"));
    std::filesystem::remove(tree.path("root"));
    tree.link("root", "second");
    EXPECT_EQ(file_set_read(*files, "pyproject.toml"), "first");
}

TEST(WalkBudget, MaxFilesKeepsTheFirstInWalkOrder) {
    TempTree tree;
    // Walk order: a, b/c, b/d, e ... files and directories interleaved by name.
    for (const char* p : {"a", "b/c", "b/d", "e", "f/g", "h", "i", "j", "k", "l"}) tree.write(p);
    // A cap equal to the number of files keeps them all and is not counted as stopping.
    auto files = walk(tree.root(), {.max_files = 10});
    EXPECT_EQ(files->inventory.size(), 10u);
    EXPECT_FALSE(files->walk_stopped_at_max_files);
    files = walk(tree.root(), {.max_files = 3});
    EXPECT_EQ(paths(*files), (Paths{"a", "b/c", "b/d"}));
    EXPECT_TRUE(files->walk_stopped_at_max_files);
    // A cap of 0 records nothing yet still counts as stopping.
    files = walk(tree.root(), {.max_files = 0});
    EXPECT_TRUE(files->inventory.empty());
    EXPECT_TRUE(files->walk_stopped_at_max_files);
}

// max_depth 0 keeps the files in the root only, and each step adds one directory level.
TEST(WalkBudget, MaxDepthBoundsFilesAndDirectories) {
    TempTree tree;
    for (const char* p : {"top", "a/one", "a/b/two", "a/b/c/three"}) tree.write(p);
    EXPECT_EQ(paths(*walk(tree.root(), {.max_depth = 0})), (Paths{"top"}));
    EXPECT_EQ(paths(*walk(tree.root(), {.max_depth = 1})), (Paths{"a/one", "top"}));
    EXPECT_EQ(paths(*walk(tree.root(), {.max_depth = 2})), (Paths{"a/b/two", "a/one", "top"}));
    // A deeper file still counts against max_files before the depth test.
    const auto files = walk(tree.root(), {.max_files = 1, .max_depth = 5});
    // With a cap of 1, the deeper file is the first in walk order, and that takes the whole
    // budget.
    EXPECT_EQ(paths(*files), (Paths{"a/b/c/three"}));
    EXPECT_TRUE(files->walk_stopped_at_max_files);
}

// Only recorded files of the names asked for are read ahead: nothing that is
// ignored, pruned or past the file budget. The first read takes the bytes the
// walk saw; a later one goes to disk again.
TEST(WalkReadAhead, ReadsRecordedFilesOfTheNamesAskedForOnce) {
    TempTree tree;
    tree.write(".gitignore", "skipped/\n");
    tree.write("a/package.json", "{\"a\": 1}");
    tree.write("a/other.json", "{}");
    tree.write("b/package.json", "");
    tree.write("skipped/package.json");
    tree.write("node_modules/x/package.json");
    tree.write("z/package.json");
    auto files = walk(tree.root(), {.read_ahead = {"package.json"}});
    EXPECT_EQ(read_ahead_paths(*files), (Paths{"a/package.json", "b/package.json", "z/package.json"}));
    // The file is rewritten after the walk: the first read gives the bytes seen during the walk,
    // and the second reads the disk again.
    tree.write("a/package.json", "changed");
    EXPECT_EQ(file_set_read(*files, "a/package.json"), "{\"a\": 1}");
    EXPECT_EQ(file_set_read(*files, "a/package.json"), "changed");
    EXPECT_EQ(file_set_read(*files, "b/package.json"), "");

    // A cap of 3 ends the walk before b/ and z/, so only a/package.json is read ahead.
    files = walk(tree.root(), {.max_files = 3, .read_ahead = {"package.json"}});
    EXPECT_EQ(paths(*files), (Paths{".gitignore", "a/other.json", "a/package.json"}));
    EXPECT_EQ(read_ahead_paths(*files), (Paths{"a/package.json"}));
    EXPECT_TRUE(walk(tree.root())->read_ahead.empty());
}

// A file the walk cannot take as it is, or reaches through a followed link,
// is left to the read by path, which answers exactly as without reading
// ahead.
TEST(WalkReadAhead, WhatIsNotKeptReadsAsBefore) {
    TempTree tree;
    tree.write("big/package.json", "");
    // Made one byte larger than kMaxDiskFileBytes.
    std::filesystem::resize_file(tree.path("big/package.json"), kMaxDiskFileBytes + 1);
    tree.write("lfs/package.json", "version https://git-lfs.github.com/spec/v1\noid sha256:0\nsize 1\n");
    tree.write("latin1/package.json", "{\"n\": \"\xe9\"}");
    tree.write("locked/package.json", "{}");
    std::filesystem::permissions(tree.path("locked/package.json"), std::filesystem::perms::none);
    // Opening the file tests whether permissions apply to this process at all.
    const bool permissions_bind = !std::ifstream(tree.path("locked/package.json")).is_open();
    tree.write("real/package.json", "real");
    tree.link("via-dir/pkg", "../real");
    tree.link("via-file/package.json", "../real/package.json");
    const auto files = walk(tree.root(), {.follow_symlinks = true, .read_ahead = {"package.json"}});
    // The expected lists show that the LFS pointer and the latin1 file are still kept as
    // read-ahead entries, though reading them gives nullopt. The oversized file and the two links
    // are not kept.
    Paths kept{"latin1/package.json", "lfs/package.json"};
    if (!permissions_bind) kept.push_back("locked/package.json");
    kept.push_back("real/package.json");
    EXPECT_EQ(read_ahead_paths(*files), kept);
    for (const char* refused : {"big/package.json", "lfs/package.json", "latin1/package.json"}) {
        EXPECT_EQ(file_set_read(*files, refused), std::nullopt) << refused;
    }
    EXPECT_TRUE(files->content_omitted);
    EXPECT_EQ(file_set_read(*files, "locked/package.json"),
              permissions_bind ? std::nullopt : std::optional<std::string>("{}"));
    // Both links give the target's bytes through the read by path.
    EXPECT_EQ(file_set_read(*files, "via-dir/pkg/package.json"), "real");
    EXPECT_EQ(file_set_read(*files, "via-file/package.json"), "real");
}

// The bytes kept stop growing at the bound; the files past it are still
// recorded and read when asked for.
TEST(WalkReadAhead, KeptBytesAreBounded) {
    TempTree tree;
    const std::string full(kMaxDiskFileBytes, 'x');
    // Two more full-size files than the read-ahead bound holds, so the last two fall past it.
    const std::size_t count = kMaxReadAheadBytes / kMaxDiskFileBytes + 2;
    for (std::size_t i = 0; i < count; ++i) tree.write("p" + std::to_string(i) + "/package.json", full);
    const auto files = walk(tree.root(), {.read_ahead = {"package.json"}});
    EXPECT_EQ(files->inventory.size(), count);
    // Read-ahead keeps as many whole files as the bound divided by the file size.
    EXPECT_EQ(files->read_ahead.size(), kMaxReadAheadBytes / kMaxDiskFileBytes);
    for (const auto& [path, size] : files->inventory) EXPECT_EQ(file_set_read(*files, path), full) << path;
}

TEST(WalkPrune, ToolAndEnvironmentDirectories) {
    TempTree tree;
    for (const char* p : {"node_modules/x.js", ".venv/lib/y.py", "pkg.egg-info/PKG-INFO", ".egg-info/z", ".git/HEAD",
                          "__pycache__/m.pyc", "site-packages/s.py", "build/PKG-INFO", "build/lib/a.py",
                          "dist/main.js", "env/bin/activate", "env2/bin/activate", "venv/pyvenv.cfg", "keep.py"}) {
        tree.write(p);
    }
    tree.write("lib/env/pyvenv.cfg");
    // The expected list shows build/ pruned while dist/ is kept, env/ pruned while env2/ is kept,
    // and lib/env/ pruned under lib/.
    EXPECT_EQ(paths(*walk(tree.root())), (Paths{"dist/main.js", "env2/bin/activate", "keep.py"}));
}

TEST(WalkIgnore, GitignoreExcludeAndExtraFiles) {
    TempTree tree;
    tree.write(".gitignore", "*.log\nbuild/\n/only-top.txt\n");
    tree.write("a.log");
    tree.write("logs/.gitignore", "!keep.log\n");
    tree.write("logs/keep.log");
    tree.write("logs/other.log");
    tree.write("build/out.js");
    tree.write("sub/build");  // a file named build: the rule is for directories
    tree.write("only-top.txt");
    tree.write("sub/only-top.txt");
    tree.write(".git/info/exclude", "secret.txt\n");
    tree.write("secret.txt");
    tree.write("inner/secret.txt");
    tree.write(".vossikignore", "generated/\n");
    tree.write("generated/g.py");
    tree.write("inner/.gitignore", "!secret.txt\n");
    const auto files = walk(tree.root(), {.extra_ignore_files = {".vossikignore"}});
    // The expectations: a.log is ignored, logs/keep.log is brought back by the nested negation,
    // and build/ is ignored while the file sub/build is kept. The anchored rule matches only at
    // the top. secret.txt is excluded by info/exclude but brought back in inner/. generated/ is
    // ignored by the extra file.
    EXPECT_EQ(paths(*files), (Paths{".gitignore", ".vossikignore", "inner/.gitignore", "inner/secret.txt",
                                    "logs/.gitignore", "logs/keep.log", "sub/build", "sub/only-top.txt"}));
    EXPECT_TRUE(files->problems.empty());
}

TEST(WalkIgnore, ExtraFilesOutrankGitignoreAndParentsOfTheRootDoNotCount) {
    TempTree tree;
    tree.write(".gitignore", "*.py\n");
    tree.write("repo/.gitignore", "*.txt\n");
    tree.write("repo/.extra", "!*.txt\n");
    tree.write("repo/a.txt");
    tree.write("repo/b.py");
    // The extra file outranks repo/.gitignore, so a.txt is kept, and the *.py rule above the root
    // never applies.
    EXPECT_EQ(paths(*walk(tree.path("repo"), {.extra_ignore_files = {".extra"}})),
              (Paths{".extra", ".gitignore", "a.txt", "b.py"}));
    // Without the extra file, repo/.gitignore ignores a.txt.
    EXPECT_EQ(paths(*walk(tree.path("repo"))), (Paths{".extra", ".gitignore", "b.py"}));
}

TEST(WalkIgnore, IgnoreFilesAreNeverReadThroughLinksOrFromSpecialFiles) {
    TempTree tree;
    tree.write("rules.txt", "*.py\n");
    tree.link("a/.gitignore", "../rules.txt");
    tree.write("a/x.py");
    tree.fifo("b/.gitignore");
    tree.write("b/y.py");
    tree.fifo("pipe");
    const auto files = walk(tree.root(), {.follow_symlinks = true});
    // Neither the linked nor the FIFO .gitignore is read, so both .py files are kept. The link
    // itself is recorded, and the FIFO named pipe is not.
    EXPECT_EQ(paths(*files), (Paths{"a/.gitignore", "a/x.py", "b/y.py", "rules.txt"}));
}

TEST(WalkIgnore, LfsPointerGitignoreIsReportedButKept) {
    TempTree tree;
    tree.write(".gitignore", "version https://git-lfs.github.com/spec/v1\noid sha256:abc\nsize 12\n");
    tree.write("a.py");
    const auto files = walk(tree.root());
    EXPECT_EQ(paths(*files), (Paths{".gitignore", "a.py"}));
    ASSERT_EQ(files->problems.size(), 1u);
    EXPECT_EQ(files->problems[0].path, ".gitignore");
    EXPECT_EQ(files->problems[0].message, "Git LFS pointer does not contain the file content");
    EXPECT_TRUE(files->content_omitted);
}

// An ignore file that exists but cannot be used leaves its directory
// without its rules: the file is recorded, and the result says so.
TEST(WalkIgnore, OversizedOrUnreadableIgnoreFilesAreReported) {
    TempTree tree;
    std::string rules;
    while (rules.size() <= kMaxDiskFileBytes) rules += "*.py\n";
    tree.write(".gitignore", rules);
    tree.write("a.py");
    tree.write(".git/info/exclude", rules);
    tree.write("locked/.extra", "*.py\n");
    tree.write("locked/b.py");
    std::filesystem::permissions(tree.path("locked/.extra"), std::filesystem::perms::none);
    // A process that may override permissions reads it all the same.
    const bool permissions_bind = !std::ifstream(tree.path("locked/.extra")).is_open();
    const auto files = walk(tree.root(), {.extra_ignore_files = {".extra"}});
    // The problems are expected in this order: .gitignore, then .git/info/exclude, then the
    // unreadable extra file. a.py is kept because the oversized rules were dropped.
    const std::string too_large = "ignore file is larger than 2097152 bytes; its rules were not applied";
    std::vector<FileProblem> expected{{".gitignore", too_large}, {".git/info/exclude", too_large}};
    Paths kept{".gitignore", "a.py", "locked/.extra"};
    if (permissions_bind) {
        expected.push_back({"locked/.extra", "ignore file cannot be read: Permission denied; its rules were not applied"});
        kept.push_back("locked/b.py");
    }
    EXPECT_EQ(paths(*files), kept);
    EXPECT_EQ(files->problems, expected);
    // The content of an oversized file cannot be read through the set.
    EXPECT_EQ(file_set_read(*files, ".gitignore"), std::nullopt);
    EXPECT_TRUE(files->content_omitted);
}

// A sparse gigabyte ignore file and a gigabyte binary: both are recorded,
// and neither is read past its size.
TEST(WalkIgnore, GigabyteFilesAreNeverReadWhole) {
    TempTree tree;
    tree.write("sub/.gitignore", "");
    // resize_file makes sparse files of 1 GiB and 3 GiB without writing their bytes.
    std::filesystem::resize_file(tree.path("sub/.gitignore"), std::uint64_t{1} << 30);
    tree.write("blob.bin", "");
    std::filesystem::resize_file(tree.path("blob.bin"), std::uint64_t{3} << 30);
    tree.write("sub/a.py");
    const auto files = walk(tree.root());
    EXPECT_EQ(paths(*files), (Paths{"blob.bin", "sub/.gitignore", "sub/a.py"}));
    ASSERT_EQ(files->problems.size(), 1u);
    EXPECT_EQ(files->problems[0].path, "sub/.gitignore");
    EXPECT_EQ(file_set_read(*files, "blob.bin"), std::nullopt);
    EXPECT_TRUE(files->content_omitted);
}

// Rules that cost more than the call may spend: the file is named, and the
// rules it could no longer apply ignore nothing.
TEST(WalkIgnore, MatchingBudgetCutsHostileRules) {
    TempTree tree;
    std::string rules = "*.log\n";
    // 200 rules with several stars each make matching a single name expensive.
    for (int i = 0; i < 200; ++i) rules += "*g*o*l*.*\n";
    tree.write(".gitignore", rules);
    for (const char* p : {"a.log", "b.py", "c.log"}) tree.write(p);
    EXPECT_EQ(paths(*walk(tree.root())), (Paths{".gitignore", "b.py"}));
    // With match_work 100, even *.log is no longer applied, so both .log files are kept.
    const auto files = walk(tree.root(), {.ignore_limits = {.match_work = 100}});
    EXPECT_EQ(paths(*files), (Paths{".gitignore", "a.log", "b.py", "c.log"}));
    EXPECT_EQ(files->problems,
              (std::vector<FileProblem>{
                  {".gitignore", "ignore rules not all applied: the matching work allowed for one call is spent"}}));
}

// Rules that take more memory than the call may spend: the ignore file
// that does not fit and every later one holding a rule are named, and
// their rules ignore nothing; the files read before still apply.
TEST(WalkIgnore, RuleMemoryBudgetCutsLaterIgnoreFiles) {
    TempTree tree;
    tree.write(".gitignore", "*.log\n");
    // The 20,000-byte line alone exceeds a rule_memory of 10,000.
    tree.write("a/.gitignore", std::string(20'000, 'x') + "\n*.py\n");
    tree.write("a/b/.gitignore", "*.txt\n");
    tree.write("c/.gitignore", "# no rule\n");
    for (const char* p : {"x.log", "a/x.py", "a/b/x.txt", "c/x.log"}) tree.write(p);
    // Without limits, only the ignore files are left.
    EXPECT_EQ(paths(*walk(tree.root())), (Paths{".gitignore", "a/.gitignore", "a/b/.gitignore", "c/.gitignore"}));
    const auto files = walk(tree.root(), {.ignore_limits = {.rule_memory = 10'000}});
    EXPECT_EQ(paths(*files), (Paths{".gitignore", "a/.gitignore", "a/b/.gitignore", "a/b/x.txt", "a/x.py",
                                    "c/.gitignore"}));
    const std::string cut = "ignore rules not all applied: the memory allowed for the ignore rules of one call is spent";
    // c/.gitignore holds no rule and is not named, and c/x.log stays ignored by the root rule that
    // was read first.
    EXPECT_EQ(files->problems, (std::vector<FileProblem>{{"a/.gitignore", cut}, {"a/b/.gitignore", cut}}));
}

TEST(WalkLinks, NotFollowedByDefault) {
    TempTree tree;
    tree.write("real/a.txt", "abc");
    tree.link("file-link", "real/a.txt");
    tree.link("dir-link", "real");
    // Links that are not followed are not recorded at all.
    EXPECT_EQ(paths(*walk(tree.root())), (Paths{"real/a.txt"}));
}

TEST(WalkLinks, FollowedInsideTheRootOnly) {
    TempTree tree;
    tree.write("outside/secret.txt");
    tree.write("root/real/a.txt", "abcd");
    tree.link("root/file-link", "real/a.txt");
    tree.link("root/dir-link", "real");
    tree.write("root/other/b.txt");
    tree.link("root/zz-link", "other");  // met after other/ itself was walked
    tree.link("root/out-file", "../outside/secret.txt");
    tree.link("root/out-dir", "../outside");
    tree.link("root/absolute-out", tree.path("outside").string());
    const auto files = walk(tree.path("root"), {.follow_symlinks = true});
    // zz-link is walked even though other/ was already walked under its own name. Each link
    // leading outside the root is reported instead of being followed.
    EXPECT_EQ(paths(*files), (Paths{"dir-link/a.txt", "file-link", "other/b.txt", "real/a.txt", "zz-link/b.txt"}));
    EXPECT_EQ(file_set_read(*files, "file-link"), "abcd");
    const std::string escapes = "symlink target escapes the scan root";
    EXPECT_EQ(files->problems,
              (std::vector<FileProblem>{{"absolute-out", escapes}, {"out-dir", escapes}, {"out-file", escapes}}));
}

TEST(WalkLinks, BrokenLinksAndLoopsAreReportedNotFollowed) {
    TempTree tree;
    tree.write("a/b/f.txt");
    // up points back to a/, a directory above the link, which makes a loop. That problem is
    // reported under the full root path.
    tree.link("a/b/up", "..");
    tree.link("self", "self");
    tree.link("dangling", "nowhere");
    const auto files = walk(tree.root(), {.follow_symlinks = true});
    EXPECT_EQ(paths(*files), (Paths{"a/b/f.txt"}));
    ASSERT_EQ(files->problems.size(), 3u);
    EXPECT_EQ(files->problems[0].path, tree.root().string());
    EXPECT_EQ(files->problems[0].message, "file system loop: `a/b/up` leads back to a directory above it");
    EXPECT_EQ(files->problems[1].path, "dangling");
    EXPECT_EQ(files->problems[1].message, "metadata unavailable: No such file or directory");
    EXPECT_EQ(files->problems[2].path, "self");
    EXPECT_EQ(files->problems[2].message, "metadata unavailable: Too many levels of symbolic links");
}

// Two links per level to the next level: 2^20 paths if every path were
// walked. Each directory is entered through links only once, and once more
// under its own name.
TEST(WalkLinks, LinkFanOutIsWalkedOncePerDirectory) {
    TempTree tree;
    constexpr int kLevels = 20;
    // Names are zero-padded to two digits, so the levels sort in number order.
    const auto name = [](int level) { return std::string(level < 10 ? "d0" : "d") + std::to_string(level); };
    for (int level = 0; level < kLevels; ++level) {
        tree.write(name(level) + "/f.txt");
        if (level + 1 < kLevels) {
            tree.link(name(level) + "/x", "../" + name(level + 1));
            tree.link(name(level) + "/y", "../" + name(level + 1));
        }
    }
    const auto files = walk(tree.root(), {.follow_symlinks = true});
    // d0/f.txt, d0/x/f.txt, d0/x/x/f.txt ... down the x links, then each real
    // directory once more under its own name; every y link meets a directory
    // already walked.
    EXPECT_EQ(files->inventory.size(), static_cast<std::size_t>(2 * kLevels - 1));
    EXPECT_TRUE(files->inventory.contains("d00/x/x/f.txt"));
    EXPECT_TRUE(files->inventory.contains("d07/f.txt"));
    EXPECT_FALSE(files->inventory.contains("d00/y/f.txt"));
    ASSERT_FALSE(files->problems.empty());
    EXPECT_EQ(files->problems.back().message, "directory `d18/y` leads to a directory already walked through a link; not walked again");
}

TEST(WalkNames, NonUtf8PathsAreReportedWithLossyText) {
    TempTree tree;
    tree.write("bad\xff/x.py");
    tree.write("ok.py");
    const auto files = walk(tree.root());
    EXPECT_EQ(paths(*files), (Paths{"ok.py"}));
    ASSERT_EQ(files->problems.size(), 1u);
    // The invalid byte is shown as the UTF-8 replacement character in the problem's path.
    EXPECT_EQ(files->problems[0].path, "bad\xEF\xBF\xBD/x.py");
    EXPECT_EQ(files->problems[0].message, "path is not valid UTF-8");
}

// Deeper than the number of directories kept open at once: the walk must
// climb back and go on with the siblings left higher up.
TEST(WalkDepth, DeepTreesAreWalkedCompletely) {
    TempTree tree;
    std::string deep;
    Paths expected;
    // 300 nested directories named d, with a z.txt every 50 levels and a leaf.txt at the bottom.
    // expected is sorted to match the walk's order.
    for (int level = 0; level < 300; ++level) {
        deep += level == 0 ? "d" : "/d";
        if (level % 50 == 0) {
            tree.write(deep + "/z.txt");
            expected.push_back(deep + "/z.txt");
        }
    }
    tree.write(deep + "/leaf.txt");
    expected.push_back(deep + "/leaf.txt");
    tree.write("e.txt");
    expected.push_back("e.txt");
    std::sort(expected.begin(), expected.end());
    const auto files = walk(tree.root());
    EXPECT_EQ(paths(*files), expected);
    EXPECT_TRUE(files->problems.empty());
}

// A chain of directories whose paths outgrow what path-based calls accept:
// built and removed through descriptors only.
TEST(WalkDepth, OverlongDirectoryPathsAreNotEntered) {
    TempTree tree;
    const std::string name(200, 'n');
    // Each level is created and opened relative to the descriptor of the level above, so no call
    // ever takes the long path.
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        ::close(::openat(fd, "f", O_WRONLY | O_CREAT, 0644));
    }
    ::close(fd);
    const auto files = walk(tree.root());
    std::system(("rm -rf '" + tree.root().string() + "/" + name + "'").c_str());

    EXPECT_EQ(files->inventory.size(), 20u);  // a directory path of 20 names is 4019 bytes, of 21 names 4220
    ASSERT_EQ(files->problems.size(), 1u);
    EXPECT_EQ(files->problems[0].path, tree.root().string());
    // This problem is reported under the full root path, and its message ends with the path limit.
    EXPECT_TRUE(files->problems[0].message.ends_with("is nested too deeply: its path exceeds 4096 bytes"));
}

}  // namespace
}  // namespace vossik
