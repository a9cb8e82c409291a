/*
 * Tests how Node project records and Python application records are assembled into applications.
 * Small builders make a Node record with one evidence text per declared technology and a Python
 * record fixed to the uv package manager. `assemble` moves the Node records into a `NodeFindings`
 * and passes them, with the Python records, to `assemble_applications`. The `describe`, `dirs` and
 * `codes_and_messages` helpers flatten results into strings, so each expectation reads as a list
 * of spelled-out texts. The cases cover evidence parsing, which projects become applications,
 * merging with Python, naming, dependency sets, text lifetime, diagnostics, Inertia detection and
 * output order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"

namespace vossik {
namespace {

using Texts = std::vector<std::string>;

// Renders each technology as "name kind role" through `spelling`, so expectations read like "vite
// build-tool primary".
Texts describe(const std::vector<Technology>& technologies) {
    Texts found;
    for (const Technology& t : technologies) {
        found.push_back(t.name + " " + std::string(spelling(t.kind)) + " " + std::string(spelling(t.role)));
    }
    return found;
}

Texts describe(const std::vector<Evidence>& list) {
    Texts found;
    for (const Evidence& e : list) found.push_back(std::string(spelling(e.kind)) + " " + e.path + " " + e.detail);
    return found;
}

Texts dirs(const std::vector<Application>& applications) {
    Texts found;
    for (const Application& application : applications) found.push_back(application.application_dir);
    return found;
}

// A diagnostic without a path prints "-" in its place, so the code, path and message always appear
// as three fields.
Texts codes_and_messages(const std::vector<Diagnostic>& diagnostics) {
    Texts found;
    for (const Diagnostic& d : diagnostics) found.push_back(d.code + " " + d.path.value_or("-") + " " + d.message);
    return found;
}

// A project as the detection would report it: technologies from the
// declarations ("name:kind" pairs with one evidence string each).
NodeProjectRecord project(std::string dir, std::vector<std::pair<std::string, std::string>> technologies,
                          bool standalone = false) {
    NodeProjectRecord built;
    built.dir = dir;
    // The manifest sits beside the project: "." gives "package.json" and "web" gives
    // "web/package.json".
    built.manifest_path = dir == "." ? "package.json" : dir + "/package.json";
    built.package_json.valid = true;
    for (const auto& [name, kind] : technologies) {
        // An unknown kind spelling leaves the optional empty, and `value()` then throws, failing
        // the test. Each technology's single evidence text, such as "dependencies:react@1", is
        // stored in the record's own `evidence_texts`.
        built.technologies.push_back({name, parse_spelling<NodeTechnologyKind>(kind).value(),
                                      {built.evidence_texts.keep("dependencies:" + name + "@1")}});
    }
    // Technologies are sorted by name, so indexes used by the tests follow that order. For
    // example, with nextjs and typescript, `technologies[1]` is typescript; with inertia and
    // react, `technologies[0]` is inertia.
    std::sort(built.technologies.begin(), built.technologies.end(),
              [](const NodeTechnology& a, const NodeTechnology& b) { return a.name < b.name; });
    built.vite.standalone = standalone;
    return built;
}

PythonAppRecord python(std::string dir, Texts frameworks, std::optional<std::string> name = std::nullopt) {
    PythonAppRecord built;
    built.application_dir = std::move(dir);
    built.technology_names = std::move(frameworks);
    built.name = std::move(name);
    // Every Python record carries a python dependency set managed by uv. The assembled application
    // lists this set after the Node one.
    built.dependencies.ecosystem = Ecosystem::python;
    built.dependencies.package_manager = PackageManager::uv;
    return built;
}

// Projects are moved in: their evidence views texts they own.
template <typename... Projects>
std::vector<Application> assemble(std::vector<PythonAppRecord> records, Projects&&... projects) {
    // The fold pushes the projects in argument order, moving each one so that its evidence texts
    // travel with it.
    NodeFindings findings;
    (findings.projects.push_back(std::move(projects)), ...);
    return assemble_applications(std::move(records), findings);
}

TEST(NodeEvidence, RulesInOrder) {
    // The strings are mapped in order, and the expectation shows that the first prefix decides.
    // "dependencies:config:x@1" is a declared dependency, not a config marker. Script and
    // dependency entries take the manifest path. "qualification:standalone" and "Procfile" become
    // marker files at the manifest, while "tsconfig.json" keeps its own path.
    const std::vector<std::string_view> strings{"config:web/vite.config.ts", "marker:web/index.html", "script:build",
                        "devDependencies:vite@^5.0.0", "optionalDependencies:a@1", "dependencies:next@14",
                        "dependency:typescript", "web/src/main.tsx", "qualification:standalone",
                        "tsconfig.json", "dependencies:config:x@1", "Procfile"};
    EXPECT_EQ(describe(build_evidence_list(strings, "web/package.json")),
              (Texts{"marker-file web/vite.config.ts config:web/vite.config.ts",
                     "marker-file web/index.html marker:web/index.html", "build-script web/package.json script:build",
                     "dependency-declared web/package.json devDependencies:vite@^5.0.0",
                     "dependency-declared web/package.json optionalDependencies:a@1",
                     "dependency-declared web/package.json dependencies:next@14",
                     "dependency-declared web/package.json dependency:typescript",
                     "marker-file web/src/main.tsx web/src/main.tsx",
                     "marker-file web/package.json qualification:standalone",
                     "marker-file tsconfig.json tsconfig.json",
                     "dependency-declared web/package.json dependencies:config:x@1",
                     "marker-file web/package.json Procfile"}));
}

TEST(NodeAssembly, WhichProjectsMakeApplications) {
    // React and TypeScript alone describe nothing deployable.
    EXPECT_TRUE(assemble({}, project(".", {{"react", "ui"}, {"typescript", "language"}})).empty());

    // Declared vite beside an index.html: a standalone Vite application.
    std::vector<Application> apps =
        assemble({}, project(".", {{"react", "ui"}, {"typescript", "language"}, {"vite", "build-tool"}}, true));
    // With no framework present, the standalone flag (the builder's third argument) is what turns
    // vite into the primary.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(describe(apps[0].technologies),
              (Texts{"vite build-tool primary", "typescript language supporting", "react ui-framework supporting"}));
    // A Node-only application carries Node details and no Python side.
    EXPECT_FALSE(apps[0].python);
    ASSERT_TRUE(apps[0].node);

    // A framework takes the lead from a standalone Vite.
    apps = assemble({}, project(".", {{"nextjs", "framework"}, {"vite", "build-tool"}}, true));
    EXPECT_EQ(describe(apps[0].technologies), (Texts{"nextjs framework primary", "vite build-tool supporting"}));

    // A uv workspace root without [project] is no application; the Next.js
    // project of the same directory is.
    PythonAppRecord uv_root = python(".", {"django"});
    // Marking the Python record as not an application leaves the directory to the Node project
    // alone.
    uv_root.is_application = false;
    apps = assemble({uv_root}, project(".", {{"nextjs", "framework"}}));
    EXPECT_EQ(describe(apps.at(0).technologies), Texts{"nextjs framework primary"});

    // The input name "solid-js" is reported as "solid", and the kind "ui" is spelled
    // "ui-framework" on the application.
    apps = assemble({}, project("app", {{"solid-js", "ui"}, {"solidstart", "framework"}}));
    EXPECT_EQ(describe(apps.at(0).technologies),
              (Texts{"solidstart framework primary", "solid ui-framework supporting"}));
}

TEST(NodeAssembly, JoiningAPythonApplication) {
    NodeProjectRecord web = project(".", {{"react", "ui"}, {"vite", "build-tool"}});
    web.package_json.name = "frontend";
    web.package_json.engines_node = ">=20";
    web.version_pins = {{".nvmrc", "20"}};
    // The pins are copied before `web` is moved into `assemble`, so the expectation below compares
    // against this copy.
    const std::vector<VersionPin> pins = web.version_pins;
    const std::vector<Application> apps = assemble({python(".", {"flask"}, "service")}, std::move(web));
    ASSERT_EQ(apps.size(), 1u);
    const Application& app = apps[0];
    // Both records share ".", so they merge into one application. Flask stays primary, and the
    // Node technologies, plus python as a language, become supporting.
    EXPECT_EQ(describe(app.technologies), (Texts{"flask framework primary", "vite build-tool supporting",
                                                 "python language supporting", "react ui-framework supporting"}));
    // The Python record's name wins here, because that side brings a primary technology.
    EXPECT_EQ(app.name, "service");
    // The Node dependency set comes first, then the Python one.
    ASSERT_EQ(app.dependencies.size(), 2u);
    EXPECT_EQ(app.dependencies[0].ecosystem, Ecosystem::node);
    EXPECT_EQ(app.dependencies[1].ecosystem, Ecosystem::python);
    EXPECT_EQ(app.node->requires_node, ">=20");
    EXPECT_EQ(app.node->version_pins, pins);
    ASSERT_TRUE(app.python);
    // The application's evidence is rebuilt from its technologies.
    EXPECT_EQ(describe(app.evidence), (Texts{"dependency-declared package.json dependencies:react@1",
                                             "dependency-declared package.json dependencies:vite@1"}));

    // Without a framework of its own the Python side survives through Astro,
    // and takes the project's name.
    NodeProjectRecord astro = project(".", {{"astro", "framework"}});
    astro.package_json.name = "site";
    const std::vector<Application> joined = assemble({python(".", {}, "pyname")}, std::move(astro));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].name, "site");
    EXPECT_EQ(describe(joined[0].technologies), (Texts{"astro framework primary", "python language supporting"}));
}

TEST(NodeAssembly, NameRule) {
    struct Case {
        const char* title;
        std::optional<std::string> python_name;
        Texts python_frameworks;
        bool node_framework;
        std::optional<std::string> expected;
    };
    // Each case tests `merge_node_project` naming. An unnamed target takes "pkg". A target with a
    // primary keeps its name. A target without a primary is renamed only when the Node project
    // brings a framework (nuxt rather than vue).
    const std::vector<Case> cases{
        {"no name yet", std::nullopt, {"django"}, false, "pkg"},
        {"a primary keeps its name", "py", {"django"}, true, "py"},
        {"no primary, a framework renames", "py", {}, true, "pkg"},
        {"no primary, no framework keeps", "py", {}, false, "py"},
    };
    for (const Case& c : cases) {
        Application target;
        target.application_dir = ".";
        target.name = c.python_name;
        // Only whether the list is empty matters: a non-empty list adds a django primary to the
        // target.
        if (!c.python_frameworks.empty()) target.technologies.push_back(
                {"django", TechnologyKind::framework, TechnologyRole::primary, Confidence::high, {}});
        std::vector<Application> list{target};
        NodeProjectRecord p =
            project(".", {{c.node_framework ? "nuxt" : "vue", c.node_framework ? "framework" : "ui"}});
        p.package_json.name = "pkg";
        // The pointer must refer into `list`, the same vector being merged into.
        merge_node_project(list, &list[0], p);
        EXPECT_EQ(list[0].name, c.expected) << c.title;
    }
}

TEST(NodeAssembly, DependencySetAndBuildScript) {
    NodeProjectRecord web = project("web", {{"nextjs", "framework"}});
    // Dependency names keep their case: "React" is not folded to lower case.
    web.package_json.dependencies = {{"React", "^18.2.0"}, {"next", "14"}};
    web.package_json.dev_dependencies = {{"eslint", "9"}};
    web.package_json.optional_dependencies = {{"fsevents", "2"}};
    // Only the exact script name "build" counts. "Build" and "build:prod" are ignored, so one
    // build script is expected.
    web.package_json.scripts = {{"build", "NODE_ENV=production next build"}, {"Build", "x"}, {"build:prod", "y"}};
    web.package_manager.decided = PackageManagerDecision{PackageManager::pnpm, "pnpm-lock.yaml", "9.1.0", false};
    web.package_manager.candidates = {PackageManager::pnpm};
    const std::vector<Application> apps = assemble({}, std::move(web));
    const Application& app = apps.at(0);
    ASSERT_EQ(app.dependencies.size(), 1u);
    const DependencySet& set = app.dependencies[0];
    EXPECT_EQ(set.package_manager, PackageManager::pnpm);
    EXPECT_EQ(set.package_manager_version, "9.1.0");
    EXPECT_EQ(set.manifests, (std::vector<ManifestRef>{{"web/package.json", ManifestKind::package_json}}));
    Texts declared;
    for (const DeclaredDep& dep : set.declared) {
        declared.push_back(dep.group + " " + dep.name + " " + dep.raw + " " + dep.specifier + " " + dep.source.path);
    }
    // Declarations come out grouped as dependencies, then devDependencies, then
    // optionalDependencies. Each raw text is "name@specifier", as in "next@14".
    EXPECT_EQ(declared, (Texts{"dependencies React React@^18.2.0 ^18.2.0 web/package.json",
                               "dependencies next next@14 14 web/package.json",
                               "devDependencies eslint eslint@9 9 web/package.json",
                               "optionalDependencies fsevents fsevents@2 2 web/package.json"}));
    ASSERT_EQ(app.build_scripts.size(), 1u);
    EXPECT_EQ(app.build_scripts[0].command, "NODE_ENV=production next build");
    EXPECT_FALSE(app.build_scripts[0].argv);
    EXPECT_EQ(app.build_scripts[0].package_manager, PackageManager::pnpm);
    EXPECT_EQ(app.build_scripts[0].source.path, "web/package.json");

    // Nothing declared, no build script: still one (empty) Node set.
    const std::vector<Application> bare = assemble({}, project("x", {{"remix", "framework"}}));
    ASSERT_EQ(bare.at(0).dependencies.size(), 1u);
    EXPECT_TRUE(bare[0].dependencies[0].declared.empty());
    EXPECT_FALSE(bare[0].dependencies[0].package_manager);
    EXPECT_TRUE(bare[0].build_scripts.empty());
}

// Within an application most texts hold no reference of their own (its
// evidence list borrows from its technologies, a record's path from its
// detail, a declaration's name from its raw text). Copies, as the Python
// getters make them, must own theirs: the sanitizer build fails on a copy
// read after the application that it came from is gone.
TEST(NodeAssembly, CopiesOfAnApplicationsTextsOutliveIt) {
    NodeProjectRecord web = project("apps/storefront-web", {{"nextjs", "framework"}, {"typescript", "language"}});
    // Index 1 is typescript after the builder's sort by name. Its evidence is replaced by a marker
    // path and a dependency string, both kept in the record.
    web.technologies[1].evidence = {web.evidence_texts.keep("apps/storefront-web/src/checkout/page.tsx"),
                                    web.evidence_texts.keep("dependency:typescript")};
    web.package_json.dependencies = {{"@storefront/design-system", "workspace:*"}};
    std::vector<Application> apps = assemble({}, std::move(web));
    ASSERT_EQ(apps.size(), 1u);
    // These are copies taken while the application exists. `apps.clear()` below destroys the
    // originals, so every later read shows whether the copies own their text.
    const std::vector<Evidence> evidence = apps[0].evidence;
    const SharedText source = apps[0].technologies.at(1).evidence.at(0).path;
    const DeclaredDep& declared = apps[0].dependencies.at(0).declared.at(0);
    const Texts names{declared.name.str(), declared.specifier.str(), declared.group.str()};
    const SharedText name = declared.name;
    const SharedText specifier = declared.specifier;
    const SharedText group = declared.group;
    apps.clear();

    // The expected list puts typescript's dependency entry ahead of its marker file, although the
    // marker file was kept first.
    EXPECT_EQ(describe(evidence),
              (Texts{"dependency-declared apps/storefront-web/package.json dependencies:nextjs@1",
                     "dependency-declared apps/storefront-web/package.json dependency:typescript",
                     "marker-file apps/storefront-web/src/checkout/page.tsx apps/storefront-web/src/checkout/page.tsx"}));
    EXPECT_EQ(source, "apps/storefront-web/src/checkout/page.tsx");
    EXPECT_EQ((Texts{name.str(), specifier.str(), group.str()}), names);
}

TEST(NodeAssembly, AmbiguousManagerAndSeveralPrimaries) {
    NodeProjectRecord next = project(".", {{"nextjs", "framework"}});
    next.package_manager.candidates = {PackageManager::npm, PackageManager::yarn};
    std::vector<Application> apps = assemble({python(".", {"django"})}, std::move(next));
    // Both records in "." contribute a primary, giving VX101 with the names listed. Two package
    // manager candidates give VX308 with the path ".".
    EXPECT_EQ(codes_and_messages(apps.at(0).diagnostics),
              (Texts{"VX101 . multiple primary technologies detected in one application: django, nextjs",
                     "VX308 . Node package manager is ambiguous: npm, yarn"}));

    // A project that neither joins nor makes an application reports nothing,
    // and an application dropped for lack of a primary takes its VX308 along.
    NodeProjectRecord lone = project("lib", {{"react", "ui"}});
    lone.package_manager.candidates = {PackageManager::npm, PackageManager::yarn};
    NodeProjectRecord beside = project("tools", {{"react", "ui"}});
    beside.package_manager.candidates = {PackageManager::npm, PackageManager::yarn};
    // "lib" has no framework and no Python neighbour, so it is dropped. "tools" joins a Python
    // record without frameworks, finds no primary and is dropped. Their VX308 reports leave with
    // them, so the result is empty.
    apps = assemble({python("tools", {})}, std::move(lone), std::move(beside));
    EXPECT_TRUE(apps.empty());
}

TEST(NodeAssembly, CrossInertia) {
    PythonAppRecord django = python(".", {"django"});
    DeclaredDep cross;
    cross.name = "cross-inertia";
    cross.raw = "cross-inertia>=0.1";
    cross.group = "project";
    // This span is expected to reappear unchanged on the Python-side evidence of the Inertia
    // technology.
    cross.source = {"pyproject.toml", Span{4, 5, 4, 25}};
    django.dependencies.declared = {cross};
    const auto web = [] {
        NodeProjectRecord built = project(".", {{"inertia", "integration"}, {"react", "ui"}});
        // `technologies[0]` is inertia after the sort by name. Its evidence is replaced so that
        // the Node-side detail names the Inertia React package.
        built.technologies[0].evidence = {"dependencies:@inertiajs/react@1"};
        built.inertia.any = true;
        return built;
    };

    std::vector<Application> apps = assemble({django}, web());
    const Application& app = apps.at(0);
    EXPECT_EQ(describe(app.technologies), (Texts{"django framework primary", "cross-inertia integration supporting",
                                                 "python language supporting", "react ui-framework supporting"}));
    // The cross-inertia technology gathers evidence from both ecosystems. The Python detail is
    // "raw in `group`".
    EXPECT_EQ(describe(app.technologies[1].evidence),
              (Texts{"dependency-declared package.json dependencies:@inertiajs/react@1",
                     "dependency-declared pyproject.toml cross-inertia>=0.1 in `project`"}));
    EXPECT_EQ(app.technologies[1].evidence[1].span, (Span{4, 5, 4, 25}));

    // Without the Python declaration no Inertia technology at all.
    apps = assemble({python(".", {"django"})}, web());
    EXPECT_EQ(describe(apps.at(0).technologies),
              (Texts{"django framework primary", "python language supporting", "react ui-framework supporting"}));
}

TEST(NodeAssembly, ApplicationsSortedByDirectory) {
    const std::vector<Application> apps =
        assemble({python("web", {"flask"})}, project("api", {{"nuxt", "framework"}}),
                 project(".", {{"astro", "framework"}}));
    // Applications are ordered by directory text: "." sorts before "api" and "api" before "web",
    // whatever the argument order.
    EXPECT_EQ(dirs(apps), (Texts{".", "api", "web"}));
}

}  // namespace
}  // namespace vossik
