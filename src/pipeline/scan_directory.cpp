#include "fileset/utf8.h"
#include "pipeline/pipeline.h"
#include "pipeline/upload_root.h"

namespace vossik {

// Until the directory walk is attached, a scan sees an empty tree.
ScanResult scan_directory(const std::string& root, const ScanOptions& options) {
    UploadRoot start = discover_upload_root(std::filesystem::path(root), options.python, options.node);
    FileSet files;
    files.root = start.walk_root;
    return run_detection_pipeline(files, options, to_lossy_utf8(root), std::move(start.upload_root),
                                  std::move(start.scan_origin));
}

}  // namespace vossik
