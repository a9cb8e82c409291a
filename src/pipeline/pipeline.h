// The two analysis cores behind `scan` and `analyze`, and the shared pipeline
// that runs every detection in a fixed order. Both cores run without the
// interpreter lock, touch no Python object and never throw for anything found
// in the repository: problems leave as diagnostics or a "partial" result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fileset/file_set.h"
#include "model/records.h"
#include "pipeline/scan_options.h"

namespace vossik {

ScanResult scan_directory(const std::string& root, const ScanOptions& options);

ScanResult analyze_inventory(FileSet& files, bool inventory_complete, bool python, bool node);

// Runs the detections over `files` and fills a complete result; the three
// texts are moved into it unchanged.
ScanResult run_detection_pipeline(FileSet& files, const ScanOptions& options, std::string root,
                                  std::string upload_root, std::string scan_origin);

// The file requests, status and completeness of an `analyze` result.
ScanResult finish_inventory_analysis(ScanResult result, FileSet& files, bool inventory_complete);

// `application_dir` read relative to the scan root and placed in the
// inventory's path space (empty for its top), or the diagnostic that refuses
// it: VX501 when it climbs out or is absolute, VX500 when nothing lies below.
struct ResolvedApplicationDir {
    std::optional<std::string> directory;
    std::optional<Diagnostic> diagnostic;
};
ResolvedApplicationDir resolve_application_dir(std::string_view application_dir, std::string_view scan_origin,
                                               const FileSet& files);

}  // namespace vossik
