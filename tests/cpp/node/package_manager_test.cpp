#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ecosystems/node/package_manager.h"

namespace vossik {
namespace {

using Texts = std::vector<std::string>;

struct Case {
    const char* title;
    std::map<std::string, std::optional<std::string>> package_managers;  // dir -> field value
    Texts lock_files;
    std::string dir;
    // "manager source version from_field", or "-" when undecided.
    std::string decided;
    Texts candidates;
};

std::string describe(const PackageManagerFinding& finding) {
    if (!finding.decided) return "-";
    const PackageManagerDecision& d = *finding.decided;
    return d.manager + " " + d.source + " " + d.version.value_or("<none>") + (d.from_field ? " field" : " lock");
}

TEST(PackageManager, FieldFirstThenTheNearestLockLevel) {
    const std::vector<Case> cases{
        {"field in the directory", {{"apps/web", "pnpm@9"}}, {},
         "apps/web", "pnpm apps/web/package.json 9 field", {"pnpm"}},
        {"blanks, case and a build suffix", {{"", " Yarn@4+sha224.abc \t"}}, {},
         "", "yarn package.json 4+sha224.abc field", {"yarn"}},
        {"no version", {{"", "pnpm"}}, {}, "", "pnpm package.json <none> field", {"pnpm"}},
        {"empty version", {{"", "pnpm@"}}, {}, "", "pnpm package.json <none> field", {"pnpm"}},
        {"further @ kept", {{"", "npm@10@x"}}, {}, "", "npm package.json 10@x field", {"npm"}},
        {"unknown name moves up", {{"a", "corepack@1"}, {"", "npm@10"}}, {},
         "a", "npm package.json 10 field", {"npm"}},
        {"field up the chain beats local locks", {{"", "bun@1.1"}}, {"a/b/yarn.lock"},
         "a/b", "bun package.json 1.1 field", {"bun"}},
        {"record without the field", {{"a", std::nullopt}}, {"a/package-lock.json"},
         "a", "npm a/package-lock.json <none> lock", {"npm"}},
        {"two managers at one level", {}, {"package-lock.json", "yarn.lock", "../x"}, "", "-", {"npm", "yarn"}},
        {"ambiguity hides farther levels", {}, {"a/package-lock.json", "a/yarn.lock", "pnpm-lock.yaml"},
         "a", "-", {"npm", "yarn"}},
        {"root lock for a nested directory", {}, {"pnpm-lock.yaml"},
         "apps/web", "pnpm pnpm-lock.yaml <none> lock", {"pnpm"}},
        {"nearest level wins", {}, {"apps/yarn.lock", "pnpm-lock.yaml"},
         "apps/web", "yarn apps/yarn.lock <none> lock", {"yarn"}},
        {"workspace file alone", {}, {"pnpm-workspace.yaml"}, "", "pnpm pnpm-workspace.yaml <none> lock", {"pnpm"}},
        {"workspace file beside an npm lock", {}, {"pnpm-workspace.yaml", "package-lock.json"},
         "", "-", {"npm", "pnpm"}},
        {"lock before workspace file", {}, {"pnpm-workspace.yaml", "pnpm-lock.yaml"},
         "", "pnpm pnpm-lock.yaml <none> lock", {"pnpm"}},
        {"bun text lock before binary", {}, {"bun.lockb", "bun.lock"}, "", "bun bun.lock <none> lock", {"bun"}},
        {"shrinkwrap sorts first", {}, {"package-lock.json", "npm-shrinkwrap.json"},
         "", "npm npm-shrinkwrap.json <none> lock", {"npm"}},
        {"all four, in name order", {}, {"yarn.lock", "bun.lockb", "pnpm-lock.yaml", "package-lock.json"},
         "", "-", {"bun", "npm", "pnpm", "yarn"}},
        {"the root looks at the root only", {}, {"a/yarn.lock"}, "", "-", {}},
        {"nothing anywhere", {{"", std::nullopt}}, {}, "x/y", "-", {}},
    };
    for (const Case& c : cases) {
        FileSet files;
        PackageJsonByDir records;
        for (const auto& [dir, value] : c.package_managers) {
            records[dir].package_manager = value;
            files.inventory.emplace(dir.empty() ? "package.json" : dir + "/package.json", 1);
        }
        for (const std::string& path : c.lock_files) files.inventory.emplace(path, 1);
        const PackageManagerFinding finding = detect_node_package_manager(files, c.dir, records);
        EXPECT_EQ(describe(finding), c.decided) << c.title;
        EXPECT_EQ(finding.candidates, c.candidates) << c.title;
    }
}

}  // namespace
}  // namespace vossik
