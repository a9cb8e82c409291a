// The workspace rooted at the top of the inventory, with its diagnostics: a
// uv workspace declared by the top pyproject.toml, a Node workspace found by
// the Node detection at the top, or both ("mixed").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/node_detection.h"
#include "ecosystems/python/manifest/pyproject.h"
#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

struct WorkspaceSummary {
    std::vector<Diagnostic> diagnostics;
    std::optional<Workspace> workspace;
    // The uv member globs ran out of their matching budget: a diagnostic
    // names what was left untested, and the members may be incomplete.
    bool matching_cut = false;
};

// `node_findings` are empty when Node is not selected; the members of the
// Node workspace at the top are moved out of them (a monorepo has thousands).
// `virtual_root` is left for the pipeline to decide.
[[nodiscard]] WorkspaceSummary detect_workspace(FileSet& files, NodeFindings& node_findings, bool python, bool node);

// Does one uv member or exclude glob, without its leading "./", match the
// whole of a directory path relative to the workspace root? A glob the
// matcher refuses matches nothing.
[[nodiscard]] bool member_glob_matches(std::string_view glob, std::string_view path);

// The [tool.uv.workspace] table of a pyproject.toml text, or nothing when
// the text does not parse or has no such table.
[[nodiscard]] std::optional<UvWorkspace> uv_workspace_table(std::string_view text);

}  // namespace vossik
