/*
 * Checks resolve_application_dir against a fixed inventory. The requested directory is normalised
 * relative to the scan origin, then either returned or refused with a VX500 or VX501 diagnostic.
 * The resolve helper folds both outcomes into one string and asserts that a refusal carries
 * neither a directory nor a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "pipeline/pipeline.h"

namespace vossik {
namespace {

// Each path is added to the inventory mapped to 1.
void add_files(FileSet& files, std::initializer_list<const char*> paths) {
    for (const char* path : paths) files.inventory.emplace(path, 1);
}

// The resolved directory, or the refusing code and message.
std::string resolve(std::string_view application_dir, std::string_view scan_origin, const FileSet& files) {
    const ResolvedApplicationDir resolved = resolve_application_dir(application_dir, scan_origin, files);
    if (resolved.diagnostic) {
        EXPECT_FALSE(resolved.directory);
        EXPECT_FALSE(resolved.diagnostic->path);
        return resolved.diagnostic->code + " " + resolved.diagnostic->message;
    }
    return "dir '" + resolved.directory.value_or("<none>") + "'";
}

TEST(ResolveApplicationDir, NormalisesRelativeToTheScanOrigin) {
    FileSet files;
    add_files(files, {"a/b/x.py", "b/y.py", "C:/z.py", "C:x/z.py", "file.py", "packages/api/src/main.py"});
    struct Case {
        const char* application_dir;
        const char* scan_origin;
        const char* expected;
    };
    // Backslashes become '/', "." and ".." steps are folded, and the result is joined to the scan
    // origin. A path that leaves the root, is absolute, or has a drive followed by a backslash
    // gives VX501. "C:" and "C:x" count as relative names. A path that names a file or nothing in
    // the inventory gives VX500. "a/b/x.py/.." resolving to "a/b" shows that folding happens
    // before existence is checked.
    const Case cases[] = {
        {"", ".", "dir ''"},
        {".", ".", "dir ''"},
        {"a/./b/", ".", "dir 'a/b'"},
        {"a\\b", ".", "dir 'a/b'"},
        {"a/../b", ".", "dir 'b'"},
        {"C:", ".", "dir 'C:'"},
        {"C:x", ".", "dir 'C:x'"},
        {"..", ".", "VX501 application_dir `..` escapes the scan root"},
        {"a/../..", ".", "VX501 application_dir `a/../..` escapes the scan root"},
        {"/x", ".", "VX501 application_dir `/x` escapes the scan root"},
        {"C:\\x", ".", "VX501 application_dir `C:\\x` escapes the scan root"},
        {".", "packages/api", "dir 'packages/api'"},
        {"src", "packages/api", "dir 'packages/api/src'"},
        {"..", "packages/api", "VX501 application_dir `..` escapes the scan root"},
        {"file.py", ".", "VX500 application_dir `file.py` does not exist"},
        {"missing", ".", "VX500 application_dir `missing` does not exist"},
        {"a/b/x.py/..", ".", "dir 'a/b'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c.application_dir, c.scan_origin, files), c.expected)
            << c.application_dir << " in " << c.scan_origin;
    }
}

// With no files even the root is reported as missing, so a directory exists only through files
// listed under it.
TEST(ResolveApplicationDir, EmptyInventoryHasNoRoot) {
    EXPECT_EQ(resolve(".", ".", FileSet{}), "VX500 application_dir `.` does not exist");
}

}  // namespace
}  // namespace vossik
