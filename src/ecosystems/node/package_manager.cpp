#include "ecosystems/node/package_manager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/repo_path.h"
#include "base/white_space.h"
#include "ecosystems/node/workspace/text.h"
#include "pipeline/version_files/version_files.h"

namespace vossik {
namespace {


constexpr std::array<std::string_view, 4> kPackageManagers{"npm", "pnpm", "yarn", "bun"};

struct LockFile {
    std::string_view name;
    std::string_view manager;
};

// Probed in this order at every level; the pnpm workspace file counts for
// pnpm like a lock file.
constexpr std::array<LockFile, 7> kLockFiles{{
    {"package-lock.json", "npm"},
    {"npm-shrinkwrap.json", "npm"},
    {"pnpm-lock.yaml", "pnpm"},
    {"yarn.lock", "yarn"},
    {"bun.lock", "bun"},
    {"bun.lockb", "bun"},
    {"pnpm-workspace.yaml", "pnpm"},
}};

// "name@version" with the name matched case-insensitively (ASCII); the
// version is kept exactly as written, further "@" included.
std::optional<PackageManagerDecision> decision_from_field(std::string_view value, std::string source) {
    value = trim_unicode_white_space(value);
    const std::size_t at = value.find('@');
    const std::string name = ascii_lower(value.substr(0, at));
    if (std::find(kPackageManagers.begin(), kPackageManagers.end(), name) == kPackageManagers.end()) {
        return std::nullopt;
    }
    PackageManagerDecision decision{name, std::move(source), std::nullopt, true};
    if (at != std::string_view::npos && at + 1 < value.size()) decision.version = std::string(value.substr(at + 1));
    return decision;
}

PackageManagerFinding decided(PackageManagerDecision decision) {
    PackageManagerFinding finding;
    finding.candidates = {decision.manager};
    finding.decided = std::move(decision);
    return finding;
}

}  // namespace

PackageManagerFinding detect_node_package_manager(const FileSet& files, std::string_view dir,
                                                  const PackageJsonByDir& package_json_by_dir) {
    const std::vector<std::string> ancestors = ancestor_directories(dir);

    for (const std::string& ancestor : ancestors) {
        const auto record = package_json_by_dir.find(ancestor);
        if (record == package_json_by_dir.end() || !record->second.package_manager) continue;
        auto decision =
            decision_from_field(*record->second.package_manager, join_repository_path(ancestor, "package.json"));
        if (decision) {
            return decided(std::move(*decision));
        }
    }

    for (const std::string& ancestor : ancestors) {
        // Manager name -> its files at this level, both in bytewise order.
        std::map<std::string_view, std::vector<std::string>> found;
        for (const LockFile& lock : kLockFiles) {
            std::string path = join_repository_path(ancestor, lock.name);
            if (files.inventory.contains(path)) found[lock.manager].push_back(std::move(path));
        }
        if (found.empty()) continue;
        if (found.size() == 1) {
            auto& [manager, paths] = *found.begin();
            std::sort(paths.begin(), paths.end());
            return decided({std::string(manager), std::move(paths.front()), std::nullopt, false});
        }
        PackageManagerFinding ambiguous;
        for (const auto& [manager, paths] : found) ambiguous.candidates.emplace_back(manager);
        return ambiguous;
    }
    return {};
}

}  // namespace vossik
