#include <algorithm>
#include <vector>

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

    std::vector<std::string_view> kept;
    bool climbs_out = false;
    for (std::size_t start = 0; start <= slashed.size();) {
        const auto slash = std::min(slashed.find('/', start), slashed.size());
        const std::string_view segment = std::string_view(slashed).substr(start, slash - start);
        if (segment == "..") {
            if (kept.empty()) {
                climbs_out = true;
            } else {
                kept.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = slash + 1;
    }
    if (climbs_out || is_absolute(slashed)) return {std::nullopt, catalogue_diagnostic(kVX501, {application_dir})};

    std::string normalized;
    for (const std::string_view segment : kept) {
        if (!normalized.empty()) normalized.push_back('/');
        normalized.append(segment);
    }
    const std::string_view origin = scan_origin == "." ? std::string_view{} : scan_origin;
    std::string resolved(origin);
    if (!normalized.empty()) {
        if (!resolved.empty()) resolved.push_back('/');
        resolved += normalized;
    }
    // A directory exists in the inventory only through the files below it.
    if (file_set_entries_under(files, resolved).empty()) {
        return {std::nullopt, catalogue_diagnostic(kVX500, {application_dir})};
    }
    return {std::move(resolved), std::nullopt};
}

}  // namespace vossik
