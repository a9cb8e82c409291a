/*
 * Tests discover_upload_root, which takes a scan root and climbs lexically to an enclosing uv or
 * Node workspace root that accepts the scan as a member. It reports the upload root as a relative
 * chain of "..", and the scan origin as the path back down from that root. Each test builds a tree
 * in a TempTree and compares results through climb_from, which reduces a result to a Climb pair.
 * The result "." and "." means nothing accepted the scan and it stays put. The last two tests
 * cover the helpers read_node_workspace_globs and manifest_prefixes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/upload_root.h"
#include "temp_tree.h"

namespace vossik {
namespace {

using testing::TempTree;

// The defaulted == lets EXPECT_EQ compare both fields at once.
struct Climb {
    std::string upload_root;
    std::string scan_origin;
    bool operator==(const Climb&) const = default;
};

// gtest uses this to print both fields when a Climb comparison fails.
std::ostream& operator<<(std::ostream& out, const Climb& climb) {
    return out << "(" << climb.upload_root << ", " << climb.scan_origin << ")";
}

// The result expected whenever no workspace accepts the scan root.
const Climb kStays{".", "."};

// The python and node flags choose which ecosystems' workspace files are consulted; both are on by
// default.
Climb climb_from(const std::filesystem::path& root, bool python = true, bool node = true) {
    const UploadRoot found = discover_upload_root(root, python, node);
    // On a stay, walk_root must be the caller's path exactly as given. Climbing cases check
    // walk_root on their own, as the test below does.
    if (found.upload_root == ".") EXPECT_EQ(found.walk_root, root);
    return {found.upload_root, found.scan_origin};
}

// A uv workspace with an excluded member and a directory no glob selects.
void write_uv_workspace(const TempTree& tree) {
    tree.write("pyproject.toml", "[tool.uv.workspace]\nmembers = [\"packages/*\"]\nexclude = [\"packages/legacy\"]\n");
    tree.write("packages/a/pyproject.toml", "[project]\nname = \"a\"\n");
    // No manifest sits at packages/a/src/app, so a scan there must climb past two plain
    // directories.
    tree.dir("packages/a/src/app");
    tree.write("packages/legacy/pyproject.toml", "[project]\nname = \"legacy\"\n");
    tree.dir("tools/x");
}

// Worked example: "packages//a/./src/" has three named levels (packages, a, src), so the upload
// root is "../../.." and the origin is "packages/a/src".
TEST(UploadRoot, UvMembersLexicalFormsAndRefusals) {
    TempTree tree;
    write_uv_workspace(tree);
    const struct {
        const char* root;
        Climb expected;
    } cases[] = {
        {"packages/a", {"../..", "packages/a"}},
        // The member is the prefix holding the manifest; the origin is the
        // whole way down.
        {"packages/a/src/app", {"../../../..", "packages/a/src/app"}},
        // Separators and "." are no levels.
        {"packages/a/", {"../..", "packages/a"}},
        {"packages//a/./src/", {"../../..", "packages/a/src"}},
        // A ".." is passed while climbing above it, never taken away.
        {"packages/../packages/a", {"../..", "packages/a"}},
        {"packages/a/src/..", kStays},
        {"packages/a/..", kStays},
        {"packages/legacy", kStays},
        {"tools/x", kStays},
        {"packages/missing", kStays},
        {"packages/a/pyproject.toml", kStays},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // The path is built as a string so trailing slashes, "//", "." and ".." reach
        // discover_upload_root exactly as the case spells them.
        const std::filesystem::path root = tree.root().string() + "/" + c.root;
        EXPECT_EQ(climb_from(root), c.expected);
    }
    // The walk starts at the workspace root, reached lexically.
    EXPECT_EQ(discover_upload_root(tree.path("packages/a/"), true, false).walk_root, tree.root());
    // With "packages/../packages/a", the two named levels are removed as text. That leaves
    // "<root>/packages/..", not a canonical path.
    EXPECT_EQ(discover_upload_root(tree.root().string() + "/packages/../packages/a", true, false).walk_root,
              tree.root().string() + "/packages/..");
    // Python not selected: the uv workspace is invisible.
    EXPECT_EQ(climb_from(tree.path("packages/a"), false, true), kStays);
}

TEST(UploadRoot, NearestWorkspaceRootDecidesAlone) {
    TempTree tree;
    write_uv_workspace(tree);
    // packages/a is a workspace root itself: a scan of it stays, and one
    // below it stops there, although W would accept.
    tree.write("packages/a/package.json", "{\"workspaces\": []}");
    EXPECT_EQ(climb_from(tree.path("packages/a")), kStays);
    EXPECT_EQ(climb_from(tree.path("packages/a/src")), kStays);
    // Without Node, packages/a is no workspace root.
    EXPECT_EQ(climb_from(tree.path("packages/a/src"), true, false), (Climb{"../../..", "packages/a/src"}));
}

// A uv workspace table with no members list still makes the root a workspace root. By itself it
// accepts nothing, so web stays.
TEST(UploadRoot, UvTableWithoutMembersStopsTheClimbUnlessNodeAccepts) {
    TempTree tree;
    tree.write("pyproject.toml", "[tool.uv.workspace]\nexclude = []\n");
    tree.write("web/package.json", "{}");
    tree.write("web/pyproject.toml", "[project]\nname = \"web\"\n");
    EXPECT_EQ(climb_from(tree.path("web")), kStays);
    // Once the root package.json lists web, Node accepts it, and the climb goes one level up.
    tree.write("package.json", "{\"workspaces\": [\"web\"]}");
    EXPECT_EQ(climb_from(tree.path("web")), (Climb{"..", "web"}));
    // Without Node, only the members-less uv table is left, so web stays again.
    EXPECT_EQ(climb_from(tree.path("web"), true, false), kStays);
}

TEST(UploadRoot, NodePatternsWithExclusions) {
    TempTree tree;
    tree.write("package.json", "{\"workspaces\": {\"packages\": [\"apps/*\", \"!apps/legacy\"]}}");
    tree.write("apps/web/package.json", "{}");
    tree.write("apps/legacy/package.json", "{}");
    tree.dir("apps/docs");
    EXPECT_EQ(climb_from(tree.path("apps/web")), (Climb{"../..", "apps/web"}));
    EXPECT_EQ(climb_from(tree.path("apps/legacy")), kStays);
    EXPECT_EQ(climb_from(tree.path("apps/docs")), kStays);
    // Without Node, nothing in this tree can accept the scan.
    EXPECT_EQ(climb_from(tree.path("apps/web"), true, false), kStays);
}

TEST(UploadRoot, EmptyPnpmWorkspaceStopsTheClimb) {
    TempTree tree;
    tree.write("pyproject.toml", "[tool.uv.workspace]\nmembers = [\"svc/*\"]\n");
    // An empty pnpm-workspace.yaml still makes svc a Node workspace root. Being nearer than the uv
    // root, it decides alone and accepts nothing, so svc/api stays.
    tree.write("svc/pnpm-workspace.yaml", "");
    tree.write("svc/api/pyproject.toml", "[project]\nname = \"api\"\n");
    tree.write("svc/api/package.json", "{}");
    EXPECT_EQ(climb_from(tree.path("svc/api")), kStays);
    EXPECT_EQ(climb_from(tree.path("svc/api"), true, false), (Climb{"../..", "svc/api"}));
}

// The member is the top-level "d", which holds a manifest. Every deeper "d" is a plain directory
// below it.
TEST(UploadRoot, SixteenLevelsAreClimbedAndNoMore) {
    TempTree tree;
    tree.write("pyproject.toml", "[tool.uv.workspace]\nmembers = [\"d\"]\n");
    tree.write("d/pyproject.toml", "[project]\nname = \"d\"\n");
    std::string rel = "d";
    std::string up = "..";
    // Both strings start at one level, and the loop adds 15 more: 16 "d" names and 16 "..". The
    // scan at rel climbs all 16, while rel + "/d" is 17 deep and stays.
    for (int level = 2; level <= 16; ++level) rel += "/d", up += "/..";
    tree.dir(rel + "/d");
    EXPECT_EQ(climb_from(tree.path(rel)), (Climb{up, rel}));
    EXPECT_EQ(climb_from(tree.path(rel + "/d")), kStays);
}

TEST(UploadRoot, UnusableAncestorFilesCountAsAbsent) {
    TempTree tree;
    tree.write("pyproject.toml", "[tool.uv.workspace]\nmembers = [\"mid/*\"]\n");
    tree.write("mid/app/pyproject.toml", "[project]\nname = \"app\"\n");
    tree.dir("mid/app/src");
    // Nothing at mid may block, stop or end the climb.
    tree.fifo("mid/pyproject.toml");
    tree.fifo("mid/package.json");
    tree.fifo("mid/pnpm-workspace.yaml");
    EXPECT_EQ(climb_from(tree.path("mid/app/src")), (Climb{"../../..", "mid/app/src"}));

    TempTree other;
    other.write("package.json", "{\"workspaces\": [\"*\"]}");
    // 2097150 spaces plus "{}" give a package.json of exactly 2097152 bytes. It is still read, so
    // a keeps a readable manifest.
    other.write("a/package.json", std::string(2097152 - 2, ' ') + "{}");
    other.dir("a/b");
    // A file of exactly the cap is read; one byte more and it is absent.
    other.write("a/pyproject.toml", "[tool.uv.workspace]\n" + std::string(2097152 - 20, '#'));
    EXPECT_EQ(climb_from(other.path("a/b")), kStays);
    // At 2097153 bytes the file is absent. The climb then reaches the root, whose "*" accepts a.
    other.write("a/pyproject.toml", "[tool.uv.workspace]\n" + std::string(2097152 - 19, '#'));
    EXPECT_EQ(climb_from(other.path("a/b")), (Climb{"../..", "a/b"}));
    // A byte order mark is no part of a manifest; invalid UTF-8 makes it absent.
    other.write("a/package.json", "\xEF\xBB\xBF{\"workspaces\": []}");
    // After the byte order mark, the file declares an empty workspaces list. That makes a a
    // workspace root that accepts nothing.
    EXPECT_EQ(climb_from(other.path("a/b")), kStays);
    other.write("a/package.json", "{\"workspaces\": [\"\xFF\"]}");
    // The invalid byte makes the whole file absent, so a is no workspace root and the root accepts
    // it again.
    EXPECT_EQ(climb_from(other.path("a/b")), (Climb{"../..", "a/b"}));
}

TEST(UploadRoot, OriginThatIsNotUtf8StaysPut) {
    TempTree tree;
    tree.write("package.json", "{\"workspaces\": [\"**\"]}");
    tree.write("a\xFF/package.json", "{}");
    tree.dir("a\xFF/src");
    // The root's "**" would match any directory. Because the origin's name holds a byte that is
    // not UTF-8, the scan stays.
    EXPECT_EQ(climb_from(tree.path("a\xFF/src")), kStays);
}

TEST(UploadRoot, UvMatchingIsBoundedAndReported) {
    // Long member globs against twelve long candidates spend the glob budget
    // before "z*", which would accept.
    TempTree tree;
    std::string members;
    // Each member pattern is 250000 'x' characters followed by its index 0 to 3.
    for (int i = 0; i < 4; ++i) members += "\"" + std::string(250000, 'x') + std::to_string(i) + "\", ";
    tree.write("pyproject.toml", "[tool.uv.workspace]\nmembers = [" + members + "\"z*\"]\n");
    std::string rel;
    for (int level = 0; level < 12; ++level) {
        rel += (rel.empty() ? "" : "/") + std::string(250, 'z');
        // A manifest at every level makes each of the twelve prefixes of 250 'z' characters a
        // candidate member.
        tree.write(rel + "/pyproject.toml", "[project]\nname = \"z\"\n");
    }
    const UploadRoot found = discover_upload_root(tree.path(rel), true, true);
    EXPECT_EQ((Climb{found.upload_root, found.scan_origin}), kStays);
    ASSERT_EQ(found.diagnostics.size(), 1u);
    EXPECT_EQ(found.diagnostics[0].code, "VX203");
    // Twelve ".." lead from the scan root up to the workspace root whose matching ran out of
    // budget.
    EXPECT_EQ(found.diagnostics[0].path, "../../../../../../../../../../../..");
    // The message quotes the patterns it reached, up to the one ending "x3", and counts the one
    // pattern never tried.
    EXPECT_NE(found.diagnostics[0].message.find("x3` and 1 more pattern(s)"), std::string::npos);
}

TEST(UploadRoot, MissingRootStaysPut) {
    TempTree tree;
    tree.write("package.json", "{\"workspaces\": [\"*\"]}");
    // A scan root that does not exist stays, even under a root whose "*" would accept it.
    EXPECT_EQ(climb_from(tree.path("gone")), kStays);
}

// The result merges package.json workspaces with pnpm-workspace.yaml packages, sorted and without
// duplicates. Non-string entries are skipped, so [b, 1, a, b] gives a and b once each. A string
// value or a non-object document adds nothing.
TEST(NodeWorkspaceGlobs, BothFilesMerged) {
    TempTree tree;
    using Globs = std::optional<std::vector<std::string>>;
    const struct {
        const char* package_json;
        Globs expected;
    } cases[] = {
        {"{\"workspaces\": [\"b\", 1, \"a\", \"b\"]}", Globs({"a", "b", "p/*"})},
        {"{\"workspaces\": {\"packages\": [\"x\"]}}", Globs({"p/*", "x"})},
        {"{\"workspaces\": \"x\"}", Globs({"p/*"})},
        {"{\"name\": \"x\"}", Globs({"p/*"})},
        {"[\"workspaces\"]", Globs({"p/*"})},
    };
    tree.write("pnpm-workspace.yaml", "packages:\n  - 'p/*'\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package_json);
        tree.write("package.json", c.package_json);
        EXPECT_EQ(read_node_workspace_globs(tree.root()), c.expected);
    }
    std::filesystem::remove(tree.path("pnpm-workspace.yaml"));
    // By now package.json holds the array document, with no workspaces key, and no pnpm file
    // exists. The result is nullopt, not an empty list.
    EXPECT_EQ(read_node_workspace_globs(tree.root()), std::nullopt);
    tree.write("package.json", "{\"workspaces\": 7}");
    // A workspaces key of the wrong type still yields an engaged, empty list.
    EXPECT_EQ(read_node_workspace_globs(tree.root()), Globs(std::vector<std::string>{}));
}

// manifest_prefixes returns the prefixes of the path that hold a regular file of that name,
// longest first. The directory at a/b and the FIFO at a/b/c/d do not count.
TEST(ManifestPrefixes, LongestFirstRegularFilesOnly) {
    TempTree tree;
    tree.write("a/pyproject.toml");
    tree.write("a/b/c/pyproject.toml");
    tree.dir("a/b/pyproject.toml");
    tree.fifo("a/b/c/d/pyproject.toml");
    EXPECT_EQ(manifest_prefixes(tree.root(), "a/b/c/d", "pyproject.toml"),
              (std::vector<std::string>{"a/b/c", "a"}));
    EXPECT_EQ(manifest_prefixes(tree.root(), "", "pyproject.toml"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vossik
