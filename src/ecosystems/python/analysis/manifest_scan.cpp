/*
 * Gathers the Python manifests of one directory. pyproject.toml, setup.py, setup.cfg and Pipfile
 * count when the inventory lists them, without being read. Requirements files are
 * requirements*.txt directly in the directory and any .txt in its requirements subdirectory.
 * Python scripts directly in the directory are read, and count only when their text carries an
 * inline script marker. Every manifest ends up in one list sorted by path; requirements files and
 * inline scripts are also kept in their own lists.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "base/repo_path.h"
#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/python/sources/dependency_sources.h"

namespace vossik {
PythonManifestScan collect_python_manifests(FileSet& files, std::string_view directory) {
    // The directory is normalised first so that every path joined below has the form the inventory
    // lists.
    directory = root_as_empty(directory);
    PythonManifestScan scan;
    // Returns whether the file was listed, so that pyproject_path is recorded only for a
    // pyproject.toml that exists.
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
    // Subdirectories are not descended into; only direct children of each directory count.
    const auto no_subdirectory = [](std::string_view, const InventorySlice&) {};
    file_set_for_each_child(
        files, directory,
        [&](std::string_view path, std::string_view name) {
            if (name.starts_with("requirements") && name.ends_with(".txt")) add_requirements(path);
            if (name.size() >= 3 && name.ends_with(".py")) scripts.emplace_back(path);
        },
        no_subdirectory);
    // Inside the requirements subdirectory any .txt name qualifies, with no "requirements" prefix
    // needed.
    file_set_for_each_child(
        files, join_repository_path(directory, "requirements"),
        [&](std::string_view path, std::string_view name) {
            if (name.ends_with(".txt")) add_requirements(path);
        },
        no_subdirectory);
    // Scripts are read only here, after the listing pass. A script that cannot be read is skipped
    // like one without the marker.
    for (std::string& path : scripts) {
        const std::optional<std::string> text = file_set_read(files, path);
        if (!text || !has_inline_script_marker(*text)) continue;
        scan.manifests.push_back({path, ManifestKind::inline_script});
        scan.inline_scripts.push_back(std::move(path));
    }

    // Manifests were appended kind by kind, so they are reordered bytewise by path. The
    // requirements list, filled in two passes, gets the same order.
    std::stable_sort(scan.manifests.begin(), scan.manifests.end(),
                     [](const ManifestRef& a, const ManifestRef& b) { return a.path < b.path; });
    std::sort(scan.requirement_files.begin(), scan.requirement_files.end());
    return scan;
}

}  // namespace vossik
