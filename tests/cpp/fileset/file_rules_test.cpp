/*
 * Tests the fileset's per-file rules. `classify_file_request` gives a path its request reason and
 * priority, where the first matching rule wins. `is_source_file` decides by the text after the
 * last dot of the whole path, and `is_script_hint_name` matches known script file names.
 * `is_lfs_pointer` requires the complete version line at offset 0. `check_normalized_path` returns
 * an error message quoting the offending path with escapes.
 */
#include <gtest/gtest.h>

#include <string>

#include "fileset/detail/file_rules.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

namespace fd = fileset_detail;

TEST(ClassifyFileRequest, FirstMatchingRuleWins) {
    struct Case {
        const char* path;
        const char* reason;
        std::uint32_t priority;
    };
    // Priorities rise by class: ignore rules 0, manifests 10, runtime metadata 20, configuration
    // 30, script hints 40. Anything unmatched falls back to configuration at 30.
    const Case cases[] = {
        {".gitignore", "ignore rules", 0},
        {"a/b/.gitignore", "ignore rules", 0},
        {"setup.py", "application manifest", 10},  // a manifest name before the source test
        {"svc/pnpm-workspace.yaml", "application manifest", 10},
        {"requirements-dev.txt", "application manifest", 10},
        {"requirements.txt", "application manifest", 10},
        {"requirementstxt", "application configuration", 30},
        {"requirements.txt.bak", "application configuration", 30},
        {"svc/requirements/dev.txt", "application manifest", 10},
        {"requirements/dev.txt", "application configuration", 30},  // no "/" before the top directory
        {"web/.nvmrc", "runtime metadata", 20},
        {".tool-versions", "runtime metadata", 20},
        {"manage.py", "script discovery hint", 40},
        {"web/vite.config.ts", "script discovery hint", 40},
        {"README.md", "application configuration", 30},
    };
    for (const Case& c : cases) {
        const auto got = fd::classify_file_request(c.path);
        EXPECT_EQ(spelling(got.reason), c.reason) << c.path;
        EXPECT_EQ(got.priority, c.priority) << c.path;
    }
}

TEST(SourceFiles, ExtensionOfTheWholePath) {
    EXPECT_TRUE(fd::is_source_file("a/b.py"));
    EXPECT_TRUE(fd::is_source_file("x.cts"));
    EXPECT_TRUE(fd::is_source_file("py"));  // no dot: the whole path counts
    // The last dot here is followed by "py/file", which is not a source extension.
    EXPECT_FALSE(fd::is_source_file("dir.py/file"));
    // Extensions are matched case-sensitively.
    EXPECT_FALSE(fd::is_source_file("a.PY"));
    EXPECT_FALSE(fd::is_source_file("a.json"));
    EXPECT_TRUE(fd::is_script_hint_name("a/manage.py"));
    EXPECT_TRUE(fd::is_script_hint_name("next.config.mjs"));
    // "config.py" is an ordinary source name, not one of the script hint names.
    EXPECT_FALSE(fd::is_script_hint_name("config.py"));
}

TEST(LfsPointer, OnlyTheFullVersionLineCounts) {
    const std::string line = std::string("version https://git-lfs.github.com/spec/v1");
    // The full version line is 42 bytes, and it may be followed by a newline and more fields.
    ASSERT_EQ(line.size(), 42u);
    EXPECT_TRUE(fd::is_lfs_pointer(line));
    EXPECT_TRUE(fd::is_lfs_pointer(line + "\noid sha256:00\n"));
    // Both a 41-byte prefix and a leading space fail, because the line must match completely from
    // the first byte.
    EXPECT_FALSE(fd::is_lfs_pointer(line.substr(0, 41)));
    EXPECT_FALSE(fd::is_lfs_pointer(" " + line));
}

TEST(NormalizedPath, MessageQuotesThePath) {
    EXPECT_EQ(check_normalized_path("a/b.py"), std::nullopt);
    EXPECT_EQ(check_normalized_path(".gitignore"), std::nullopt);
    // "..b" is an ordinary component, so only exact "." or ".." components are rejected.
    EXPECT_EQ(check_normalized_path("a/..b/c"), std::nullopt);
    const std::string head = "file paths must be normalized repository-relative POSIX paths: ";
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"./a.py", "\"./a.py\""},
        {"/etc/passwd", "\"/etc/passwd\""},
        {"a//b", "\"a//b\""},
        {"a/", "\"a/\""},
        {"a/../b", "\"a/../b\""},
        {"a/.", "\"a/.\""},
        {"a\\b", "\"a\\\\b\""},
        {"..", "\"..\""},
        {std::string("\"q\"\t\r\n\0/..", 10), "\"\\\"q\\\"\\t\\r\\n\\0/..\""},
        {"\x7f/..", "\"\\u{7f}/..\""},
        {"\xE2\x80\x8B/..", "\"\\u{200b}/..\""},
        {"\xC3\xA9/..", "\"\xC3\xA9/..\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_normalized_path(c.path), head + c.shown) << c.path;
    }
}

}  // namespace
}  // namespace vossik
