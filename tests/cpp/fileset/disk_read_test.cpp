/*
 * Tests reading files from disk. `read_file_capped` accepts only regular files no larger than
 * kMaxDiskFileBytes. `open_beneath` resolves a relative path under a root and is run under both
 * strategies, so that a symlink is followed only when asked and never leads out of the root.
 * `file_set_read` in file-system mode refuses swapped, oversized or unusable files. Each refusal
 * also sets `content_omitted`.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fileset/detail/disk_read.h"
#include "fileset/file_set.h"
#include "temp_tree.h"

namespace vossik {
namespace {

namespace fs = std::filesystem;
namespace fd = fileset_detail;
using testing::TempTree;

// Chains the two detail steps the way a caller would: open the path relative to the root under the
// chosen strategy, then read it with the size cap. Tests see only the combined optional.
std::optional<std::string> read_beneath(const fs::path& root, std::string_view relative, bool follow,
                                        fd::BeneathStrategy strategy) {
    return fd::read_regular_file_capped(fd::open_beneath(root, relative, follow, strategy));
}

TEST(ReadFileCapped, CapIsInclusive) {
    TempTree tree;
    // The cap is inclusive: exactly kMaxDiskFileBytes is read and one byte more is refused. An
    // empty file yields an empty string, not nullopt.
    const auto at_cap = tree.write("at", std::string(kMaxDiskFileBytes, 'x'));
    const auto over_cap = tree.write("over", std::string(kMaxDiskFileBytes + 1, 'x'));
    EXPECT_EQ(read_file_capped(at_cap)->size(), kMaxDiskFileBytes);
    EXPECT_EQ(read_file_capped(over_cap), std::nullopt);
    EXPECT_EQ(read_file_capped(tree.write("empty", "")), std::string());
}

TEST(ReadFileCapped, ReadsPastASizeThatSaysNothing) {
    // Files of the process file system report a size of 0, yet have content:
    // a read stops early only at the size the file reported.
    const std::optional<std::string> status = read_file_capped("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(ReadFileCapped, OnlyRegularFiles) {
    TempTree tree;
    // The FIFO is named like an ignore-rules file, so its name alone would not stop a read.
    const auto fifo = tree.root() / ".gitignore";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_file_capped(fifo), std::nullopt);  // must not block waiting for a writer
    // A directory and a missing path are both refused.
    EXPECT_EQ(read_file_capped(tree.root()), std::nullopt);
    EXPECT_EQ(read_file_capped(tree.root() / "missing"), std::nullopt);
}

// Each TEST_P below runs once per BeneathStrategy, and every strategy must give identical answers.
class BeneathRoot : public ::testing::TestWithParam<fd::BeneathStrategy> {};

TEST_P(BeneathRoot, NoLinkIsFollowedUnlessAsked) {
    TempTree outside;
    TempTree tree;
    const auto secret = outside.write("secret", "outside");
    tree.write("dir/inner.txt", "inside");
    fs::create_symlink(secret, tree.root() / "to-outside");
    fs::create_symlink("dir/inner.txt", tree.root() / "to-inside");
    fs::create_symlink(outside.root(), tree.root() / "linked-dir");
    const auto strategy = GetParam();

    EXPECT_EQ(read_beneath(tree.root(), "dir/inner.txt", false, strategy), "inside");
    // Without follow, any link is refused, even one whose target stays inside the root. This
    // includes a link used as an intermediate directory.
    EXPECT_EQ(read_beneath(tree.root(), "to-inside", false, strategy), std::nullopt);
    EXPECT_EQ(read_beneath(tree.root(), "to-outside", false, strategy), std::nullopt);
    EXPECT_EQ(read_beneath(tree.root(), "linked-dir/secret", false, strategy), std::nullopt);

    // With follow, an in-root link resolves. Targets outside the root, through a file link or a
    // directory link, and a leading ".." are still refused.
    EXPECT_EQ(read_beneath(tree.root(), "to-inside", true, strategy), "inside");
    EXPECT_EQ(read_beneath(tree.root(), "to-outside", true, strategy), std::nullopt);
    EXPECT_EQ(read_beneath(tree.root(), "linked-dir/secret", true, strategy), std::nullopt);
    EXPECT_EQ(read_beneath(tree.root(), "../x", true, strategy), std::nullopt);
}

TEST_P(BeneathRoot, AbsoluteLinkInsideTheRootIsFollowed) {
    TempTree tree;
    const auto target = tree.write("dir/inner.txt", "inside");
    // `target` is an absolute path, yet it points inside the root, so following it is allowed.
    fs::create_symlink(target, tree.root() / "absolute");
    EXPECT_EQ(read_beneath(tree.root(), "absolute", true, GetParam()), "inside");
    EXPECT_EQ(read_beneath(tree.root(), "absolute", false, GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Strategies, BeneathRoot,
                         ::testing::Values(fd::BeneathStrategy::automatic, fd::BeneathStrategy::component_walk));

TEST(FileSystemRead, FileSwappedForALinkAfterTheWalk) {
    TempTree outside;
    TempTree tree;
    outside.write("pyproject.toml", "[project]\nname = \"stolen\"\n");
    tree.write("app/pyproject.toml", "[project]\n");
    FileSet files;
    files.root = tree.root();
    // The read goes through the walked inventory entry. The recorded size of 10 matches the
    // 10-byte content.
    files.inventory.emplace("app/pyproject.toml", 10);
    EXPECT_EQ(file_set_read(files, "app/pyproject.toml"), "[project]\n");

    // Replacing the directory after the walk makes the same inventory path lead outside through a
    // link. The read must then refuse and record the omission.
    fs::remove_all(tree.root() / "app");
    fs::create_symlink(outside.root(), tree.root() / "app");
    EXPECT_EQ(file_set_read(files, "app/pyproject.toml"), std::nullopt);
    EXPECT_TRUE(files.content_omitted);

    files.follow_symlinks = true;  // even then the read stays inside the root
    EXPECT_EQ(file_set_read(files, "app/pyproject.toml"), std::nullopt);
}

// The walk records no sizes: the cap applies to the file as it is read.
TEST(FileSystemRead, SizeCapAppliesToTheFileRead) {
    TempTree tree;
    // The inventory records size 0 for both files, so only the bytes actually read can trip the
    // cap.
    tree.write("grown.json", std::string(kMaxDiskFileBytes + 1, ' '));
    tree.write("ok.json", "{}");
    FileSet files;
    files.root = tree.root();
    files.inventory.emplace("grown.json", 0);
    files.inventory.emplace("ok.json", 0);
    EXPECT_EQ(file_set_read(files, "ok.json"), "{}");
    EXPECT_FALSE(files.content_omitted);
    EXPECT_EQ(file_set_read(files, "grown.json"), std::nullopt);
    EXPECT_TRUE(files.content_omitted);
}

TEST(FileSystemRead, UnusableFilesAreOmitted) {
    TempTree tree;
    // A lone high byte after ASCII is not valid UTF-8, so the file counts as unusable.
    tree.write("latin1.txt", "caf\xE9");
    // Content starting with the LFS version line is a pointer, not the real file.
    tree.write("lfs.bin", std::string("version https://git-lfs.github.com/spec/v1\nsize 1\n"));
    ASSERT_EQ(::mkfifo((tree.root() / "fifo.json").c_str(), 0600), 0);
    tree.write("locked.json", "{}");
    fs::permissions(tree.root() / "locked.json", fs::perms::none);
    // A process that may override permissions reads it all the same.
    const bool permissions_bind = !std::ifstream(tree.root() / "locked.json").is_open();
    // "vanished.json" is listed in the inventory but never written, so the read fails on a missing
    // file.
    for (const char* path : {"latin1.txt", "lfs.bin", "fifo.json", "locked.json", "vanished.json"}) {
        FileSet files;
        files.root = tree.root();
        files.inventory.emplace(path, 1);
        if (std::string_view(path) == "locked.json" && !permissions_bind) continue;
        EXPECT_EQ(file_set_read(files, path), std::nullopt) << path;
        EXPECT_TRUE(files.content_omitted) << path;
    }
}

}  // namespace
}  // namespace vossik
