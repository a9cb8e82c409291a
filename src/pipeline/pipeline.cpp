#include "pipeline/pipeline.h"

namespace vossik {

// Until the detectors are attached, every repository is one in which nothing
// is found.
static ScanResult nothing_found(std::string root) {
    ScanResult result;
    result.root = std::move(root);
    result.diagnostics.push_back(Diagnostic{"VX100", "info", "no application found", std::nullopt, std::nullopt});
    return result;
}

ScanResult scan_directory(const std::string& root, const ScanOptions&) { return nothing_found(root); }

ScanResult analyze_inventory(FileSet&, bool, bool, bool) { return nothing_found("."); }

}  // namespace vossik
