// The FastAPI detector: declarations and their install path, the order of
// the entrypoint sources, the grading of a finding, and what it asks of the
// caller's inventory.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_tree.h"
#include "../python/inventory.h"
#include "ecosystems/python/frameworks/frameworks.h"
#include "ecosystems/python/manifest/pyproject.h"

// Each case names only the settings it changes; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vossik {
namespace {

using testing::inventory;
using testing::TestFile;
using Strings = std::vector<std::string>;

// Three module bodies: one binds a FastAPI instance at module level, one only returns it from a
// function, which the detector reports as a factory, and one creates only an APIRouter.
constexpr const char* kApp = "from fastapi import FastAPI\n\napp = FastAPI()\n";
constexpr const char* kFactory = "from fastapi import FastAPI\n\ndef create_app() -> FastAPI:\n    return FastAPI()\n";
constexpr const char* kRouter = "from fastapi import APIRouter\n\nrouter = APIRouter()\n";

// The raw text is set equal to the name, so evidence and messages quote the bare name. The group
// is the source the declaration came from, such as "project", "dev", "group:test" or
// "optional:web". The path defaults to the root pyproject.toml, which is where
// "dependency-declared pyproject.toml" evidence points.
DeclaredDep declaration(std::string name, std::string group, std::string path = "pyproject.toml") {
    DeclaredDep dep;
    dep.name = std::move(name);
    dep.raw = dep.name;
    dep.group = std::move(group);
    dep.source.path = std::move(path);
    return dep;
}

// Every input of the detector that a case may change. Fields left out of a designated initializer
// stay empty or nullopt, which means no declaration, no package manager, no hint and the root
// directory.
struct Setting {
    // Kept in (name, path) order, as the detector expects of its declarations.
    std::vector<DeclaredDep> declared;  // sorted by (name, path)
    std::optional<PackageManager> package_manager;
    std::optional<std::string> hint;
    std::optional<std::string> tool_entrypoint;
    std::string directory;
    // Set only when a setup.py was read; setup_py_frameworks then lists the framework names that
    // file mentions.
    std::optional<std::string> setup_py_path;
    Strings setup_py_frameworks;
};

// Builds a PythonDetectorContext from a Setting and runs the FastAPI analysis on the given files.
// A configured entrypoint reaches the detector only through a parsed pyproject, never as plain
// text.
FrameworkDetection detect(FileSet& files, const Setting& setting) {
    std::optional<PyProject> pyproject;
    if (setting.tool_entrypoint) {
        // The value is written between single quotes, so it is a TOML literal string and must not
        // itself contain a single quote.
        pyproject = parse_pyproject("[project]\nname = 'x'\n[tool.fastapi]\nentrypoint = '" + *setting.tool_entrypoint +
                                    "'\n")
                        .pyproject;
    }
    // The designators follow the member order of PythonDetectorContext, as C++20 requires. An
    // empty directory is shown as "." so that diagnostics for the root read "VX301 .".
    const PythonDetectorContext context{.setup_py_path = setting.setup_py_path,
                                        .setup_py_frameworks = setting.setup_py_frameworks,
                                        .file_set = files,
                                        .directory = setting.directory,
                                        .display_dir = setting.directory.empty() ? "." : setting.directory,
                                        .declared = setting.declared,
                                        .package_manager = setting.package_manager,
                                        .pyproject = std::move(pyproject),
                                        .entrypoint_hint = setting.hint};
    return analyze_fastapi_application(context);
}

// The same tree on disk, as `scan` sees it.
struct DiskTree {
    testing::TempTree tree;
    FileSet files;

