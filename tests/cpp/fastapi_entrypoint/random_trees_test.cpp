// Random trees of packages and modules: whatever discovery or validation
// accepts, its module and import root must lead back to the file that the
// evidence names, the way Python's import system would find it.
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace vossik {
namespace {

using testing::TestFile;
using testing::tree;

// Directory prefixes, each ending in a slash so that prefix plus module name forms a path; the
// empty one is the tree root.
constexpr const char* kDirectories[] = {"", "src/", "app/", "pkg/", "src/pkg/", "pkg/sub/", "app/api/", "svc/"};
constexpr const char* kModules[] = {"main.py", "app.py", "api.py", "__init__.py", "server.py", "routes.py"};
// The bodies cover an instance, a chained assignment, an annotated factory, relative, renamed and
// absolute re-exports, a router, a file with nothing in it, and a syntax error above a valid app.
constexpr const char* kBodies[] = {
    "from fastapi import FastAPI\napp = FastAPI()\n",
    "from fastapi import FastAPI\nbuild = api = FastAPI()\n",
    "from fastapi import FastAPI\ndef make() -> FastAPI: ...\n",
    "from .server import app\n",
    "from .server import app as application\n",
    "from pkg.server import app\n",
    "from pkg.sub.routes import server\n",
    "from fastapi import APIRouter\nrouter = APIRouter()\n",
    "import os\n",
    "x = = 1\nfrom fastapi import FastAPI\napp = FastAPI()\n",
};
// Values handed to validation; some name objects the bodies bind, and many do not.
constexpr const char* kValues[] = {"main:app", "pkg:app", "pkg.server:app", "app.main:api", "pkg.sub:application",
                                   "server:make", "pkg:application", "api:router", "routes:x"};

// The file that `module` under `import_root` names, given the kind of file.
std::string module_file(const ResolvedEntrypoint& entrypoint, bool package) {
    // An import root of "." is the tree root and adds no prefix. For example, root "src", module
    // "pkg.api" and a package file give src/pkg/api/__init__.py, while an empty module under root
    // "." gives __init__.py.
    std::string path = entrypoint.import_root == "." ? "" : entrypoint.import_root + "/";
    for (char c : entrypoint.module) path.push_back(c == '.' ? '/' : c);
    if (package) return entrypoint.module.empty() ? path + "__init__.py" : path + "/__init__.py";
    return path + ".py";
}

void expect_importable(const ResolvedEntrypoint& entrypoint, const std::string& context) {
    // The first evidence entry names the file the choice rests on; at() turns an empty evidence
    // list into a test error instead of a read past the end.
    const std::string file = entrypoint.evidence.at(0).path.str();
    EXPECT_EQ(module_file(entrypoint, file.ends_with("/__init__.py") || file == "__init__.py"), file) << context;
}

TEST(RandomTrees, AcceptedEntrypointsImportFromTheirFile) {
    // A fixed seed, so a failing round repeats on every run.
    std::mt19937 random(20240611);
    const auto pick = [&](const auto& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0, std::size(choices) - 1)(random)];
    };
    int discovered = 0;
    int validated = 0;
    for (int round = 0; round < 10000; ++round) {
        std::vector<TestFile> list;
        std::string context;
        // One to eight draws; a path already in the list is skipped, so a tree may hold fewer
        // files than drawn.
        const int count = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < count; ++i) {
            const std::string path = std::string(pick(kDirectories)) + pick(kModules);
            bool listed = false;
            for (const TestFile& file : list) listed = listed || file.path == path;
            if (listed) continue;
            list.push_back({path, std::string(pick(kBodies))});
            // Each path and body is added to the failure message, so a failing tree can be rebuilt
            // by hand.
            context += path + ": " + *list.back().content;
        }
        // About one round in four uses svc as the application directory.
        const std::string app_dir = random() % 4 == 0 ? "svc" : "";
        auto files = tree(list);

        const FastapiDiscovery discovery = discover_fastapi_entrypoint(*files, app_dir);
        if (discovery.entrypoint) {
            expect_importable(*discovery.entrypoint, context);
            ++discovered;
        }

        const std::string value = pick(kValues);
        const EntrypointValidation validation = validate_fastapi_entrypoint(*files, app_dir, value, EntrypointSource::hint);
        if (const auto* accepted = std::get_if<ResolvedEntrypoint>(&validation)) {
            expect_importable(*accepted, value + "\n" + context);
            // An accepted value must come back unchanged as module:attribute.
            EXPECT_EQ(accepted->module + ":" + accepted->attribute, value);
            ++validated;
        }
    }
    // The trees are small enough for both to succeed often.
    EXPECT_GT(discovered, 2000);
    EXPECT_GT(validated, 100);
}

}  // namespace
}  // namespace vossik
