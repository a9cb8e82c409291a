/*
 * Checks how the Node package-manager detector picks a manager for one directory. Each case adds
 * package.json and lock paths to a FileSet inventory, indexes it, and passes NodePackageManagers
 * field records that point into the case's map. The finding from detect is then flattened by
 * describe and spelled and compared. The second test uses a 200-level chain to check one detector
 * at several depths.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ecosystems/node/package_manager.h"

namespace vossik {
namespace {

using Texts = std::vector<std::string>;

struct Case {
    const char* title;
    // Each key also becomes a package.json path in the inventory; std::nullopt is a package.json
    // without the field, and the empty key is the root.
    std::map<std::string, std::optional<std::string>> package_managers;  // dir -> field value
    Texts lock_files;
    std::string dir;
    // "manager source version from_field", or "-" when undecided.
    std::string decided;
    Texts candidates;
};

// The fields view the map's texts, in its (bytewise) order.
using FieldsByDir = std::map<std::string, std::optional<std::string>>;
// Each record holds the address of a value in by_dir, not a copy, so the map must outlive the
// records and later changes show through them; the second test relies on this.
std::vector<PackageManagerField> fields_of(const FieldsByDir& by_dir) {
    std::vector<PackageManagerField> fields;
    for (const auto& [dir, value] : by_dir) fields.push_back({dir, &value});
    return fields;
}

std::string describe(const PackageManagerFinding& finding) {
    if (!finding.decided) return "-";
    const PackageManagerDecision& d = *finding.decided;
    return std::string(spelling(d.manager)) + " " + d.source + " " + d.version.value_or("<none>") +
           (d.from_field ? " field" : " lock");
}

// Keeps the finding's order, so the comparison checks order as well as names.
Texts spelled(const std::vector<PackageManager>& managers) {
    Texts names;
    for (const PackageManager manager : managers) names.emplace_back(spelling(manager));
    return names;
}

TEST(PackageManager, FieldFirstThenTheNearestLockLevel) {
    // A field here or in any package.json above decides first: trimmed, lowercased, version cut at
    // the first @ only, unknown names passed over. Otherwise the nearest level with locks decides;
    // two managers there leave it undecided without looking farther up.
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
        for (const auto& [dir, value] : c.package_managers) {
            // The root's file is plain "package.json"; a key whose field is absent still gets its
            // file.
            files.inventory.emplace(dir.empty() ? "package.json" : dir + "/package.json", 1);
        }
        for (const std::string& path : c.lock_files) files.inventory.emplace(path, 1);
        // The index is built from the finished inventory, so every path must be added first.
        const PackageManagerFiles index = index_package_manager_files(files);
        const std::vector<PackageManagerField> fields = fields_of(c.package_managers);
        const PackageManagerFinding finding = NodePackageManagers(files, fields, index).detect(c.dir);
        EXPECT_EQ(describe(finding), c.decided) << c.title;
        EXPECT_EQ(spelled(finding.candidates), c.candidates) << c.title;
    }
}

TEST(PackageManager, AnswersRememberedDownAChain) {
    // Nested packages: only the outermost names a manager, and the answers of
    // the ones between are remembered for every directory below them.
    FileSet files;
    FieldsByDir records;
    std::string dir;
    // Builds "", "p", "p/p" and so on: 200 package.json files, with yarn@4 only at the root.
    for (int level = 0; level < 200; ++level) {
        files.inventory.emplace(dir.empty() ? "package.json" : dir + "/package.json", 1);
        records[dir] = level == 0 ? std::optional<std::string>("yarn@4") : std::nullopt;
        dir += dir.empty() ? "p" : "/p";
    }
    // The only lock sits one level below the deepest package.json, so the root field must beat it.
    files.inventory.emplace(dir + "/package-lock.json", 1);
    const PackageManagerFiles index = index_package_manager_files(files);
    const std::vector<PackageManagerField> fields = fields_of(records);
    NodePackageManagers managers(files, fields, index);
    const std::string_view deepest = dir;
    // Probes: the deepest directory, its first 99 characters (50 whole components, two characters
    // each but the last), and the root.
    for (const std::string_view probe : {deepest, deepest.substr(0, 99), std::string_view()}) {
        EXPECT_EQ(describe(managers.detect(probe)), "yarn package.json 4 field") << probe.size();
    }
    // Without any field, the nearest lock level decides.
    records.begin()->second.reset();
    // The reset is seen through the records' pointers; a new detector keeps nothing from the
    // first.
    NodePackageManagers locks(files, fields, index);
    EXPECT_EQ(describe(locks.detect(dir)), "npm " + dir + "/package-lock.json <none> lock");
    // "p/p" has no lock at its level or above; the lock below it does not count.
    EXPECT_EQ(describe(locks.detect("p/p")), "-");
}

}  // namespace
}  // namespace vossik
