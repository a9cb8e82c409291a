#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecosystems/python/analysis/python_analysis.h"
#include "inventory.h"

namespace vossik {
namespace {

using testing::inventory;
using testing::TestFile;
using Strings = std::vector<std::string>;

// Stand-in detectors: each reports its framework when the package is
// declared, with evidence from the last declaration, and records what it saw.
bool declares(const PythonDetectorContext& context, const std::string& name) {
    // Names are compared exactly, so declarations must already be lowercased by the analysis: the
    // two-framework test declares 'Django' yet expects django to be detected.
    return std::any_of(context.declared.begin(), context.declared.end(),
                       [&](const DeclaredDep& dep) { return dep.name == name; });
}

// An undeclared package gives an empty detection with no framework and no evidence, so a fake adds
// nothing to records that lack its package. A hit carries two evidence items on different paths,
// which lets the ordering test see sorting by path across detectors.
FrameworkDetection detect_named(const PythonDetectorContext& context, const std::string& name) {
    FrameworkDetection detection;
    if (!declares(context, name)) return detection;
    detection.framework = name;
    detection.evidence.push_back({EvidenceKind::marker_file, "z.py", std::nullopt, name});
    detection.evidence.push_back({EvidenceKind::dependency_declared, "pyproject.toml", std::nullopt, name});
    return detection;
}

FrameworkDetection fake_django(const PythonDetectorContext& context) { return detect_named(context, "django"); }
FrameworkDetection fake_fastapi(const PythonDetectorContext& context) { return detect_named(context, "fastapi"); }

// Keeps what the context held, as a finding, so the test can look at it.
FrameworkDetection context_probe(const PythonDetectorContext& context) {
    FrameworkFinding finding;
    // A missing manager becomes "unknown" and missing optional values "-", so every field keeps
    // its slot. For example, the root with pipenv, setup.py, no hint and a parsed pyproject reads
    // "|.|pipenv|setup.py|-|pyproject".
    const std::string manager(context.package_manager ? spelling(*context.package_manager) : "unknown");
    finding.technology = context.directory + "|" + context.display_dir + "|" + manager + "|" +
                         context.setup_py_path.value_or("-") + "|" + context.entrypoint_hint.value_or("-") + "|" +
                         (context.pyproject ? "pyproject" : "-");
    // Every framework name from the setup.py scan is followed by a comma, so django then flask
    // reads "django,flask,", and an empty scan gives an empty message.
    std::string setup_py_names;
    for (const std::string& name : context.setup_py_frameworks) setup_py_names += name + ",";
    finding.diagnostics.push_back({"probe", Severity::info, setup_py_names, std::nullopt, std::nullopt});
    // One evidence item per declaration, in the context's order, lets tests compare the detectors'
    // view with record.dependencies.declared position by position.
    for (const DeclaredDep& dep : context.declared) finding.evidence.push_back(evidence_from_declared_dep(dep));
    // The probe sets no framework, so it adds a finding without adding to technology_names; the
    // tests read it as findings.at(0).
    FrameworkDetection detection;
    detection.findings.push_back(std::move(finding));
    return detection;
}

// Order matters: fastapi runs before django, and that keeps fastapi's evidence ahead of django's
// when path and kind are equal.
constexpr PythonDetector kFakes[] = {fake_fastapi, fake_django, context_probe};

// A new DeclarationBudget per call keeps each case independent of the run-wide declaration limit.
PythonAppRecord analyze(std::unique_ptr<FileSet>& files, std::string_view directory = "",
                        const std::optional<std::string>& hint = std::nullopt) {
    DeclarationBudget budget;
    return analyze_python_directory_with(*files, directory, hint, kFakes, budget);
}

// Codes keep the record's diagnostic order, so comparing against a list also checks order and
// repeats.
Strings codes(const PythonAppRecord& record) {
    Strings out;
    for (const Diagnostic& diagnostic : record.diagnostics) out.push_back(diagnostic.code);
    return out;
}

// A [project] table with a non-empty dependency list, longer than 16 bytes; tests rely on both,
// for the both-sources diagnostic and for the byte-cap case.
const std::string kProjectWithDeps = "[project]\nname = \"svc\"\ndependencies = [\"httpx\"]\n";

// A lone root requirements.txt picks pip with no version, no diagnostic and no name, and its one
// line "flask" becomes one declaration.
TEST(PythonDirectory, RequirementsOnlyRootIsAQuietPipApplication) {
    auto files = inventory({{"requirements.txt", "flask\n"}});
    const PythonAppRecord record = analyze(files);
    EXPECT_EQ(record.application_dir, ".");
    EXPECT_EQ(record.dependencies.ecosystem, Ecosystem::python);
    EXPECT_EQ(record.dependencies.package_manager, PackageManager::pip);
    EXPECT_FALSE(record.dependencies.package_manager_version);
    EXPECT_TRUE(record.diagnostics.empty());
    EXPECT_TRUE(record.is_application);
    EXPECT_FALSE(record.name);
    EXPECT_EQ(record.dependencies.declared.size(), 1u);
}

TEST(PythonDirectory, PackageManagerChoice) {
    struct Case {
        std::vector<TestFile> files;
        std::optional<PackageManager> manager;
        Strings codes;
    };
    // VX306 appears in exactly the poetry, pdm and pipenv cases, while the uv and pip choices are
    // silent. [tool.poetry] wins over a Pipfile, while a plain [project] beside a Pipfile picks
    // pipenv. A pyproject with requirements picks uv even when its TOML fails to parse, and
    // setup.py with uv.lock leaves the manager unset.
    const Case cases[] = {
        {{{"pyproject.toml", "[project]\nname='a'\n[tool.poetry]\nname='a'\n"}}, PackageManager::poetry, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n[build-system]\nbuild-backend='poetry.core.masonry.api'\n"}},
         PackageManager::poetry, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n[build-system]\nbuild-backend='pdm.backend'\n"}}, PackageManager::pdm, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n[tool]\npdm = 1\n"}}, PackageManager::pdm, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n"}, {"Pipfile", "[packages]\n"}}, PackageManager::pipenv, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n[tool.poetry]\nx=1\n"}, {"Pipfile", ""}}, PackageManager::poetry, {"VX306"}},
        {{{"pyproject.toml", "[project]\nname='a'\n"}, {"requirements.txt", "x\n"}}, PackageManager::uv, {}},
        {{{"pyproject.toml", "[project\n"}, {"requirements.txt", "x\n"}}, PackageManager::uv, {"VX201"}},
        {{{"tool.py", "# /// script\n# ///\n"}, {"requirements-dev.txt", ""}}, PackageManager::uv, {}},
        {{{"requirements/base.txt", ""}}, PackageManager::pip, {}},
        {{{"setup.py", ""}, {"uv.lock", ""}}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto files = inventory(c.files);
        const PythonAppRecord record = analyze(files);
        // The first file's content identifies the failing case.
        EXPECT_EQ(record.dependencies.package_manager, c.manager) << c.files.front().content.value_or("");
        EXPECT_EQ(codes(record), c.codes) << c.files.front().content.value_or("");
    }
}

