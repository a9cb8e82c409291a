#include "ecosystems/node/node_detection.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/repo_path.h"
#include "ecosystems/node/workspace/patterns.h"
#include "ecosystems/node/workspace/pnpm_workspace.h"
#include "pipeline/version_files/version_files.h"

namespace vossik {
namespace {


// A directory holding any of these owns the files below it, down to the next
// such directory: a Python project inside a Node one takes its files along.
constexpr std::array<std::string_view, 6> kManifestFileNames{"package.json",     "pyproject.toml", "requirements.txt",
                                                             "Pipfile",          "setup.py",       "manage.py"};
// The files that pin a Node version for their directory and those below.
constexpr std::array<std::string_view, 3> kNodeVersionFileNames{".node-version", ".nvmrc", ".tool-versions"};
constexpr std::array<std::string_view, 5> kMetaFrameworkConfigStems{"astro", "next", "nuxt", "remix", "svelte"};
constexpr std::array<std::string_view, 6> kConfigExtensions{"js", "mjs", "cjs", "ts", "mts", "cts"};

constexpr std::string_view kUnreadablePackageJson = "package.json is unavailable, too large, non-UTF-8, or unreadable";
constexpr std::string_view kUnreadablePnpmWorkspace =
    "pnpm-workspace.yaml is unavailable, too large, non-UTF-8, or unreadable";

bool is_project_config_file(std::string_view name) {
    if (name == "tsconfig.json" || name == "jsconfig.json") return true;
    return std::any_of(kMetaFrameworkConfigStems.begin(), kMetaFrameworkConfigStems.end(),
                       [&](std::string_view stem) { return is_config_file_name(name, stem); }) ||
           is_config_file_name(name, "vite");
}

// Consecutive inventory paths that lie directly in one directory. Paths come
// in bytewise order, so a directory's files mostly form one run.
struct DirectoryRun {
    std::string_view dir;
    std::size_t first = 0;  // into InventorySurvey::paths
    std::size_t last = 0;
};

// What one pass over the inventory tells: every path grouped into runs, the
// directories that own the files below them, and those holding a
// package.json, a pnpm-workspace.yaml or a Node version file (the root as the
// empty path).
struct InventorySurvey {
    std::vector<std::string_view> paths;  // the inventory, in order
    std::vector<DirectoryRun> runs;
    DirectoryIndex owners;
    std::vector<std::string_view> package_dirs;         // bytewise
    std::vector<std::string_view> pnpm_workspace_dirs;  // bytewise
    DirectoryIndex version_file_dirs;
    PackageManagerFiles package_manager_files;
};

InventorySurvey survey_inventory(const FileSet& files) {
    InventorySurvey survey;
    survey.paths.reserve(files.inventory.size());
    for (const auto& [path, size] : files.inventory) {
        const std::string_view dir = parent_path(path);
        if (survey.runs.empty() || survey.runs.back().dir != dir) {
            survey.runs.push_back({dir, survey.paths.size(), survey.paths.size()});
        }
        survey.paths.push_back(path);
        survey.runs.back().last = survey.paths.size();

        const std::string_view name = base_name(path);
        if (std::find(kManifestFileNames.begin(), kManifestFileNames.end(), name) != kManifestFileNames.end()) {
            survey.owners.insert(dir);
            if (name == "package.json") survey.package_dirs.push_back(dir);
        } else if (name == "pnpm-workspace.yaml") {
            survey.pnpm_workspace_dirs.push_back(dir);
        } else if (std::find(kNodeVersionFileNames.begin(), kNodeVersionFileNames.end(), name) !=
                   kNodeVersionFileNames.end()) {
            survey.version_file_dirs.insert(dir);
        }
        note_package_manager_file(survey.package_manager_files, path);
    }
    // Paths sort by directory except where a directory name holds a byte
    // below "/" ("a-b/x" before "a/x").
    std::sort(survey.package_dirs.begin(), survey.package_dirs.end());
    std::sort(survey.pnpm_workspace_dirs.begin(), survey.pnpm_workspace_dirs.end());
    return survey;
}

// The files of one project: those it owns (any depth) and its configuration
// files (directly in its directory).
struct ProjectFiles {
    std::vector<std::string_view> owned;
    std::vector<std::string> config_files;
};

// A path belongs to the nearest directory, its own first, that holds any
// manifest; a project's files stop where a Python project inside it begins.
std::unordered_map<std::string_view, ProjectFiles> assign_project_files(const InventorySurvey& survey) {
    std::unordered_map<std::string_view, ProjectFiles> by_project;
    for (const std::string_view dir : survey.package_dirs) by_project.try_emplace(dir);
    for (const DirectoryRun& run : survey.runs) {
        const std::vector<std::size_t> owners = survey.owners.members_along(run.dir);
        const auto owning = owners.empty() ? by_project.end() : by_project.find(run.dir.substr(0, owners.back()));
        if (owning != by_project.end()) {
            std::vector<std::string_view>& owned = owning->second.owned;
            owned.insert(owned.end(), survey.paths.begin() + static_cast<std::ptrdiff_t>(run.first),
                         survey.paths.begin() + static_cast<std::ptrdiff_t>(run.last));
        }
        if (const auto in_dir = by_project.find(run.dir); in_dir != by_project.end()) {
            for (std::size_t i = run.first; i < run.last; ++i) {
                if (is_project_config_file(base_name(survey.paths[i]))) {
                    in_dir->second.config_files.emplace_back(survey.paths[i]);
                }
            }
        }
    }
    for (auto& [dir, project] : by_project) std::sort(project.config_files.begin(), project.config_files.end());
    return by_project;
}

// The Node version pins of a directory are those of its nearest directory
// (itself included) that holds a version file, or of the root: every search
// passes over the directories in between. Projects of one monorepo mostly
// share the root's pins, which are then read once.
class NodePinsByDirectory {
public:
    NodePinsByDirectory(FileSet& files, const InventorySurvey& survey) : files_(files), survey_(survey) {}

