// Which Node package manager governs a directory: the nearest
// "packageManager" field of its own or an ancestor's package.json, else the
// lock files of the nearest level that has any. Nothing is read here and
// nothing is reported; lock files count by their presence alone.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_json.h"
#include "fileset/file_set.h"

namespace vossik {

// A decided manager and the file that decided it.
struct PackageManagerDecision {
    std::string manager;  // "npm", "pnpm", "yarn" or "bun"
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
    std::vector<std::string> candidates;
};

// package.json records by directory (the root as the empty path); an
// unreadable file has the empty record.
using PackageJsonByDir = std::map<std::string, PackageJson, std::less<>>;

// `dir` is repository-relative, the root as the empty path. A field anywhere
// up the chain beats lock files in the directory itself; an ambiguous lock
// level ends the search undecided.
[[nodiscard]] PackageManagerFinding detect_node_package_manager(const FileSet& files, std::string_view dir,
                                                                const PackageJsonByDir& package_json_by_dir);

}  // namespace vossik
