// What the Python application discovery hands to the pipeline: one record
// per candidate directory. Until the Python ecosystem is attached, discovery
// finds nothing; the pipeline only gathers the records' diagnostics.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

struct FrameworkFinding {
    std::vector<Diagnostic> diagnostics;
};

struct PythonAppRecord {
    std::string application_dir = ".";
    std::vector<Diagnostic> diagnostics;
    std::vector<FrameworkFinding> findings;
};

// `application_dir` is the resolved directory in the inventory's path space
// (empty for the root), or nothing when the caller gave none.
std::vector<PythonAppRecord> discover_python_applications(FileSet& files,
                                                          const std::optional<std::string>& application_dir,
                                                          std::string_view scan_origin,
                                                          const std::optional<std::string>& entrypoint);

}  // namespace vossik
