#include "pipeline/upload_root.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/repo_path.h"
#include "base/utf8.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/node/package_json.h"
#include "ecosystems/node/workspace/patterns.h"
#include "ecosystems/node/workspace/pnpm_workspace.h"
#include "fileset/file_set.h"
#include "glob/glob.h"
#include "pipeline/detail/member_glob.h"
#include "pipeline/workspace_summary.h"

namespace vossik {
namespace {

// The scan root as its anchor ("/" for an absolute root, else nothing) and
// its names, without "." and empty names: "a/./b/" names the same directory
// as "a/b" and has the same parents, so a trailing separator or a "."
// neither counts as a level nor appears in the scan origin.
struct LexicalPath {
    std::filesystem::path anchor;
    std::vector<std::filesystem::path> names;
};

LexicalPath split_lexically(const std::filesystem::path& root) {
    LexicalPath split{root.root_path(), {}};
    for (const std::filesystem::path& name : root.relative_path()) {
        if (!name.empty() && name != ".") split.names.push_back(name);
    }
    return split;
}

// The ancestor made of the anchor and the first `count` names; the empty
// path of a relative root's last parent is the working directory, ".".
std::filesystem::path ancestor(const LexicalPath& path, std::size_t count) {
    std::filesystem::path joined = path.anchor;
    for (std::size_t i = 0; i < count; ++i) joined /= path.names[i];
    return joined.empty() ? std::filesystem::path(".") : joined;
}

// The names after the first `count`, joined by "/". A name that is not
// UTF-8 gives nothing: the walk leaves such a directory out of the
// inventory, so a scan started above it would not see the scan root.
std::optional<std::string> path_below(const LexicalPath& path, std::size_t count) {
    std::string rel;
    for (std::size_t i = count; i < path.names.size(); ++i) {
        const std::string name = path.names[i].string();
        if (!is_valid_utf8(name)) return std::nullopt;
        if (!rel.empty()) rel += '/';
        rel += name;
    }
    return rel;
}

bool is_workspace_root(const std::filesystem::path& dir, bool python, bool node) {
    return (python && read_uv_workspace_globs(dir / "pyproject.toml")) || (node && read_node_workspace_globs(dir));
}

// Whether the nearest workspace root accepts the scan root, and what its
// globs could not be tried on for want of budget. The candidates are at most
// as many as the levels climbed, but the globs come from files of up to the
// read cap, so the matching is paid from a budget like every other.
struct Acceptance {
    bool accepted = false;
    std::vector<std::string> untested;
};

// A candidate is skipped when an exclude glob matches it and accepted when a
// member glob then does.
void try_uv_members(const std::vector<std::string>& candidates, const UvWorkspace& uv, glob::TestBudget& budget,
                    Acceptance& acceptance) {
    if (!uv.members || candidates.empty()) return;
    MemberGlobMatcher matcher(std::vector<std::string_view>(candidates.begin(), candidates.end()), {},
                              uv.exclude.value_or(std::vector<std::string>{}), budget);
    for (const std::string& member : *uv.members) {
        if (matcher.cut() || !matcher.select(member, [&](std::string_view) { acceptance.accepted = true; })) {
            acceptance.untested.push_back(member);
        }
    }
}

// The same Node pattern semantics as the members of a workspace root found
// in the tree: a candidate is a member when an include pattern selects it
// and no "!" pattern does.
void try_node_patterns(const std::vector<std::string>& candidates, const std::vector<std::string>& patterns,
                       glob::TestBudget& budget, Acceptance& acceptance) {
    if (candidates.empty()) return;
    WorkspaceExpansion expansion = expand_node_workspace_members(patterns, candidates, budget);
    if (!expansion.members.empty()) acceptance.accepted = true;
    std::move(expansion.untested.begin(), expansion.untested.end(), std::back_inserter(acceptance.untested));
}

std::string way_up(std::size_t levels) {
    std::string text = "..";
    for (std::size_t i = 1; i < levels; ++i) text += "/..";
    return text;
}

}  // namespace

std::optional<UvWorkspace> read_uv_workspace_globs(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_text_file_capped(path);
    if (!text) return std::nullopt;
    return uv_workspace_table(*text);
}

std::optional<std::vector<std::string>> read_node_workspace_globs(const std::filesystem::path& dir) {
    std::vector<std::string> patterns;
    bool found = false;
    if (const std::optional<std::string> text = read_text_file_capped(dir / "package.json")) {
        std::vector<NodeProblem> ignored;
        PackageJson package_json = read_package_json(*text, "package.json", ignored);
        if (package_json.declares_workspaces) {
            found = true;
            std::move(package_json.workspace_patterns.begin(), package_json.workspace_patterns.end(),
                      std::back_inserter(patterns));
        }
    }
    if (const std::optional<std::string> text = read_text_file_capped(dir / "pnpm-workspace.yaml")) {
        found = true;
        PnpmWorkspaceFile pnpm = parse_pnpm_workspace_yaml(*text);
        std::move(pnpm.patterns.begin(), pnpm.patterns.end(), std::back_inserter(patterns));
    }
    if (!found) return std::nullopt;
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    return patterns;
}

std::vector<std::string> manifest_prefixes(const std::filesystem::path& base, std::string_view rel,
                                           std::string_view name) {
    std::vector<std::string> prefixes;
    for (std::string_view candidate = rel; !candidate.empty(); candidate = parent_path(candidate)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(base / candidate / name, error)) prefixes.emplace_back(candidate);
    }
    return prefixes;
}

UploadRoot discover_upload_root(const std::filesystem::path& root, bool python, bool node) {
    UploadRoot start{root};
    std::error_code error;
    if (!std::filesystem::is_directory(root, error) || is_workspace_root(root, python, node)) return start;

    const LexicalPath lexical = split_lexically(root);
    std::size_t kept = lexical.names.size();
    for (std::size_t level = 1; level <= kMaxClimbLevels; ++level) {
        // Taking a ".." away does not lead to a parent: "a" lies below
        // "a/..", not above it. What lies above a ".." is known only by
        // resolving links, which the climb never does, so it ends there.
        if (kept == 0 || lexical.names[kept - 1] == "..") return start;
        --kept;
        const std::filesystem::path parent = ancestor(lexical, kept);
        const std::optional<UvWorkspace> uv = python ? read_uv_workspace_globs(parent / "pyproject.toml") : std::nullopt;
        const std::optional<std::vector<std::string>> patterns =
            node ? read_node_workspace_globs(parent) : std::nullopt;
        if (!uv && !patterns) continue;

        // The nearest workspace root decides alone, whether it accepts or not.
        std::optional<std::string> rel = path_below(lexical, kept);
        if (!rel) return start;
        glob::TestBudget budget;
        Acceptance acceptance;
        if (uv) try_uv_members(manifest_prefixes(parent, *rel, "pyproject.toml"), *uv, budget, acceptance);
        if (patterns && !acceptance.accepted) {
            try_node_patterns(manifest_prefixes(parent, *rel, "package.json"), *patterns, budget, acceptance);
        }
        if (acceptance.accepted) return UploadRoot{parent, way_up(level), std::move(*rel), {}};
        // Globs left untried might have accepted the scan root: the answer
        // names them and is partial rather than silently standing alone.
        if (!acceptance.untested.empty()) {
            start.diagnostics.push_back(
                node_metadata_unparsable_diagnostic(way_up(level), untested_globs_message(acceptance.untested)));
        }
        return start;
    }
    return start;
}

}  // namespace vossik
