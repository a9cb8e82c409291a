/*
 * Node detection that finds nothing: every call returns empty findings.
 */
#include "pipeline/node_detection.h"

namespace vossik {

NodeFindings detect_node_applications(FileSet&) { return {}; }

}  // namespace vossik
