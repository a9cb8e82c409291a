// Which Node package manager governs a directory: the nearest
// "packageManager" field of its own or an ancestor's package.json, else the
// lock files of the nearest directory level that has any. Nothing is read here
// and nothing is reported; lock files count by their presence alone.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/directory_index.h"
#include "fileset/file_set.h"
#include "model/vocabulary.h"

namespace vossik {

struct LockFile {
    std::string_view name;
    PackageManager manager;
};

// Probed in this order at every level; the pnpm workspace file counts for
// pnpm like a lock file.
inline constexpr std::array<LockFile, 7> kLockFiles{{
    {"package-lock.json", PackageManager::npm},
    {"npm-shrinkwrap.json", PackageManager::npm},
    {"pnpm-lock.yaml", PackageManager::pnpm},
    {"yarn.lock", PackageManager::yarn},
    {"bun.lock", PackageManager::bun},
    {"bun.lockb", PackageManager::bun},
    {"pnpm-workspace.yaml", PackageManager::pnpm},
}};

// A decided manager and the file that decided it.
struct PackageManagerDecision {
    PackageManager manager = PackageManager::npm;  // npm, pnpm, yarn or bun
    // The package.json holding the field, or the bytewise first of the
    // manager's files at the deciding level.
    std::string source;
    // The text after the field's first "@"; never set by lock files.
    std::optional<std::string> version;
    bool from_field = false;
};

struct PackageManagerFinding {
    std::optional<PackageManagerDecision> decided;
    // [manager] when decided; every manager found at an ambiguous level, in
    // bytewise order; empty when nothing was found.
    std::vector<PackageManager> candidates;
};

// The "packageManager" field of a directory's package.json (the root as the
// empty path); an unreadable file has none.
struct PackageManagerField {
    std::string_view dir;
    const std::optional<std::string>* value;
};

// Where the files that decide a manager lie: the directories holding a
// package.json, and those holding a lock file or a pnpm-workspace.yaml. The
// indexes refer to the inventory's paths.
struct PackageManagerFiles {
    DirectoryIndex package_json;
    DirectoryIndex lock_files;
};

// Adds one inventory path to the indexes when it is one of those files.
void note_package_manager_file(PackageManagerFiles& index, std::string_view path);
// The same for a path already split into its directory and name.
void note_package_manager_file(PackageManagerFiles& index, std::string_view dir, std::string_view name);

// The indexes of a whole inventory.
[[nodiscard]] PackageManagerFiles index_package_manager_files(const FileSet& files);

// The decisions for the directories of one inventory. A field anywhere up the
// chain beats lock files in the directory itself; an ambiguous lock level
// ends the search undecided. Each directory's answer costs time in proportion
// to its length, however deep it lies and however many package.json files lie
// above it: the field found for a directory is remembered for those below.
class NodePackageManagers {
public:
    // `fields` hold one entry per package directory, by directory, bytewise.
    // All three and what they view must outlive this object.
    NodePackageManagers(const FileSet& files, std::span<const PackageManagerField> fields,
                        const PackageManagerFiles& index);

    // `dir` is repository-relative, the root as the empty path.
    [[nodiscard]] PackageManagerFinding detect(std::string_view dir);

private:
    const PackageManagerDecision* field_decision(std::string_view dir);

    const FileSet& files_;
    const std::span<const PackageManagerField> package_fields_;
    const PackageManagerFiles& index_;
    // The decisions of the fields, and for each package directory (viewed
    // as `package_fields_` view it) the one that governs it, or null.
    std::deque<PackageManagerDecision> decisions_;
    // Ordered, not hashed: directory names can be made to collide in the
    // standard string hash, which would make every look-up walk them all.
    std::map<std::string_view, const PackageManagerDecision*, std::less<>> fields_;
    // Scratch space of field_decision, kept to be reused by the next call.
    std::vector<std::size_t> holders_;
    std::vector<std::string_view> undecided_;
};

}  // namespace vossik
