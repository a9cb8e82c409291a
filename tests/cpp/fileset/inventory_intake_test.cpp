/*
 * Tests how an inventory the caller supplies becomes a FileSet. The inventory is a list of paths
 * with sizes and link flags, plus optional file contents and script patterns. The helpers move
 * each Intake into shared storage and turn it into InventoryEntry and ProvidedContent items, with
 * contents as string views. They then call build_inventory_file_set and return either its refusal
 * message or a shared pointer that also keeps those texts alive. refusal and accepted wrap build
 * for tests that expect a refusal or a success. files_of and kept_paths shorten building inputs
 * and reading back the kept paths. The tests cover the order in which faults are reported,
 * symbolic links, script patterns, ignore-file requests and rules, pruned directories, depth and
 * the two ignore budgets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fileset/file_set.h"

namespace vossik {
namespace {

// An inventory as the caller gives it; the texts are the test's own.
struct TestEntry {
    // Repository-relative path exactly as the caller lists it; the builder checks that it is
    // normalized.
    std::string path;
    // A size of 1 stays under every max_file_bytes the tests use; the "size over the cap" case
    // raises it to 5000.
    std::uint64_t size = 1;
    bool is_symlink = false;
};
using TestContents = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The constructor takes arguments in the order the tests brace-initialize them. max_file_bytes and
// ignore_limits are set afterwards, on a named Intake.
struct Intake {
    Intake(std::vector<TestEntry> entries, TestContents contents = {}, std::vector<std::string> patterns = {},
           std::optional<std::uint64_t> max_depth = std::nullopt)
        : entries(std::move(entries)), contents(std::move(contents)), patterns(std::move(patterns)),
          max_depth(max_depth) {}

    std::vector<TestEntry> entries;
    TestContents contents;
    std::vector<std::string> patterns;
    std::optional<std::uint64_t> max_depth;
    // The "content over the cap" case uses 1001 bytes to pass this bound. The budget tests raise
    // it to the size of their rule text so that the whole file is read.
    std::uint64_t max_file_bytes = 1000;
    IgnoreLimits ignore_limits;  // the bounds every call has when empty
};

// The built set, which shares ownership of the texts it views.
std::variant<std::shared_ptr<FileSet>, std::string> build(Intake intake) {
    // The Intake is moved into shared storage because the string views handed to the builder point
    // into its strings. A local copy would leave the returned set viewing freed memory once build
    // returns.
    const auto texts = std::make_shared<Intake>(std::move(intake));
    std::vector<InventoryEntry> entries;
    // Entries keep the caller's order, which the duplicate and path-check cases rely on to pick
    // the first fault.
    for (const TestEntry& entry : texts->entries) entries.push_back({entry.path, entry.size, entry.is_symlink});
    std::vector<ProvidedContent> contents;
    for (const auto& [path, bytes] : texts->contents) {
        // A nullopt content stays nullopt, which the builder treats as content that is absent
        // rather than empty.
        contents.push_back({path, bytes ? std::optional<std::string_view>(*bytes) : std::nullopt});
    }
    // The overload with explicit limits is called only when a test has set either limit field.
    // Otherwise the builder's own default bounds apply.
    auto built = texts->ignore_limits.match_work || texts->ignore_limits.rule_memory
                     ? build_inventory_file_set(std::move(entries), std::move(contents), texts->patterns, std::nullopt,
                                                texts->max_file_bytes, texts->max_depth, texts->ignore_limits)
                     : build_inventory_file_set(std::move(entries), std::move(contents), texts->patterns, std::nullopt,
                                                texts->max_file_bytes, texts->max_depth);
    // A refusal ends the build here, and its text is returned unchanged for exact comparison.
    if (auto* message = std::get_if<std::string>(&built)) return std::move(*message);
    // Members are destroyed in reverse order of declaration, so files goes before the texts it
    // views.
    struct Owner {
        std::shared_ptr<Intake> texts;
        std::unique_ptr<FileSet> files;
    };
    // Whenever the result is not a message, it is taken to hold the unique_ptr alternative.
    auto owner = std::make_shared<Owner>(Owner{texts, std::move(std::get<std::unique_ptr<FileSet>>(built))});
    // The aliasing constructor gives a pointer to the FileSet that shares ownership of the whole
    // Owner. The texts therefore live as long as any copy of the set.
    return std::shared_ptr<FileSet>(owner, owner->files.get());
}

// "<accepted>" stands in for a success, so a case that should have been refused shows a readable
// mismatch.
std::string refusal(Intake intake) {
    auto built = build(std::move(intake));
    if (auto* message = std::get_if<std::string>(&built)) return *message;
    return "<accepted>";
}

// A refusal is recorded as a non-fatal failure, and an empty FileSet is returned so the test can
// go on without dereferencing null.
std::shared_ptr<FileSet> accepted(Intake intake) {
    auto built = build(std::move(intake));
    if (auto* message = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *message;
        return std::make_shared<FileSet>();
    }
    return std::move(std::get<std::shared_ptr<FileSet>>(built));
}

// Every entry is a plain file of size 1.
std::vector<TestEntry> files_of(const std::vector<std::string>& paths) {
    std::vector<TestEntry> entries;
    for (const auto& path : paths) entries.push_back({path, 1, false});
    return entries;
}

// Paths come back in the set's inventory order. The tests expect sorted path order whatever order
// the caller listed them in.
std::vector<std::string> kept_paths(const FileSet& files) {
    std::vector<std::string> paths;
    for (const auto& [path, size] : files.inventory) paths.emplace_back(path);
    return paths;
}

// Faults among the entries are reported in the caller's order: the first bad or repeated entry
// wins. Content paths with no entry are reported in sorted path order. Entry faults come before
// content faults, and content faults before pattern faults.
TEST(InventoryIntake, RefusesMalformedInventories) {
    // The offending path follows in double quotes, with a backslash written doubled, as the
    // backslash case shows.
    const std::string not_normalized = "file paths must be normalized repository-relative POSIX paths: ";
    struct Case {
        const char* name;
        Intake intake;
        std::string message;
    };
    const Case cases[] = {
        {"duplicate", {files_of({"a.py", "b.py", "a.py"})}, "duplicate file inventory path: a.py"},
        {"path check comes first", {files_of({"a.py", "./a.py", "a.py"})}, not_normalized + "\"./a.py\""},
        {"first repeat in the caller's order", {files_of({"z", "a", "z", "a"})}, "duplicate file inventory path: z"},
        {"repeat before a bad path", {files_of({"b", "b", "./x"})}, "duplicate file inventory path: b"},
        {"a link counts in the duplicate test",
         {{{"l.py", 0, true}, {"l.py", 1, false}}},
         "duplicate file inventory path: l.py"},
        {"content key not normalized", {files_of({"a.py"}), {{"a//b", "x"}}}, not_normalized + "\"a//b\""},
        {"content without entry",
         {files_of({"a.py"}), {{"b.py", "x"}}},
         "content path is not present in the inventory: b.py"},
        {"stranger among contents in order",
         {files_of({"a.py", "c.py"}), {{"a.py", "x"}, {"b.py", "x"}, {"c.py", "x"}}},
         "content path is not present in the inventory: b.py"},
        {"first stranger in path order",
         {files_of({"a.py", "c.py"}), {{"z.py", "x"}, {"c.py", "x"}, {"b.py", "x"}}},
         "content path is not present in the inventory: b.py"},
        {"empty pattern", {files_of({"a.py"}), {}, {""}}, "invalid script pattern: "},
        {"climbing pattern", {files_of({"a.py"}), {}, {"*.py", "../x.py"}}, "invalid script pattern: ../x.py"},
        {"absolute pattern", {files_of({"a.py"}), {}, {"/x.py"}}, "invalid script pattern: /x.py"},
        {"backslash pattern", {files_of({"a.py"}), {}, {"a\\*.py"}}, "invalid script pattern: a\\*.py"},
        {"dot component pattern", {files_of({"a.py"}), {}, {"a/./b.py"}}, "invalid script pattern: a/./b.py"},
        // In path order only the part a path does not share with the one
        // before it is looked at again; faults there are still found.
        {"fault after a shared directory", {files_of({"a/b", "a/b/./c"})}, not_normalized + "\"a/b/./c\""},
        {"fault inside a shared name", {files_of({"a/bc/x", "a/bd/../y"})}, not_normalized + "\"a/bd/../y\""},
        {"trailing slash after a shared path", {files_of({"a/b", "a/b/"})}, not_normalized + "\"a/b/\""},
        {"doubled slash", {files_of({"a/b/c", "a/b//d"})}, not_normalized + "\"a/b//d\""},
        {"backslash in the new part", {files_of({"a/x", "a/y\\z"})}, not_normalized + "\"a/y\\\\z\""},
        {"entries before contents before patterns",
         {files_of({"a.py", "a.py"}), {{"zz", "x"}}, {"../x"}},
         "duplicate file inventory path: a.py"},
    };
    // Each message must match exactly; the case name is printed on failure.
    for (const Case& c : cases) EXPECT_EQ(refusal(c.intake), c.message) << c.name;

    // A pattern that passes the path checks but fails to compile gets a quoted form with a
    // position. Only the prefix is compared.
    const std::string syntax = refusal({files_of({"a.py"}), {}, {"src/a**.py"}});
    EXPECT_TRUE(syntax.starts_with("invalid script pattern \"src/a**.py\": Pattern syntax error near position "))
        << syntax;
}

// The root .gitignore ignores "*.log", so a/y.log is dropped from both listings.
TEST(InventoryIntake, ListingOrderDoesNotMatter) {
    const std::vector<std::string> sorted{".gitignore", "a/x.py", "a/y.log", "b.py", "c/d/e.py"};
    const TestContents contents{{".gitignore", "*.log\n"}, {"b.py", "old"}, {"a/x.py", "x"}, {"b.py", "new"}};
    auto in_order = accepted({files_of(sorted), contents});
    auto shuffled = accepted({files_of({"c/d/e.py", "b.py", ".gitignore", "a/y.log", "a/x.py"}), contents});
    for (const auto& files : {in_order, shuffled}) {
        EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "a/x.py", "b.py", "c/d/e.py"}));
        // Of two contents for one path the later counts.
        EXPECT_EQ(file_set_read(*files, "b.py"), "new");
        // Four contents are given, but two are for b.py, so three remain.
        EXPECT_EQ(files->contents.size(), 3u);
    }
}

// The link is given content, yet it is neither kept, readable nor requested.
TEST(InventoryIntake, SymbolicLinkItemsNeverEnterTheInventory) {
    auto files = accepted({{{"link.py", 5, true}, {"app.py", 5, false}}, {{"link.py", "x = 1"}, {"app.py", "y"}}});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{"app.py"}));
    EXPECT_FALSE(files->contents.contains("link.py"));
    EXPECT_EQ(file_set_read(*files, "link.py"), std::nullopt);
    EXPECT_FALSE(file_set_is_requested(*files, "link.py"));
}

TEST(InventoryIntake, ScriptPatternsKeepOrderWithoutRepeats) {
    auto files = accepted({files_of({"scripts/run.py"}), {}, {"scripts/*.py", "*.py", "*.py", "scripts//x.py"}});
    ASSERT_EQ(files->script_patterns.size(), 3u);
    EXPECT_EQ(files->script_patterns[0].pattern.pattern, "scripts/*.py");
    // A pattern with a slash matches the whole path. "*.py", which has no slash, matches the file
    // name.
    EXPECT_FALSE(files->script_patterns[0].match_file_name);
    EXPECT_TRUE(files->script_patterns[1].match_file_name);
}

// A root .gitignore listed without content makes the set request it, with reason ignore_rules and
// 0 as the request's third field. That is a request, not an omission, so content_omitted stays
// false.
TEST(InventoryIntake, MissingIgnoreFileIsRequestedFirst) {
    auto files = accepted({files_of({".gitignore", "build/x.py", "pyproject.toml"})});
    EXPECT_TRUE(file_set_needs_ignore_rules(*files));
    EXPECT_EQ(file_set_requests(*files), (std::vector<FileRequest>{{".gitignore", FileRequestReason::ignore_rules, 0}}));
    EXPECT_FALSE(files->content_omitted);

    auto with_rules =
        accepted({files_of({".gitignore", "build/x.py", "pyproject.toml"}), {{".gitignore", "build/\n"}}});
    // Once the content is supplied, nothing more is needed, and "build/" drops build/x.py.
    EXPECT_FALSE(file_set_needs_ignore_rules(*with_rules));
    EXPECT_EQ(kept_paths(*with_rules), (std::vector<std::string>{".gitignore", "pyproject.toml"}));

    // A byte order mark before the first rule is skipped, as the walk does.
    auto with_mark = accepted(
        {files_of({".gitignore", "build/x.py", "pyproject.toml"}), {{".gitignore", "\xEF\xBB\xBF" "build/\n"}}});
    EXPECT_EQ(kept_paths(*with_mark), (std::vector<std::string>{".gitignore", "pyproject.toml"}));
}

TEST(InventoryIntake, DeeperIgnoreFilesOverrideHigherOnes) {
    const std::vector<std::string> paths{".gitignore",      "a.log",      "logs/.gitignore", "logs/keep.log",
                                         "logs/other.log",  "build/.gitignore", "build/x.py",  "build/y.py",
                                         "src/main.py"};
    auto files = accepted({files_of(paths),
                           {{".gitignore", "*.log\r\nbuild/"},
                            {"logs/.gitignore", "!keep.log\n"},
                            {"build/.gitignore", "!x.py\n"}}});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "build/x.py", "logs/.gitignore",
                                                            "logs/keep.log", "src/main.py"}));
}

// Directory verdicts are carried from one path to the next that shares its
// directories; each ignore file still judges every directory below it.
TEST(InventoryIntake, DirectoryRulesHoldAcrossSharedDirectories) {
    // Root "c/" would drop a/b/c, but a/.gitignore's "!c/" re-allows it. a/.gitignore's "d/" drops
    // a/b/d. The top-level d/v.py is kept because a/.gitignore only judges paths under a.
    const std::vector<std::string> paths{".gitignore", "a/.gitignore", "a/b/c/x.py", "a/b/d/y.py",
                                         "a/b/e/z.py", "a/c2/w.py",   "d/v.py"};
    auto files = accepted({files_of(paths), {{".gitignore", "c/\n"}, {"a/.gitignore", "d/\n!c/\n"}}});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "a/.gitignore", "a/b/c/x.py", "a/b/e/z.py",
                                                           "a/c2/w.py", "d/v.py"}));
}

// The expected result keeps only dist/app.js and src/env/app.py. build/lib.py goes with
// build/PKG-INFO, env/x.py with env/bin/activate and web/dist/x.js with web/dist/pyvenv.cfg.
TEST(InventoryIntake, PrunedDirectoriesAndTheirMarkers) {
    auto files = accepted({files_of({"node_modules/pkg/index.js", "a/.venv/x.py", "pkg.egg-info/PKG-INFO",
                                     "dist/app.js", "build/PKG-INFO", "build/lib.py", "env/bin/activate",
                                     "env/x.py", "src/env/app.py", "web/dist/pyvenv.cfg", "web/dist/x.js"})});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{"dist/app.js", "src/env/app.py"}));

    // A link is no marker.
    auto linked = accepted({{{"dist/app.js", 1, false}, {"dist/PKG-INFO", 1, true}}});
    EXPECT_EQ(kept_paths(*linked), (std::vector<std::string>{"dist/app.js"}));
}

TEST(InventoryIntake, DepthBoundsTheInventoryAndTheIgnoreFilesRead) {
    // With depth 1, a/b.py (one directory deep) is kept and a/b/c.py (two) is dropped.
    auto one = accepted({files_of({"a/b.py", "a/b/c.py", "top.py"}), {}, {}, 1});
    EXPECT_EQ(kept_paths(*one), (std::vector<std::string>{"a/b.py", "top.py"}));

    // With depth 0, only the root .gitignore is requested; a/.gitignore lies beyond the bound.
    auto zero = accepted({files_of({".gitignore", "a/.gitignore", "a/x.py"}), {}, {}, 0});
    EXPECT_EQ(file_set_requests(*zero), (std::vector<FileRequest>{{".gitignore", FileRequestReason::ignore_rules, 0}}));
}

TEST(InventoryIntake, UnusableIgnoreFiles) {
    // The text is the first line of an LFS pointer file.
    const std::string lfs = std::string("version https://git-lfs.github.com/spec/v1\n");
    struct Case {
        const char* name;
        std::uint64_t size;
        std::optional<std::string> content;
        std::vector<FileProblem> problems;
    };
    // All five cases keep both entries and mark content_omitted. Only the LFS pointer and invalid
    // UTF-8 report a problem; a file that is too large or absent is skipped silently.
    const Case cases[] = {
        {"size over the cap", 5000, "x", {}},
        {"absent content", 1, std::nullopt, {}},
        {"content over the cap", 1, std::string(1001, '#'), {}},
        {"lfs pointer", 1, lfs, {{".gitignore", "Git LFS pointer does not contain the file content"}}},
        {"not utf-8", 1, "caf\xE9\n", {{".gitignore", "ignore file is not valid UTF-8"}}},
    };
    for (const Case& c : cases) {
        auto files = accepted({{{".gitignore", c.size, false}, {"x.log", 1, false}}, {{".gitignore", c.content}}});
        EXPECT_EQ(files->problems, c.problems) << c.name;
        EXPECT_TRUE(files->content_omitted) << c.name;
        // An unusable ignore file is not requested again.
        EXPECT_FALSE(file_set_needs_ignore_rules(*files)) << c.name;
        EXPECT_EQ(files->inventory.size(), 2u) << c.name;
    }
}

TEST(InventoryIntake, RejectedLineKeepsTheOtherRules) {
    auto files = accepted({files_of({".gitignore", "a.log", "b.tmp", "c.py"}),
                           {{".gitignore", "# comment\n*.log\n[unclosed\n*.tmp"}}});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "c.py"}));
    ASSERT_EQ(files->problems.size(), 1u);
    EXPECT_EQ(files->problems[0].path, ".gitignore");
    EXPECT_TRUE(files->problems[0].message.starts_with("invalid ignore rule on line 3: "))
        << files->problems[0].message;
    EXPECT_TRUE(files->content_omitted);
}

// Rules that cost more than the call may spend: the file is named, the
// result is partial, and the rules it could no longer apply ignore nothing.
TEST(InventoryIntake, MatchingBudgetCutsHostileRules) {
    // Two hundred lines of a wildcard-heavy rule follow one plain "*.log".
    std::string rules = "*.log\n";
    for (int i = 0; i < 200; ++i) rules += "*g*o*l*.*\n";
    Intake intake{files_of({".gitignore", "a.log", "b.py", "c.log"}), {{".gitignore", rules}}};
    intake.max_file_bytes = rules.size();
    // With the default bounds, every rule applies and both .log files go.
    EXPECT_EQ(kept_paths(*accepted(intake)), (std::vector<std::string>{".gitignore", "b.py"}));
    intake.ignore_limits.match_work = 100;
    auto files = accepted(intake);
    // With match_work at 100, even the first line "*.log" ignores nothing, so every path is kept.
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "a.log", "b.py", "c.log"}));
    EXPECT_EQ(files->problems,
              (std::vector<FileProblem>{
                  {".gitignore", "ignore rules not all applied: the matching work allowed for one call is spent"}}));
    EXPECT_TRUE(files->content_omitted);
}

// Ignore files that take more memory than the call may spend: the one that
// does not fit and every later one holding a rule are named, the result is
// partial, and their rules ignore nothing; a bad line in a file that was
// cut is not reported.
TEST(InventoryIntake, RuleMemoryBudgetCutsLaterIgnoreFiles) {
    // The file holds a bad "[bad" line, "*.py" and one line of 20,000 bytes, which cannot fit a
    // budget of 10,000.
    const std::string big = "[bad\n*.py\n" + std::string(20'000, 'x') + "\n";
    Intake intake{files_of({".gitignore", "a/.gitignore", "a/b/.gitignore", "a/b/x.txt", "a/x.py", "c/.gitignore",
                            "x.log"}),
                  {{".gitignore", "*.log\n"}, {"a/.gitignore", big}, {"a/b/.gitignore", "*.txt\n"},
                   {"c/.gitignore", "# no rule\n"}}};
    intake.max_file_bytes = big.size();
    intake.ignore_limits.rule_memory = 10'000;
    // Root "*.log" fits and drops x.log. a/.gitignore does not fit, so a/x.py survives "*.py". The
    // later a/b/.gitignore is named too, and a/b/x.txt survives "*.txt". c/.gitignore holds only a
    // comment and is not named.
    auto files = accepted(intake);
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{".gitignore", "a/.gitignore", "a/b/.gitignore", "a/b/x.txt",
                                                            "a/x.py", "c/.gitignore"}));
    const std::string cut = "ignore rules not all applied: the memory allowed for the ignore rules of one call is spent";
    EXPECT_EQ(files->problems, (std::vector<FileProblem>{{"a/.gitignore", cut}, {"a/b/.gitignore", cut}}));
    EXPECT_TRUE(files->content_omitted);
}

}  // namespace
}  // namespace vossik

namespace vossik {
namespace {

// Deep paths are checked in one pass over their components; a filter that
// rebuilt or compared every prefix would take hours here.
TEST(InventoryIntake, DeepPathsAreFilteredInOnePass) {
    // 50,000 "env/" components make paths of 200,000 bytes and more.
    std::string deep;
    for (int i = 0; i < 50'000; ++i) deep += "env/";
    // "activat" is not a marker, so the top env directory is not pruned. The deep .gitignore still
    // drops its sibling x.py.
    auto files = accepted({files_of({deep + ".gitignore", deep + "x.py", deep + "y.py", "env/bin/activat"}),
                           {{deep + ".gitignore", "x.py\n"}}});
    EXPECT_EQ(kept_paths(*files), (std::vector<std::string>{"env/bin/activat", deep + ".gitignore", deep + "y.py"}));

    // bin/activate inside the deepest env directory prunes that directory, x.py included.
    auto marked = accepted({files_of({deep + "x.py", deep + "bin/activate"})});
    EXPECT_TRUE(kept_paths(*marked).empty());
}

}  // namespace
}  // namespace vossik
