/*
 * Tests detect_workspace, which reports the top-level workspace of a repository and its kind, its
 * sorted members starting with ".", and VX400, VX401 and VX402 diagnostics. Its input is a FileSet
 * that OwnedInventory builds from an in-memory Tree, plus NodeFindings. summarise runs it and
 * flattens the result into strings, with describe rendering each diagnostic, so each case compares
 * plain values. The python and node flags gate which ecosystem is examined. uv results come from
 * the repository's root pyproject.toml; Node results come from the findings whose root is ".".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owned_inventory.h"
#include "pipeline/workspace_summary.h"

namespace vossik {
namespace {

using testing::OwnedInventory;
using testing::Tree;
using Texts = std::vector<std::string>;

Texts describe(const std::vector<Diagnostic>& diagnostics) {
    Texts found;
    // Each diagnostic becomes "code path message", with "-" when it has no path.
    for (const Diagnostic& d : diagnostics) found.push_back(d.code + " " + d.path.value_or("-") + " " + d.message);
    return found;
}

struct Summary {
    std::string kind;  // "-" without a workspace
    Texts members;
    Texts diagnostics;
};

// The defaults select Python only and pass no Node findings. Diagnostics are collected whether or
// not a workspace is found.
Summary summarise(Tree tree, bool python = true, bool node = false, NodeFindings findings = {}) {
    OwnedInventory repository(std::move(tree));
    WorkspaceSummary summary = detect_workspace(*repository.file_set, findings, python, node);
    Summary found{"-", {}, describe(summary.diagnostics)};
    if (summary.workspace) {
        // Every detected workspace must sit at the repository top.
        EXPECT_EQ(summary.workspace->path, ".");
        found.kind = spelling(summary.workspace->kind);
        found.members = summary.workspace->members;
    }
    return found;
}

std::string uv_root(const std::string& members, const std::string& exclude = "") {
    // members and exclude are TOML array literals inserted verbatim. The exclude line is written
    // only when it is non-empty.
    std::string text = "[project]\nname = 'root'\n[tool.uv.workspace]\nmembers = " + members + "\n";
    if (!exclude.empty()) text += "exclude = " + exclude + "\n";
    return text;
}

// A member manifest with no workspace table of its own.
const std::string kPlain = "[project]\nname = 'member'\n";

TEST(UvWorkspace, MembersAndTheirFaults) {
    struct Case {
        const char* title;
        Tree tree;
        Texts members;
        Texts diagnostics;
    };
    const std::vector<Case> cases{
        {"members with manifests",
         {{"pyproject.toml", uv_root("['packages/*']")}, {"packages/a/pyproject.toml", kPlain},
          {"packages/b/pyproject.toml", kPlain}, {"packages/b/src/x.py", ""}},
         {".", "packages/a", "packages/b"},
         {}},
        {"a directory without a manifest",
         {{"pyproject.toml", uv_root("['packages/*']")}, {"packages/a/pyproject.toml", kPlain},
          {"packages/c/README.md", ""}},
         {".", "packages/a"},
         {"VX400 . workspace member `packages/c` is missing a pyproject.toml"}},
        {"an excluded directory, and a glob whose only match is excluded",
         {{"pyproject.toml", uv_root("['packages/*', 'tools/*']", "['packages/c', 'tools/*']")},
          {"packages/a/pyproject.toml", kPlain}, {"packages/c/README.md", ""}, {"tools/x/pyproject.toml", kPlain}},
         {".", "packages/a"},
         {"VX402 . workspace members glob `tools/*` matched nothing"}},
        {"no match, a refused glob, and one written with ./",
         {{"pyproject.toml", uv_root("['libs/*', 'a**', './packages/*', '././packages/a']")},
          {"packages/a/pyproject.toml", kPlain}},
         {".", "packages/a"},
         {"VX402 . workspace members glob `libs/*` matched nothing",
          "VX402 . workspace members glob `a**` matched nothing"}},
        {"hidden directories are never members",
         {{"pyproject.toml", uv_root("['*', '*/*']")}, {".venv/lib/pyproject.toml", kPlain},
          {"app/.cache/pyproject.toml", kPlain}, {"app/pyproject.toml", kPlain}},
         {".", "app"},
         {"VX402 . workspace members glob `*/*` matched nothing"}},
        {"the top directory is no candidate",
         {{"pyproject.toml", uv_root("['.']")}, {"x.py", ""}},
         {"."},
         {"VX402 . workspace members glob `.` matched nothing"}},
        {"a nested workspace",
         {{"pyproject.toml", uv_root("['libs/*']")}, {"libs/inner/pyproject.toml", uv_root("[]")},
          {"libs/broken/pyproject.toml", "[tool.uv.workspace\n"}},
         {".", "libs/broken", "libs/inner"},
         {"VX401 libs/inner nested workspace: member declares its own [tool.uv.workspace]"}},
        {"directories that sort around their neighbours",
         {{"pyproject.toml", uv_root("['**']")}, {"a-b/pyproject.toml", kPlain}, {"a/b/c/x", ""},
          {"a/pyproject.toml", kPlain}, {"a/b/pyproject.toml", kPlain}, {"a.b/x", ""}},
         {".", "a", "a-b", "a/b"},
         {"VX400 . workspace member `a.b` is missing a pyproject.toml",
          "VX400 . workspace member `a/b/c` is missing a pyproject.toml"}},
        {"a workspace table without members", {{"pyproject.toml", "[tool.uv.workspace]\n"}}, {"."}, {}},
    };
    for (const Case& c : cases) {
        const Summary found = summarise(c.tree);
        EXPECT_EQ(found.kind, "uv") << c.title;
        EXPECT_EQ(found.members, c.members) << c.title;
        EXPECT_EQ(found.diagnostics, c.diagnostics) << c.title;
    }
}

