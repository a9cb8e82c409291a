#include <algorithm>
#include <string>
#include <string_view>

#include "base/repo_path.h"
#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/python/sources/dependency_sources.h"

namespace vossik {
namespace {

// Calls `visit(path, name)` for each file directly in `directory`, in path
// order. Whole subdirectories are stepped over, so the cost follows the
// number of direct entries, not the size of the tree below.
template <class Visit>
void for_each_file_in(const FileSet& files, std::string_view directory, Visit visit) {
    const InventorySlice slice = file_set_entries_under(files, directory);
    const std::size_t prefix = directory.empty() ? 0 : directory.size() + 1;
    auto it = slice.begin();
    while (it != slice.end()) {
        const std::string_view path = it->path;
        const std::string_view name = path.substr(prefix);
        const std::size_t slash = name.find('/');
        if (slash == std::string_view::npos) {
            visit(path, name);
            ++it;
        } else {
            it = file_set_entries_under(files, path.substr(0, prefix + slash)).end();
        }
    }
}

}  // namespace

PythonManifestScan collect_python_manifests(FileSet& files, std::string_view directory) {
    directory = root_as_empty(directory);
    PythonManifestScan scan;
    const auto add_if_listed = [&](std::string_view name, ManifestKind kind) {
        std::string path = join_repository_path(directory, name);
        if (!files.inventory.contains(path)) return false;
        scan.manifests.push_back({path, kind});
        return true;
    };
    if (add_if_listed("pyproject.toml", ManifestKind::pyproject)) scan.pyproject_path = join_repository_path(directory, "pyproject.toml");
    add_if_listed("setup.py", ManifestKind::setup_py);
    add_if_listed("setup.cfg", ManifestKind::setup_cfg);
    add_if_listed("Pipfile", ManifestKind::pipfile);

    const auto add_requirements = [&](std::string_view path) {
        scan.manifests.push_back({std::string(path), ManifestKind::requirements});
        scan.requirement_files.emplace_back(path);
    };
    std::vector<std::string> scripts;
    for_each_file_in(files, directory, [&](std::string_view path, std::string_view name) {
        if (name.starts_with("requirements") && name.ends_with(".txt")) add_requirements(path);
        if (name.size() >= 3 && name.ends_with(".py")) scripts.emplace_back(path);
    });
    for_each_file_in(files, join_repository_path(directory, "requirements"), [&](std::string_view path, std::string_view name) {
        if (name.ends_with(".txt")) add_requirements(path);
    });
    for (std::string& path : scripts) {
        const std::optional<std::string> text = file_set_read(files, path);
        if (!text || !has_inline_script_marker(*text)) continue;
        scan.manifests.push_back({path, ManifestKind::inline_script});
        scan.inline_scripts.push_back(std::move(path));
    }

    std::stable_sort(scan.manifests.begin(), scan.manifests.end(),
                     [](const ManifestRef& a, const ManifestRef& b) { return a.path < b.path; });
    std::sort(scan.requirement_files.begin(), scan.requirement_files.end());
    return scan;
}

}  // namespace vossik
