// Pure rules about inventory paths and file bytes, shared by the reads, the
// request bookkeeping and the inventory intake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/repo_path.h"
#include "fileset/file_set.h"

namespace vossik::fileset_detail {

// Number of "/" in a path: its depth below the root.
std::uint64_t path_depth(std::string_view path);

// A Python or JavaScript/TypeScript source, judged by the text after the last
// "." of the whole path.
bool is_source_file(std::string_view path);

// Names that a detector reads even when they look like sources.
bool is_script_hint_name(std::string_view path);

using ::vossik::is_lfs_pointer;

struct RequestClass {
    FileRequestReason reason;
    std::uint32_t priority;
};

RequestClass classify_file_request(std::string_view path);

// The directory that holds `path` when its base name is `name`: the empty path
// for a file at the root; nothing when the base name differs.
bool dir_of_named_file(std::string_view path, std::string_view name, std::string_view& dir);

// `text` as a double-quoted literal with escapes, as the intake's messages
// show paths and patterns.
std::string quote_for_message(std::string_view text);

}  // namespace vossik::fileset_detail
