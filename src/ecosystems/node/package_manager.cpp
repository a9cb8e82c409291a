/*
 * Decides which Node package manager governs a directory: the nearest "packageManager" field up
 * its chain of package.json files, else the lock files of the nearest level that has any. The
 * index functions record which directories hold a package.json or a lock file. NodePackageManagers
 * answers detect calls and caches in `fields_` the field decision that governs each package
 * directory it has passed, so later calls stop at the first cached ancestor. Decisions live in a
 * deque, whose `emplace_back` keeps earlier elements' addresses, so the pointers the map holds
 * stay valid. A lock level decides only when exactly one manager's files lie there.
 */
#include "ecosystems/node/package_manager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/repo_path.h"
#include "base/white_space.h"

namespace vossik {
namespace {

// Only these managers may be named in a field; a spelling that parses to any other PackageManager
// gives no decision.
constexpr std::array kNodePackageManagers{PackageManager::npm, PackageManager::pnpm, PackageManager::yarn,
                                          PackageManager::bun};

// "name@version" with the name matched case-insensitively (ASCII); the
// version is kept exactly as written, further "@" included.
std::optional<PackageManagerDecision> decision_from_field(std::string_view value, std::string source) {
    value = trim_unicode_white_space(value);
    const std::size_t at = value.find('@');
    const std::optional<PackageManager> manager = parse_spelling<PackageManager>(ascii_lower(value.substr(0, at)));
    if (!manager || std::find(kNodePackageManagers.begin(), kNodePackageManagers.end(), *manager) ==
                        kNodePackageManagers.end()) {
        return std::nullopt;
    }
    PackageManagerDecision decision{*manager, std::move(source), std::nullopt, true};
    if (at != std::string_view::npos && at + 1 < value.size()) decision.version = std::string(value.substr(at + 1));
    return decision;
}

// Wraps a decision as a finding whose only candidate is the decided manager.
PackageManagerFinding decided(PackageManagerDecision decision) {
    PackageManagerFinding finding;
    finding.candidates = {decision.manager};
    finding.decided = std::move(decision);
    return finding;
}

// The managers of the lock files at one level.
PackageManagerFinding lock_level_finding(const FileSet& files, std::string_view level) {
    // Manager -> its files at this level, managers in the bytewise order of
    // their names.
    std::map<PackageManager, std::vector<std::string>> found;
    // Two managers have two entries each, so one manager may collect two paths here;
    // `found.size()` counts managers, not files.
    for (const LockFile& lock : kLockFiles) {
        std::string path = join_repository_path(level, lock.name);
        if (files.inventory.contains(path)) found[lock.manager].push_back(std::move(path));
    }
    // Both npm files at one level still decide npm; its source is the bytewise first,
    // "npm-shrinkwrap.json" before "package-lock.json".
    if (found.size() == 1) {
        auto& [manager, paths] = *found.begin();
        std::sort(paths.begin(), paths.end());
        return decided({manager, std::move(paths.front()), std::nullopt, false});
    }
    // No manager or several: undecided, with candidates empty in the first case.
    PackageManagerFinding ambiguous;
    for (const auto& [manager, paths] : found) ambiguous.candidates.push_back(manager);
    return ambiguous;
}

}  // namespace

void note_package_manager_file(PackageManagerFiles& index, std::string_view path) {
    note_package_manager_file(index, parent_path(path), base_name(path));
}

void note_package_manager_file(PackageManagerFiles& index, std::string_view dir, std::string_view name) {
    // A directory is recorded once however many of these files it holds; which lock file matched
    // is not kept, so `lock_level_finding` probes the inventory again.
    if (is_named(name, "package.json")) {
        index.package_json.insert(dir);
    } else if (std::any_of(kLockFiles.begin(), kLockFiles.end(),
                           [&](const LockFile& lock) { return is_named(name, lock.name); })) {
        index.lock_files.insert(dir);
    }
}

PackageManagerFiles index_package_manager_files(const FileSet& files) {
    PackageManagerFiles index;
    for (const auto& [path, size] : files.inventory) note_package_manager_file(index, path);
    return index;
}

NodePackageManagers::NodePackageManagers(const FileSet& files, std::span<const PackageManagerField> fields,
                                         const PackageManagerFiles& index)
    : files_(files), package_fields_(fields), index_(index) {}

const PackageManagerDecision* NodePackageManagers::field_decision(std::string_view dir) {
    // The package directories at and above `dir`, nearest first, up to the
    // first one whose answer is known or whose own field decides. Answers are
    // kept under the fields' own views, which outlive every call.
    index_.package_json.members_along(dir, holders_);
    std::vector<std::string_view>& undecided = undecided_;
    undecided.clear();
    const PackageManagerDecision* decision = nullptr;
    for (auto length = holders_.rbegin(); length != holders_.rend(); ++length) {
        // A directory answered before needs no look at its record.
        if (const auto known = fields_.find(dir.substr(0, *length)); known != fields_.end()) {
            decision = known->second;
            break;
        }
        const std::string_view level = dir.substr(0, *length);
        // The binary search relies on `package_fields_` being sorted bytewise by directory, as the
        // constructor requires.
        const auto field = std::lower_bound(package_fields_.begin(), package_fields_.end(), level,
                                            [](const PackageManagerField& held, std::string_view wanted) {
                                                return held.dir < wanted;
                                            });
        // A package directory with no field entry is neither decided nor cached.
        if (field == package_fields_.end() || field->dir != level) continue;
        const std::string_view holder = field->dir;
        // An absent field or one naming no known manager leaves the directory undecided, so the
        // walk climbs to its parent.
        if (*field->value) {
            auto own = decision_from_field(**field->value, join_repository_path(holder, "package.json"));
            if (own) {
                decision = &decisions_.emplace_back(std::move(*own));
                fields_.emplace(holder, decision);
                break;
            }
        }
        undecided.push_back(holder);
    }
    // Those passed over inherit what was found above them.
    for (const std::string_view holder : undecided) fields_.emplace(holder, decision);
    return decision;
}

PackageManagerFinding NodePackageManagers::detect(std::string_view dir) {
    dir = root_as_empty(dir);
    if (const PackageManagerDecision* decision = field_decision(dir)) return decided(*decision);
    // The field decides first; lock files are consulted only when no field governs `dir`, and no
    // lock level at or above it gives an empty finding.
    const std::optional<std::size_t> level = index_.lock_files.nearest_member_along(dir);
    if (!level) return {};
    return lock_level_finding(files_, dir.substr(0, *level));
}

}  // namespace vossik
