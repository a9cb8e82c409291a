/*
 * Tests Node technology detection. A Project holds a directory, a package.json record, owned file
 * paths, config files and an index.html flag, and detect passes them as string views to
 * detect_project_technologies. describe flattens each technology to "name kind: evidence |
 * evidence". The first test also checks that declares_node_application, which sees only the
 * record, agrees with makes_node_application on the found technologies. Later tests cover the
 * language summary's cap, the vite and inertia summaries and collect_vite_configs.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/technologies.h"

namespace vossik {
namespace {

using Texts = std::vector<std::string>;
using Map = TextMap;

// "name kind: evidence | evidence" per technology.
Texts texts(const std::vector<std::string_view>& views) { return Texts(views.begin(), views.end()); }

// Example: nextjs framework with evidence "dependencies:Next@14" gives "nextjs framework:
// dependencies:Next@14"; the first evidence follows a space, later ones " | ".
Texts describe(const std::vector<NodeTechnology>& technologies) {
    Texts found;
    for (const NodeTechnology& technology : technologies) {
        std::string line = technology.name + " " + std::string(spelling(technology.kind)) + ":";
        for (std::size_t i = 0; i < technology.evidence.size(); ++i) {
            line += i ? " | " : " ";
            line += technology.evidence[i];
        }
        found.push_back(line);
    }
    return found;
}

// Owns the strings that detect's views point at; defaults let a row give only its leading fields.
struct Project {
    Project(std::string dir = "", PackageJson package_json = {}, Texts owned = {}, Texts config_files = {},
            bool index_html = false)
        : dir(std::move(dir)), package_json(std::move(package_json)), owned(std::move(owned)),
          config_files(std::move(config_files)), index_html(index_html) {}
    std::string dir;
    PackageJson package_json;
    Texts owned;
    Texts config_files;
    bool index_html;
};

// The views refer to project's strings, so project must stay alive and unchanged for the call.
ProjectTechnologies detect(const Project& project) {
    const std::vector<std::string_view> owned(project.owned.begin(), project.owned.end());
    const std::vector<std::string_view> config_files(project.config_files.begin(), project.config_files.end());
    return detect_project_technologies(project.dir, project.package_json, owned, config_files, project.index_html);
}

// valid is set so the record counts as parsed; the "nothing at all" row uses PackageJson{}
// instead.
PackageJson declaring(Map dependencies, Map dev = {}, Map optional = {}) {
    PackageJson record;
    record.valid = true;
    record.dependencies = std::move(dependencies);
    record.dev_dependencies = std::move(dev);
    record.optional_dependencies = std::move(optional);
    return record;
}

TEST(NodeTechnologies, DeclarationsFilesAndTheirEvidence) {
    struct Case {
        const char* title;
        Project project;
        Texts technologies;
    };
    // The rows show these rules. Keys match in any letter case, but evidence keeps the written
    // name. The dependencies section wins over devDependencies. A file's extension is what follows
    // its last dot: "e.tsX" and ".ts" count, "f.tsxx", "c.jsx." and "g/ts" do not. index.html
    // alone adds nothing, and vite is standalone only with config, declaration and marker
    // together. Technologies come out in name order.
    const std::vector<Case> cases{
        {"a key in other letter case", {"", declaring({{"Next", "14"}})}, {"nextjs framework: dependencies:Next@14"}},
        {"the first section wins", {"", declaring({{"react", "18"}}, {{"react", "17"}})},
         {"react ui: dependencies:react@18"}},
        {"typescript declared only as optional",
         {"", declaring({}, {}, {{"typescript", "5"}})},
         {"typescript language: dependency:typescript"}},
        {"both languages and an undeclared vite config",
         {"", declaring({}), {"src/main.ts", "vite.config.js"}, {"vite.config.js"}},
         {"javascript language: vite.config.js", "typescript language: src/main.ts",
          "vite build-tool: config:vite.config.js"}},
        {"upper-case extensions count, as written",
         {"", declaring({}), {"LEGACY.JS", "a.MTS", "notes.md", "types/x.d.ts"}},
         {"javascript language: LEGACY.JS", "typescript language: a.MTS | types/x.d.ts"}},
        {"the extension is what follows the last dot",
         {"", declaring({}), {".ts", "a.ts.bak", "b.t.s", "c.jsx.", "d..js", "e.tsX", "f.tsxx", "g/ts", "js"}},
         {"javascript language: d..js", "typescript language: .ts | e.tsX"}},
        {"a zero byte after a short extension is a third letter",
         {"", declaring({}), {std::string("a.js\0", 5), std::string("b.ts\0", 5)}},
         {}},
        {"config files beside the package.json",
         {"web", declaring({}), {}, {"web/jsconfig.json", "web/tsconfig.json"}},
         {"javascript language: web/jsconfig.json", "typescript language: web/tsconfig.json"}},
        {"index.html without vite", {"", declaring({{"react", "18"}}), {}, {}, true},
         {"react ui: dependencies:react@18"}},
        {"vite without index.html", {"", declaring({}, {{"vite", "^5"}})},
         {"vite build-tool: devDependencies:vite@^5"}},
        {"a vite config alone", {"", declaring({}), {}, {"vite.config.ts"}},
         {"vite build-tool: config:vite.config.ts"}},
        {"standalone vite",
         {"apps/web", declaring({}, {{"vite", "^5"}}), {}, {"apps/web/vite.config.mts"}, true},
         {"vite build-tool: config:apps/web/vite.config.mts | devDependencies:vite@^5 | marker:apps/web/index.html | "
          "qualification:standalone"}},
        {"every meta-framework",
         {"",
          declaring({{"astro", "4"}, {"nuxt", "3"}, {"@remix-run/dev", "2"}, {"@solidjs/start", "1"},
                     {"@sveltejs/kit", "2"}})},
         {"astro framework: dependencies:astro@4", "nuxt framework: dependencies:nuxt@3",
          "remix framework: dependencies:@remix-run/dev@2", "solidstart framework: dependencies:@solidjs/start@1",
          "sveltekit framework: dependencies:@sveltejs/kit@2"}},
        {"two tanstack start packages",
         {"", declaring({{"@tanstack/react-start", "1"}, {"@tanstack/start", "1"}})},
         {"tanstack-start framework: dependencies:@tanstack/react-start@1 | dependencies:@tanstack/start@1"}},
        {"ui libraries",
         {"", declaring({{"vue", "3"}, {"svelte", "4"}, {"solid-js", "1"}})},
         {"solid-js ui: dependencies:solid-js@1", "svelte ui: dependencies:svelte@4", "vue ui: dependencies:vue@3"}},
        {"inertia adapters", {"", declaring({{"@inertiajs/vue3", "1"}})},
         {"inertia integration: dependencies:@inertiajs/vue3@1"}},
        {"nothing at all", {"", PackageJson{}, {"README.md"}}, {}},
    };
    for (const Case& c : cases) {
        const ProjectTechnologies found = detect(c.project);
        EXPECT_EQ(describe(found.technologies), c.technologies) << c.title;
        // Asked of the record alone, whether the project makes an
        // application gets the same answer.
        EXPECT_EQ(declares_node_application(c.project.package_json, c.project.index_html),
                  makes_node_application(found.technologies, found.vite))
            << c.title;
    }
}

TEST(NodeTechnologies, LanguageSummary) {
    // One .js and one .ts file: the name is typescript, and both flags are set.
    Project project{"", declaring({}), {"a.js", "b.ts"}};
    NodeLanguageSummary summary = detect(project).language;
    EXPECT_EQ(summary.name, "typescript");
    EXPECT_EQ(texts(summary.evidence), (Texts{"a.js", "b.ts"}));
    EXPECT_TRUE(summary.has_typescript && summary.has_javascript);

    // A .cjs file counts as JavaScript.
    project.owned = {"only.cjs"};
    summary = detect(project).language;
    EXPECT_EQ(summary.name, "javascript");
    EXPECT_FALSE(summary.has_typescript);

    // The summary keeps 32 strings, TypeScript first; the technologies keep all.
    project.owned = {};
    // Forty .ts files, f100 to f139, plus z.js, so the summary's cap is exceeded.
    for (int i = 0; i < 40; ++i) project.owned.push_back("src/f" + std::to_string(100 + i) + ".ts");
    project.owned.push_back("z.js");
    const ProjectTechnologies found = detect(project);
    EXPECT_EQ(found.language.evidence.size(), kLanguageSummaryEvidence);
    // TypeScript comes first, so the capped summary ends on the 32nd .ts file, 100 + 31 = f131,
    // and z.js is cut.
    EXPECT_EQ(found.language.evidence.back(), "src/f131.ts");
    // The technologies list is not capped: javascript sorts first with z.js, and typescript keeps
    // all 40 files.
    EXPECT_EQ(describe(found.technologies).front(), "javascript language: z.js");
    EXPECT_EQ(found.technologies.back().evidence.size(), 40u);

    // A default Project has no files and an invalid record, so no language name is set.
    EXPECT_FALSE(detect(Project{}).language.name);
}

TEST(NodeTechnologies, ViteAndInertiaSummaries) {
    Project project{"", declaring({{"@inertiajs/vite", "1"}}, {{"vite", "5"}}), {},
                    {"vite.config.js", "vite.config.ts"}};
    ProjectTechnologies found = detect(project);
    // Both config files are kept, in the order given.
    EXPECT_EQ(Texts(found.vite.config_files.begin(), found.vite.config_files.end()),
              (Texts{"vite.config.js", "vite.config.ts"}));
    EXPECT_TRUE(found.vite.declared);
    EXPECT_FALSE(found.vite.standalone);
    EXPECT_EQ(found.inertia.packages, Texts{"@inertiajs/vite"});
    EXPECT_TRUE(found.inertia.adapters.empty());
    EXPECT_TRUE(found.inertia.vite_plugin && found.inertia.any);

    // Replacing the record drops the vite declaration; the adapters are the package names without
    // their scope, sorted, so react comes before vue3.
    project.package_json = declaring({{"@inertiajs/vue3", "1"}, {"@inertiajs/react", "1"}});
    found = detect(project);
    EXPECT_EQ(found.inertia.adapters, (Texts{"react", "vue3"}));
    EXPECT_FALSE(found.inertia.vite_plugin);
    EXPECT_FALSE(found.vite.declared);
}

TEST(NodeTechnologies, ViteConfigNames) {
    // Only names whose last component is "vite.config." plus at least one more character are kept:
    // "vite.config." is refused, "vite.config.x" and a path under a directory are kept.
    const std::vector<std::string_view> names{"tsconfig.json", "a/vite.config.ts", "vite.config.", "next.config.js",
                                              "vite.config.x"};
    const std::vector<std::string_view> found = collect_vite_configs(names);
    EXPECT_EQ(Texts(found.begin(), found.end()), (Texts{"a/vite.config.ts", "vite.config.x"}));
}

}  // namespace
}  // namespace vossik
