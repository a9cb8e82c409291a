/*
 * Tests of application assembly: turning Python records and framework findings into applications,
 * merging technologies, ordering and de-duplicating evidence, the positional stable sort,
 * splitting build commands into argv, build script records, finishing joined applications and
 * collecting cross-inertia evidence. The helpers at the top build inputs and turn outputs into
 * strings, so most checks compare plain string lists. Spans are left out of those strings and
 * checked separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {
namespace {

// Evidence stores kind, path, span, detail in that order. The helper takes detail before span so
// that span can default to none.
Evidence evidence(EvidenceKind kind, std::string path, std::string detail, std::optional<Span> span = {}) {
    return {kind, std::move(path), span, std::move(detail)};
}

// Renders as "name kind role confidence", for example "django framework primary high".
std::string describe(const Technology& technology) {
    return technology.name + " " + std::string(spelling(technology.kind)) + " " + std::string(spelling(technology.role)) +
           " " + std::string(spelling(technology.confidence));
}

std::vector<std::string> describe(const std::vector<Technology>& technologies) {
    std::vector<std::string> found;
    for (const Technology& technology : technologies) found.push_back(describe(technology));
    return found;
}

// Renders as "path kind detail". The span is left out, so these string checks cannot tell spanned
// and spanless evidence apart.
std::vector<std::string> describe(const std::vector<Evidence>& list) {
    std::vector<std::string> found;
    for (const Evidence& entry : list) found.push_back(entry.path + " " + std::string(spelling(entry.kind)) + " " + entry.detail);
    return found;
}

std::vector<std::string> dirs(const std::vector<Application>& applications) {
    std::vector<std::string> found;
    for (const Application& application : applications) found.push_back(application.application_dir);
    return found;
}

// Every record built here has Python as its ecosystem, uv as its manager and one pyproject
// manifest. `frameworks` become the technology names the record declares.
PythonAppRecord record(std::string dir, std::vector<std::string> frameworks) {
    PythonAppRecord built;
    built.application_dir = std::move(dir);
    built.technology_names = std::move(frameworks);
    built.dependencies.ecosystem = Ecosystem::python;
    built.dependencies.package_manager = PackageManager::uv;
    built.dependencies.manifests = {{"pyproject.toml", ManifestKind::pyproject}};
    return built;
}

// The attribute is always "app"; the tests compare only the module.
Entrypoint entrypoint(std::string module) {
    Entrypoint built;
    built.module = std::move(module);
    built.attribute = "app";
    return built;
}

// One Django record gives one application carrying the framework as primary and Python as
// supporting, both with the record's evidence. The name, Python details and diagnostics pass
// through unchanged, and there is no entrypoint, Node part or build script.
TEST(PythonApplication, DjangoProject) {
    PythonAppRecord django = record(".", {"django"});
    django.name = "mysite";
    django.evidence = {evidence(EvidenceKind::dependency_declared, "pyproject.toml", "Django>=4.2 in `project`"),
                       evidence(EvidenceKind::marker_file, "setup.py", "setup.py mentions django (string scan; not executed)")};
    django.python.requires_python = ">=3.11";
    django.python.version_pins = {{".python-version", "3.12"}};
    django.diagnostics = {make_literal_diagnostic(kVX300.code, kVX300.severity, kVX300.message_template, ".")};

    // `std::vector{django}` deduces a vector of PythonAppRecord; the second argument is empty.
    const std::vector<Application> applications = assemble_applications(std::vector{django}, {});
    ASSERT_EQ(applications.size(), 1u);
    const Application& application = applications[0];
    EXPECT_EQ(application.application_dir, ".");
    EXPECT_EQ(application.name, "mysite");
    EXPECT_EQ(describe(application.technologies),
              (std::vector<std::string>{"django framework primary high", "python language supporting high"}));
    EXPECT_EQ(application.technologies[0].evidence, django.evidence);
    EXPECT_EQ(application.technologies[1].evidence, django.evidence);
    EXPECT_EQ(application.evidence, django.evidence);
    EXPECT_EQ(application.entrypoint.has_value(), false);
    ASSERT_TRUE(application.python.has_value());
    EXPECT_EQ(application.python->requires_python, ">=3.11");
    EXPECT_EQ(application.python->version_pins, django.python.version_pins);
    EXPECT_FALSE(application.node.has_value());
    EXPECT_TRUE(application.build_scripts.empty());
    ASSERT_EQ(application.dependencies.size(), 1u);
    EXPECT_EQ(application.dependencies[0].ecosystem, Ecosystem::python);
    EXPECT_EQ(application.dependencies[0].package_manager, PackageManager::uv);
    EXPECT_EQ(application.diagnostics, django.diagnostics);
}

// The record names fastapi and flask, while three findings all name fastapi: the first is low with
// no entrypoint, the second medium with "api.b", the third medium with "api.c".
TEST(PythonApplication, FindingsGiveConfidenceEvidenceEntrypointAndDiagnostics) {
    PythonAppRecord service = record("api", {"fastapi", "flask"});
    service.evidence = {evidence(EvidenceKind::dependency_declared, "api/pyproject.toml", "flask in `project`")};
    const Diagnostic vx101 = multiple_primary_technologies_diagnostic("api", {"fastapi", "flask"});
    const Diagnostic vx104 = make_literal_diagnostic(kVX104.code, kVX104.severity, kVX104.message_template,
                                                     "api/routes.py");
    service.diagnostics = {vx101};

    FrameworkFinding without_app;
    without_app.technology = "fastapi";
    without_app.confidence = Confidence::low;
    without_app.evidence = {evidence(EvidenceKind::app_instance, "api/a.py", "first")};
    without_app.diagnostics = {vx104, vx101};
    FrameworkFinding with_app = without_app;
    with_app.confidence = Confidence::medium;
    with_app.evidence = {evidence(EvidenceKind::app_instance, "api/b.py", "second")};
    with_app.entrypoint = entrypoint("api.b");
    with_app.diagnostics = {vx104};
    FrameworkFinding later_app = with_app;
    later_app.entrypoint = entrypoint("api.c");
    service.findings = {without_app, with_app, later_app};

    // The expected result has fastapi at low, taken from the first finding, and flask at high,
    // taken from the record.
    const Application application = application_from_python_record(service);
    // A name listed both by the record and by findings makes one technology;
    // the first finding of that name sets confidence and evidence.
    EXPECT_EQ(describe(application.technologies),
              (std::vector<std::string>{"fastapi framework primary low", "flask framework primary high",
                                        "python language supporting high"}));
    // fastapi carries only the first finding's evidence, not that of the two later ones.
    EXPECT_EQ(application.technologies[0].evidence, without_app.evidence);
    // flask, named only by the record, carries the record's evidence.
    EXPECT_EQ(application.technologies[1].evidence, service.evidence);
    ASSERT_TRUE(application.entrypoint.has_value());
    // The first finding with an entrypoint wins; "api.c" of the later finding is dropped.
    EXPECT_EQ(application.entrypoint->module, "api.b");
    // VX101 of the record and of a finding appear once; the path "api" sorts
    // before "api/routes.py".
    EXPECT_EQ(application.diagnostics, (std::vector<Diagnostic>{vx101, vx104}));
}

// The record names no framework; one finding is enough to list fastapi as primary at the finding's
// medium confidence.
TEST(PythonApplication, AFindingAloneMakesItsFrameworkPrimary) {
    PythonAppRecord service = record(".", {});
    FrameworkFinding finding;
    finding.technology = "fastapi";
    finding.confidence = Confidence::medium;
    service.findings = {finding};
    EXPECT_EQ(describe(application_from_python_record(service).technologies),
              (std::vector<std::string>{"fastapi framework primary medium", "python language supporting high"}));
}

// A record marked as not an application is dropped even though it names django. So is a record
// with no framework, even though it has a diagnostic.
TEST(AssembleApplications, SurvivalAndOrder) {
    PythonAppRecord workspace_root = record(".", {"django"});
    workspace_root.is_application = false;
    PythonAppRecord no_framework = record("tools", {});
    no_framework.diagnostics = {make_literal_diagnostic(kVX202.code, kVX202.severity, kVX202.message_template,
                                                        "tools/pyproject.toml")};
    const std::vector<PythonAppRecord> records{record("web", {"flask"}), workspace_root, no_framework,
                                               record("api", {"fastapi"}), record("api/v2", {"django"}),
                                               record("api-gw", {"flask"})};
    // The result is sorted bytewise by directory: "api-gw" comes before "api/v2" because '-'
    // (0x2D) is below '/' (0x2F).
    EXPECT_EQ(dirs(assemble_applications(records, {})), (std::vector<std::string>{"api", "api-gw", "api/v2", "web"}));
    // A record without a framework yields no application at all, and no records yield an empty
    // list.
    EXPECT_TRUE(assemble_applications(std::vector{no_framework}, {}).empty());
    EXPECT_TRUE(assemble_applications({}, {}).empty());

    // "." comes first because '.' (0x2E) is below 'b'.
    std::vector<PythonAppRecord> with_root{record("b", {"flask"}), record(".", {"flask"})};
    EXPECT_EQ(dirs(assemble_applications(with_root, {})), (std::vector<std::string>{".", "b"}));
}

// Technologies are joined only when both name and kind agree.
TEST(MergeTechnology, JoinsByNameAndKind) {
    std::vector<Technology> list{
        {"vite", TechnologyKind::build_tool, TechnologyRole::supporting, Confidence::high, {evidence(EvidenceKind::marker_file, "index.html", "index.html")}},
        {"django", TechnologyKind::framework, TechnologyRole::primary, Confidence::high, {evidence(EvidenceKind::dependency_declared, "pyproject.toml", "d")}},
    };
    // Same name, other kind: a separate technology.
    merge_technology(list, {"vite", TechnologyKind::framework, TechnologyRole::supporting, Confidence::low, {}});
    // The vite framework entry was appended, not joined to the vite build tool, so the list grows
    // to 3.
    ASSERT_EQ(list.size(), 3u);
    // A primary merge promotes; evidence is combined, ordered, de-duplicated
    // (span ignored); the confidence stays.
    merge_technology(list, {"vite", TechnologyKind::build_tool, TechnologyRole::primary, Confidence::low,
                            {evidence(EvidenceKind::marker_file, "index.html", "index.html", Span{1, 1, 1, 2}),
                             evidence(EvidenceKind::dependency_declared, "package.json", "devDependencies:vite@^5")}});
    // The role rises to primary while the confidence stays high despite the incoming low.
    EXPECT_EQ(describe(list[0]), "vite build-tool primary high");
    EXPECT_EQ(describe(list[0].evidence), (std::vector<std::string>{"index.html marker-file index.html",
                                                                    "package.json dependency-declared "
                                                                    "devDependencies:vite@^5"}));
    // The incoming "index.html" evidence equals the stored one except for its span, so the stored
    // spanless one stays.
    EXPECT_FALSE(list[0].evidence[0].span.has_value());
    // A supporting merge never demotes.
    merge_technology(list, {"django", TechnologyKind::framework, TechnologyRole::supporting, Confidence::low, {}});
    // An incoming supporting role leaves django primary, and no entry is added.
    EXPECT_EQ(describe(list[1]), "django framework primary high");
    EXPECT_EQ(list.size(), 3u);
}

// The expected order sorts by path, then by kind (dependency-declared before marker-file), then by
// detail. "z" comes before "z " because a prefix sorts first. Of the two "a … z" entries, the
// spanned one comes first in the input and is kept. Of the two "b … y" entries, the spanless one
// comes first and is kept.
TEST(EvidenceOrder, PathKindDetailWithoutSpan) {
    std::vector<Evidence> list{
        evidence(EvidenceKind::marker_file, "b", "x"),
        evidence(EvidenceKind::dependency_declared, "b", "y"),
        evidence(EvidenceKind::dependency_declared, "a", "z", Span{3, 1, 3, 4}),
        evidence(EvidenceKind::dependency_declared, "b", "y", Span{9, 9, 9, 9}),
        evidence(EvidenceKind::dependency_declared, "a", "z"),
        evidence(EvidenceKind::dependency_declared, "a", "z "),
    };
    order_and_dedup_evidence(list);
    EXPECT_EQ(describe(list), (std::vector<std::string>{"a dependency-declared z", "a dependency-declared z ",
                                                        "b dependency-declared y", "b marker-file x"}));
    // The first of equal entries stays, with its span.
    EXPECT_EQ(list[0].span, (Span{3, 1, 3, 4}));
    EXPECT_FALSE(list[2].span.has_value());
}

// The run merging must agree with a plain stable sort on every shape: runs
// of any length, lists in reverse, long stretches that do not interleave
// and records that alternate, many equal keys (whose order must hold), and
// lengths on both sides of the in-place limit.
TEST(StableSortByPosition, AgreesWithAStableSort) {
    using Record = std::pair<int, int>;  // key, original position
    // Compares keys only, so the original position in `second` exposes any reordering of equal
    // keys.
    const auto by_key = [](const Record& a, const Record& b) { return a.first < b.first; };
    // A fixed seed makes every run draw the same keys. `(state >> 16) % 1000` limits them to
    // 0..999.
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1103515245u + 12345u, static_cast<int>((state >> 16) % 1000); };
    // Each shape maps (index, random draw) to a key. For "two halves", indices 0, 1, 2, 3 give 0,
    // -999, 2, -997: two ascending sequences interleaved. "few keys" draws only 0..2, so most keys
    // repeat and stability is tested hard.
    const std::vector<std::pair<const char*, int (*)(int, int)>> shapes{
        {"ascending", [](int i, int) { return i; }},
        {"descending", [](int i, int) { return -i; }},
        {"few keys", [](int, int r) { return r % 3; }},
        {"random", [](int, int r) { return r; }},
        {"runs of five", [](int i, int r) { return i % 5 == 0 ? r : i; }},
        {"two halves", [](int i, int) { return i % 2 == 0 ? i : i - 1000; }},
        {"sorted tail", [](int i, int r) { return i < 3 ? r : 100 + i; }},
    };
    for (const auto& [name, key] : shapes) {
        for (const int size : {0, 1, 2, 7, 8, 9, 24, 40, 300}) {
            std::vector<Record> records;
            // `next()` is called for every record, even by shapes that ignore it, so the draws of
            // later shapes and sizes do not depend on which shape came before.
            for (int i = 0; i < size; ++i) records.emplace_back(key(i, next()), i);
            std::vector<Record> expected = records;
            std::stable_sort(expected.begin(), expected.end(), by_key);
            stable_sort_by_position(records, by_key);
            // On failure, the message names the shape and size.
            EXPECT_EQ(records, expected) << name << " " << size;
        }
    }
}

// The application's list is the technologies' lists merged as one sorted,
// de-duplicated list: the first of equal records (with its span) stays.
TEST(EvidenceOrder, TechnologyListsMergeAsOne) {
    // "web/a.ts" appears in typescript with a span and in react without one. "web/package.json"
    // appears three times with different details, so those three all stay.
    const std::vector<Technology> technologies{
        {"vite", TechnologyKind::build_tool, TechnologyRole::primary, Confidence::high,
         {evidence(EvidenceKind::marker_file, "web/vite.config.ts", "config:web/vite.config.ts"),
          evidence(EvidenceKind::dependency_declared, "web/package.json", "devDependencies:vite@5")}},
        {"typescript", TechnologyKind::language, TechnologyRole::supporting, Confidence::high,
         {evidence(EvidenceKind::marker_file, "web/a.ts", "web/a.ts", Span{1, 1, 1, 1}),
          evidence(EvidenceKind::marker_file, "web/tsconfig.json", "web/tsconfig.json"),
          evidence(EvidenceKind::dependency_declared, "web/package.json", "dependency:typescript")}},
        {"react", TechnologyKind::ui_framework, TechnologyRole::supporting, Confidence::high,
         {evidence(EvidenceKind::marker_file, "web/a.ts", "web/a.ts"),
          evidence(EvidenceKind::dependency_declared, "web/package.json", "dependencies:react@19")}},
    };
    // The expected list concatenates the lists in technology order and then orders and
    // de-duplicates them; the merge must give the same result.
    const std::vector<Evidence> ordered = ordered_technology_evidence(technologies);
    std::vector<Evidence> expected;
    for (const Technology& technology : technologies) {
        expected.insert(expected.end(), technology.evidence.begin(), technology.evidence.end());
    }
    order_and_dedup_evidence(expected);
    EXPECT_EQ(ordered, expected);
    EXPECT_EQ(describe(ordered), (std::vector<std::string>{"web/a.ts marker-file web/a.ts",
                                                           "web/package.json dependency-declared dependencies:react@19",
                                                           "web/package.json dependency-declared dependency:typescript",
                                                           "web/package.json dependency-declared devDependencies:vite@5",
                                                           "web/tsconfig.json marker-file web/tsconfig.json",
                                                           "web/vite.config.ts marker-file config:web/vite.config.ts"}));
    // typescript precedes react in the concatenation, so its spanned "web/a.ts" is the one that
    // survives.
    EXPECT_EQ(ordered[0].span, (Span{1, 1, 1, 1}));
    EXPECT_TRUE(ordered_technology_evidence({}).empty());
}

TEST(BuildScriptArgv, SplitsOnlyShellFreeCommands) {
    using Argv = std::optional<std::vector<std::string>>;
    struct Case {
        std::string command;
        Argv argv;
    };
    // "=x" and "1X=y" are not assignments, since a shell variable name must start with a letter or
    // underscore; such words stay as program or argument. "_x=1" is an assignment and is refused.
    // Unicode spaces and vertical tab or form feed are not word breaks to a shell, so splitting
    // there would misrepresent the command and it is refused instead. Globs, "~/", comments,
    // operators, expansions, quotes, escapes and line ends are refused too. A "~" or "#" inside a
    // word passes.
    const std::vector<Case> cases{
        {"vite build --mode production", Argv{{"vite", "build", "--mode", "production"}}},
        {"  next   build\t", Argv{{"next", "build"}}},
        {"caf\xC3\xA9 build", Argv{{"caf\xC3\xA9", "build"}}},
        {"vite build --mode=production", Argv{{"vite", "build", "--mode=production"}}},
        {"vite build --outDir dist/~x a#b", Argv{{"vite", "build", "--outDir", "dist/~x", "a#b"}}},
        {"=x vite", Argv{{"=x", "vite"}}},  // not a variable name, so the program
        {"1X=y vite", Argv{{"1X=y", "vite"}}},
        // A shell splits only at blanks and tabs: to it these are one word.
        {"astro\xE3\x80\x80" "build\xC2\xA0--silent", std::nullopt},  // U+3000, U+00A0
        {"vite\xE2\x80\x83" "build", std::nullopt},                    // U+2003
        {"vite\xC2\x85" "build", std::nullopt},                        // U+0085
        {"vite\x0B" "build", std::nullopt},
        {"vite\x0C" "build", std::nullopt},
        // Words that a shell rewrites before running the program.
        {"NODE_ENV=production vite build", std::nullopt},
        {"_x=1 vite build", std::nullopt},
        {"eslint src/*.ts", std::nullopt},
        {"vite build --outDir out?", std::nullopt},
        {"cp [ab].js dist", std::nullopt},
        {"vite build --outDir ~/dist", std::nullopt},
        {"vite build # fast", std::nullopt},
        {"", std::nullopt},
        {" \t\xE3\x80\x80 ", std::nullopt},
        {"tsc && vite build", std::nullopt},
        {"tsc; vite build", std::nullopt},
        {"vite build | tee log", std::nullopt},
        {"vite build > out", std::nullopt},
        {"vite build < in", std::nullopt},
        {"(vite build)", std::nullopt},
        {"vite build --base=$BASE", std::nullopt},
        {"vite build `pwd`", std::nullopt},
        {"vite\\ build", std::nullopt},
        {"vite build\n", std::nullopt},
        {"vite build\r", std::nullopt},
        {"vite build \"--mode\"", std::nullopt},
        {"vite build '--mode'", std::nullopt},
    };
    // On failure, the message names the command.
    for (const Case& c : cases) EXPECT_EQ(build_script_argv(c.command), c.argv) << c.command;
}

// The script's name is "build", and its source has the manifest path with no span.
TEST(BuildScript, RecordFromTheManifest) {
    const BuildScript script = make_build_script("vite build", PackageManager::pnpm, "9.1.0", "web/package.json");
    EXPECT_EQ(script.name, "build");
    EXPECT_EQ(script.command, "vite build");
    EXPECT_EQ(script.argv, (std::vector<std::string>{"vite", "build"}));
    EXPECT_EQ(script.package_manager, PackageManager::pnpm);
    EXPECT_EQ(script.package_manager_version, "9.1.0");
    EXPECT_EQ(script.source, (SourceRef{"web/package.json", std::nullopt}));

    // A version without a decided manager is not reported.
    const BuildScript undecided = make_build_script("tsc && vite build", std::nullopt, "9.1.0", "package.json");
    EXPECT_EQ(undecided.package_manager, std::nullopt);
    EXPECT_EQ(undecided.package_manager_version, std::nullopt);
    EXPECT_EQ(undecided.argv, std::nullopt);
}

// finish_joined_application is expected to sort technologies, dependency sets and build scripts,
// and to rebuild evidence from the technologies. It also collapses duplicate diagnostics and adds
// VX101 when more than one technology is primary.
TEST(FinishJoinedApplication, OrdersEvidenceAndMultiplePrimaries) {
    Application application;
    application.application_dir = "web";
    application.technologies = {
        {"python", TechnologyKind::language, TechnologyRole::supporting, Confidence::high, {evidence(EvidenceKind::dependency_declared, "web/pyproject.toml", "d")}},
        {"nextjs", TechnologyKind::framework, TechnologyRole::primary, Confidence::high, {evidence(EvidenceKind::dependency_declared, "web/package.json", "n")}},
        {"django", TechnologyKind::framework, TechnologyRole::primary, Confidence::high, {evidence(EvidenceKind::dependency_declared, "web/pyproject.toml", "d")}},
    };
    // This stale evidence must be replaced, not merged, by the technologies' evidence.
    application.evidence = {evidence(EvidenceKind::marker_file, "stale", "replaced")};
    DependencySet python_set;
    python_set.ecosystem = Ecosystem::python;
    python_set.package_manager = PackageManager::uv;
    DependencySet node_npm;
    node_npm.ecosystem = Ecosystem::node;
    node_npm.package_manager = PackageManager::npm;
    DependencySet node_unknown;
    node_unknown.ecosystem = Ecosystem::node;
    application.dependencies = {python_set, node_npm, node_unknown};
    BuildScript build;
    build.name = "build";
    BuildScript analyse;
    analyse.name = "analyse";
    application.build_scripts = {build, analyse};
    const Diagnostic vx308 = ambiguous_node_package_manager_diagnostic("web", {"npm", "yarn"});
    // The same diagnostic twice checks that duplicates collapse to one.
    application.diagnostics = {vx308, vx308};

    finish_joined_application(application);
    EXPECT_EQ(describe(application.technologies),
              (std::vector<std::string>{"django framework primary high", "nextjs framework primary high",
                                        "python language supporting high"}));
    std::vector<std::string> sets;
    for (const DependencySet& set : application.dependencies) {
        sets.push_back(std::string(spelling(set.ecosystem)) + " " +
                       std::string(set.package_manager ? spelling(*set.package_manager) : "-"));
    }
    // Sets order by ecosystem and then by manager, with an unknown manager ("-") before npm.
    EXPECT_EQ(sets, (std::vector<std::string>{"node -", "node npm", "python uv"}));
    EXPECT_EQ(application.build_scripts[0].name, "analyse");
    // The "web/pyproject.toml … d" entry, shared by python and django, appears once.
    EXPECT_EQ(describe(application.evidence),
              (std::vector<std::string>{"web/package.json dependency-declared n",
                                        "web/pyproject.toml dependency-declared d"}));
    ASSERT_EQ(application.diagnostics.size(), 2u);
    // VX101 lists the primary names in order and uses the application's directory as path, and it
    // comes before VX308 in the result.
    EXPECT_EQ(application.diagnostics[0].message, "multiple primary technologies detected in one application: "
                                                  "django, nextjs");
    EXPECT_EQ(application.diagnostics[0].path, "web");
    EXPECT_EQ(application.diagnostics[1], vx308);

    // One primary: no VX101.
    Application single;
    single.application_dir = ".";
    single.technologies = {{"astro", TechnologyKind::framework, TechnologyRole::primary, Confidence::high, {}}};
    finish_joined_application(single);
    EXPECT_TRUE(single.diagnostics.empty());
}

// Only a dependency named exactly "cross-inertia" in a Python set counts. "cross-inertia-extra"
// and the same dependency in a Node set are passed over.
TEST(CrossInertiaEvidence, ExactNameInPythonSetsOnly) {
    DeclaredDep declared;
    declared.name = "cross-inertia";
    declared.raw = "cross-inertia>=0.1";
    declared.group = "project";
    declared.source = {"pyproject.toml", Span{7, 5, 7, 25}};
    DeclaredDep other = declared;
    other.name = "cross-inertia-extra";
    DependencySet python_set;
    python_set.ecosystem = Ecosystem::python;
    python_set.declared = {other, declared};
    DependencySet node_set;
    node_set.ecosystem = Ecosystem::node;
    node_set.declared = {declared};

    // The Node set comes first yet contributes nothing. The detail reads as the raw text followed
    // by "in `group`", and the source span is carried over.
    const std::vector<Evidence> found = collect_cross_inertia_evidence({node_set, python_set});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(describe(found), (std::vector<std::string>{
                                   "pyproject.toml dependency-declared cross-inertia>=0.1 in `project`"}));
    EXPECT_EQ(found[0].span, (Span{7, 5, 7, 25}));
}

}  // namespace
}  // namespace vossik
