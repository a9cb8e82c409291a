#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/analysis/detail/paths.h"
#include "ecosystems/python/analysis/python_analysis.h"

namespace vossik {
namespace {

using DirectorySet = std::set<std::string, std::less<>>;

// Whether a pyproject.toml directory is `dir` itself or, other than the
// root, one of its ancestors. Only ancestors are looked up, so the cost is
// one lookup per level of `dir`.
bool covered_by_pyproject(const DirectorySet& pyproject_dirs, std::string_view dir) {
    if (pyproject_dirs.contains(dir)) return true;
    for (std::size_t slash = dir.find('/'); slash != std::string_view::npos; slash = dir.find('/', slash + 1))
        if (pyproject_dirs.contains(dir.substr(0, slash))) return true;
    return false;
}

bool has_python_file(const FileSet& files) {
    for (const auto& entry : files.inventory)
        if (entry.first.size() >= 3 && entry.first.ends_with(".py")) return true;
    return false;
}

}  // namespace

std::vector<PythonCandidate> find_python_candidates(const FileSet& files,
                                                    const std::optional<std::string>& application_dir,
                                                    std::string_view scan_origin,
                                                    const std::optional<std::string>& entrypoint) {
    const std::vector<std::string> pyproject_list = file_set_find_by_name(files, "pyproject.toml");
    const DirectorySet pyproject_dirs(pyproject_list.begin(), pyproject_list.end());
    DirectorySet directories = pyproject_dirs;
    for (const std::string_view name : {"requirements.txt", "Pipfile", "setup.py"})
        for (std::string& dir : file_set_find_by_name(files, name))
            if (!covered_by_pyproject(pyproject_dirs, dir)) directories.insert(std::move(dir));
    if (directories.empty() && has_python_file(files)) directories.insert(std::string());

    std::vector<PythonCandidate> candidates;
    for (const std::string& dir : directories) {
        PythonCandidate candidate{dir, std::nullopt};
        const bool gets_hint = application_dir ? detail::root_as_empty(*application_dir) == dir
                                               : path_within_dir(scan_origin, dir);
        if (gets_hint) candidate.entrypoint_hint = entrypoint;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace vossik
