// Entrypoint values named by the caller or by pyproject.toml: each step of
// the check that can refuse them, and what an accepted value resolves to.
#include <string>
#include <vector>

#include "support.h"

namespace vossik {
namespace {

using testing::kApp;
using testing::Strings;
using testing::TestFile;
using testing::tree;

// `app` is bound at module level to FastAPI(), alongside a router, a plain constant and a factory.
// The cases ask for each of these names to show which is accepted silently, which draws VX505, and
// which is resolved as a factory.
constexpr const char* kAppAndFriends =
    "from fastapi import APIRouter, FastAPI\n\n"
    "app = FastAPI()\nrouter = APIRouter()\nVERSION = '1'\n\n"
    "def create_app() -> FastAPI:\n    return FastAPI()\n";

// The accepted entrypoint, or "refused", then the diagnostics either way.
std::string outcome(const EntrypointValidation& validation) {
    // A refusal collapses to the single word "refused". Otherwise `describe` renders the value,
    // "@" and the import root, as in "main:app @.", with " factory" appended when the attribute is
    // a callable factory.
    if (std::holds_alternative<std::vector<Diagnostic>>(validation)) return "refused";
    return testing::describe(std::get<ResolvedEntrypoint>(validation));
}

Strings diagnostics_of(const EntrypointValidation& validation) {
    // Refused values carry their diagnostics in the vector itself. Accepted values carry warnings
    // such as VX505 or VX200 in `diagnostics`. Codes are rendered as code plus location, with "-"
    // when there is no path.
    if (const auto* failure = std::get_if<std::vector<Diagnostic>>(&validation)) return testing::codes(*failure);
    return testing::codes(std::get<ResolvedEntrypoint>(validation).diagnostics);
}

// A file given as nullopt is listed in the tree without content. `app_dir` is the directory the
// import roots are computed from.
struct ValidationCase {
    const char* value;
    std::vector<TestFile> files;
    std::string app_dir;
    std::string outcome;
    Strings diagnostics;
};

TEST(ValidateFastapiEntrypoint, EachStepThatRefusesAndWhatIsAccepted) {
    const std::vector<TestFile> main_py{{"main.py", kAppAndFriends}};
    // Module lookup only tries the app directory and its "src" subdirectory, so "svc/main.py" is
    // not found for an empty app_dir. A listed file without content counts as missing. A syntax
    // error still reports VX200 with its line while the attribute check goes on. A binding nested
    // in a function is not module level. Where a root module and a "src" module both exist, the
    // case expects the root one.
    const std::vector<ValidationCase> cases{
        {"main:app", main_py, "", "main:app @.", {}},
        // The value's shape.
        {"main", main_py, "", "refused", {"VX503 -"}},
        {"main:", main_py, "", "refused", {"VX503 -"}},
        {":app", main_py, "", "refused", {"VX503 -"}},
        {"pkg..main:app", main_py, "", "refused", {"VX503 -"}},
        {"pkg.:app", main_py, "", "refused", {"VX503 -"}},
        {"main:app:extra", main_py, "", "refused", {"VX503 -"}},
        {"main:app()", main_py, "", "refused", {"VX503 -"}},
        {"2main:app", {{"2main.py", kApp}}, "", "refused", {"VX503 -"}},
        {"../main:app", main_py, "", "refused", {"VX503 -"}},
        {"main:app ", main_py, "", "refused", {"VX503 -"}},
        // Non-ASCII identifiers and keywords are identifiers.
        {"módulo:app", {{"módulo.py", kApp}}, "", "módulo:app @.", {}},
        {"class:app", {{"class.py", kApp}}, "", "class:app @.", {}},
        // The module file.
        {"pkg.main:app", main_py, "", "refused", {"VX503 -"}},
        {"pkg.main:app", {{"pkg/main/__init__.py", kApp}}, "", "pkg.main:app @.", {}},
        {"pkg.main:app", {{"src/pkg/main.py", kApp}}, "", "pkg.main:app @src", {}},
        {"pkg.main:app", {{"svc/src/pkg/main.py", kApp}}, "svc", "pkg.main:app @svc/src", {}},
        {"pkg.main:app", {{"src/pkg/main.py", "x = 1\n"}, {"pkg/main/__init__.py", kApp}}, "", "pkg.main:app @.", {}},
        {"main:app", {{"svc/main.py", kApp}}, "", "refused", {"VX503 -"}},
        {"main:app", {{"main.py", std::nullopt}}, "", "refused", {"VX503 -"}},
        // The attribute.
        {"main:missing", main_py, "", "refused", {"VX504 -"}},
        {"main:missing", {{"main.py", "x = = 1\nimport os\n"}}, "", "refused", {"VX200 main.py:1", "VX504 -"}},
        {"main:inner", {{"main.py", "def f():\n    inner = 1\n"}}, "", "refused", {"VX504 -"}},
        {"main:app", {{"main.py", "try:\n    from server import app\nexcept ImportError:\n    app = None\n"}}, "",
         "main:app @.", {"VX505 main.py"}},
        {"main:router", main_py, "", "main:router @.", {"VX505 main.py"}},
        {"main:VERSION", main_py, "", "main:VERSION @.", {"VX505 main.py"}},
        {"main:create_app", main_py, "", "main:create_app @. factory", {}},
        {"main:app", {{"main.py", std::string(kApp) + "x = = 2\n"}}, "", "main:app @.", {"VX200 main.py:4"}},
    };
    for (const ValidationCase& c : cases) {
        // Each case is labelled with its value, so a failing row is identifiable.
        SCOPED_TRACE(c.value);
        auto files = tree(c.files);
        // Every row here validates as a hint. The origin and the evidence text that follow from
        // the source are covered in the next test.
        const EntrypointValidation validation = validate_fastapi_entrypoint(*files, c.app_dir, c.value, EntrypointSource::hint);
        EXPECT_EQ(outcome(validation), c.outcome);
        EXPECT_EQ(diagnostics_of(validation), c.diagnostics);
    }
}

TEST(ValidateFastapiEntrypoint, AcceptedValueCarriesItsSourceAndEvidence) {
    auto files = tree({{"svc/src/pkg/main.py", kApp}});
    const auto hint = validate_fastapi_entrypoint(*files, "svc", "pkg.main:app", EntrypointSource::hint);
    // `std::get` throws if the value was refused, and gtest reports that as a failure.
    const auto& resolved = std::get<ResolvedEntrypoint>(hint);
    EXPECT_EQ(resolved.origin, EntrypointOrigin::hint);
    // The evidence names the module file found, joined from app_dir and "src", and spells the
    // source as "hint" or "tool-fastapi".
    EXPECT_EQ(testing::details(resolved.evidence),
              Strings{"config-entrypoint svc/src/pkg/main.py | validated hint entrypoint `pkg.main:app`"});
    const auto configured = validate_fastapi_entrypoint(*files, "svc", "pkg.main:app", EntrypointSource::tool_fastapi);
    EXPECT_EQ(std::get<ResolvedEntrypoint>(configured).origin, EntrypointOrigin::tool_fastapi);
    EXPECT_EQ(testing::details(std::get<ResolvedEntrypoint>(configured).evidence),
              Strings{"config-entrypoint svc/src/pkg/main.py | validated tool-fastapi entrypoint `pkg.main:app`"});
}

TEST(ValidateFastapiEntrypoint, MessagesQuoteTheValueAndTheAttribute) {
    auto files = tree({{"main.py", kAppAndFriends}});
    const auto not_found = std::get<std::vector<Diagnostic>>(validate_fastapi_entrypoint(*files, "", "x.y:app", EntrypointSource::hint));
    // The not-found message quotes the whole value, since no part of it matched a file.
    EXPECT_EQ(not_found.at(0).message, "entrypoint module `x.y:app` not found under any computed import root");
    // A module that was never found leaves the diagnostic without a path.
    EXPECT_FALSE(not_found.at(0).path);
    const auto missing = std::get<std::vector<Diagnostic>>(validate_fastapi_entrypoint(*files, "", "main:nope", EntrypointSource::hint));
    EXPECT_EQ(missing.at(0).message, "entrypoint attribute in `main:nope` not found at module level");
    const auto router = std::get<ResolvedEntrypoint>(validate_fastapi_entrypoint(*files, "", "main:router", EntrypointSource::hint));
    // This warning quotes only the attribute name, not the whole value.
    EXPECT_EQ(router.diagnostics.at(0).message, "entrypoint attribute `router` exists but does not look like an app object");
}

// A package that re-exports its application object names it as surely as
// the module that binds it: no "does not look like an app object" for it.
TEST(ValidateFastapiEntrypoint, PackageReexportOfTheObjectIsAnAppObject) {
    const std::string server = kAppAndFriends;
    // Absolute and relative imports in a package's __init__.py, including an aliased app, resolve
    // to the target module's app binding. Re-exporting a router, a factory, another package's app,
    // or a name the target itself only imports still warns on __init__.py.
    const std::vector<ValidationCase> cases{
        {"pkg:app", {{"pkg/__init__.py", "from .main import app\n"}, {"pkg/main.py", server}}, "", "pkg:app @.", {}},
        {"pkg:application",
         {{"pkg/__init__.py", "from .main import router\nfrom .main import app as application\n"},
          {"pkg/main.py", server}},
         "", "pkg:application @.", {}},
        {"pkg:app", {{"pkg/__init__.py", "from pkg.main import app\n"}, {"pkg/main.py", server}}, "", "pkg:app @.", {}},
        {"pkg:app", {{"src/pkg/__init__.py", "from pkg.main import app\n"}, {"src/pkg/main.py", server}}, "",
         "pkg:app @src", {}},
        {"pkg.api:app", {{"svc/pkg/api/__init__.py", "from .server import app\n"}, {"svc/pkg/api/server.py", server}},
         "svc", "pkg.api:app @svc", {}},
        // Not an application object of the target: still the warning.
        {"pkg:app", {{"pkg/__init__.py", "from .main import router as app\n"}, {"pkg/main.py", server}}, "",
         "pkg:app @.", {"VX505 pkg/__init__.py"}},
        {"pkg:app", {{"pkg/__init__.py", "from .main import create_app as app\n"}, {"pkg/main.py", server}}, "",
         "pkg:app @.", {"VX505 pkg/__init__.py"}},
        {"pkg:router", {{"pkg/__init__.py", "from .main import app, router\n"}, {"pkg/main.py", server}}, "",
         "pkg:router @.", {"VX505 pkg/__init__.py"}},
        {"pkg:app", {{"pkg/__init__.py", "from other.main import app\n"}, {"other/main.py", server}}, "",
         "pkg:app @.", {"VX505 pkg/__init__.py"}},
        {"pkg:app", {{"pkg/__init__.py", "from .main import app\n"}, {"pkg/main.py", "from .server import app\n"}},
         "", "pkg:app @.", {"VX505 pkg/__init__.py"}},
        // Only a package's __init__.py re-exports.
        {"main:app", {{"main.py", "from .server import app\n"}, {"server.py", server}}, "", "main:app @.",
         {"VX505 main.py"}},
        {"my__init__:app", {{"my__init__.py", "from .server import app\n"}, {"server.py", server}}, "",
         "my__init__:app @.", {"VX505 my__init__.py"}},
    };
    for (const ValidationCase& c : cases) {
        // The trace adds the first file's content, and `value_or` covers files listed without
        // content.
        SCOPED_TRACE(std::string(c.value) + " " + c.files.front().content.value_or(""));
        auto files = tree(c.files);
        // These rows use the tool_fastapi source; the outcomes do not depend on it.
        const EntrypointValidation validation = validate_fastapi_entrypoint(*files, c.app_dir, c.value, EntrypointSource::tool_fastapi);
        EXPECT_EQ(outcome(validation), c.outcome);
        EXPECT_EQ(diagnostics_of(validation), c.diagnostics);
    }
}

// In inventory mode the module files of a value are asked for: the call
// that lacks the content refuses the value, the next one accepts it.
TEST(ValidateFastapiEntrypoint, ListedModuleWithoutContentIsRequestedThenValidated) {
    // Neither file has content. "pkg.py" is not a looked-up path for "pkg.main", so only
    // "src/pkg/main.py" ends up requested.
    auto first = tree({{"src/pkg/main.py", std::nullopt}, {"pkg.py", std::nullopt}});
    request_entrypoint_module_files(*first, "", "pkg.main:app");
    EXPECT_EQ(outcome(validate_fastapi_entrypoint(*first, "", "pkg.main:app", EntrypointSource::tool_fastapi)), "refused");
    EXPECT_EQ(testing::requested(*first), Strings{"src/pkg/main.py"});

    // With content now present, the same value resolves under "src" and nothing is left requested.
    auto second = tree({{"src/pkg/main.py", kApp}, {"pkg.py", std::nullopt}});
    request_entrypoint_module_files(*second, "", "pkg.main:app");
    EXPECT_EQ(outcome(validate_fastapi_entrypoint(*second, "", "pkg.main:app", EntrypointSource::tool_fastapi)), "pkg.main:app @src");
    EXPECT_EQ(testing::requested(*second), Strings{});
}

TEST(RequestEntrypointModuleFiles, MarksTheFourLookedUpPaths) {
    const std::vector<TestFile> listed{{"svc/a/b.py", std::nullopt},          {"svc/a/b/__init__.py", std::nullopt},
                                       {"svc/src/a/b.py", std::nullopt},      {"svc/src/a/b/__init__.py", std::nullopt},
                                       {"svc/a/b/main.py", std::nullopt},     {"a/b.py", std::nullopt}};
    auto files = tree(listed);
    // Only the text before the first colon names the module, so a value that validation would
    // refuse for its shape still marks files. The four paths are the module file and the package
    // __init__.py, each under "svc" and under "svc/src".
    request_entrypoint_module_files(*files, "svc", "a.b:whatever:else");
    // Requesting reads nothing: every listed path still has no content.
    for (const TestFile& file : listed) EXPECT_FALSE(file_set_read(*files, file.path)) << file.path;
    EXPECT_EQ(testing::requested(*files),
              (Strings{"svc/a/b.py", "svc/a/b/__init__.py", "svc/src/a/b.py", "svc/src/a/b/__init__.py"}));

    auto without_colon = tree(listed);
    // A value without a colon names no module, so nothing is marked.
    request_entrypoint_module_files(*without_colon, "svc", "a.b");
    for (const TestFile& file : listed) EXPECT_FALSE(file_set_read(*without_colon, file.path));
    EXPECT_EQ(testing::requested(*without_colon), Strings{});
}

}  // namespace
}  // namespace vossik
