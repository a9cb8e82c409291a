/*
 * Checks the discovery steps beneath directory analysis. These are which directories become Python
 * candidates, which candidate receives the entrypoint hint, the root-aware containment check
 * path_within_dir, the per-directory manifest scan and the setup.py framework-name scan. File sets
 * come from the shared inventory helper, and listed gives every path empty content so nothing is
 * left unprovided.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/python/analysis/python_analysis.h"
#include "inventory.h"

namespace vossik {
namespace {

using testing::inventory;
using Strings = std::vector<std::string>;

std::unique_ptr<FileSet> listed(const Strings& paths) {
    std::vector<testing::TestFile> list;
    for (const std::string& path : paths) list.push_back({path, ""});
    return inventory(list);
}

Strings directories(const std::vector<PythonCandidate>& candidates) {
    Strings out;
    for (const PythonCandidate& candidate : candidates) out.push_back(candidate.directory);
    return out;
}

TEST(PythonCandidates, WhichDirectoriesAreCandidates) {
    struct Case {
        Strings paths;
        Strings candidates;
    };
    // Results come back in byte order, so "a.b" sorts before "a/b" and "ab". A nested pyproject
    // directory stays a candidate (a/b under a), but other manifests under a pyproject directory
    // are dropped (a/b/c/Pipfile). A directory merely named pyproject.toml is no manifest, and
    // requirements-dev.txt alone makes no candidate.
    const Case cases[] = {
        // A root pyproject.toml covers only the root itself.
        {{"pyproject.toml", "backend/requirements.txt"}, {"", "backend"}},
        // Below any other pyproject.toml directory nothing else is a candidate.
        {{"services/api/pyproject.toml", "services/api/tools/setup.py", "services/apix/Pipfile"},
         {"services/api", "services/apix"}},
        {{"a/requirements.txt", "a/Pipfile", "a/setup.py", "b/requirements-dev.txt"}, {"a"}},
        {{"a/b/pyproject.toml", "a/pyproject.toml", "a.b/setup.py", "a/b/c/Pipfile", "ab/requirements.txt",
          "x/y/requirements.txt", "x/pyproject.toml/requirements.txt"},
         {"a", "a.b", "a/b", "ab", "x/pyproject.toml", "x/y"}},
        // Without manifests, any Python file makes the root the one candidate.
        {{"scripts/run.py"}, {""}},
        {{".py"}, {""}},
        {{"docs/readme.md", "py", "x.pyc"}, {}},
    };
    for (const Case& c : cases) {
        auto files = listed(c.paths);
        // Every case scans from "." with no application directory and no hint.
        EXPECT_EQ(directories(find_python_candidates(*files, std::nullopt, ".", std::nullopt)), c.candidates)
            << c.paths.front();
    }
}

TEST(PythonCandidates, EntrypointHintGoesWhereTheCallerPointed) {
    auto files = listed({"pyproject.toml", "apps/pyproject.toml", "apps/api/pyproject.toml",
                         "apps/api2/requirements.txt", "backend/requirements.txt"});
    const std::optional<std::string> hint = "main:app";
    struct Case {
        std::optional<std::string> application_dir;
        std::string scan_origin;
        Strings hinted;
    };
    // With an application directory, only the candidate equal to it gets the hint. "" means the
    // root whatever the origin, and an unknown directory gives none. Without one, every candidate
    // containing the scan origin gets it: origin apps/api hints apps and apps/api, but not the
    // root, which contains only itself, and not apps/api2.
    const Case cases[] = {
        {"backend", ".", {"backend"}},
        {"", "backend", {""}},
        {"nowhere", ".", {}},
        {std::nullopt, ".", {""}},
        {std::nullopt, "apps/api", {"apps", "apps/api"}},
    };
    for (const Case& c : cases) {
        Strings hinted;
        for (const PythonCandidate& candidate : find_python_candidates(*files, c.application_dir, c.scan_origin, hint)) {
            if (candidate.entrypoint_hint) {
                // A hinted candidate carries the caller's hint unchanged.
                EXPECT_EQ(candidate.entrypoint_hint, hint);
                hinted.push_back(candidate.directory);
            }
        }
        EXPECT_EQ(hinted, c.hinted) << c.scan_origin << " " << c.application_dir.value_or("(none)");
    }
    // Without a hint nobody gets one.
    for (const PythonCandidate& candidate : find_python_candidates(*files, std::nullopt, ".", std::nullopt))
        EXPECT_FALSE(candidate.entrypoint_hint);
}

// "" and "." both name the root, and containment goes by whole path components, so apps2 is not
// inside apps.
TEST(PathWithinDir, RootContainsOnlyItself) {
    EXPECT_TRUE(path_within_dir(".", ""));
    EXPECT_TRUE(path_within_dir("", "."));
    EXPECT_FALSE(path_within_dir("apps", ""));
    EXPECT_TRUE(path_within_dir("apps/api", "apps"));
    EXPECT_TRUE(path_within_dir("apps", "apps"));
    EXPECT_FALSE(path_within_dir("apps2", "apps"));
    EXPECT_FALSE(path_within_dir("apps", "apps/api"));
}

TEST(PythonManifests, ListsEveryKindSortedByPath) {
    auto files = inventory({
        {"app/pyproject.toml", ""},
        {"app/setup.py", ""},
        {"app/setup.cfg", ""},
        {"app/Pipfile", ""},
        {"app/requirements.txt", ""},
        {"app/requirements-dev.txt", ""},
        {"app/requirements.prod.txt", ""},
        {"app/requirements.in", ""},
        {"app/requirements/base.txt", ""},
        {"app/requirements/base/common.txt", ""},
        {"app/sub/requirements.txt", ""},
        {"app/b_tool.py", "print()\n  # /// script \r\n# ///\n"},
        {"app/a_tool.py", "# /// script\n"},
        {"app/plain.py", "import os\n"},
        {"app/marker.py", "#/// script\n"},
        {"app/sub/nested.py", "# /// script\n# ///\n"},
        {"app/unprovided.py", std::nullopt},
        {"other/requirements.txt", ""},
    });
    // Only the directory's own files count, plus files directly under its requirements/ folder;
    // requirements.in, requirements/base/common.txt and everything in app/sub are left out. A .py
    // file is an inline script when a line reads "# /// script", even with leading spaces, a
    // trailing space, CRLF or no closing line. "#/// script", plain code and a file without
    // content do not qualify.
    const PythonManifestScan scan = collect_python_manifests(*files, "app");
    // Paths sort by byte order, so uppercase Pipfile leads and requirements-dev.txt precedes
    // requirements.prod.txt and requirements.txt.
    EXPECT_EQ(scan.manifests, (std::vector<ManifestRef>{
                                  {"app/Pipfile", ManifestKind::pipfile},
                                  {"app/a_tool.py", ManifestKind::inline_script},
                                  {"app/b_tool.py", ManifestKind::inline_script},
                                  {"app/pyproject.toml", ManifestKind::pyproject},
                                  {"app/requirements-dev.txt", ManifestKind::requirements},
                                  {"app/requirements.prod.txt", ManifestKind::requirements},
                                  {"app/requirements.txt", ManifestKind::requirements},
                                  {"app/requirements/base.txt", ManifestKind::requirements},
                                  {"app/setup.cfg", ManifestKind::setup_cfg},
                                  {"app/setup.py", ManifestKind::setup_py},
                              }));
    EXPECT_EQ(scan.requirement_files, (Strings{"app/requirements-dev.txt", "app/requirements.prod.txt",
                                               "app/requirements.txt", "app/requirements/base.txt"}));
    EXPECT_EQ(scan.inline_scripts, (Strings{"app/a_tool.py", "app/b_tool.py"}));
    EXPECT_EQ(scan.pyproject_path, "app/pyproject.toml");
}

TEST(PythonManifests, RootDirectoryTakesOnlyItsOwnFiles) {
    auto files = inventory({{"tools/run.py", "# /// script\n# dependencies = []\n# ///\n"},
                            {"requirements/dev.txt", ""},
                            {"zz.py", "x = 1\n"}});
    // Root given as "" or "." behaves the same: its requirements/ folder is included, tools/run.py
    // is not, and zz.py has no script marker.
    for (const char* root : {"", "."}) {
        const PythonManifestScan scan = collect_python_manifests(*files, root);
        EXPECT_EQ(scan.manifests, (std::vector<ManifestRef>{{"requirements/dev.txt", ManifestKind::requirements}}));
        EXPECT_TRUE(scan.inline_scripts.empty());
        EXPECT_FALSE(scan.pyproject_path);
    }
}

TEST(SetupPy, FrameworkNamesBetweenQuotes) {
    // Names are lowercased, stripped of version specifiers and extras, get underscores turned into
    // hyphens and come back sorted. Only exact framework names count, so requests and
    // django-rest-framework are dropped.
    const std::pair<const char*, Strings> cases[] = {
        {"install_requires=['flask', \"Django>=4\", 'requests']", {"django", "flask"}},
        {"deps = [\"FastAPI[all]\", 'fastapi_slim']", {"fastapi", "fastapi-slim"}},
        {"name='django-rest-framework'", {}},
        // Pieces pair up naively: the text between two strings is a piece of
        // its own when the quotes are mixed, and the rest after a lone quote
        // is one too.
        {"a = 'x' + 'y'; b = \"flask", {"flask"}},
        {"'''flask'''", {"flask"}},
        {"", {}},
    };
    for (const auto& [text, names] : cases) EXPECT_EQ(scan_setup_py_framework_names(text), names) << text;
}

}  // namespace
}  // namespace vossik
