// The directory walk behind `scan`: every regular file below the root that
// no ignore rule, pruned directory, depth bound or file budget keeps out,
// with its size, plus a problem for each entry that could not be used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/file_set.h"

namespace vossik {

// Never fails: trouble becomes a FileProblem of the returned set. The walk is
// depth first with siblings in bytewise name order; ".gitignore" files, the
// names in `extra_ignore_files` and the local exclude file of a directory
// holding ".git" are honoured; tool, cache and environment directories are
// pruned before they are listed; nothing outside `root` is ever entered.
// Recorded files called one of `read_ahead_names` are read while their
// directory is open, into the set's `read_ahead`, for callers that will read
// each of them (see FileSet::read_ahead for what is kept).
std::unique_ptr<FileSet> walk_scan_root(const std::filesystem::path& root, std::optional<std::uint64_t> max_files,
                                        bool follow_symlinks, const std::vector<std::string>& extra_ignore_files,
                                        std::optional<std::uint64_t> max_depth,
                                        std::span<const std::string_view> read_ahead_names = {});

// The same within other bounds on ignore rules than those every call has
// (tests lower them).
std::unique_ptr<FileSet> walk_scan_root(const std::filesystem::path& root, std::optional<std::uint64_t> max_files,
                                        bool follow_symlinks, const std::vector<std::string>& extra_ignore_files,
                                        std::optional<std::uint64_t> max_depth, const IgnoreLimits& ignore_limits,
                                        std::span<const std::string_view> read_ahead_names = {});

}  // namespace vossik
