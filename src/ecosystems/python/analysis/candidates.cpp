#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/repo_path.h"
#include "ecosystems/python/analysis/python_analysis.h"
#include "fileset/directory_index.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

using DirectorySet = std::set<std::string, std::less<>>;

// Whether a pyproject.toml directory is `dir` itself or, other than the root,
// one of its ancestors.
bool covered_by_pyproject(const DirectoryIndex& pyprojects, std::string_view dir) {
    const std::vector<std::size_t> along = pyprojects.members_along(dir);
    return !along.empty() && (along.back() > 0 || root_as_empty(dir).empty());
}

// The directories holding each manifest name, and whether any Python source
// exists, in one pass over the inventory: a repository of many packages
// would otherwise be read once per name.
struct ManifestHolders {
    std::vector<std::string_view> pyproject;
    std::vector<std::string_view> other;  // requirements.txt, Pipfile, setup.py
    bool python_file = false;
};

ManifestHolders find_manifest_holders(const FileSet& files) {
    ManifestHolders holders;
    for (const auto& entry : files.inventory) {
        const std::string_view path = entry.path;
        if (path.ends_with(".py")) holders.python_file = true;
        // Compared from the end, where most paths differ at once, without
        // finding where each name begins.
        std::vector<std::string_view>* list = nullptr;
        if (is_named(path, "pyproject.toml")) {
            list = &holders.pyproject;
        } else if (is_named(path, "requirements.txt") || is_named(path, "Pipfile") || is_named(path, "setup.py")) {
            list = &holders.other;
        }
        if (list != nullptr) list->push_back(parent_path(path));
    }
    return holders;
}

}  // namespace

std::vector<PythonCandidate> find_python_candidates(const FileSet& files,
                                                    const std::optional<std::string>& application_dir,
                                                    std::string_view scan_origin,
                                                    const std::optional<std::string>& entrypoint) {
    const ManifestHolders holders = find_manifest_holders(files);
    DirectorySet directories(holders.pyproject.begin(), holders.pyproject.end());
    // The pass above found every pyproject.toml already.
    DirectoryIndex pyprojects;
    if (!holders.other.empty()) {
        for (const std::string_view dir : holders.pyproject) pyprojects.insert(dir);
    }
    for (const std::string_view dir : holders.other)
        if (!covered_by_pyproject(pyprojects, dir)) directories.emplace(dir);
    if (directories.empty() && holders.python_file) directories.insert(std::string());

    std::vector<PythonCandidate> candidates;
    for (const std::string& dir : directories) {
        PythonCandidate candidate{dir, std::nullopt};
        const bool gets_hint = application_dir ? root_as_empty(*application_dir) == dir
                                               : path_within_dir(scan_origin, dir);
        if (gets_hint) candidate.entrypoint_hint = entrypoint;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace vossik