    std::vector<VersionPin> operator()(std::string_view dir) {
        const std::vector<std::size_t> holders = survey_.version_file_dirs.members_along(dir);
        if (holders.empty()) return {};
        dir = dir.substr(0, holders.back());
        auto found = pins_.find(dir);
        if (found == pins_.end()) found = pins_.emplace(dir, node_version_pins(files_, dir)).first;
        return found->second;
    }

private:
    FileSet& files_;
    const InventorySurvey& survey_;
    std::unordered_map<std::string_view, std::vector<VersionPin>> pins_;
};

// `records` are sorted by `field` except that the first may be the root,
// written ".", which belongs among the others by its bytes.
template <typename Record>
void move_root_into_place(std::vector<Record>& records, std::string Record::*field) {
    if (records.empty() || records.front().*field != ".") return;
    const auto place = std::partition_point(records.begin() + 1, records.end(),
                                            [&](const Record& record) { return record.*field < "."; });
    std::rotate(records.begin(), records.begin() + 1, place);
}

std::string display_dir(std::string_view dir) { return dir.empty() ? std::string(".") : std::string(dir); }

struct WorkspaceRoot {
    std::set<std::string> manifests;
    std::set<std::string> patterns;
};

}  // namespace

bool is_config_file_name(std::string_view file_name, std::string_view stem) {
    constexpr std::string_view infix = ".config.";
    if (!file_name.starts_with(stem) || file_name.substr(stem.size(), infix.size()) != infix) return false;
    const std::string_view extension = file_name.substr(std::min(file_name.size(), stem.size() + infix.size()));
    return std::find(kConfigExtensions.begin(), kConfigExtensions.end(), extension) != kConfigExtensions.end();
}

NodeFindings detect_node_applications(FileSet& files) {
    NodeFindings findings;
    std::vector<NodeProblem>& problems = findings.problems;
    const InventorySurvey survey = survey_inventory(files);

    PackageJsonByDir package_json_by_dir;
    std::vector<std::string> package_dirs;
    for (const std::string_view dir : survey.package_dirs) {
        const std::string path = join_repository_path(dir, "package.json");
        PackageJson record;
        if (const std::optional<std::string> text = file_set_read(files, path)) {
            record = read_package_json(*text, path, problems);
        } else if (!file_set_is_requested(files, path)) {
            problems.push_back(make_problem(path, kUnreadablePackageJson));
        }
        package_json_by_dir.emplace(dir, std::move(record));
        package_dirs.emplace_back(dir);
    }

    std::map<std::string, WorkspaceRoot> workspace_roots;
    for (const auto& [dir, record] : package_json_by_dir) {
        if (!record.declares_workspaces) continue;
        WorkspaceRoot& root = workspace_roots[dir];
        root.manifests.insert(join_repository_path(dir, "package.json"));
        root.patterns.insert(record.workspace_patterns.begin(), record.workspace_patterns.end());
    }
    for (const std::string_view dir : survey.pnpm_workspace_dirs) {
        const std::string path = join_repository_path(dir, "pnpm-workspace.yaml");
        WorkspaceRoot& root = workspace_roots[std::string(dir)];
        root.manifests.insert(path);
        if (const std::optional<std::string> text = file_set_read(files, path)) {
            PnpmWorkspaceFile parsed = parse_pnpm_workspace_yaml(*text);
            root.patterns.insert(std::make_move_iterator(parsed.patterns.begin()),
                                 std::make_move_iterator(parsed.patterns.end()));
            messages_to_problems(parsed.messages, path, problems);
        } else if (!file_set_is_requested(files, path)) {
            problems.push_back(make_problem(path, kUnreadablePnpmWorkspace));
        }
    }

    std::unordered_map<std::string_view, ProjectFiles> project_files = assign_project_files(survey);

    NodePinsByDirectory pins_of(files, survey);
    NodePackageManagers package_managers(files, package_json_by_dir, survey.package_manager_files);
    findings.projects.reserve(package_json_by_dir.size());
    for (const auto& [dir, package_json] : package_json_by_dir) {
        ProjectFiles& owned = project_files.at(dir);
        NodeProjectRecord project;
        project.dir = display_dir(dir);
        project.manifest_path = join_repository_path(dir, "package.json");
        if (std::string index_html = join_repository_path(dir, "index.html"); files.inventory.contains(index_html)) {
            project.index_html = std::move(index_html);
        }
        project.package_manager = package_managers.detect(dir);
        project.version_pins = pins_of(dir);
        ProjectTechnologies technologies = detect_project_technologies(
            files, dir, package_json, owned.owned, owned.config_files, project.index_html.has_value());

        project.config_files = std::move(owned.config_files);
        project.language = std::move(technologies.language);
        project.technologies = std::move(technologies.technologies);
        project.vite = std::move(technologies.vite);
        project.inertia = std::move(technologies.inertia);
        project.evidence_texts = std::move(technologies.texts);
        findings.projects.push_back(std::move(project));
    }

    glob::TestBudget budget;
    for (auto& [dir, root] : workspace_roots) {
        NodeWorkspaceRecord workspace;
        workspace.root = display_dir(dir);
        workspace.manifests.assign(root.manifests.begin(), root.manifests.end());
        workspace.patterns.assign(root.patterns.begin(), root.patterns.end());
        WorkspaceExpansion expansion = expand_node_workspace_members(workspace.patterns, package_dirs, budget);
        messages_to_problems(expansion.messages, workspace.manifests.front(), problems);
        if (!expansion.untested.empty()) {
            problems.push_back(
                make_problem(workspace.manifests.front(), untested_globs_message(expansion.untested)));
            findings.expansion_cut = true;
        }
        workspace.members = std::move(expansion.members);
        workspace.unmatched = std::move(expansion.unmatched);
        workspace.package_manager = package_managers.detect(dir).decided;
        workspace.has_package_json = package_json_by_dir.contains(dir);
        findings.workspaces.push_back(std::move(workspace));
    }

    // Every ancestor lookup is done: the records move into their projects,
    // which are still in the map's order.
    auto record = package_json_by_dir.begin();
    for (NodeProjectRecord& project : findings.projects) project.package_json = std::move((record++)->second);

    // The records came in map order, the root first as the empty path; as
    // "." it sorts where its byte falls among the other directories.
    move_root_into_place(findings.projects, &NodeProjectRecord::dir);
    move_root_into_place(findings.workspaces, &NodeWorkspaceRecord::root);
    std::sort(problems.begin(), problems.end());
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    return findings;
}

}  // namespace vossik
