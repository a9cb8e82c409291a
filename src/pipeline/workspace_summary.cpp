#include "pipeline/workspace_summary.h"

namespace vossik {

// No workspace is recognised until the uv and Node readers are attached.
WorkspaceSummary detect_workspace(FileSet&, const NodeFindings&, bool, bool) { return {}; }

}  // namespace vossik