    // Writes each file under a temporary root and records its path and size in the inventory, with
    // the set switched to file_system mode. Every TestFile passed here must carry content, because
    // content is dereferenced without a check.
    explicit DiskTree(const std::vector<TestFile>& list) {
        files.mode = FileSetMode::file_system;
        files.root = tree.root();
        for (const TestFile& file : list) {
            tree.write(file.path, *file.content);
            files.inventory.emplace(file.path, file.content->size());
        }
    }
};

// Turns each diagnostic into "code path", with "-" when it has no path, so whole lists compare in
// order; a root diagnostic reads "VX301 .".
Strings codes(const std::vector<Diagnostic>& diagnostics) {
    Strings found;
    for (const Diagnostic& diagnostic : diagnostics) found.push_back(diagnostic.code + " " + diagnostic.path.value_or("-"));
    return found;
}

// Describes only the first finding, as "target @import-root source" plus " factory" when it is
// one. For example, a hint naming a factory in main.py gives "main:create_app @. hint factory".
// Gives "none" when there is no finding or the finding has no entrypoint.
std::string entrypoint_of(const FrameworkDetection& detection) {
    if (detection.findings.empty() || !detection.findings[0].entrypoint) return "none";
    const Entrypoint& entrypoint = *detection.findings[0].entrypoint;
    return entrypoint.as_string + " @" + entrypoint.import_root + " " + std::string(spelling(entrypoint.source)) +
           (entrypoint.is_factory ? " factory" : "");
}

// Grading starts at high for a module-level app in the root main.py declared in an installable
// group. Each weak signal lowers it one step: a factory, an app found in pkg/main.py, or a
// declaration off the install path. No declaration at all always gives low. For example, a factory
// in the root main.py with an installable declaration is medium, and the same factory declared
// only in dev is low.
TEST(FastapiDetector, ConfidenceGrading) {
    const std::vector<TestFile> conventional_app{{"main.py", kApp}};
    const std::vector<TestFile> conventional_factory{{"main.py", kFactory}};
    // The app sits in pkg/main.py rather than in the root main.py; pkg/__init__.py is listed
    // empty.
    const std::vector<TestFile> candidate_app{{"pkg/__init__.py", ""}, {"pkg/main.py", kApp}};
    const std::vector<TestFile> candidate_factory{{"pkg/__init__.py", ""}, {"pkg/main.py", kFactory}};
    const std::vector<DeclaredDep> installable{declaration("fastapi", "project")};
    const std::vector<DeclaredDep> off_path{declaration("fastapi", "dev")};
    const std::vector<DeclaredDep> undeclared{};
    struct Case {
        const std::vector<TestFile>* files;
        const std::vector<DeclaredDep>* declared;
        const char* confidence;
    };
    // Weak signals: found away from the first conventional file; a factory.
    const std::vector<Case> cases{
        {&conventional_app, &installable, "high"},    {&conventional_app, &off_path, "medium"},
        {&conventional_app, &undeclared, "low"},      {&conventional_factory, &installable, "medium"},
        {&conventional_factory, &off_path, "low"},    {&conventional_factory, &undeclared, "low"},
        {&candidate_app, &installable, "medium"},     {&candidate_app, &off_path, "low"},
        {&candidate_app, &undeclared, "low"},         {&candidate_factory, &installable, "low"},
        {&candidate_factory, &off_path, "low"},       {&candidate_factory, &undeclared, "low"},
    };
    for (const Case& c : cases) {
        // The trace names the file holding the app and the declaring group, such as "pkg/main.py
        // dev", so a failing row can be found.
        SCOPED_TRACE(c.files->back().path + " " + (c.declared->empty() ? "undeclared" : c.declared->front().group));
        DiskTree disk(*c.files);
        // Under pip the "dev" group is off the install path, so it counts as a weak signal here.
        const FrameworkDetection detection = detect(disk.files, {.declared = *c.declared, .package_manager = PackageManager::pip});
        ASSERT_EQ(detection.findings.size(), 1u);
        EXPECT_EQ(spelling(detection.findings[0].confidence), c.confidence);
        // A declaration in any group, even off the install path, is enough to name the framework;
        // with no declaration a finding is still reported.
        EXPECT_EQ(detection.framework.has_value(), !c.declared->empty());
        EXPECT_EQ(spelling(detection.findings[0].entrypoint->source), "inferred");
    }
}

// An entrypoint named by a hint or by tool.fastapi is graded as if it were found in the first
// conventional file. So a hinted factory is medium, one step below high. A configured router is
// not a factory and stays high, but it gets a VX505 diagnostic on main.py. The same main.py holds
// both the factory and the router, so the two calls differ only in the value they name.
TEST(FastapiDetector, ExplicitValuesAreGradedLikeTheFirstConventionalFile) {
    auto files = inventory({{"main.py", std::string(kFactory) + kRouter}});
    const std::vector<DeclaredDep> installable{declaration("fastapi", "project")};
    const FrameworkDetection factory = detect(*files, {.declared = installable, .hint = "main:create_app"});
    EXPECT_EQ(entrypoint_of(factory), "main:create_app @. hint factory");
    EXPECT_EQ(spelling(factory.findings[0].confidence), "medium");
    EXPECT_EQ(codes(factory.findings[0].diagnostics), Strings{});

    const FrameworkDetection router = detect(*files, {.declared = installable, .tool_entrypoint = "main:router"});
    EXPECT_EQ(entrypoint_of(router), "main:router @. tool-fastapi");
    EXPECT_EQ(spelling(router.findings[0].confidence), "high");
    EXPECT_EQ(codes(router.findings[0].diagnostics), Strings{"VX505 main.py"});
}

// Under pip only the "project" group counts as installable. Under uv, "dev" and "group:dev" count
// too, but other uv groups, poetry dev groups and optional extras do not. Each declaration off the
// install path adds a VX301, and one VX307 for the directory follows them. A single installable
// declaration among several is enough to clear both. A fastapi-slim declaration counts as a
// FastAPI declaration.
TEST(FastapiDetector, DeclarationsOffTheInstallPath) {
    struct Case {
        const char* name;
        std::vector<DeclaredDep> declared;
        PackageManager package_manager;
        Strings diagnostics;
    };
    const std::vector<Case> cases{
        {"project", {declaration("fastapi", "project")}, PackageManager::pip, {}},
        {"dev under pip", {declaration("fastapi", "dev")}, PackageManager::pip, {"VX301 .", "VX307 ."}},
        {"dev under uv", {declaration("fastapi", "dev")}, PackageManager::uv, {}},
        {"dependency group dev under uv", {declaration("fastapi", "group:dev")}, PackageManager::uv, {}},
        {"another uv group", {declaration("fastapi", "group:test")}, PackageManager::uv, {"VX301 .", "VX307 ."}},
        {"poetry dev group", {declaration("fastapi", "poetry:group:dev")}, PackageManager::poetry, {"VX301 .", "VX307 ."}},
        {"an extra of the slim distribution", {declaration("fastapi-slim", "optional:web")}, PackageManager::uv,
         {"VX301 .", "VX307 ."}},
        {"one per declaration, one VX307",
         {declaration("fastapi", "group:requirements-dev.txt", "requirements-dev.txt"),
          declaration("fastapi-slim", "optional:web")},
         PackageManager::pip,
         {"VX301 .", "VX301 .", "VX307 ."}},
        {"one installable declaration is enough",
         {declaration("fastapi", "optional:all"), declaration("fastapi-slim", "project")}, PackageManager::pip, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // runtime_dependency_groups must agree with the diagnostics: it is true exactly in the
        // rows that produce none.
        EXPECT_EQ(runtime_dependency_groups(c.declared, c.package_manager), c.diagnostics.empty());
        auto files = inventory({{"main.py", kApp}});
        const FrameworkDetection detection = detect(*files, {.declared = c.declared, .package_manager = c.package_manager});
        EXPECT_EQ(detection.framework, "fastapi");
        EXPECT_EQ(codes(detection.diagnostics), c.diagnostics);
    }
    // With no declarations at all there is no runtime group, even under uv.
    EXPECT_FALSE(runtime_dependency_groups({}, PackageManager::uv));

    // In a subdirectory the VX307 path is the directory itself, "svc". The messages name the group
    // that was found and say that standard installers do not read it. The app in the conventional
    // main.py, with the declaration off the path, grades medium.
    auto files = inventory({{"svc/main.py", kApp}});
    const FrameworkDetection slim =
        detect(*files, {.declared = {declaration("fastapi-slim", "optional:web", "svc/pyproject.toml")},
                        .directory = "svc"});
    ASSERT_EQ(slim.diagnostics.size(), 2u);
    EXPECT_EQ(slim.diagnostics[0].message,
              "fastapi is declared only in `optional:web`, which is not on the evident install path");
    EXPECT_EQ(slim.diagnostics[1].message,
              "no installable dependency source for this application: fastapi is declared only in sources standard "
              "installers do not read");
    EXPECT_EQ(slim.diagnostics[1].path, "svc");
    EXPECT_EQ(spelling(slim.findings.at(0).confidence), "medium");
}

// Evidence is ordered: declarations first, then setup.py mentions of the FastAPI names (flask is
// dropped), then the conventional main.py. main.py binds no app, so the entrypoint comes from
// app.py, the finding's first evidence is app-instance, and app.py carries a VX111.
TEST(FastapiDetector, EvidenceInOrder) {
    auto files = inventory({{"main.py", "import os\n"}, {"app.py", kApp}, {"setup.py", "x"}});
    const FrameworkDetection detection =
        detect(*files, {.declared = {declaration("fastapi", "project"), declaration("fastapi-slim", "project")},
                        .setup_py_path = "setup.py",
                        .setup_py_frameworks = {"fastapi", "fastapi-slim", "flask"}});
    Strings kinds;
    for (const Evidence& evidence : detection.evidence) kinds.push_back(std::string(spelling(evidence.kind)) + " " + evidence.path);
    EXPECT_EQ(kinds, (Strings{"dependency-declared pyproject.toml", "dependency-declared pyproject.toml",
                              "marker-file setup.py", "marker-file setup.py", "filename-convention main.py"}));
    ASSERT_EQ(detection.findings.size(), 1u);
    EXPECT_EQ(entrypoint_of(detection), "app:app @. inferred");
    EXPECT_EQ(spelling(detection.findings[0].evidence.at(0).kind), "app-instance");
    EXPECT_EQ(codes(detection.findings[0].diagnostics), Strings{"VX111 app.py"});
}

// The precedence is hint, then tool.fastapi, then discovery. A hint without an attribute ("main")
// gives VX503, and the tool value is used instead. A hint and a tool value that both name missing
// attributes give one VX504 each, and discovery falls back to the root main.py ahead of
// api/server.py and svc.py. These diagnostics carry no path, so they read "-". Every row ends on a
// module-level app, so confidence is high throughout.
TEST(FastapiDetector, HintThenToolFastapiThenDiscovery) {
    const std::vector<TestFile> tree{{"main.py", kApp}, {"api/server.py", kApp}, {"svc.py", kApp}};
    const std::vector<DeclaredDep> declared{declaration("fastapi", "project")};
    struct Case {
        std::optional<std::string> hint;
        std::optional<std::string> tool;
        std::string entrypoint;
        Strings diagnostics;
    };
    const std::vector<Case> cases{
        // A valid hint wins; the configured value is not even checked.
        {"api.server:app", "nope", "api.server:app @. hint", {}},
        {"main", "svc:app", "svc:app @. tool-fastapi", {"VX503 -"}},
        {"main:missing", "svc:nope", "main:app @. inferred", {"VX504 -", "VX504 -"}},
        {std::nullopt, "svc:app", "svc:app @. tool-fastapi", {}},
        {std::nullopt, std::nullopt, "main:app @. inferred", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.value_or("-") + " " + c.tool.value_or("-"));
        auto files = inventory(tree);
        const FrameworkDetection detection =
            detect(*files, {.declared = declared, .hint = c.hint, .tool_entrypoint = c.tool});
        EXPECT_EQ(entrypoint_of(detection), c.entrypoint);
        EXPECT_EQ(codes(detection.diagnostics), c.diagnostics);
        EXPECT_EQ(spelling(detection.findings.at(0).confidence), "high");
    }
}

// main.py binds nothing and pkg/main.py only creates a router. With FastAPI declared, the result
// is one medium finding with no entrypoint and no evidence of its own, carrying VX103. The
// top-level VX104 reports that only a router was found.
TEST(FastapiDetector, NoApplicationObject) {
    const std::vector<TestFile> routers{{"main.py", "import os\n"}, {"pkg/__init__.py", ""}, {"pkg/routes.py", ""},
                                        {"pkg/main.py", kRouter}};
    auto declared_files = inventory(routers);
    const FrameworkDetection declared = detect(*declared_files, {.declared = {declaration("fastapi", "project")}});
    EXPECT_EQ(declared.framework, "fastapi");
    ASSERT_EQ(declared.findings.size(), 1u);
    EXPECT_EQ(spelling(declared.findings[0].confidence), "medium");
    EXPECT_FALSE(declared.findings[0].entrypoint);
    EXPECT_TRUE(declared.findings[0].evidence.empty());
    EXPECT_EQ(codes(declared.findings[0].diagnostics), Strings{"VX103 ."});
    EXPECT_EQ(declared.findings[0].diagnostics[0].message, "fastapi dependency declared but no app object found");
    EXPECT_EQ(codes(declared.diagnostics), Strings{"VX104 ."});
    // The top-level evidence is the declaration and then the filename-convention note for main.py.
    ASSERT_EQ(declared.evidence.size(), 2u);
    EXPECT_EQ(spelling(declared.evidence[1].kind), "filename-convention");
    EXPECT_EQ(declared.diagnostics[0].message, "APIRouter usage found but no FastAPI app (router-only)");

    // Without an app, a declaration only in dev under pip grades low and still raises the
    // install-path pair.
    auto plain_files = inventory({{"main.py", "import os\n"}});
    const FrameworkDetection plain =
        detect(*plain_files, {.declared = {declaration("fastapi", "dev")}, .package_manager = PackageManager::pip});
    EXPECT_EQ(spelling(plain.findings.at(0).confidence), "low");
    EXPECT_EQ(codes(plain.diagnostics), (Strings{"VX301 .", "VX307 ."}));

    // With nothing declared on disk there is no framework and no finding, but the router-only
    // VX104 is still reported.
    DiskTree disk(routers);
    const FrameworkDetection undeclared = detect(disk.files, {});
    EXPECT_FALSE(undeclared.framework);
    EXPECT_TRUE(undeclared.findings.empty());
    EXPECT_EQ(codes(undeclared.diagnostics), Strings{"VX104 ."});
    // A scan searches every application, so the note that main.py binds
    // no application object is kept even where FastAPI is not declared.
    ASSERT_EQ(undeclared.evidence.size(), 1u);
    EXPECT_EQ(spelling(undeclared.evidence[0].kind), "filename-convention");
    // On disk an app is found even with nothing declared, and main.py, which binds none, is still
    // noted.
    DiskTree found_disk(std::vector<TestFile>{{"main.py", "import os\n"}, {"app.py", kApp}});
    const FrameworkDetection found = detect(found_disk.files, {});
    EXPECT_EQ(entrypoint_of(found), "app:app @. inferred");
    ASSERT_EQ(found.evidence.size(), 1u);
    EXPECT_EQ(spelling(found.evidence[0].kind), "filename-convention");
}

// An inventory is searched only for an application that declares FastAPI
// or names its entrypoint; only then are script patterns followed.
TEST(FastapiDetector, InventoryModeAsksOnlyWhenFastapiIsInPlay) {
    // The first case reads nothing: with no declaration and no configured entrypoint the detector
    // does not search, so no file is refused and script discovery is not requested.
    auto undeclared = inventory({{"main.py", kApp}});
    // Any read would now refuse the file as too large and say so.
    undeclared->max_file_bytes = 1;
    const FrameworkDetection nothing = detect(*undeclared, {});
    EXPECT_FALSE(nothing.framework);
    EXPECT_TRUE(nothing.findings.empty());
    EXPECT_FALSE(undeclared->script_discovery);
    EXPECT_FALSE(undeclared->content_omitted) << "a Python source was read";

    auto configured = inventory({{"main.py", kApp}});
    // A configured entrypoint alone yields a low finding without naming the framework, and still
    // asks for no script discovery.
    const FrameworkDetection named = detect(*configured, {.tool_entrypoint = "main:app"});
    EXPECT_FALSE(named.framework);
    EXPECT_EQ(entrypoint_of(named), "main:app @. tool-fastapi");
    EXPECT_EQ(spelling(named.findings[0].confidence), "low");
    EXPECT_FALSE(configured->script_discovery);

    // Only a FastAPI declaration makes the detector set script_discovery on an inventory.
    auto declared = inventory({{"main.py", kApp}});
    EXPECT_EQ(entrypoint_of(detect(*declared, {.declared = {declaration("fastapi", "project")}})),
              "main:app @. inferred");
    EXPECT_TRUE(declared->script_discovery);

    // On disk the flag stays false even with FastAPI declared; it is set only in inventory mode.
    DiskTree disk(std::vector<TestFile>{{"main.py", kApp}});
    detect(disk.files, {.declared = {declaration("fastapi", "project")}});
    EXPECT_FALSE(disk.files.script_discovery);
}

}  // namespace
}  // namespace vossik
