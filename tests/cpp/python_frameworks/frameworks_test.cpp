/*
 * Exercises the shared framework helpers and the Django and Flask detectors against in-memory
 * inventories. Each Scenario is turned by run_on into a PythonDetectorContext, with package
 * manager, pyproject and entrypoint hint left unset, and passed to the detector under test. run
 * builds a fresh inventory for a single call, while run_on takes a FileSet the caller keeps, so
 * its requests can be checked afterwards. Results are compared through details, which flattens
 * each Evidence to "kind path | detail", so both the order and the wording of the evidence are
 * pinned.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../python/inventory.h"
#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik {
namespace {

using testing::inventory;
using testing::TestFile;

// name is what declarations are matched on; raw is the text quoted in evidence, such as
// "Django>=4.2" for the name "django".
DeclaredDep dep(std::string name, std::string raw, std::string group, std::string path) {
    DeclaredDep declared;
    declared.name = std::move(name);
    declared.raw = std::move(raw);
    declared.group = std::move(group);
    declared.source.path = std::move(path);
    return declared;
}

// Runs one detector on a directory with the given declarations (already in
// (name, path) order) and, optionally, the text of a read setup.py.
struct Scenario {
    std::vector<TestFile> files;
    std::string directory;
    std::vector<DeclaredDep> declared;
    std::optional<std::string> setup_py_path;
    std::vector<std::string> setup_py_frameworks;
};

// Fills the context positionally in member order, leaving package manager, pyproject and
// entrypoint hint as nullopt; an empty directory is shown as ".". The FileSet is passed separately
// so a caller can check recorded requests after the call.
FrameworkDetection run_on(FrameworkDetection (*detector)(const PythonDetectorContext&), const Scenario& scenario,
                          FileSet& files) {
    PythonDetectorContext context{scenario.setup_py_path,
                                  scenario.setup_py_frameworks,
                                  files,
                                  scenario.directory,
                                  scenario.directory.empty() ? "." : scenario.directory,
                                  scenario.declared,
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt};
    return detector(context);
}

// The inventory is a temporary that lives until the detector returns; use run_on when the FileSet
// has to be examined afterwards.
FrameworkDetection run(FrameworkDetection (*detector)(const PythonDetectorContext&), const Scenario& scenario) {
    return run_on(detector, scenario, *inventory(scenario.files));
}

// Flattens evidence to "kind path | detail", e.g. "marker-file setup.py | setup.py mentions flask
// (string scan; not executed)".
std::vector<std::string> details(const std::vector<Evidence>& evidence) {
    std::vector<std::string> found;
    for (const Evidence& entry : evidence) found.push_back(std::string(spelling(entry.kind)) + " " + entry.path + " | " + entry.detail);
    return found;
}

// The list is in (name, path) order, and the lookup must return exactly the entries whose name
// matches in full. Both django entries come back in list order. Names sorting before or after
// every entry, a prefix such as "djang", and "django-" return nothing, even though neighbouring
// names such as django-environ begin with them.
TEST(FindDeclaredDependencies, ReturnsExactlyTheRunOfOneName) {
    const std::vector<DeclaredDep> declared{
        dep("click", "click", "project", "pyproject.toml"),
        dep("django", "Django>=4.2", "project", "pyproject.toml"),
        dep("django", "django", "requirements.txt", "requirements.txt"),
        dep("django-environ", "django-environ", "project", "pyproject.toml"),
        dep("djangorestframework", "djangorestframework", "project", "pyproject.toml"),
        dep("flask", "flask", "project", "pyproject.toml"),
    };
    struct Case {
        const char* name;
        std::vector<std::string> raws;
    };
    const std::vector<Case> cases{
        {"django", {"Django>=4.2", "django"}},
        {"djangorestframework", {"djangorestframework"}},
        {"flask", {"flask"}},
        {"click", {"click"}},
        {"aaa", {}},
        {"zzz", {}},
        {"djang", {}},
        {"django-", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> raws;
        for (const DeclaredDep& found : find_declared_dependencies(declared, c.name)) raws.push_back(found.raw.str());
        EXPECT_EQ(raws, c.raws) << c.name;
    }
    EXPECT_TRUE(find_declared_dependencies({}, "django").empty());
}

// Only the asked names are kept, in the order the setup.py list gives them: "fastapi" comes before
// "fastapi-slim" although the names array lists them the other way round. flask and django are
// dropped, and an empty list gives no evidence.
TEST(MarkerFileEvidence, OnlyTheAskedNamesInSetupPyOrder) {
    const std::vector<std::string> frameworks{"django", "fastapi", "fastapi-slim", "flask"};
    const std::array<std::string_view, 2> names{"fastapi-slim", "fastapi"};
    EXPECT_EQ(details(marker_file_evidence(frameworks, "pkg/setup.py", names)),
              (std::vector<std::string>{
                  "marker-file pkg/setup.py | setup.py mentions fastapi (string scan; not executed)",
                  "marker-file pkg/setup.py | setup.py mentions fastapi-slim (string scan; not executed)"}));
    EXPECT_TRUE(marker_file_evidence({}, "setup.py", names).empty());
}

// A manage.py that sets DJANGO_SETTINGS_MODULE, which is what the Django detector treats as a
// marker.
const char* const kManagePy =
    "import os\nimport sys\n\n"
    "def main():\n"
    "    os.environ.setdefault(\"DJANGO_SETTINGS_MODULE\", \"mysite.settings\")\n"
    "    from django.core.management import execute_from_command_line\n"
    "    execute_from_command_line(sys.argv)\n";

TEST(DetectDjango, Declarations) {
    Scenario scenario;
    // manage.py has no content here, so any attempt to read it would be recorded as a request.
    scenario.files = {{"manage.py", std::nullopt}, {"pyproject.toml", "x"}, {"requirements.txt", "django"}};
    scenario.declared = {dep("django", "Django>=4.2", "project", "pyproject.toml"),
                         dep("django", "django", "requirements.txt", "requirements.txt")};
    std::unique_ptr<FileSet> files = inventory(scenario.files);
    const FrameworkDetection detection = run_on(detect_django, scenario, *files);
    EXPECT_EQ(detection.framework, "django");
    EXPECT_EQ(details(detection.evidence),
              (std::vector<std::string>{"dependency-declared pyproject.toml | Django>=4.2 in `project`",
                                        "dependency-declared requirements.txt | django in `requirements.txt`"}));
    EXPECT_TRUE(detection.findings.empty());
    EXPECT_TRUE(detection.diagnostics.empty());
    // A declaration decides: manage.py (listed without content) is never read,
    // so no request for it is recorded.
    EXPECT_FALSE(file_set_is_requested(*files, "manage.py"));
}

// manage.py counts only at the top of the scanned directory, whether that is the root (given as ""
// or ".") or a subdirectory such as backend. One level further down it is not seen. The variable
// is matched case-sensitively, a manage.py without content gives nothing, and a
// djangorestframework declaration is not a django declaration.
TEST(DetectDjango, ManagePyMarker) {
    struct Case {
        const char* label;
        std::vector<TestFile> files;
        std::string directory;
        std::vector<DeclaredDep> declared;
        std::optional<std::string> framework;
        std::vector<std::string> evidence;
    };
    const std::vector<Case> cases{
        {"root manage.py", {{"manage.py", kManagePy}}, "", {}, "django",
         {"marker-file manage.py | manage.py sets DJANGO_SETTINGS_MODULE"}},
        {"candidate manage.py", {{"backend/manage.py", kManagePy}}, "backend", {}, "django",
         {"marker-file backend/manage.py | manage.py sets DJANGO_SETTINGS_MODULE"}},
        {"root as dot", {{"manage.py", kManagePy}}, ".", {}, "django",
         {"marker-file manage.py | manage.py sets DJANGO_SETTINGS_MODULE"}},
        {"manage.py one level down is not seen", {{"mysite/manage.py", kManagePy}}, "", {}, std::nullopt, {}},
        {"manage.py without the variable", {{"manage.py", "print('hello')\n"}}, "", {}, std::nullopt, {}},
        {"the variable is matched case-sensitively", {{"manage.py", "django_settings_module = 1\n"}}, "", {},
         std::nullopt, {}},
        {"manage.py listed without content", {{"manage.py", std::nullopt}}, "", {}, std::nullopt, {}},
        {"no manage.py", {}, "", {}, std::nullopt, {}},
        {"names are compared whole",
         {{"manage.py", "print('no settings here')\n"}},
         "",
         {dep("djangorestframework", "djangorestframework", "project", "pyproject.toml")},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        scenario.files = c.files;
        scenario.directory = c.directory;
        scenario.declared = c.declared;
        const FrameworkDetection detection = run(detect_django, scenario);
        EXPECT_EQ(detection.framework, c.framework) << c.label;
        EXPECT_EQ(details(detection.evidence), c.evidence) << c.label;
    }
}

// A setup.py mention of django is evidence but does not on its own name the framework; the flask
// mention is left to the Flask detector.
TEST(DetectDjango, SetupPyMentionIsEvidenceButNotAFramework) {
    Scenario scenario;
    scenario.files = {{"setup.py", "install_requires=['Django>=4', 'flask']"}};
    scenario.setup_py_path = "setup.py";
    scenario.setup_py_frameworks = {"django", "flask"};
    FrameworkDetection detection = run(detect_django, scenario);
    EXPECT_EQ(detection.framework, std::nullopt);
    EXPECT_EQ(details(detection.evidence),
              (std::vector<std::string>{"marker-file setup.py | setup.py mentions django (string scan; not executed)"}));

    // With a declaration, the setup.py evidence follows the declared one.
    scenario.declared = {dep("django", "django", "project", "pyproject.toml")};
    detection = run(detect_django, scenario);
    EXPECT_EQ(detection.framework, "django");
    EXPECT_EQ(details(detection.evidence),
              (std::vector<std::string>{
                  "dependency-declared pyproject.toml | django in `project`",
                  "marker-file setup.py | setup.py mentions django (string scan; not executed)"}));
}

// Declarations from pyproject.toml and from a requirements file are both reported, each quoting
// its raw text and its group in backticks.
TEST(DetectFlask, DeclarationsFromEverySourceWithTheirGroups) {
    Scenario scenario;
    scenario.files = {{"pyproject.toml", "x"}, {"requirements-dev.txt", "flask[async]"}};
    scenario.declared = {dep("flask", "Flask (>=3.0,<4)", "poetry:group:web", "pyproject.toml"),
                         dep("flask", "flask[async]", "group:requirements-dev.txt", "requirements-dev.txt")};
    const FrameworkDetection detection = run(detect_flask, scenario);
    EXPECT_EQ(detection.framework, "flask");
    EXPECT_EQ(details(detection.evidence),
              (std::vector<std::string>{
                  "dependency-declared pyproject.toml | Flask (>=3.0,<4) in `poetry:group:web`",
                  "dependency-declared requirements-dev.txt | flask[async] in `group:requirements-dev.txt`"}));
    EXPECT_TRUE(detection.findings.empty());
    EXPECT_TRUE(detection.diagnostics.empty());
}

// The Flask detector ignores manage.py and, like the Django detector, does not name the framework
// on a setup.py mention alone.
TEST(DetectFlask, SetupPyAloneAndManagePyIgnored) {
    Scenario scenario;
    scenario.files = {{"setup.py", "name='x', install_requires=['flask']"}, {"manage.py", kManagePy}};
    scenario.setup_py_path = "setup.py";
    scenario.setup_py_frameworks = {"flask"};
    const FrameworkDetection detection = run(detect_flask, scenario);
    EXPECT_EQ(detection.framework, std::nullopt);
    EXPECT_EQ(details(detection.evidence),
              (std::vector<std::string>{"marker-file setup.py | setup.py mentions flask (string scan; not executed)"}));
    // Without a read setup.py its names are never consulted.
    scenario.setup_py_path.reset();
    EXPECT_TRUE(run(detect_flask, scenario).evidence.empty());
}

}  // namespace
}  // namespace vossik
