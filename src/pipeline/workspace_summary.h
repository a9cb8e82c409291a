// The workspace rooted at the top of the inventory, with its diagnostics.
#pragma once

#include <optional>
#include <vector>

#include "fileset/file_set.h"
#include "model/records.h"
#include "ecosystems/node/node_detection.h"

namespace vossik {

struct WorkspaceSummary {
    std::vector<Diagnostic> diagnostics;
    std::optional<Workspace> workspace;
};

WorkspaceSummary detect_workspace(FileSet& files, const NodeFindings& node_findings, bool python, bool node);

}  // namespace vossik
