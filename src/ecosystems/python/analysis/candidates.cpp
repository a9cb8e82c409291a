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

bool has_python_file(const FileSet& files) {
    for (const auto& entry : files.inventory)
        if (entry.path.size() >= 3 && entry.path.ends_with(".py")) return true;
    return false;
}

}  // namespace

std::vector<PythonCandidate> find_python_candidates(const FileSet& files,
                                                    const std::optional<std::string>& application_dir,
                                                    std::string_view scan_origin,
                                                    const std::optional<std::string>& entrypoint) {
    const std::vector<std::string> pyproject_list = file_set_find_by_name(files, "pyproject.toml");
    DirectorySet directories(pyproject_list.begin(), pyproject_list.end());
    const DirectoryIndex& pyprojects = file_set_holders_of(files, "pyproject.toml");
    for (const std::string_view name : {"requirements.txt", "Pipfile", "setup.py"})
        for (std::string& dir : file_set_find_by_name(files, name))
            if (!covered_by_pyproject(pyprojects, dir)) directories.insert(std::move(dir));
    if (directories.empty() && has_python_file(files)) directories.insert(std::string());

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
