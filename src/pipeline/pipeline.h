// The two analysis cores behind `scan` and `analyze`. Both run without the
// interpreter lock, touch no Python object and never throw for anything found
// in the repository: problems leave as diagnostics or a "partial" result.
#pragma once

#include <string>

#include "fileset/file_set.h"
#include "model/records.h"
#include "pipeline/scan_options.h"

namespace vossik {

ScanResult scan_directory(const std::string& root, const ScanOptions& options);

ScanResult analyze_inventory(FileSet& files, bool inventory_complete, bool python, bool node);

}  // namespace vossik
