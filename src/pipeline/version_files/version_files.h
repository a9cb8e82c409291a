// Runtime version pins: the small files (.python-version, .nvmrc, ...) that
// pin a runtime version for an application directory or any directory above
// it. Values are kept exactly as written; comparing them is the callers' job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

// Pins from ".node-version", ".nvmrc" and the node/nodejs lines of
// ".tool-versions", sorted by (source, value) with repeats removed.
// `app_dir` is repository-relative; the root is "" or ".".
std::vector<VersionPin> node_version_pins(FileSet& files, std::string_view app_dir);

// Pins from ".python-version" and the python lines of ".tool-versions",
// sorted and de-duplicated the same way.
std::vector<VersionPin> python_version_pins(FileSet& files, std::string_view app_dir);

// Every token of the nearest `file_name` at or above `app_dir`, in file order,
// except those holding a control character, which are no versions. Only the
// nearest file counts, even when it is unreadable, empty or holds only
// refused tokens.
std::vector<VersionPin> read_version_file_pins(FileSet& files, std::string_view app_dir,
                                               std::string_view file_name);

// The versions of the first line whose tool name is one of `tools` (exact
// bytes; versions holding a control character refused as above), in the
// nearest ".tool-versions" at or above `app_dir` that has such
// a line. A file naming only other tools lets the search go on upwards; the
// nearest file that cannot be read (yet) ends it with no pins.
std::vector<VersionPin> tool_versions_pins(FileSet& files, std::string_view app_dir,
                                           const std::vector<std::string_view>& tools);

// The directories holding `file_name` that are `dir` itself or lie above it,
// nearest first, as prefixes of `dir` (the root as ""). "." counts as the
// root.
std::vector<std::string_view> holders_nearest_first(const FileSet& files, std::string_view dir,
                                                    std::string_view file_name);

// The white-space-separated tokens of every line, each line cut at its first
// "#". White space is Unicode's White_Space set.
std::vector<std::string> comment_stripped_tokens(std::string_view text);

}  // namespace vossik
