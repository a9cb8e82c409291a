#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/repo_path.h"
#include "ecosystems/python/analysis/python_analysis.h"

namespace vossik {
namespace {

using DirectorySet = std::set<std::string, std::less<>>;

// The pyproject.toml directories as a tree of path components, so that
// looking up every ancestor of a directory costs one step per component
// rather than one whole-prefix comparison per component.
class PyprojectTree {
public:
    explicit PyprojectTree(const DirectorySet& directories) {
        nodes_.emplace_back();
        for (const std::string& dir : directories) {
            std::size_t node = 0;
            for_each_path_component(dir, [&](std::string_view component) {
                const auto [child, added] = nodes_[node].children.try_emplace(component, nodes_.size());
                node = child->second;
                if (added) nodes_.emplace_back();
                return true;
            });
            nodes_[node].holds_pyproject = true;
        }
    }

    // Whether a pyproject.toml directory is `dir` itself or, other than the
    // root, one of its ancestors.
    bool covers(std::string_view dir) const {
        std::size_t node = 0;
        bool covered = false;
        const bool reached_end = for_each_path_component(dir, [&](std::string_view component) {
            const auto child = nodes_[node].children.find(component);
            if (child == nodes_[node].children.end()) return false;
            node = child->second;
            covered = nodes_[node].holds_pyproject;
            return !covered;
        });
        return covered || (reached_end && nodes_[node].holds_pyproject);
    }

private:
    struct Node {
        std::map<std::string_view, std::size_t, std::less<>> children;
        bool holds_pyproject = false;
    };

    std::vector<Node> nodes_;
};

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
    DirectorySet directories(pyproject_list.begin(), pyproject_list.end());
    const PyprojectTree pyproject_tree(directories);
    for (const std::string_view name : {"requirements.txt", "Pipfile", "setup.py"})
        for (std::string& dir : file_set_find_by_name(files, name))
            if (!pyproject_tree.covers(dir)) directories.insert(std::move(dir));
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
