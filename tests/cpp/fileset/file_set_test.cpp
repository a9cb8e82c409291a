/*
 * Tests FileSet in inventory mode. There, a read of a listed path without content returns nullopt
 * and may queue a FileRequest, depending on the path's classification, `file_set_mark_wanted` and
 * script discovery. Contents supplied up front are checked against the byte cap, UTF-8 and LFS
 * rules. `file_set_requests` releases one batch: the lowest-priority class present, in path order,
 * limited by a per-class count and by the room left under `max_files`. The lookup helpers walk the
 * sorted inventory by directory, by name and by script pattern. File-system mode ignores the
 * inventory-only calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fileset/file_set.h"

namespace vossik {
namespace {

// Every path is listed with size 10 and no content, so any read of it can only queue a request.
std::unique_ptr<FileSet> inventory_set(const std::vector<std::string>& paths) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    for (const auto& path : paths) files->inventory.emplace(path, 10);
    return files;
}

std::vector<std::string> request_paths(const std::vector<FileRequest>& requests) {
    std::vector<std::string> paths;
    for (const auto& request : requests) paths.push_back(request.path);
    return paths;
}

ScriptPattern script_pattern(std::string_view text) {
    // Patterns without "/" are flagged to match by base name. `std::get` throws if the glob fails
    // to compile.
    return ScriptPattern{std::get<glob::Glob>(glob::compile_glob(text)), text.find('/') == std::string_view::npos};
}

TEST(InventoryRead, UnknownPathRecordsNothing) {
    // Only "a.py" is listed, so a read of pyproject.toml finds nothing: no request is queued and
    // no omission recorded.
    auto files = inventory_set({"a.py"});
    EXPECT_EQ(file_set_read(*files, "pyproject.toml"), std::nullopt);
    EXPECT_FALSE(file_set_is_requested(*files, "pyproject.toml"));
    EXPECT_TRUE(file_set_requests(*files).empty());
    EXPECT_FALSE(files->content_omitted);
}

TEST(InventoryRead, SourceFileIsRequestedOnlyWhenWanted) {
    auto files = inventory_set({"src/app.py"});
    // A plain source file is not requested on read until something marks it wanted.
    EXPECT_EQ(file_set_read(*files, "src/app.py"), std::nullopt);
    EXPECT_FALSE(file_set_is_requested(*files, "src/app.py"));

    file_set_mark_wanted(*files, "src/app.py");
    // Marking twice still yields one request. It carries the script-hint reason and priority 40.
    file_set_mark_wanted(*files, "src/app.py");
    EXPECT_EQ(file_set_read(*files, "src/app.py"), std::nullopt);
    EXPECT_TRUE(file_set_is_requested(*files, "src/app.py"));
    EXPECT_EQ(file_set_requests(*files),
              (std::vector<FileRequest>{{"src/app.py", FileRequestReason::script_discovery_hint, 40}}));
    EXPECT_FALSE(files->content_omitted);
}

TEST(InventoryRead, HintNamesAndManifestsAreRequested) {
    // Hint names and manifests are requested on their first read, with no marking needed.
    auto files = inventory_set({"manage.py", "setup.py", "web/vite.config.ts"});
    for (const char* path : {"manage.py", "setup.py", "web/vite.config.ts"}) {
        EXPECT_EQ(file_set_read(*files, path), std::nullopt);
        EXPECT_TRUE(file_set_is_requested(*files, path)) << path;
    }
    // A pending request is not replaced by a second read.
    file_set_mark_wanted(*files, "setup.py");
    file_set_read(*files, "setup.py");
    // Neither the later mark nor the second read changes the manifest request's reason or
    // priority.
    EXPECT_EQ(file_set_requests(*files), (std::vector<FileRequest>{{"setup.py", FileRequestReason::application_manifest, 10}}));
}

TEST(InventoryRead, ScriptPatternsCountOnlyWhileDiscoveryIsOn) {
    auto files = inventory_set({"svc/main.py"});
    // "main.py" has no slash, so it matches the base name of "svc/main.py", but only after
    // discovery is enabled.
    files->script_patterns.push_back(script_pattern("main.py"));
    file_set_read(*files, "svc/main.py");
    EXPECT_FALSE(file_set_is_requested(*files, "svc/main.py"));
    file_set_enable_script_discovery(*files);
    file_set_read(*files, "svc/main.py");
    EXPECT_TRUE(file_set_is_requested(*files, "svc/main.py"));
}

TEST(InventoryRead, ProvidedContentsAndTheirCaps) {
    const std::string lfs = std::string("version https://git-lfs.github.com/spec/v1\n");
    struct Case {
        std::string name;
        std::uint64_t size;
        std::optional<std::string> content;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain", 3, "abc", "abc"},
        {"size differs from content", 7, "abc", "abc"},
        {"content at the cap", 1, "12345678", "12345678"},
        {"content over the cap", 1, "123456789", std::nullopt},
        {"size over the cap", 9, "abc", std::nullopt},
        {"absent content", 1, std::nullopt, std::nullopt},
        {"lfs pointer", 1, lfs, std::nullopt},
        {"lfs line minus one byte", 1, lfs.substr(0, 41), lfs.substr(0, 41)},
        {"not utf-8", 1, std::string("\xC3\x28"), std::nullopt},
        // A leading byte order mark is dropped, counted in the cap all the same;
        // one further in stays.
        {"byte order mark", 1, "\xEF\xBB\xBF" "abc", "abc"},
        {"byte order mark twice", 1, "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"byte order mark over the cap", 1, "\xEF\xBB\xBF" "abcdef", std::nullopt},
    };
    for (const Case& c : cases) {
        auto files = inventory_set({});
        // The cap is 8 bytes, or 100 for the LFS cases so that the 42-byte line fits. So 8 bytes
        // of content pass, 9 fail, and a declared size of 9 fails even with 3 bytes of content.
        files->max_file_bytes = c.name.starts_with("lfs") ? 100 : 8;
        files->inventory.emplace("pyproject.toml", c.size);
        files->contents.emplace("pyproject.toml", c.content);
        EXPECT_EQ(file_set_read(*files, "pyproject.toml"), c.expected) << c.name;
        // `content_omitted` is set exactly when the read yields nothing.
        EXPECT_EQ(files->content_omitted, !c.expected) << c.name;
        EXPECT_FALSE(file_set_is_requested(*files, "pyproject.toml")) << c.name;
    }
}

TEST(Release, OnlyTheLowestPriorityClassInPathOrder) {
    // 70 directories each hold a manifest (priority 10) and a hint file (priority 40). Only the
    // manifest class is released, capped at 64, so the batch runs from p00 to p63.
    auto files = inventory_set({});
    for (int i = 0; i < 70; ++i) {
        // The zero padding keeps path order matching numeric order.
        const std::string dir = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        files->inventory.emplace(dir + "/package.json", 1);
        files->inventory.emplace(dir + "/manage.py", 1);
        file_set_read(*files, dir + "/manage.py");
        file_set_read(*files, dir + "/package.json");
    }
    const auto batch = file_set_requests(*files);
    ASSERT_EQ(batch.size(), 64u);
    EXPECT_EQ(batch.front(), (FileRequest{"p00/package.json", FileRequestReason::application_manifest, 10}));
    EXPECT_EQ(batch.back().path, "p63/package.json");
    // Releasing withdraws nothing.
    EXPECT_EQ(file_set_requests(*files), batch);
    // No ignore-rule files were read, so none are needed.
    EXPECT_FALSE(file_set_needs_ignore_rules(*files));
}

TEST(Release, ScriptHintClassIsCappedAtSixteen) {
    auto files = inventory_set({});
    // 30 hint files under a cap of 16: in path order, s10 through s25 are released.
    for (int i = 10; i < 40; ++i) {
        const std::string path = "s" + std::to_string(i) + ".config.js";
        files->inventory.emplace(path, 1);
        file_set_read(*files, path);
    }
    const auto batch = file_set_requests(*files);
    ASSERT_EQ(batch.size(), 16u);
    EXPECT_EQ(batch.front().path, "s10.config.js");
    EXPECT_EQ(batch.back().path, "s25.config.js");
}

TEST(Release, ProvidedContentsWithinDepthUseUpMaxFiles) {
    // `max_files` is 5. Provided contents count against it, and "deep/er/file" counts only when
    // there is no depth bound. Five provided files leave no room; three leave two slots (a, b);
    // three plus the deep file leave one slot (a).
    auto make = [](int provided, std::optional<std::uint64_t> max_depth) {
        auto files = inventory_set({"a.toml", "b.toml", "c.toml", "d.toml"});
        for (int i = 0; i < provided; ++i) files->contents.emplace("x" + std::to_string(i), std::nullopt);
        files->contents.emplace("deep/er/file", "x");  // counted only without a depth bound
        files->max_files = 5;
        files->max_depth = max_depth;
        for (const char* path : {"a.toml", "b.toml", "c.toml", "d.toml"}) file_set_read(*files, path);
        return files;
    };
    // With no room for a single request, the set records the omission instead of queueing.
    auto exhausted = make(5, 1);
    EXPECT_TRUE(file_set_requests(*exhausted).empty());
    EXPECT_TRUE(exhausted->content_omitted);

    auto room_for_two = make(3, 1);
    EXPECT_EQ(request_paths(file_set_requests(*room_for_two)), (std::vector<std::string>{"a.toml", "b.toml"}));
    EXPECT_FALSE(room_for_two->content_omitted);

    auto room_for_one = make(3, std::nullopt);
    EXPECT_EQ(request_paths(file_set_requests(*room_for_one)), (std::vector<std::string>{"a.toml"}));
}

TEST(Release, IgnoreRulesComeFirst) {
    // The ignore-rule request at priority 0 is released alone, ahead of the pending manifest.
    auto files = inventory_set({"pyproject.toml", "web/.gitignore"});
    file_set_read(*files, "pyproject.toml");
    file_set_read(*files, "web/.gitignore");
    EXPECT_TRUE(file_set_needs_ignore_rules(*files));
    EXPECT_EQ(file_set_requests(*files), (std::vector<FileRequest>{{"web/.gitignore", FileRequestReason::ignore_rules, 0}}));
}

TEST(Lookups, EntriesUnderAndFindByName) {
    auto files = inventory_set({"a/x", "a/b/y", "ab/x", "a.txt", "package.json", "b/package.json",
                                "a-b/package.json", "xpackage.json"});
    std::vector<std::string> under_a;
    // Only paths beneath "a/" count, so "ab/x" and "a.txt" are excluded, and results come back in
    // sorted order.
    for (const auto& [path, size] : file_set_entries_under(*files, "a")) under_a.emplace_back(path);
    EXPECT_EQ(under_a, (std::vector<std::string>{"a/b/y", "a/x"}));
    std::size_t all = 0;
    for ([[maybe_unused]] const auto& entry : file_set_entries_under(*files, "")) ++all;
    EXPECT_EQ(all, files->inventory.size());
    // "." is not treated as the root here, and a file path has nothing under it.
    EXPECT_TRUE(file_set_entries_under(*files, ".").empty());
    EXPECT_TRUE(file_set_entries_under(*files, "a/x").empty());

    // The result lists the directories holding an exact "package.json", with "" for the root;
    // "xpackage.json" does not match.
    EXPECT_EQ(file_set_find_by_name(*files, "package.json"), (std::vector<std::string>{"", "a-b", "b"}));
}

// Names holding bytes below "/" sort a subdirectory's files apart from the
// files beside it: each subdirectory is still visited once, with all of its
// entries, and the files directly in the directory are all seen.
TEST(Lookups, ChildrenStepOverSubdirectories) {
    // '-' and '.' sort before '/', so "a/b-c/x" and "a/b.py" fall between the entries of "a/b/".
    // Each directory is still reported once, with all of its entries.
    auto files = inventory_set({"a/b-c/x", "a/b.py", "a/b/x", "a/b/y/z", "a/b0", "a/c", "a-b/x", "a0", "ab/x"});
    std::vector<std::string> seen;
    file_set_for_each_child(
        *files, "a",
        [&](std::string_view path, std::string_view name) {
            seen.push_back("file " + std::string(path) + " " + std::string(name));
        },
        [&](std::string_view path, const InventorySlice& below) {
            std::string line = "dir " + std::string(path);
            for (const auto& [entry, size] : below) line += " " + std::string(entry);
            seen.push_back(line);
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"dir a/b-c a/b-c/x", "file a/b.py b.py", "dir a/b a/b/x a/b/y/z",
                                              "file a/b0 b0", "file a/c c"}));

    std::vector<std::string> at_root;
    file_set_for_each_child(
        *files, "", [&](std::string_view path, std::string_view) { at_root.emplace_back(path); },
        [&](std::string_view path, const InventorySlice&) { at_root.emplace_back(std::string(path) + "/"); });
    // "a-b/x" sorts before "a/...", so the "a-b" directory is visited first at the root.
    EXPECT_EQ(at_root, (std::vector<std::string>{"a-b/", "a/", "a0", "ab/"}));
}

TEST(Lookups, ScriptHintMatchesArePatternMajor) {
    // Results are grouped by pattern, in the order the patterns were added. The "*.txt" match is
    // dropped because it is not a source file.
    auto files = inventory_set({"app/main.py", "app/api/main.py", "app/server.py", "app/server.txt",
                                "other/main.py"});
    files->script_patterns.push_back(script_pattern("server.*"));
    files->script_patterns.push_back(script_pattern("*.txt"));  // not a source file
    files->script_patterns.push_back(script_pattern("**/main.py"));
    EXPECT_TRUE(file_set_script_hint_matches(*files, "app").empty());  // discovery is off
    file_set_enable_script_discovery(*files);
    EXPECT_EQ(file_set_script_hint_matches(*files, "app"),
              (std::vector<std::string>{"app/server.py", "app/api/main.py", "app/main.py"}));
    // "." covers the whole inventory: three matches under app plus "other/main.py".
    EXPECT_EQ(file_set_script_hint_matches(*files, ".").size(), 4u);
}

TEST(FileSystemMode, InventoryOnlyOperationsAreInert) {
    // A default FileSet is in file-system mode, so marking, enabling discovery and releasing
    // requests leave it unchanged.
    FileSet files;
    files.inventory.emplace("a.py", 1);
    file_set_mark_wanted(files, "a.py");
    file_set_enable_script_discovery(files);
    EXPECT_TRUE(files.wanted.empty());
    EXPECT_FALSE(files.script_discovery);
    EXPECT_FALSE(file_set_is_requested(files, "a.py"));
    EXPECT_FALSE(file_set_needs_ignore_rules(files));
    EXPECT_TRUE(file_set_requests(files).empty());
}

}  // namespace
}  // namespace vossik
