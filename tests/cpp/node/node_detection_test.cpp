/*
 * Exercises detect_node_applications over small in-memory repositories. Each test builds a Tree of
 * paths and texts, wraps it in an OwnedInventory, runs detection on its file set and checks the
 * NodeFindings that come back. Helpers flatten the findings into lists of directories or "path:
 * message" strings, or look up one project by its directory. The tests pin down project order,
 * which files each project claims, version pins, workspace roots and patterns, reported problems,
 * and how a list of Python application directories narrows what is described.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ecosystems/node/node_detection.h"
#include "owned_inventory.h"

namespace vossik {
namespace {

using Texts = std::vector<std::string>;

using testing::OwnedInventory;
using testing::Tree;

// The findings view the inventory, so the repository stays with them.
struct Detected {
    // Members are built in declaration order, so the inventory exists before detection reads its
    // file set, and the findings are destroyed before it; swapping the two members would run
    // detection on an unbuilt inventory.
    explicit Detected(Tree tree)
        : repository(std::move(tree)), findings(detect_node_applications(*repository.file_set)) {}
    OwnedInventory repository;
    NodeFindings findings;
};

// Returned as a prvalue, so the pair is built in place in the caller and the inventory the
// findings view is never copied.
Detected detect(Tree tree) { return Detected(std::move(tree)); }

// Keeps the order detection produced, so comparing against an expected list also checks the
// project order.
Texts project_dirs(const NodeFindings& findings) {
    Texts dirs;
    for (const NodeProjectRecord& project : findings.projects) dirs.push_back(project.dir);
    return dirs;
}

// Joins path and message with ": " so one string comparison checks both the file blamed and the
// text.
Texts problems(const NodeFindings& findings) {
    Texts found;
    for (const NodeProblem& problem : findings.problems) found.push_back(problem.path + ": " + problem.message);
    return found;
}

// A linear search by directory; throwing instead of returning a reference to nothing turns a
// missing project into a failed test.
const NodeProjectRecord& project_at(const NodeFindings& findings, std::string_view dir) {
    for (const NodeProjectRecord& project : findings.projects) {
        if (project.dir == dir) return project;
    }
    throw std::runtime_error("no project at " + std::string(dir));
}

// A Python file and a lone lock file make no project, workspace or problem: a package.json is
// needed first.
TEST(NodeDetection, NothingWithoutNodeManifests) {
    const Detected detected = detect({{"app.py", "x"}, {"yarn.lock", ""}});
    const NodeFindings& findings = detected.findings;
    EXPECT_TRUE(findings.projects.empty() && findings.workspaces.empty() && findings.problems.empty());
}

TEST(NodeDetection, OneProjectPerPackageJsonInDirectoryOrder) {
    const Detected detected = detect({
        {"package.json", R"({"name": "root", "engines": {"node": ">=20"}})"},
        {"app/package.json", "{}"},
        {"-tools/package.json", "{}"},
        {"app/.nvmrc", "20\n"},
    });
    const NodeFindings& findings = detected.findings;
    // Order is bytewise: '-' is 0x2D and '.' is 0x2E, so "-tools" comes before the root ".", which
    // comes before "app".
    EXPECT_EQ(project_dirs(findings), (Texts{"-tools", ".", "app"}));
    const NodeProjectRecord& root = project_at(findings, ".");
    EXPECT_EQ(root.manifest_path, "package.json");
    EXPECT_EQ(root.package_json.name, "root");
    EXPECT_EQ(root.package_json.engines_node, ">=20");
    EXPECT_TRUE(root.package_json.valid);
    EXPECT_EQ(project_at(findings, "app").manifest_path, "app/package.json");
    // The pin belongs to the directory holding the .nvmrc, and its text "20\n" comes back without
    // the newline.
    EXPECT_EQ(project_at(findings, "app").version_pins, (std::vector<VersionPin>{{"app/.nvmrc", "20"}}));
}

TEST(NodeDetection, ConfigurationFilesOwnedPathsAndIndexHtml) {
    const Detected detected = detect({
        {"package.json", R"({"devDependencies": {"vite": "^5"}})"},
        {"index.html", "<html>"},
        {"vite.config.ts", ""},
        {"astro.config.mjs", ""},
        {"vite.config.json", ""},
        {"Astro.config.mjs", ""},
        {"foo.config.js", ""},
        {"src/main.ts", ""},
        {"src/tsconfig.json", ""},
        {"tools/lint.js", ""},
        {"web/pyproject.toml", ""},
        {"web/static/app.js", ""},
    });
    const NodeFindings& findings = detected.findings;
    const NodeProjectRecord& root = project_at(findings, ".");
    // Only a known stem with a JS or TS extension, cased exactly, counts: vite.config.json,
    // Astro.config.mjs and foo.config.js are left out, and the list comes sorted.
    EXPECT_EQ(Texts(root.config_files.begin(), root.config_files.end()), (Texts{"astro.config.mjs", "vite.config.ts"}));
    EXPECT_EQ(root.index_html, "index.html");
    EXPECT_TRUE(root.vite.standalone);
    // web/ holds a Python manifest and takes its files along.
    EXPECT_EQ(Texts(root.language.evidence.begin(), root.language.evidence.end()),
              (Texts{"Astro.config.mjs", "astro.config.mjs", "foo.config.js", "src/main.ts", "tools/lint.js",
                     "vite.config.ts"}));
}

// Every file name that means something to the detection is seen, whatever
// the quick test that passes over the other names of an inventory.
TEST(NodeDetection, EveryMeaningfulFileNameIsSeen) {
    // Each case adds web/package.json, so the single file under test is judged as part of a
    // project in web rather than at the root.
    const auto web_project = [](Tree tree) {
        tree.emplace("web/package.json", "{}");
        return detect(std::move(tree));
    };
    // One case per entry of kLockFiles, so a lock file added to the table is checked too; each
    // lock file alone must give its manager as the only candidate.
    for (const LockFile& lock : kLockFiles) {
        const Detected detected = web_project({{"web/" + std::string(lock.name), ""}});
        EXPECT_EQ(project_at(detected.findings, "web").package_manager.candidates,
                  std::vector<PackageManager>{lock.manager})
            << lock.name;
    }
    // Six stems times six extensions give 36 framework config names, plus the two project config
    // files, 38 names in all; each alone must be the project's only config file.
    Texts config_names{"tsconfig.json", "jsconfig.json"};
    for (const std::string_view stem : {"vite", "astro", "next", "nuxt", "remix", "svelte"}) {
        for (const std::string_view extension : {"js", "mjs", "cjs", "ts", "mts", "cts"}) {
            config_names.push_back(std::string(stem) + ".config." + std::string(extension));
        }
    }
    for (const std::string& name : config_names) {
        const Detected detected = web_project({{"web/" + name, ""}});
        const std::vector<std::string_view>& found = project_at(detected.findings, "web").config_files;
        EXPECT_EQ(Texts(found.begin(), found.end()), Texts{"web/" + name}) << name;
    }
    EXPECT_EQ(project_at(web_project({{"web/index.html", ""}}).findings, "web").index_html, "web/index.html");
    // The three pin files differ in format (.tool-versions names the tool first), yet each must
    // yield the bare version "20".
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {".nvmrc", "20\n"}, {".node-version", "20\n"}, {".tool-versions", "nodejs 20\n"}}) {
        const Detected detected = web_project({{"web/" + name, text}});
        EXPECT_EQ(project_at(detected.findings, "web").version_pins, (std::vector<VersionPin>{{"web/" + name, "20"}}))
            << name;
    }
    // A Python manifest below a project takes the files of its directory.
    for (const std::string name : {"pyproject.toml", "requirements.txt", "Pipfile", "setup.py", "manage.py"}) {
        // The nested api directory holds the Python manifest and claims a.ts, so only web/b.ts is
        // left as evidence for web, whichever of the five manifest names is used.
        const Detected detected = web_project({{"web/api/" + name, ""}, {"web/api/a.ts", ""}, {"web/b.ts", ""}});
        const NodeLanguageSummary& language = project_at(detected.findings, "web").language;
        EXPECT_EQ(Texts(language.evidence.begin(), language.evidence.end()), Texts{"web/b.ts"}) << name;
    }
}

// Each directory holding a manifest owns the files below it down to the
// next such directory, whatever the bytewise order of their paths ("a-b/"
// sorts between "a/" and "a/c/").
TEST(NodeDetection, FilesBelongToTheNearestManifestDirectory) {
    const Detected detected = detect({{"package.json", "{}"},
                                      {"r.ts", ""},
                                      {"a/package.json", "{}"},
                                      {"a/x.ts", ""},
                                      {"a/e.ts", ""},
                                      {"a-b/package.json", "{}"},
                                      {"a-b/y.ts", ""},
                                      {"a/c/pyproject.toml", ""},
                                      {"a/c/z.ts", ""},
                                      {"a/c/d/package.json", "{}"},
                                      {"a/c/d/w.ts", ""},
                                      {"a/c/d-e/v.ts", ""}});
    const auto sources = [&](std::string_view dir) {
        const NodeLanguageSummary& language = project_at(detected.findings, dir).language;
        return Texts(language.evidence.begin(), language.evidence.end());
    };
    // Traced: a/c holds a Python manifest, so it takes a/c/z.ts and also a/c/d-e/v.ts, which is
    // not below a/c/d; "a" keeps only a/e.ts and a/x.ts, sorted.
    EXPECT_EQ(sources("."), Texts{"r.ts"});
    EXPECT_EQ(sources("a"), (Texts{"a/e.ts", "a/x.ts"}));
    EXPECT_EQ(sources("a-b"), Texts{"a-b/y.ts"});
    EXPECT_EQ(sources("a/c/d"), Texts{"a/c/d/w.ts"});
}

// The stem must match exactly, in case, followed by ".config." and a JS or TS extension; a json
// extension, no extension, a longer word than "config" or a name shorter than the stem all fail.
TEST(NodeDetection, ConfigFileNames) {
    EXPECT_TRUE(is_config_file_name("next.config.mjs", "next"));
    EXPECT_TRUE(is_config_file_name("svelte.config.cts", "svelte"));
    EXPECT_FALSE(is_config_file_name("next.config.json", "next"));
    EXPECT_FALSE(is_config_file_name("next.config.", "next"));
    EXPECT_FALSE(is_config_file_name("Next.config.js", "next"));
    EXPECT_FALSE(is_config_file_name("next.configs.js", "next"));
    EXPECT_FALSE(is_config_file_name("nex", "next"));
}

TEST(NodeDetection, UnreadableAndPendingManifests) {
    // A file with no text is not yet available; invalid UTF-8 and a Git LFS pointer are both
    // unreadable and get the same problem.
    OwnedInventory repo({
        {"package.json", std::nullopt},
        {"pnpm-workspace.yaml", std::nullopt},
        {"bad/package.json", "\xff"},
        {"lfs/package.json", "version https://git-lfs.github.com/spe" "c/v1\noid sha256:00\nsize 1\n"},
    });
    FileSet& files = *repo.file_set;
    NodeFindings findings = detect_node_applications(files);
    // Files still on their way are not reported; their directories exist.
    EXPECT_EQ(problems(findings),
              (Texts{"bad/package.json: package.json is unavailable, too large, non-UTF-8, or unreadable",
                     "lfs/package.json: package.json is unavailable, too large, non-UTF-8, or unreadable"}));
    // The root's package.json has no text, yet its directory still forms a project, with a record
    // marked not valid.
    EXPECT_EQ(project_dirs(findings), (Texts{".", "bad", "lfs"}));
    EXPECT_FALSE(project_at(findings, ".").package_json.valid);
    ASSERT_EQ(findings.workspaces.size(), 1u);
    EXPECT_EQ(findings.workspaces[0].manifests, Texts{"pnpm-workspace.yaml"});
    // Detection marks the files it could not yet read as requested on the file set, which is why
    // the set is held here as a mutable reference rather than inside a const Detected.
    EXPECT_TRUE(file_set_is_requested(files, "package.json"));
    EXPECT_TRUE(file_set_is_requested(files, "pnpm-workspace.yaml"));
}

TEST(NodeDetection, WorkspaceRootsFromBothManifests) {
    const Detected detected = detect({
        {"package.json", R"({"packageManager": "pnpm@9.1.0", "workspaces": ["apps/*", "../up"]})"},
        {"pnpm-workspace.yaml", "packages:\n  - 'packages/*'\n  - '!packages/legacy'\n  - 'docs'\n"},
        {"apps/web/package.json", "{}"},
        {"packages/ui/package.json", "{}"},
        {"packages/legacy/package.json", "{}"},
        {"tools/pnpm-workspace.yaml", "packages: nope\n"},
    });
    const NodeFindings& findings = detected.findings;
    ASSERT_EQ(findings.workspaces.size(), 2u);
    const NodeWorkspaceRecord& root = findings.workspaces[0];
    EXPECT_EQ(root.root, ".");
    EXPECT_EQ(root.manifests, (Texts{"package.json", "pnpm-workspace.yaml"}));
    // Patterns of both manifests are listed together in bytewise order ('!' before '.' before
    // letters), keeping the escaping "../up" and the negation as written.
    EXPECT_EQ(root.patterns, (Texts{"!packages/legacy", "../up", "apps/*", "docs", "packages/*"}));
    // Members are directories with a package.json that a pattern matches and the negation does not
    // drop, so packages/legacy is left out; "docs" matches no such directory and goes to
    // unmatched.
    EXPECT_EQ(root.members, (Texts{"apps/web", "packages/ui"}));
    EXPECT_EQ(root.unmatched, Texts{"docs"});
    ASSERT_TRUE(root.package_manager);
    EXPECT_EQ(spelling(root.package_manager->manager), "pnpm");
    EXPECT_EQ(root.package_manager->version, "9.1.0");
    EXPECT_TRUE(root.has_package_json);

    // A pnpm-workspace.yaml alone makes a workspace root with no package.json beside it; its
    // malformed packages value gives no patterns but a problem naming the line.
    const NodeWorkspaceRecord& tools = findings.workspaces[1];
    EXPECT_EQ(tools.root, "tools");
    EXPECT_FALSE(tools.has_package_json);
    EXPECT_TRUE(tools.patterns.empty());
    // Pattern faults belong to the root's first manifest.
    EXPECT_EQ(problems(findings),
              (Texts{"package.json: invalid workspace glob `../up`: pattern escapes the workspace root",
                     "tools/pnpm-workspace.yaml: line 1: only a YAML list is supported after `packages:`"}));
    EXPECT_FALSE(findings.expansion_cut);
}


// Given the Python applications' directories, a project that makes no
// application and lies in none of them keeps its package.json only; the
// others are described whole, as without them.
TEST(NodeDetection, ProjectsThatCanJoinNoApplicationAreNotDescribed) {
    OwnedInventory repo({
        {"package.json", R"({"packageManager": "pnpm@9.1.0", "devDependencies": {"typescript": "5"}})"},
        {".nvmrc", "20\n"},
        {"tsconfig.json", "{}"},
        {"lib/package.json", R"({"dependencies": {"react": "18"}})"},
        {"lib/index.ts", ""},
        {"site/package.json", R"({"devDependencies": {"vite": "5"}})"},
        {"site/index.html", ""},
        {"site/main.ts", ""},
        {"web/package.json", R"({"dependencies": {"next": "15"}})"},
        {"web/page.tsx", ""},
    });
    const std::vector<std::string> python_dirs{"."};
    const NodeFindings whole = detect_node_applications(*repo.file_set);
    // The first run passes no directory list and describes every project in full; the second
    // passes the Python directories through a pointer.
    const NodeFindings scoped = detect_node_applications(*repo.file_set, &python_dirs);
    // The same projects are found either way; only how much is described about each may differ.
    ASSERT_EQ(project_dirs(scoped), project_dirs(whole));
    // The root, site and web keep their evidence, pins, manager candidates and technology evidence
    // identical to the unscoped run.
    for (const std::string_view dir : {".", "site", "web"}) {
        const NodeProjectRecord& full = project_at(whole, dir);
        const NodeProjectRecord& kept = project_at(scoped, dir);
        EXPECT_EQ(kept.language.evidence, full.language.evidence) << dir;
        EXPECT_EQ(kept.version_pins, full.version_pins) << dir;
        EXPECT_EQ(kept.package_manager.candidates, full.package_manager.candidates) << dir;
        ASSERT_EQ(kept.technologies.size(), full.technologies.size()) << dir;
        for (std::size_t i = 0; i < kept.technologies.size(); ++i) {
            EXPECT_EQ(kept.technologies[i].evidence, full.technologies[i].evidence) << dir;
        }
    }
    // Only lib is cut back: its technologies, evidence, pins and candidates are empty, while its
    // parsed package.json still holds the react dependency.
    const NodeProjectRecord& lib = project_at(scoped, "lib");
    EXPECT_FALSE(project_at(whole, "lib").technologies.empty());
    EXPECT_TRUE(lib.technologies.empty() && lib.language.evidence.empty() && lib.version_pins.empty() &&
                lib.package_manager.candidates.empty());
    EXPECT_EQ(lib.package_json.dependencies.size(), 1u);
}

}  // namespace
}  // namespace vossik
