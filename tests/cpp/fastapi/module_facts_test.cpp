// The facts of one module: application objects, factories, module-level
// names, `from` imports, router use and syntax problems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/python/frameworks/fastapi/module_facts.h"
#include "fileset/file_set.h"

namespace {

using vossik::analyze_fastapi_module;
using vossik::FromImport;
using Names = std::vector<std::string>;

// One row: Python source and the application and factory names expected, in the order they are
// found, repeats included.
struct AppCase {
    const char* source;
    Names app_names;
    Names factory_names;
};

TEST(ModuleFacts, ApplicationObjectsAndFactories) {
    const AppCase cases[] = {
        {"from fastapi import FastAPI as F\napp = F()\n", {"app"}, {}},
        {"import fastapi as fa\nserver = fa.FastAPI()\n", {"server"}, {}},
        {"import fastapi\napp = fastapi.FastAPI()\n", {"app"}, {}},
        {"from fastapi import FastAPI\na = b = FastAPI()\n", {"a", "b"}, {}},
        {"from fastapi import FastAPI\napp = FastAPI()\napp = FastAPI()\n", {"app", "app"}, {}},
        {"from fastapi import FastAPI\napp: FastAPI = FastAPI()\nother: FastAPI\n", {"app"}, {}},
        {"app = FastAPI()\nfrom fastapi import FastAPI\n", {"app"}, {}},  // position of the import is irrelevant
        {"from fastapi.applications import FastAPI\napp = FastAPI()\n", {}, {}},
        {"from .fastapi import FastAPI\napp = FastAPI()\n", {}, {}},
        {"import fastapi\napp = fastapi.applications.FastAPI()\n", {}, {}},
        {"import fastapi.routing\napp = fastapi.FastAPI()\n", {}, {}},
        {"from fastapi import FastAPI\napp = other_app\nx, y = FastAPI(), 1\nobj.app = FastAPI()\napp += FastAPI()\n",
         {}, {}},
        {"from fastapi import FastAPI\ndef make(): return FastAPI()\napp = make()\n", {"app"}, {"make"}},
        {"from fastapi import FastAPI\napp = make()\nasync def make():\n    x = 1\n    return FastAPI(debug=True)\n",
         {"app"}, {"make"}},
        {"from fastapi import FastAPI\ndef make():\n    if x:\n        return FastAPI()\napp = make()\n", {}, {}},
        {"from fastapi import FastAPI\ndef make() -> FastAPI:\n    if x:\n        return build()\napp = make()\n",
         {"app"}, {"make"}},
        {"import fastapi\ndef make() -> 'FastAPI': pass\ndef other() -> fastapi.FastAPI: pass\n", {}, {"other"}},
        {"from fastapi import FastAPI\ndef make(): return FastAPI()\napp = factories.make()\n", {}, {"make"}},
        {"from fastapi import FastAPI\nclass C:\n    def make(self): return FastAPI()\napp = make()\n", {}, {}},
        {"from fastapi import FastAPI\nif True:\n    app = FastAPI()\n", {}, {}},
        {"try:\n    from fastapi import FastAPI\nexcept ImportError:\n    pass\napp = FastAPI()\n", {}, {}},
    };
    for (const auto& c : cases) {
        const auto facts = analyze_fastapi_module(c.source);
        // A name is an application when it is a plain module-level target, single or chained, of a
        // call to FastAPI imported from fastapi, aliases allowed, or to fastapi.FastAPI after a
        // plain import fastapi, wherever the import sits. Annotated targets with a value count and
        // reassignment lists the name twice; imports from fastapi.applications or a relative
        // module, tuple or attribute targets, augmented assignments, and imports or assignments
        // nested under if or try do not.
        EXPECT_EQ(facts.app_names, c.app_names) << c.source;
        // A module-level function, sync or async, is a factory when a FastAPI call is returned
        // directly in its body, not under an if, or when its return annotation is an expression
        // naming FastAPI rather than a string; a method is not. A bare call of a factory makes an
        // application even when the factory is defined later, but factories.make() does not.
        EXPECT_EQ(facts.factory_names, c.factory_names) << c.source;
        // Every row parses, so none may report a syntax problem.
        EXPECT_TRUE(facts.syntax_errors.empty()) << c.source;
    }
}

TEST(ModuleFacts, RouterUsage) {
    const struct {
        const char* source;
        bool router;
    } cases[] = {
        {"from fastapi import APIRouter\n", true},
        {"from fastapi import APIRouter as R\n", true},
        {"import fastapi\nrouter = fastapi.APIRouter()\n", true},
        {"from fastapi.routing import APIRouter\nrouter = APIRouter()\n", false},
        {"router = APIRouter()\n", false},
        {"def f():\n    from fastapi import APIRouter\n", false},
        {"from fastapi import FastAPI, APIRouter\napp = FastAPI()\n", true},
    };
    // router_usage is set by a module-level import of APIRouter from fastapi, even aliased or
    // unused, or by fastapi.APIRouter after import fastapi; importing from fastapi.routing, an
    // unbound APIRouter, or an import inside a function leave it false.
    for (const auto& c : cases) EXPECT_EQ(analyze_fastapi_module(c.source).router_usage, c.router) << c.source;
}

TEST(ModuleFacts, ModuleLevelNames) {
    const auto facts = analyze_fastapi_module(
        "import os.path, json as j\n"
        "from .. import x\n"
        "from m import *\n"
        "from m import a as b, c\n"
        "def f(): inner = 1\n"
        "async def g(): pass\n"
        "class K: attr = 1\n"
        "v = w = 1\n"
        "t: int\n"
        "(p, q) = 1, 2\n"
        "if cond:\n    in_if = 1\nelif other:\n    try:\n        deep = 1\n    finally:\n        fin = 1\nelse:\n    in_else = 1\n"
        "try:\n    from fastapi import FastAPI\nexcept* E:\n    handled = 1\nelse:\n    tried = 1\n"
        "for loop in y:\n    in_loop = 1\n"
        "with ctx as c2:\n    in_with = 1\n"
        "type Alias = int\n"
        "n += 1\n");
    // Module-level bindings: import aliases or the first dotted component, names from relative
    // imports, defs, classes, assignment and bare annotation targets, including inside if, elif,
    // else, try, except*, else and finally bodies. Star imports, parenthesised tuple targets, for
    // and with targets and bodies, type aliases, augmented targets and names inside functions or
    // classes are left out.
    const vossik::NameSet expected{"FastAPI", "K", "b",       "c",       "deep",    "f",     "fin", "g",   "handled",
                                   "in_else", "in_if", "j", "os", "t", "tried", "v", "w", "x"};
    EXPECT_EQ(facts.module_names, expected);
}

TEST(ModuleFacts, FromImportsOfLevelZeroAndOne) {
    const auto facts = analyze_fastapi_module(
        "from main import app as application, other\nfrom . import x\nfrom .pkg.mod import y\n"
        "from .. import z\nfrom m import *\nimport plain\n");
    // Fields read as bound name, module, imported name and level: the alias application binds
    // main's app, and a bare dot gives an empty module. Level-two and star imports and plain
    // import statements are not recorded.
    const std::vector<FromImport> expected{
        {"application", "main", "app", 0},
        {"other", "main", "other", 0},
        {"x", "", "x", 1},
        {"y", "pkg.mod", "y", 1},
    };
    EXPECT_EQ(facts.from_imports, expected);
}

TEST(ModuleFacts, SyntaxProblemsKeepStatementsAroundThem) {
    const auto facts = analyze_fastapi_module(
        "from fastapi import FastAPI\napp = FastAPI()\ndef broken(:\n    pass\n)\nlater = FastAPI()\n");
    ASSERT_EQ(facts.syntax_errors.size(), 1u);
    EXPECT_EQ(facts.syntax_errors[0].message, "invalid syntax");
    EXPECT_EQ(facts.syntax_errors[0].span, (vossik::Span{3, 12, 3, 13}));
    EXPECT_EQ(facts.app_names, (Names{"app", "later"}));
}

TEST(ModuleFacts, AtMostFiveProblemsAndCharacterColumns) {
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += "x = = 1\n";
    // Seven broken lines, yet at most five problems are reported.
    EXPECT_EQ(analyze_fastapi_module(seven).syntax_errors.size(), 5u);

    const auto plain = analyze_fastapi_module("x = )\n");
    const auto marked = analyze_fastapi_module("\xEF\xBB\xBFx = )\n");
    ASSERT_EQ(plain.syntax_errors.size(), 1u);
    ASSERT_EQ(marked.syntax_errors.size(), 1u);
    EXPECT_EQ(plain.syntax_errors[0].span, (vossik::Span{1, 5, 1, 6}));
    // A leading byte-order mark is skipped, so it shifts no column.
    EXPECT_EQ(marked.syntax_errors[0].span, plain.syntax_errors[0].span);

    const auto wide = analyze_fastapi_module("\xC3\xA9\xE2\x82\xAC = 1\n\r\n\xCF\x80 = )\n");
    ASSERT_FALSE(wide.syntax_errors.empty());
    EXPECT_EQ(wide.syntax_errors[0].message, "invalid character '\xE2\x82\xAC' (U+20AC)");
    EXPECT_EQ(wide.syntax_errors[0].span, (vossik::Span{1, 2, 1, 3}));
    ASSERT_EQ(wide.syntax_errors.size(), 2u);
    EXPECT_EQ(wide.syntax_errors[1].span, (vossik::Span{3, 5, 3, 6}));
}

TEST(CandidateFile, ReadsThroughTheInventoryAndReportsProblems) {
    std::vector<vossik::ProvidedContent> contents{
        {"app/main.py", "from fastapi import APIRouter, FastAPI\napp = FastAPI()\nx = = 1\n"},
        {"app/ok.py", "y = 1\n"}};
    // Three inventory entries but content for only two, so app/missing.py is listed yet has
    // nothing to read.
    auto built = vossik::build_inventory_file_set(
        {{"app/main.py", 60, false}, {"app/ok.py", 6, false}, {"app/missing.py", 5, false}}, std::move(contents), {},
        std::nullopt, 2097152, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<vossik::FileSet>>(built));
    auto& files = *std::get<std::unique_ptr<vossik::FileSet>>(built);

    std::vector<vossik::Diagnostic> diagnostics;
    bool router = false;
    // Each syntax problem is appended to diagnostics as a VX200 carrying the file's path, and
    // router is set when the module uses APIRouter.
    const auto facts = vossik::analyze_candidate_file(files, "app/main.py", diagnostics, router);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->app_names, Names{"app"});
    EXPECT_TRUE(router);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, "VX200");
    EXPECT_EQ(diagnostics[0].path, "app/main.py");
    EXPECT_EQ(diagnostics[0].span, (vossik::Span{3, 5, 3, 6}));
    EXPECT_NE(diagnostics[0].message.find("invalid syntax"), std::string::npos);

    EXPECT_TRUE(vossik::analyze_candidate_file(files, "app/ok.py", diagnostics, router));
    EXPECT_TRUE(router);  // set, never cleared
    // An entry without content and a path outside the inventory both give no facts and add no
    // diagnostic.
    EXPECT_FALSE(vossik::analyze_candidate_file(files, "app/missing.py", diagnostics, router));
    EXPECT_FALSE(vossik::analyze_candidate_file(files, "nowhere.py", diagnostics, router));
    EXPECT_EQ(diagnostics.size(), 1u);
}

}  // namespace