TEST(UvWorkspace, NoWorkspace) {
    for (const Tree& tree : std::vector<Tree>{
             {{"pyproject.toml", "[project\n"}, {"a/pyproject.toml", kPlain}},  // not TOML: reported elsewhere
             {{"pyproject.toml", "[tool.uv]\ndev-dependencies = []\n"}},
             {{"pyproject.toml", std::nullopt}},  // still on its way
             {{"a/pyproject.toml", uv_root("['*']")}},
         }) {
        const Summary found = summarise(tree);
        EXPECT_EQ(found.kind, "-");
        EXPECT_TRUE(found.diagnostics.empty());
    }
    // Python not selected: the uv workspace is not looked for.
    EXPECT_EQ(summarise({{"pyproject.toml", uv_root("['a']")}}, false).kind, "-");
}

NodeFindings node_root(std::string root, Texts members, Texts unmatched, std::optional<PackageManager> manager) {
    NodeFindings findings;
    NodeWorkspaceRecord record;
    record.root = std::move(root);
    record.members = std::move(members);
    record.unmatched = std::move(unmatched);
    // When a manager is given, the decision always names pnpm-lock.yaml, whatever the manager.
    if (manager) record.package_manager = PackageManagerDecision{*manager, "pnpm-lock.yaml", std::nullopt, false};
    findings.workspaces.push_back(std::move(record));
    return findings;
}

TEST(NodeWorkspace, KindMembersAndUnmatchedPatterns) {
    const Tree none{{"package.json", "{}"}};
    // The kind is the package manager's spelling. The members are sorted, "." is added, and the ""
    // entry does not appear on its own. Unmatched patterns become VX402.
    Summary found = summarise(none, true, true, node_root(".", {"web", "api", ""}, {"docs/*"}, PackageManager::pnpm));
    EXPECT_EQ(found.kind, "pnpm");
    EXPECT_EQ(found.members, (Texts{".", "api", "web"}));
    EXPECT_EQ(found.diagnostics, Texts{"VX402 . workspace members glob `docs/*` matched nothing"});

    // Without a package manager decision, the kind is "node".
    EXPECT_EQ(summarise(none, true, true, node_root(".", {"web"}, {}, std::nullopt)).kind, "node");
    // Only the workspace at the top counts; Node not selected, none at all.
    EXPECT_EQ(summarise(none, true, true, node_root("apps", {"apps/web"}, {}, PackageManager::npm)).kind, "-");
    EXPECT_EQ(summarise(none, true, false, node_root(".", {"web"}, {}, PackageManager::npm)).kind, "-");

    const Tree uv{{"pyproject.toml", uv_root("['libs/*']")}, {"libs/core/pyproject.toml", kPlain}};
    // uv and Node together give "mixed", with members merged without duplicates.
    found = summarise(uv, true, true, node_root(".", {"web", "libs/core"}, {}, PackageManager::bun));
    EXPECT_EQ(found.kind, "mixed");
    EXPECT_EQ(found.members, (Texts{".", "libs/core", "web"}));
}

TEST(MemberGlob, LeadingDotSlashAndRefusals) {
    // Any number of leading "./" are skipped.
    EXPECT_TRUE(member_glob_matches("././packages/*", "packages/a"));
    // Matching ignores letter case.
    EXPECT_TRUE(member_glob_matches("PACKAGES/*", "packages/a"));
    // "*" does not cross "/".
    EXPECT_FALSE(member_glob_matches("packages/*", "packages/a/b"));
    EXPECT_FALSE(member_glob_matches(" packages/*", "packages/a"));  // no trimming
    EXPECT_FALSE(member_glob_matches("packages/a**", "packages/ab"));
}

}  // namespace
}  // namespace vossik
