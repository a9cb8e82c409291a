#include "pipeline/workspace_summary.h"

#include <algorithm>
#include <utility>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/node/workspace/patterns.h"
#include "glob/glob.h"
#include "pipeline/detail/member_glob.h"

namespace vossik {
namespace {

// Every directory that holds an inventory path, at any depth, except the top,
// once each, and which of them are hidden (a component beginning with "."):
// those are never uv members. Paths come in bytewise order and a directory's
// contents are one run of them, so the directories of a path that the path
// before it did not have are exactly those ending at or after the first byte
// where the two differ: no directory is looked up, and a path of thousands of
// components costs time in proportion to its length.
struct InventoryDirectories {
    std::vector<std::string_view> paths;
    std::vector<bool> hidden;
};

InventoryDirectories inventory_directories(const FileSet& files) {
    InventoryDirectories directories;
    std::string_view previous;
    for (const auto& [path, size] : files.inventory) {
        const std::size_t shared = common_prefix_length(path, previous);
        bool hidden = false;
        std::size_t component = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i == component && path[i] == '.') hidden = true;
            if (path[i] != '/') continue;
            if (i >= shared) {
                directories.paths.push_back(path.substr(0, i));
                directories.hidden.push_back(hidden);
            }
            component = i + 1;
        }
        previous = path;
    }
    return directories;
}

// Members first in "." then bytewise order, each once.
void order_members(std::vector<std::string>& members) {
    const auto before = [](const std::string& a, const std::string& b) {
        if (a == "." || b == ".") return a == "." && b != ".";
        return a < b;
    };
    // The members of a Node workspace arrive in this order already, and a
    // monorepo has a thousand of them.
    if (!std::is_sorted(members.begin(), members.end(), before)) std::stable_sort(members.begin(), members.end(), before);
    members.erase(std::unique(members.begin(), members.end()), members.end());
}

void summarise_uv_workspace(FileSet& files, WorkspaceSummary& summary) {
    const std::optional<std::string> text = file_set_read(files, "pyproject.toml");
    if (!text) return;
    const std::optional<UvWorkspace> table = uv_workspace_table(*text);
    if (!table) return;

    std::vector<std::string> members{"."};
    std::vector<Diagnostic>& diagnostics = summary.diagnostics;
    if (table->members && !table->members->empty()) {
        // In order: a search finds a directory. (Not a hash set: directory
        // names can be made to collide in the standard string hash.)
        const std::vector<std::string> pyproject_dirs = file_set_find_by_name(files, "pyproject.toml");
        InventoryDirectories directories = inventory_directories(files);
        glob::TestBudget budget;
        MemberGlobMatcher matcher(std::move(directories.paths), std::move(directories.hidden),
                                  table->exclude.value_or(std::vector<std::string>{}), budget);
        std::vector<std::string> untested;
        for (const std::string& member : *table->members) {
            bool matched = false;
            const bool paid = !matcher.cut() && matcher.select(member, [&](std::string_view directory) {
                matched = true;
                if (std::binary_search(pyproject_dirs.begin(), pyproject_dirs.end(), directory)) {
                    members.emplace_back(directory);
                } else {
                    diagnostics.push_back(workspace_member_missing_pyproject_diagnostic(".", directory));
                }
            });
            if (!paid) {
                untested.push_back(member);
            } else if (!matched) {
                diagnostics.push_back(workspace_glob_unmatched_diagnostic(".", member));
            }
        }
        if (!untested.empty()) {
            diagnostics.push_back(node_metadata_unparsable_diagnostic("pyproject.toml", untested_globs_message(untested)));
            summary.matching_cut = true;
        }
    }
    order_members(members);

    // A member that declares a workspace of its own is reported; one whose
    // pyproject.toml cannot be read or parsed is passed over.
    for (const std::string& member : members) {
        if (member == ".") continue;
        const std::optional<std::string> member_text = file_set_read(files, join_repository_path(member, "pyproject.toml"));
        if (member_text && uv_workspace_table(*member_text)) {
            diagnostics.push_back(catalogue_literal_diagnostic(kVX401, member));
        }
    }
    summary.workspace = Workspace{WorkspaceKind::uv, ".", false, std::move(members)};
}

void join_node_workspace(NodeFindings& node_findings, WorkspaceSummary& summary) {
    const auto root = std::find_if(node_findings.workspaces.begin(), node_findings.workspaces.end(),
                                   [](const NodeWorkspaceRecord& workspace) { return workspace.root == "."; });
    if (root == node_findings.workspaces.end()) return;
    for (const std::string& pattern : root->unmatched) {
        summary.diagnostics.push_back(workspace_glob_unmatched_diagnostic(".", pattern));
    }
    if (summary.workspace) {
        summary.workspace->kind = WorkspaceKind::mixed;
    } else {
        // A Node workspace is named after its package manager.
        const std::optional<WorkspaceKind> manager =
            root->package_manager ? parse_spelling<WorkspaceKind>(spelling(root->package_manager->manager))
                                  : std::nullopt;
        summary.workspace = Workspace{manager.value_or(WorkspaceKind::node), ".", false, {"."}};
    }
    std::vector<std::string>& members = summary.workspace->members;
    members.reserve(members.size() + root->members.size());
    for (std::string& member : root->members) {
        if (member.empty()) member = ".";
        members.push_back(std::move(member));
    }
    order_members(members);
}

}  // namespace

bool member_glob_matches(std::string_view glob, std::string_view path) {
    const std::optional<glob::Glob> compiled = compile_member_glob(glob);
    return compiled && glob::glob_matches(*compiled, path);
}

std::optional<UvWorkspace> uv_workspace_table(std::string_view text) {
    PyProjectResult parsed = parse_pyproject(text);
    if (!parsed.pyproject || !parsed.pyproject->tool || !parsed.pyproject->tool->uv) return std::nullopt;
    return std::move(parsed.pyproject->tool->uv->workspace);
}

WorkspaceSummary detect_workspace(FileSet& files, NodeFindings& node_findings, bool python, bool node) {
    WorkspaceSummary summary;
    if (python) summarise_uv_workspace(files, summary);
    if (node) join_node_workspace(node_findings, summary);
    return summary;
}

}  // namespace vossik
