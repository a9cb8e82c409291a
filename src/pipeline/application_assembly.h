// The applications of a result, assembled from both ecosystems' findings.
#pragma once

#include <vector>

#include "model/records.h"
#include "pipeline/node_detection.h"
#include "pipeline/python_discovery.h"

namespace vossik {

std::vector<Application> assemble_applications(const std::vector<PythonAppRecord>& python_records,
                                               const NodeFindings& node_findings);

}  // namespace vossik
