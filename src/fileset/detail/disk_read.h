// Disk reads of file-system mode: open a recorded path without letting a
// link (planted after the walk, or followed on request) lead out of the
// walked tree, then read a regular file within the size cap.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fileset/file_set.h"

namespace vossik::fileset_detail {

enum class BeneathStrategy {
    // The kernel's resolver with the beneath-root rule where it exists, the
    // component walk otherwise.
    automatic,
    // Opening one component after the other; the fallback for kernels without
    // that resolver, selectable so that both ways can be exercised.
    component_walk,
};

// A descriptor opened read-only and non-blocking for `relative` below the
// directory `root_fd` holds, or -1. Without `follow_symlinks` no link on the
// way is followed; with it, links are followed but the file opened must lie
// inside the root.
int open_beneath(int root_fd, std::string_view relative, bool follow_symlinks,
                 BeneathStrategy strategy = BeneathStrategy::automatic);

// The same below a root given by its path, opened for this one call.
int open_beneath(const std::filesystem::path& root, std::string_view relative, bool follow_symlinks,
                 BeneathStrategy strategy = BeneathStrategy::automatic);

// A descriptor opened read-only and non-blocking for `path`, or -1.
int open_for_read(const std::filesystem::path& path);

using ::vossik::read_regular_file_capped;

}  // namespace vossik::fileset_detail
