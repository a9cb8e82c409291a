// Where a scan starts: the scan root itself, or the enclosing workspace root
// that accepts it as a member, with the way up and the way back down.
//
// The climb reads a few manifests of the scan root's ancestors straight from
// disk, outside the inventory. It is lenient: a file that is missing, too
// large, not text or not parsable counts as absent without a word. Only
// globs left untried for want of matching budget are reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/pyproject.h"
#include "model/records.h"

namespace vossik {

// Ancestors looked at above the scan root: its parent is the first.
inline constexpr std::size_t kMaxClimbLevels = 16;

struct UploadRoot {
    // The directory the walk starts from.
    std::filesystem::path walk_root;
    // ".." once per level climbed, joined by "/"; "." when nothing was.
    std::string upload_root = ".";
    // The scan root below `walk_root`, "/"-separated; "." when nothing was
    // climbed.
    std::string scan_origin = ".";
    // When the workspace root's globs ran out of their matching budget
    // before accepting the scan root: what was left untried. The scan then
    // stands alone and is partial.
    std::vector<Diagnostic> diagnostics;
};

// `root` is the scan root exactly as the caller gave it: never made
// absolute or canonical, links not resolved. Its ancestors are its lexical
// parents, the last one of a relative root being the working directory.
// The nearest ancestor that is a workspace root of a selected ecosystem
// decides alone whether the scan starts there.
[[nodiscard]] UploadRoot discover_upload_root(const std::filesystem::path& root, bool python, bool node);

// The [tool.uv.workspace] table of the pyproject.toml at `path`.
[[nodiscard]] std::optional<UvWorkspace> read_uv_workspace_globs(const std::filesystem::path& path);

// The Node workspace patterns of the directory `dir`, from the "workspaces"
// of its package.json and from its pnpm-workspace.yaml, sorted and unique;
// nothing when neither declares a workspace.
[[nodiscard]] std::optional<std::vector<std::string>> read_node_workspace_globs(const std::filesystem::path& dir);

// `rel` and each shorter "/"-ended prefix of it, longest first, that holds
// a regular file `name` below `base`.
[[nodiscard]] std::vector<std::string> manifest_prefixes(const std::filesystem::path& base, std::string_view rel,
                                                         std::string_view name);

}  // namespace vossik
