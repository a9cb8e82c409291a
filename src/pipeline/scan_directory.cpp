/*
 * Runs one scan: it picks where the walk starts, walks that directory into a file set, and runs
 * the detection pipeline on it. It then merges the start's diagnostics into the result and marks
 * the result partial when the walk or the climb left something out.
 */
#include <array>
#include <span>
#include <string_view>

#include "base/utf8.h"
#include "diagnostics/diagnostics.h"
#include "pipeline/pipeline.h"
#include "pipeline/upload_root.h"
#include "walk/walk.h"

namespace vossik {

ScanResult scan_directory(const std::string& root, const ScanOptions& options) {
    const std::filesystem::path root_path(root);
    UploadRoot start = discover_upload_root(root_path, options.python, options.node);
    // Node detection reads every package.json of the inventory.
    constexpr std::array<std::string_view, 1> node_reads{"package.json"};
    // The walk reads package.json contents in advance only when Node is selected; otherwise the
    // empty span asks for none.
    const std::unique_ptr<FileSet> files =
        walk_scan_root(start.walk_root, options.max_files, options.follow_symlinks, options.extra_ignore_files,
                       options.max_depth, options.node ? std::span(node_reads) : std::span<const std::string_view>());
    ScanResult result = run_detection_pipeline(*files, options, to_lossy_utf8(root), std::move(start.upload_root),
                                               std::move(start.scan_origin));
    if (!start.diagnostics.empty()) {
        result.diagnostics.insert(result.diagnostics.end(), start.diagnostics.begin(), start.diagnostics.end());
        sort_and_dedup_diagnostics(result.diagnostics);
    }
    // A walk capped at max files, omitted contents, walk problems or untried workspace globs each
    // make the result partial.
    if (files->walk_stopped_at_max_files || files->content_omitted || !files->problems.empty() ||
        !start.diagnostics.empty()) {
        result.completeness = Completeness::partial;
    }
    return result;
}

}  // namespace vossik
