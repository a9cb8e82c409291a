#include "pipeline/workspace_summary.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/node/workspace/patterns.h"
#include "glob/glob.h"
#include "pipeline/detail/member_glob.h"

namespace vossik {
namespace {

// A directory of the inventory as the uv members see it: hidden ones (a
// component beginning with ".") are never members.
struct InventoryDirectory {
    std::string_view path;
    bool hidden = false;
};

// Every directory that holds an inventory path, at any depth, except the top,
// once each. Paths come in bytewise order and a directory's contents are one
// run of them, so the directories of a path that the path before it did not
// have are exactly those ending at or after the first byte where the two
// differ: no directory is looked up, and a path of thousands of components
// costs time in proportion to its length.
std::vector<InventoryDirectory> inventory_directories(const FileSet& files) {
    std::vector<InventoryDirectory> directories;
    std::string_view previous;
    for (const auto& [path, size] : files.inventory) {
        const std::size_t shared =
            static_cast<std::size_t>(std::mismatch(path.begin(), path.end(), previous.begin(), previous.end()).first -
                                     path.begin());
        bool hidden = false;
        std::size_t component = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i == component && path[i] == '.') hidden = true;
            if (path[i] != '/') continue;
            if (i >= shared) directories.push_back({path.substr(0, i), hidden});
            component = i + 1;
        }
        previous = path;
    }
    return directories;
}

// Members first in "." then bytewise order, each once.
void order_members(std::vector<std::string>& members) {
    std::stable_sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
        if (a == "." || b == ".") return a == "." && b != ".";
        return a < b;
    });
    members.erase(std::unique(members.begin(), members.end()), members.end());
}

// The uv member globs over the inventory's directories, paid from one
// budget: each member glob and each exclude glob is tried on every
// directory.
class UvMemberMatcher {
public:
    UvMemberMatcher(const FileSet& files, const std::vector<std::string>& excludes)
        : directories_(inventory_directories(files)) {
        for (const InventoryDirectory& directory : directories_) directory_bytes_ += directory.path.size();
        excluded_.assign(directories_.size(), false);
        for (const std::string& exclude : excludes) {
            const std::optional<glob::Glob> compiled = compile_member_glob(exclude);
            if (!compiled) continue;
            if (!pay_for(exclude)) return;
            for (std::size_t i = 0; i < directories_.size(); ++i) {
                if (!directories_[i].hidden && glob::glob_matches(*compiled, directories_[i].path)) excluded_[i] = true;
            }
        }
    }

    // Whether the budget ran out.
    bool cut() const { return cut_; }

    // Calls `visit` with every directory that the member glob selects: not
    // hidden, matched, not excluded. False when the budget cannot pay.
    template <typename Visit>
    bool select(std::string_view member, Visit&& visit) {
        const std::optional<glob::Glob> compiled = compile_member_glob(member);
        if (!compiled) return true;
        if (!pay_for(member)) return false;
        for (std::size_t i = 0; i < directories_.size(); ++i) {
            const InventoryDirectory& directory = directories_[i];
            if (!directory.hidden && !excluded_[i] && glob::glob_matches(*compiled, directory.path)) {
                visit(directory.path);
            }
        }
        return true;
    }

private:
    bool pay_for(std::string_view glob) {
        if (!cut_ && !glob::spend(budget_, glob::glob_test_cost(glob.size(), directories_.size(), directory_bytes_))) {
            cut_ = true;
        }
        return !cut_;
    }

    std::vector<InventoryDirectory> directories_;
    std::vector<bool> excluded_;
    std::size_t directory_bytes_ = 0;
    glob::TestBudget budget_;
    bool cut_ = false;
};

void summarise_uv_workspace(FileSet& files, WorkspaceSummary& summary) {
    const std::optional<std::string> text = file_set_read(files, "pyproject.toml");
    if (!text) return;
    const std::optional<UvWorkspace> table = uv_workspace_table(*text);
    if (!table) return;

    std::vector<std::string> members{"."};
    std::vector<Diagnostic>& diagnostics = summary.diagnostics;
    if (table->members && !table->members->empty()) {
        const std::vector<std::string> holders = file_set_find_by_name(files, "pyproject.toml");
        const std::unordered_set<std::string_view> pyproject_dirs(holders.begin(), holders.end());
        UvMemberMatcher matcher(files, table->exclude.value_or(std::vector<std::string>{}));
        std::vector<std::string> untested;
        for (const std::string& member : *table->members) {
            bool matched = false;
            const bool paid = !matcher.cut() && matcher.select(member, [&](std::string_view directory) {
                matched = true;
                if (pyproject_dirs.contains(directory)) {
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

void join_node_workspace(const NodeFindings& node_findings, WorkspaceSummary& summary) {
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
    for (const std::string& member : root->members) members.push_back(member.empty() ? "." : member);
    order_members(members);
}

std::string_view without_leading_dot_slash(std::string_view glob) {
    while (glob.starts_with("./")) glob.remove_prefix(2);
    return glob;
}

}  // namespace

std::optional<glob::Glob> compile_member_glob(std::string_view text) {
    auto compiled = glob::compile_glob(without_leading_dot_slash(text));
    if (auto* found = std::get_if<glob::Glob>(&compiled)) return std::move(*found);
    return std::nullopt;
}

bool member_glob_matches(std::string_view glob, std::string_view path) {
    const std::optional<glob::Glob> compiled = compile_member_glob(glob);
    return compiled && glob::glob_matches(*compiled, path);
}

std::optional<UvWorkspace> uv_workspace_table(std::string_view text) {
    PyProjectResult parsed = parse_pyproject(text);
    if (!parsed.pyproject || !parsed.pyproject->tool || !parsed.pyproject->tool->uv) return std::nullopt;
    return std::move(parsed.pyproject->tool->uv->workspace);
}

WorkspaceSummary detect_workspace(FileSet& files, const NodeFindings& node_findings, bool python, bool node) {
    WorkspaceSummary summary;
    if (python) summarise_uv_workspace(files, summary);
    if (node) join_node_workspace(node_findings, summary);
    return summary;
}

}  // namespace vossik
