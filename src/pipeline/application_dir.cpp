#include <algorithm>
#include <vector>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "pipeline/pipeline.h"

namespace vossik {

namespace {

// A Windows drive path ("C:/..." once backslashes are turned) counts as
// absolute as well, so a caller cannot point outside the tree that way.
bool is_absolute(std::string_view slashed) {
    if (slashed.empty()) return false;
    return slashed.front() == '/' || (slashed.size() >= 3 && slashed[1] == ':' && slashed[2] == '/');
}

}  // namespace

ResolvedApplicationDir resolve_application_dir(std::string_view application_dir, std::string_view scan_origin,
                                               const FileSet& files) {
    std::string slashed(application_dir);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');

    const NormalizedPath normalized = normalize_path(slashed);
    if (normalized.climbs_out || is_absolute(slashed)) {
        return {std::nullopt, catalogue_diagnostic(kVX501, {application_dir})};
    }
    std::string resolved = join_repository_path(scan_origin, normalized.path);
    // A directory exists in the inventory only through the files below it.
    if (file_set_entries_under(files, resolved).empty()) {
        return {std::nullopt, catalogue_diagnostic(kVX500, {application_dir})};
    }
    return {std::move(resolved), std::nullopt};
}

}  // namespace vossik
