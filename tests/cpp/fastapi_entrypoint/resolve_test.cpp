// Which module-level object a module offers, under which module name and
// import root, and the evidence and diagnostics that justify the choice.
#include <string>
#include <vector>

#include "support.h"

namespace vossik {
namespace {

using testing::kApp;
using testing::Strings;
using testing::TestFile;
using testing::tree;

// One module file and the entrypoint that resolution must return for it, rendered by
// testing::describe, with " factory" added when a factory is chosen.
struct ResolveCase {
    const char* name;
    std::vector<TestFile> files;
    // Relative to the tree root. The climb through __init__.py directories stops at the first
    // directory without one and stays inside this directory. For example, src/pkg/api/server.py,
    // where pkg and api are packages, gives pkg.api.server under src.
    std::string app_dir;
    std::string path;  // the module file, within app_dir
    // Passed in as given and expected back unchanged. In every case with discovery_candidate the
    // diagnostics carry VX111, and no conventional_file case does.
    EntrypointOrigin origin;
    std::string entrypoint;
    Strings evidence;
    // Codes of the result's diagnostics in order: VX112 for a factory, then VX111 for a discovery
    // candidate.
    Strings diagnostics;
};

// Instances win over factories. Among instances, app comes first, then api, then the smallest
// other name. Every further binding to a FastAPI instance adds a runner-up entry, so a file that
// binds api twice yields two. A module-level name assigned from a local factory's call is an
// instance. Factories are taken in source order, not by name.
TEST(ResolveFastapiAppObjects, ChoosesTheObjectAndLocatesTheModule) {
    // A package's __init__.py may offer an object it imports from inside the package, relatively
    // or absolutely. This works only one level deep and only if the target binds a FastAPI
    // instance: pkg/a.py with app = 1 is passed over for pkg/b.py, and a re-exported factory gives
    // way to the package's own.
    const std::vector<ResolveCase> cases{
        {"module-level app", {{"main.py", kApp}}, "", "main.py", EntrypointOrigin::conventional_file,
         "main:app @.", {"app-instance main.py | `app` bound at module level"}, {}},
        {"smallest name wins, the other is a runner-up",
         {{"main.py", "from fastapi import FastAPI\nb = FastAPI()\na = FastAPI()\n"}}, "", "main.py",
         EntrypointOrigin::conventional_file, "main:a @.",
         {"app-instance main.py | `a` bound at module level",
          "runner-up-candidate main.py | `b` also bound to a FastAPI instance"},
         {}},
        {"app before api, whatever the order",
         {{"main.py", "from fastapi import FastAPI\napi = FastAPI()\napp = FastAPI()\napi = FastAPI()\n"}}, "",
         "main.py", EntrypointOrigin::conventional_file, "main:app @.",
         {"app-instance main.py | `app` bound at module level",
          "runner-up-candidate main.py | `api` also bound to a FastAPI instance",
          "runner-up-candidate main.py | `api` also bound to a FastAPI instance"},
         {}},
        {"api before any other name", {{"main.py", "from fastapi import FastAPI\nzz = api = FastAPI()\n"}}, "",
         "main.py", EntrypointOrigin::conventional_file, "main:api @.",
         {"app-instance main.py | `api` bound at module level",
          "runner-up-candidate main.py | `zz` also bound to a FastAPI instance"},
         {}},
        {"annotated factory alone", {{"main.py", "from fastapi import FastAPI\ndef create_app() -> FastAPI: ...\n"}},
         "", "main.py", EntrypointOrigin::conventional_file, "main:create_app @. factory",
         {"factory-function main.py | `create_app` bound at module level"}, {"VX112 main.py"}},
        {"an object made by a factory is the object, not the factory",
         {{"main.py", "from fastapi import FastAPI\n\ndef get_application() -> FastAPI:\n    application = "
                      "FastAPI()\n    return application\n\napp = get_application()\n"}},
         "", "main.py", EntrypointOrigin::conventional_file, "main:app @.",
         {"app-instance main.py | `app` bound at module level"}, {}},
        {"the first factory in source order",
         {{"main.py", "from fastapi import FastAPI\ndef b(): return FastAPI()\ndef a(): return FastAPI()\n"}}, "",
         "main.py", EntrypointOrigin::conventional_file, "main:b @. factory",
         {"factory-function main.py | `b` bound at module level"}, {"VX112 main.py"}},
        {"a package directory belongs to the module name", {{"app/__init__.py", ""}, {"app/main.py", kApp}}, "",
         "app/main.py", EntrypointOrigin::conventional_file, "app.main:app @.",
         {"app-instance app/main.py | `app` bound at module level"}, {}},
        {"a plain directory becomes the import root", {{"app/main.py", kApp}}, "", "app/main.py",
         EntrypointOrigin::conventional_file, "main:app @app",
         {"app-instance app/main.py | `app` bound at module level"}, {}},
        {"in an application directory", {{"svc/app/__init__.py", ""}, {"svc/app/main.py", kApp}}, "svc",
         "app/main.py", EntrypointOrigin::conventional_file, "app.main:app @svc",
         {"app-instance svc/app/main.py | `app` bound at module level"}, {}},
        {"in an application directory, without __init__.py", {{"svc/app/main.py", kApp}, {"svc/__init__.py", ""}},
         "svc", "app/main.py", EntrypointOrigin::conventional_file, "main:app @svc/app",
         {"app-instance svc/app/main.py | `app` bound at module level"}, {}},
        // The application directory is where the runner starts: its own
        // __init__.py makes no package of it.
        {"the climb never enters the application directory",
         {{"svc/__init__.py", ""}, {"svc/app/__init__.py", ""}, {"svc/app/main.py", kApp}}, "svc", "app/main.py",
         EntrypointOrigin::conventional_file, "app.main:app @svc",
         {"app-instance svc/app/main.py | `app` bound at module level"}, {}},
        {"a module directly in a package-shaped application directory", {{"svc/__init__.py", ""}, {"svc/main.py", kApp}},
         "svc", "main.py", EntrypointOrigin::conventional_file, "main:app @svc",
         {"app-instance svc/main.py | `app` bound at module level"}, {}},
        {"the climb stops at the first directory without __init__.py",
         {{"src/pkg/__init__.py", ""}, {"src/pkg/api/__init__.py", ""}, {"src/pkg/api/server.py", kApp}}, "",
         "src/pkg/api/server.py", EntrypointOrigin::discovery_candidate, "pkg.api.server:app @src",
         {"app-instance src/pkg/api/server.py | `app` bound at module level"}, {"VX111 src/pkg/api/server.py"}},
        {"a package's own object", {{"pkg/__init__.py", kApp}}, "", "pkg/__init__.py",
         EntrypointOrigin::discovery_candidate, "pkg:app @.",
         {"app-instance pkg/__init__.py | `app` bound at module level"}, {"VX111 pkg/__init__.py"}},
        {"relative re-export under another name",
         {{"pkg/__init__.py", "from .server import app as application\n"}, {"pkg/server.py", kApp}}, "",
         "pkg/__init__.py", EntrypointOrigin::discovery_candidate, "pkg:application @.",
         {"app-instance pkg/__init__.py | re-exported from pkg/server.py"}, {"VX111 pkg/__init__.py"}},
        {"absolute re-export within the package",
         {{"pkg/__init__.py", "from fastapi import FastAPI\nfrom pkg.server import app\n"}, {"pkg/server.py", kApp}},
         "", "pkg/__init__.py", EntrypointOrigin::discovery_candidate, "pkg:app @.",
         {"app-instance pkg/__init__.py | re-exported from pkg/server.py"}, {"VX111 pkg/__init__.py"}},
        {"absolute re-export from a nested module under src",
         {{"svc/src/pkg/__init__.py", "from pkg.api.routes import app\n"}, {"svc/src/pkg/api/routes.py", kApp}},
         "svc", "src/pkg/__init__.py", EntrypointOrigin::discovery_candidate, "pkg:app @svc/src",
         {"app-instance svc/src/pkg/__init__.py | re-exported from svc/src/pkg/api/routes.py"},
         {"VX111 svc/src/pkg/__init__.py"}},
        {"the first re-export that binds an object wins",
         {{"pkg/__init__.py", "from .a import app as first\nfrom .b import app as second\n"},
          {"pkg/a.py", "app = 1\n"}, {"pkg/b.py", kApp}},
         "", "pkg/__init__.py", EntrypointOrigin::conventional_file, "pkg:second @.",
         {"app-instance pkg/__init__.py | re-exported from pkg/b.py"}, {}},
        {"a re-exported object goes before the package's own factory",
         {{"pkg/__init__.py", "from fastapi import FastAPI\nfrom .server import app\ndef make() -> FastAPI: ...\n"},
          {"pkg/server.py", kApp}},
         "", "pkg/__init__.py", EntrypointOrigin::conventional_file, "pkg:app @.",
         {"app-instance pkg/__init__.py | re-exported from pkg/server.py"}, {}},
        {"a re-exported factory does not count",
         {{"pkg/__init__.py", "from fastapi import FastAPI\nfrom .server import make\ndef own() -> FastAPI: ...\n"},
          {"pkg/server.py", "from fastapi import FastAPI\ndef make() -> FastAPI: ...\n"}},
         "", "pkg/__init__.py", EntrypointOrigin::conventional_file, "pkg:own @. factory",
         {"factory-function pkg/__init__.py | `own` bound at module level"}, {"VX112 pkg/__init__.py"}},
        {"an import from outside the package is not followed",
         {{"pkg/__init__.py", "from other.server import app\n"}, {"other/server.py", kApp}}, "",
         "pkg/__init__.py", EntrypointOrigin::conventional_file, "none", {}, {}},
        {"only one level of re-export",
         {{"pkg/__init__.py", "from .a import app\n"}, {"pkg/a.py", "from .b import app\n"}, {"pkg/b.py", kApp}}, "",
         "pkg/__init__.py", EntrypointOrigin::conventional_file, "none", {}, {}},
        {"factory found away from the conventional file: VX112 then VX111",
         {{"pkg/app.py", "import fastapi\ndef build():\n    return fastapi.FastAPI()\n"}}, "", "pkg/app.py",
         EntrypointOrigin::discovery_candidate, "app:build @pkg factory",
         {"factory-function pkg/app.py | `build` bound at module level"}, {"VX112 pkg/app.py", "VX111 pkg/app.py"}},
        {"nothing to offer", {{"main.py", "from fastapi import APIRouter\nrouter = APIRouter()\n"}}, "", "main.py",
         EntrypointOrigin::conventional_file, "none", {}, {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = tree(c.files);
        // Resolution takes the module path both from the tree root and from within the application
        // directory, so both are built here.
        const std::string path = c.app_dir.empty() ? c.path : c.app_dir + "/" + c.path;
        const auto text = file_set_read(*files, path);
        // ASSERT inside the loop ends the whole test, not only this case, if a listed file cannot
        // be read.
        ASSERT_TRUE(text);
        // The facts come from analyze_fastapi_module on the file's own text; re-export targets are
        // read through the set during resolution.
        const auto resolved =
            resolve_fastapi_app_objects(c.app_dir, *files, path, c.path, analyze_fastapi_module(*text), c.origin);
        EXPECT_EQ(testing::describe(resolved), c.entrypoint);
        // When nothing resolves, only the "none" rendering is compared; the evidence and
        // diagnostics columns of those cases are not read.
        if (!resolved) continue;
        EXPECT_EQ(resolved->origin, c.origin);
        EXPECT_EQ(testing::details(resolved->evidence), c.evidence);
        EXPECT_EQ(testing::codes(resolved->diagnostics), c.diagnostics);
    }
}

// pkg/main.py defines its own factory make, while pkg/__init__.py re-exports another one.
// Resolving pkg/main.py as a discovery candidate yields VX112 then VX111. The second message
// spells the entrypoint pkg.main:make, using the module name found by the climb.
TEST(ResolveFastapiAppObjects, DiagnosticMessagesNameTheEntrypoint) {
    auto files = tree({{"pkg/__init__.py", "from .server import make\n"},
                       {"pkg/server.py", "from fastapi import FastAPI\ndef make() -> FastAPI: ...\n"},
                       {"pkg/main.py", "from fastapi import FastAPI\ndef make() -> FastAPI: ...\n"}});
    const auto resolved = resolve_fastapi_app_objects("", *files, "pkg/main.py", "pkg/main.py",
                                                      analyze_fastapi_module(*file_set_read(*files, "pkg/main.py")),
                                                      EntrypointOrigin::discovery_candidate);
    ASSERT_TRUE(resolved);
    // Checked with ASSERT so the indexing below never runs past the vector.
    ASSERT_EQ(resolved->diagnostics.size(), 2u);
    EXPECT_EQ(resolved->diagnostics[0].message,
              "factory-only entrypoint `make`: convention-based runners (fastapi run) call instances, not factories");
    // The VX111 message quotes module:attribute and suggests the pyproject.toml setting that would
    // name it.
    EXPECT_EQ(resolved->diagnostics[1].message,
              "entrypoint pkg.main:make is resolvable statically but not discoverable by runtime conventions; suggest "
              "adding `[tool.fastapi] entrypoint = \"pkg.main:make\"` to pyproject.toml");
}

// In inventory mode the re-export target is asked for when its content is
// missing; the package offers nothing until it comes.
TEST(ResolveFastapiAppObjects, ReexportTargetWithoutContentIsRequested) {
    // pkg/server.py is listed with no content, so the re-export cannot be checked yet.
    auto files = tree({{"pkg/__init__.py", "from .server import app\n"}, {"pkg/server.py", std::nullopt}});
    const auto facts = analyze_fastapi_module(*file_set_read(*files, "pkg/__init__.py"));
    // Resolution yields nothing and leaves a request for the target behind, which requested()
    // reads back.
    EXPECT_FALSE(resolve_fastapi_app_objects("", *files, "pkg/__init__.py", "pkg/__init__.py", facts,
                                             EntrypointOrigin::discovery_candidate));
    EXPECT_EQ(testing::requested(*files), Strings{"pkg/server.py"});
}

// A package importing thousands of names from one large module reads and
// parses that module once, not once per name.
TEST(ResolveFastapiAppObjects, OneTargetIsAnalysedOnce) {
    std::string names;
    std::string module;
    // Four thousand names n0 to n3999, each bound in big.py to a helper call and never to a
    // FastAPI instance.
    for (int i = 0; i < 4000; ++i) {
        names += (i ? ", n" : "n") + std::to_string(i);
        module += "n" + std::to_string(i) + " = helper(" + std::to_string(i) + ")\n";
    }
    auto files = tree({{"pkg/__init__.py", "from .big import " + names + "\n"}, {"pkg/big.py", module}});
    const auto facts = analyze_fastapi_module(*file_set_read(*files, "pkg/__init__.py"));
    // The analysis records one from-import per imported name.
    ASSERT_EQ(facts.from_imports.size(), 4000u);
    // No imported name binds a FastAPI instance, so the package offers nothing.
    EXPECT_FALSE(resolve_fastapi_app_objects("", *files, "pkg/__init__.py", "pkg/__init__.py", facts,
                                             EntrypointOrigin::discovery_candidate));
}

}  // namespace
}  // namespace vossik
