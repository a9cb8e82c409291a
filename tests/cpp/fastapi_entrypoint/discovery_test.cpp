// Where discovery looks for the application object, in which order, and
// what it reports on the way.
#include <string>
#include <vector>

#include "support.h"

namespace vossik {
namespace {

using testing::kApp;
using testing::kNoApp;
using testing::Strings;
using testing::TestFile;
using testing::tree;

// A module that binds only an APIRouter and no FastAPI object, so discovery has nothing to choose
// in it; the router test below uses it to show when router_usage is raised.
constexpr const char* kRouter = "from fastapi import APIRouter\n\nrouter = APIRouter()\n";
// The detail text discovery records when a conventional entry file reads and parses but binds no
// app object; testing::details puts the kind and path in front of it, as "filename-convention
// main.py | ...".
constexpr const char* kConventionEvidence =
    "conventional entry file exists but binds no app object; production discovery would stop here";

// One tree and what discovery must return for it, with the entrypoint rendered by
// testing::describe as "module:attribute @import_root", or "none".
struct DiscoveryCase {
    const char* name;
    std::vector<TestFile> files;
    // The application directory relative to the tree root; empty means the root itself.
    std::string app_dir;
    std::string entrypoint;
    bool conventional;  // origin, when an entrypoint is found
    Strings evidence;   // the discovery's own
    // Codes of discovery.diagnostics followed by those of the found entrypoint, in that order, as
    // the loop below joins them.
    Strings diagnostics;
};

// The phase order shows in the expected values. An unreadable main.py is skipped and app.py still
// counts as conventional. A readable main.py with no app ends the conventional phase, so app.py is
// found later as a plain candidate, with VX111 and the convention evidence.
TEST(DiscoverFastapiEntrypoint, PhasesAndTheirOrder) {
    const std::vector<DiscoveryCase> cases{
        {"root main.py", {{"main.py", kApp}, {"app.py", kApp}}, "", "main:app @.", true, {}, {}},
        {"the first conventional file binds nothing: the search goes on, flagged",
         {{"main.py", kNoApp}, {"app.py", kApp}}, "", "app:app @.", false,
         {std::string("filename-convention main.py | ") + kConventionEvidence}, {"VX111 app.py"}},
        {"an unreadable conventional file is passed over", {{"main.py", std::nullopt}, {"app.py", kApp}}, "",
         "app:app @.", true, {}, {}},
        {"app/main.py as a package module", {{"app/__init__.py", ""}, {"app/main.py", kApp}, {"app/api.py", kApp}},
         "", "app.main:app @.", true, {}, {}},
        {"in an application directory", {{"svc/app/main.py", kApp}, {"main.py", kApp}}, "svc", "main:app @svc/app",
         true, {}, {}},
        {"package entry modules: main, app, api, then __init__",
         {{"pkg/__init__.py", kApp}, {"pkg/api.py", kApp}, {"pkg/app.py", kNoApp}}, "", "pkg.api:app @.", false, {},
         {"VX111 pkg/api.py"}},
        {"packages in name order, then those under src",
         {{"a-b/__init__.py", ""}, {"a-b/main.py", kApp}, {"a/__init__.py", ""}, {"a/main.py", kApp},
          {"src/a/__init__.py", ""}, {"src/a/main.py", kApp}},
         "", "a.main:app @.", false, {}, {"VX111 a/main.py"}},
        {"a package under src", {{"src/pkg/__init__.py", ""}, {"src/pkg/main.py", kApp}, {"pkg/main.py", kApp}},
         "", "pkg.main:app @src", false, {}, {"VX111 src/pkg/main.py"}},
        {"a directory without __init__.py is no package", {{"tools/main.py", kApp}}, "", "none", false, {}, {}},
        {"a package re-exporting its object",
         {{"pkg/__init__.py", "from .server import app as application\n"}, {"pkg/server.py", kApp}}, "",
         "pkg:application @.", false, {}, {"VX111 pkg/__init__.py"}},
        {"packages of the application directory only",
         {{"svc/pkg/__init__.py", ""}, {"svc/pkg/main.py", kApp}, {"pkg/__init__.py", ""}, {"pkg/main.py", kApp}},
         "svc", "pkg.main:app @svc", false, {}, {"VX111 svc/pkg/main.py"}},
        {"syntax error below the object", {{"main.py", std::string(kApp) + "x = = 2\n"}}, "", "main:app @.", true,
         {}, {"VX200 main.py:4"}},
        {"syntax error above the object",
         {{"main.py", "from fastapi import FastAPI\nx = = 2\napp = FastAPI()\n"}}, "", "main:app @.", true,
         {}, {"VX200 main.py:2"}},
        {"a seeded conventional file is analysed again; its syntax errors repeat",
         {{"main.py", "import os\nx = (\n"}, {"pkg/__init__.py", ""}, {"pkg/main.py", kApp}}, "",
         "pkg.main:app @.", false, {std::string("filename-convention main.py | ") + kConventionEvidence},
         {"VX200 main.py:2", "VX200 main.py:2", "VX111 pkg/main.py"}},
        {"nothing anywhere", {{"README.md", "hi"}}, "", "none", false, {}, {}},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = tree(c.files);
        const FastapiDiscovery discovery = discover_fastapi_entrypoint(*files, c.app_dir);
        EXPECT_EQ(testing::describe(discovery.entrypoint), c.entrypoint);
        Strings diagnostics = testing::codes(discovery.diagnostics);
        if (discovery.entrypoint) {
            // The origin is compared only when something was found, so the conventional flag of
            // the "none" cases is never read.
            EXPECT_EQ(discovery.entrypoint->origin, c.conventional ? EntrypointOrigin::conventional_file
                                                                    : EntrypointOrigin::discovery_candidate);
            for (const std::string& code : testing::codes(discovery.entrypoint->diagnostics)) diagnostics.push_back(code);
        }
        EXPECT_EQ(testing::details(discovery.evidence), c.evidence);
        EXPECT_EQ(diagnostics, c.diagnostics);
        // None of these trees binds an APIRouter, and router_usage is expected false for each.
        EXPECT_FALSE(discovery.router_usage);
    }
}

// router_usage is raised only when no entrypoint is found. The first tree has a router but no app.
// The second has a router in main.py but an app in app.py, so the app is chosen and the flag stays
// down.
TEST(DiscoverFastapiEntrypoint, RouterUsageCountsOnlyWithoutAnEntrypoint) {
    auto routers_only = tree({{"main.py", kNoApp}, {"pkg/__init__.py", ""}, {"pkg/api.py", kRouter}});
    EXPECT_TRUE(discover_fastapi_entrypoint(*routers_only, "").router_usage);
    auto with_app = tree({{"main.py", kRouter}, {"app.py", kApp}});
    const FastapiDiscovery found = discover_fastapi_entrypoint(*with_app, "");
    EXPECT_EQ(testing::describe(found.entrypoint), "app:app @.");
    EXPECT_FALSE(found.router_usage);
}

// Conventional and package files listed without content are not asked for:
// only the caller's script-pattern matches are, once script discovery is on.
TEST(DiscoverFastapiEntrypoint, InventoryAsksOnlyForScriptPatternMatches) {
    // Every file is listed without content, so nothing here can be parsed until it is asked for.
    const std::vector<TestFile> listed{{"main.py", std::nullopt},
                                       {"pkg/__init__.py", std::nullopt},
                                       {"pkg/main.py", std::nullopt},
                                       {"services/server.py", std::nullopt},
                                       {"services/worker.py", std::nullopt}};
    // With script discovery off, the pattern server.py has no effect: there is no entrypoint and
    // no request, not even for main.py or the package files.
    auto off = tree(listed, {"server.py"});
    EXPECT_EQ(testing::describe(discover_fastapi_entrypoint(*off, "").entrypoint), "none");
    EXPECT_EQ(testing::requested(*off), Strings{});

    // A second set from the same list, so its requests are checked apart from those of the first.
    auto on = tree(listed, {"server.py"});
    file_set_enable_script_discovery(*on);
    EXPECT_EQ(testing::describe(discover_fastapi_entrypoint(*on, "").entrypoint), "none");
    // Only the pattern match is requested. services/worker.py does not match, and the conventional
    // and package files are still not asked for.
    EXPECT_EQ(testing::requested(*on), Strings{"services/server.py"});

    // With the content supplied, the match is a candidate like any other.
    auto supplied = tree({{"main.py", std::nullopt}, {"services/server.py", kApp}}, {"server.py"});
    // Here the match has content that binds kApp; services has no __init__.py, so it becomes the
    // import root.
    file_set_enable_script_discovery(*supplied);
    const FastapiDiscovery found = discover_fastapi_entrypoint(*supplied, "");
    EXPECT_EQ(testing::describe(found.entrypoint), "server:app @services");
    EXPECT_EQ(testing::codes(found.entrypoint->diagnostics), Strings{"VX111 services/server.py"});
}

// A file that is both a package entry module and a script-pattern match,
// or a seeded conventional file that a pattern matches too, is tried once:
// its syntax errors are reported once in the search that follows phase 1.
TEST(DiscoverFastapiEntrypoint, EachCandidateIsTriedOnce) {
    // main.py is both the conventional file and a match of the pattern "main.py"; pkg/main.py is
    // both a package entry module and a match of "*.py".
    auto files = tree({{"main.py", "import os\n"}, {"pkg/__init__.py", ""}, {"pkg/main.py", "x = (\n"}},
                      {"main.py", "*.py"});
    file_set_enable_script_discovery(*files);
    const FastapiDiscovery discovery = discover_fastapi_entrypoint(*files, "");
    EXPECT_EQ(testing::describe(discovery.entrypoint), "none");
    EXPECT_EQ(testing::codes(discovery.diagnostics), Strings{"VX200 pkg/main.py:1"});
}

// Script patterns pick files by name, not by language: a matching
// TypeScript file is read as Python and its syntax errors are reported.
TEST(DiscoverFastapiEntrypoint, ScriptPatternMatchesAreParsedAsPython) {
    // svc has no __init__.py and svc/app.py matches no pattern, so the expected result is none,
    // and the TypeScript match yields only a parse failure.
    auto files = tree({{"web/server.ts", "export const app = express();\n"}, {"svc/app.py", kApp}}, {"server.*"});
    file_set_enable_script_discovery(*files);
    const FastapiDiscovery discovery = discover_fastapi_entrypoint(*files, "");
    EXPECT_EQ(testing::describe(discovery.entrypoint), "none");
    ASSERT_FALSE(discovery.diagnostics.empty());
    EXPECT_EQ(discovery.diagnostics.front().code, "VX200");
    EXPECT_EQ(discovery.diagnostics.front().path, "web/server.ts");
}

}  // namespace
}  // namespace vossik