// Analysing a subdirectory: application_dir and diagnostic paths carry "svc" rather than ".", and
// with no [project] table the name comes from [tool.poetry].
TEST(PythonDirectory, ManagerDiagnosticNamesTheManagerAtTheDirectory) {
    auto files = inventory({{"svc/pyproject.toml", "[tool.poetry]\nname = \"from-poetry\"\n"}});
    const PythonAppRecord record = analyze(files, "svc");
    EXPECT_EQ(record.application_dir, "svc");
    EXPECT_EQ(record.name, "from-poetry");
    ASSERT_EQ(record.diagnostics.size(), 2u);
    // A pyproject without [project] is still used in full.
    EXPECT_EQ(record.diagnostics[0].message, "non-uv package manager detected (poetry)");
    EXPECT_EQ(spelling(record.diagnostics[0].severity), "info");
    // The manager diagnostic points at the directory rather than at pyproject.toml and has no
    // span, while the VX202 after it points at the file.
    EXPECT_EQ(record.diagnostics[0].path, "svc");
    EXPECT_FALSE(record.diagnostics[0].span);
    EXPECT_EQ(record.diagnostics[1].code, "VX202");
    EXPECT_EQ(record.diagnostics[1].path, "svc/pyproject.toml");
}

TEST(PythonDirectory, PyprojectAndRequirementsTxtBothDeclaring) {
    struct Case {
        std::string pyproject;
        Strings requirements;
        int vx300;
    };
    // Only a file named requirements.txt, at the root or under requirements/, counts against a
    // pyproject that lists dependencies; requirements-dev.txt and requirements/base.txt do not. An
    // empty or absent dependencies list never gives VX300, and listing
    // requirements/requirements.txt twice still gives one.
    const Case cases[] = {
        {kProjectWithDeps, {"requirements.txt", "requirements-dev.txt"}, 1},
        {kProjectWithDeps, {"requirements/requirements.txt", "requirements/requirements.txt"}, 1},
        {kProjectWithDeps, {"requirements-dev.txt", "requirements/base.txt"}, 0},
        {"[project]\nname = 'a'\ndependencies = []\n", {"requirements.txt"}, 0},
        {"[project]\nname = 'a'\n", {"requirements.txt"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<TestFile> list{{"pyproject.toml", c.pyproject}};
        for (const std::string& path : c.requirements) list.push_back({path, "x\n"});
        auto files = inventory(list);
        const PythonAppRecord record = analyze(files);
        const Strings found = codes(record);
        EXPECT_EQ(std::count(found.begin(), found.end(), "VX300"), c.vx300) << c.pyproject;
    }
    auto files = inventory({{"pyproject.toml", kProjectWithDeps}, {"requirements.txt", "x\n"}});
    // VX300 is expected first here, and it points at the root directory rather than at either
    // file.
    const Diagnostic vx300 = analyze(files).diagnostics.at(0);
    EXPECT_EQ(vx300.message, "both pyproject.toml and requirements.txt declare dependencies at the same root");
    EXPECT_EQ(vx300.path, ".");
}

TEST(PythonDirectory, UnreadablePyprojectIsReportedUnlessRequested) {
    {
        // Listed without content: asked for, so nothing is said yet.
        auto files = inventory({{"pyproject.toml", std::nullopt}});
        const PythonAppRecord record = analyze(files);
        EXPECT_TRUE(record.diagnostics.empty());
        EXPECT_TRUE(file_set_is_requested(*files, "pyproject.toml"));
        // Its presence in the listing alone picks uv, while nothing from the unread content, such
        // as requires-python, is known.
        EXPECT_EQ(record.dependencies.package_manager, PackageManager::uv);
        EXPECT_FALSE(record.python.requires_python);
    }
    {
        auto files = inventory({{"pyproject.toml", kProjectWithDeps}});
        // kProjectWithDeps is longer than 16 bytes, so the cap rejects it; the message quotes the
        // cap, and neither declarations nor a name reach the record.
        files->max_file_bytes = 16;
        const PythonAppRecord record = analyze(files);
        ASSERT_EQ(codes(record), Strings{"VX801"});
        EXPECT_EQ(record.diagnostics[0].message,
                  "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the "
                  "16-byte parse cap");
        EXPECT_EQ(record.diagnostics[0].path, "pyproject.toml");
        EXPECT_TRUE(record.dependencies.declared.empty());
        EXPECT_FALSE(record.name);
    }
}

TEST(PythonDirectory, InvalidPyprojectCarriesTheReaderText) {
    auto files = inventory({{"pyproject.toml", "[project]\nname = \n"}});
    const PythonAppRecord record = analyze(files);
    ASSERT_EQ(codes(record), Strings{"VX201"});
    EXPECT_TRUE(record.diagnostics[0].message.starts_with("pyproject.toml is not valid TOML: "));
    // The reader's own error text follows the 34-character fixed prefix, so a message over 40
    // characters carries at least seven characters of it.
    EXPECT_GT(record.diagnostics[0].message.size(), 40u);
    EXPECT_EQ(record.diagnostics[0].path, "pyproject.toml");
    EXPECT_FALSE(record.diagnostics[0].span);
    // A pyproject that fails to parse is not passed to detectors, so the probe's last field is "-"
    // rather than "pyproject".
    EXPECT_FALSE(record.findings.at(0).technology.ends_with("|pyproject"));
}

TEST(PythonDirectory, WorkspaceRoots) {
    struct Case {
        std::string pyproject;
        bool is_application;
        Strings codes;
    };
    // A pyproject holding only a uv workspace table is a workspace root, not an application, and
    // adding [project] makes it one. A pyproject with neither, such as only [tool.ruff], still
    // counts as an application but raises VX202.
    const Case cases[] = {
        {"[tool.uv.workspace]\nmembers = ['libs/*']\n", false, {}},
        {"[project]\nname = 'root'\n[tool.uv.workspace]\nmembers = ['libs/*']\n", true, {}},
        {"[tool.ruff]\nline-length = 100\n", true, {"VX202"}},
    };
    for (const Case& c : cases) {
        auto files = inventory({{"pyproject.toml", c.pyproject}});
        const PythonAppRecord record = analyze(files);
        EXPECT_EQ(record.is_application, c.is_application) << c.pyproject;
        EXPECT_EQ(codes(record), c.codes) << c.pyproject;
    }
}

TEST(PythonDirectory, DeclarationsFromEverySourceSortedByNameThenPath) {
    // Declarations come from pyproject, requirements.txt and its -r include, the inline script,
    // and both Pipfile sections. setup.py adds none and only feeds the framework scan. The five
    // manifests are pyproject.toml, requirements.txt, script.py, Pipfile and setup.py;
    // base/common.txt is reached through the include and is not one of them.
    auto files = inventory({
        {"pyproject.toml", "[project]\nname = 'a'\ndependencies = ['zope', 'flask']\n"},
        {"requirements.txt", "-r base/common.txt\nflask\n"},
        {"base/common.txt", "attrs\n"},
        {"script.py", "# /// script\n# dependencies = ['flask', 'click']\n# ///\n"},
        {"Pipfile", "[packages]\nflask = '*'\n[dev-packages]\nblack = '*'\n"},
        {"setup.py", "setup(install_requires=['Flask', 'django'])"},
    });
    const PythonAppRecord record = analyze(files);
    Strings seen;
    // Sorting is by name, then by path in byte order, so flask appears once per source: Pipfile,
    // pyproject.toml, requirements.txt, script.py.
    for (const DeclaredDep& dep : record.dependencies.declared) seen.push_back(dep.name + "@" + dep.source.path);
    EXPECT_EQ(seen, (Strings{"attrs@base/common.txt", "black@Pipfile", "click@script.py", "flask@Pipfile",
                             "flask@pyproject.toml", "flask@requirements.txt", "flask@script.py", "zope@pyproject.toml"}));
    // The detectors see the same sorted list and the setup.py scan.
    const FrameworkFinding& probe = record.findings.at(0);
    // The root's directory is the empty string while display_dir is "."; a Pipfile beside a
    // pyproject without [tool.poetry] selects pipenv.
    EXPECT_EQ(probe.technology, "|.|pipenv|setup.py|-|pyproject");
    // setup.py's 'Flask' is lowercased, and the names are sorted, so django comes before flask.
    EXPECT_EQ(probe.diagnostics.at(0).message, "django,flask,");
    ASSERT_EQ(probe.evidence.size(), seen.size());
    // Index 1 is black, the Pipfile dev-packages entry, whose evidence detail names its section.
    EXPECT_EQ(probe.evidence[1].detail, "black in `dev`");
    EXPECT_EQ(spelling(probe.evidence[1].kind), "dependency-declared");
    EXPECT_EQ(probe.evidence[1].path, "Pipfile");
    EXPECT_EQ(record.dependencies.manifests.size(), 5u);
}

TEST(PythonDirectory, TwoFrameworksGiveSortedNamesAndAWarning) {
    auto files = inventory({{"pyproject.toml", "[project]\nname = 'a'\ndependencies = ['fastapi', 'Django']\n"}});
    const PythonAppRecord record = analyze(files, "", "main:app");
    // Technology names come back sorted even though fastapi's detector runs first.
    EXPECT_EQ(record.technology_names, (Strings{"django", "fastapi"}));
    ASSERT_EQ(codes(record), Strings{"VX101"});
    EXPECT_EQ(record.diagnostics[0].message, "multiple primary technologies detected in one application: django, fastapi");
    EXPECT_EQ(record.diagnostics[0].path, ".");
    // Evidence is ordered by (path, kind) and keeps detector order otherwise.
    Strings evidence;
    for (const Evidence& item : record.evidence) evidence.push_back(item.path + " " + std::string(spelling(item.kind)) + " " + item.detail);
    EXPECT_EQ(evidence, (Strings{"pyproject.toml dependency-declared fastapi", "pyproject.toml dependency-declared django",
                                 "z.py marker-file fastapi", "z.py marker-file django"}));
    // The hint passed to analyze reaches the detector context as the fifth field.
    EXPECT_TRUE(record.findings.at(0).technology.ends_with("|main:app|pyproject"));
}

// Scripts are read in path order: a.py gives no requires-python, so b.py's >=3.11 is used and
// c.py's >=3.9 is never reached.
TEST(PythonDirectory, RequiresPythonFromTheFirstScriptThatGivesOne) {
    auto files = inventory({{"a.py", "# /// script\n# dependencies = []\n# ///\n"},
                            {"b.py", "# /// script\n# requires-python = '>=3.11'\n# ///\n"},
                            {"c.py", "# /// script\n# requires-python = '>=3.9'\n# ///\n"}});
    EXPECT_EQ(analyze(files).python.requires_python, ">=3.11");
    auto with_project = inventory({{"pyproject.toml", "[project]\nname='a'\nrequires-python = '>=3.10'\n"},
                                   {"b.py", "# /// script\n# requires-python = '>=3.11'\n# ///\n"}});
    // A requires-python in pyproject takes precedence over any script's.
    EXPECT_EQ(analyze(with_project).python.requires_python, ">=3.10");
}

TEST(PythonDirectory, VersionPinsAgainstRequiresPython) {
    struct Case {
        std::string requires_python;
        std::string python_version;
        Strings messages;
    };
    // A leading V is accepted (V3.12.1 satisfies >=3.12), but vv3.11 is still compared and
    // reported, quoting the pin as written. An unparseable requires-python (banana), an
    // implementation-prefixed pin (pypy3.10) and a bare v give no report.
    const Case cases[] = {
        {">=3.12", "3.11\n", {"contradictory Python version pins: .python-version pins 3.11 but requires-python is >=3.12"}},
        {">=3.12", "V3.12.1\n", {}},
        {">=3.12", "vv3.11\n", {"contradictory Python version pins: .python-version pins vv3.11 but requires-python is >=3.12"}},
        {"banana", "3.11\n", {}},
        {">=3.12", "pypy3.10\n", {}},
        {">=3.12", "v\n", {}},
    };
    for (const Case& c : cases) {
        auto files = inventory({{"pyproject.toml", "[project]\nname='a'\nrequires-python = '" + c.requires_python + "'\n"},
                                {".python-version", c.python_version}});
        const PythonAppRecord record = analyze(files);
        Strings messages;
        for (const Diagnostic& diagnostic : record.diagnostics) {
            EXPECT_EQ(spelling(diagnostic.severity), "warning");
            EXPECT_EQ(diagnostic.path, ".");
            messages.push_back(diagnostic.message);
        }
        EXPECT_EQ(messages, c.messages) << c.python_version;
        // Whether or not it conflicts, the .python-version pin is recorded exactly once.
        EXPECT_EQ(record.python.version_pins.size(), 1u);
    }
}

TEST(PythonDirectory, EveryContradictingPinIsReported) {
    // Pins come both from app/.python-version and from the root's .tool-versions; 3.10 and 3.9
    // both miss >=3.12, giving one VX700 each.
    auto files = inventory({{"app/pyproject.toml", "[project]\nname='a'\nrequires-python = '>=3.12'\n"},
                            {"app/.python-version", "3.10\n"},
                            {".tool-versions", "python 3.9\n"}});
    const PythonAppRecord record = analyze(files, "app");
    EXPECT_EQ(codes(record), (Strings{"VX700", "VX700"}));
}

}  // namespace
}  // namespace vossik
