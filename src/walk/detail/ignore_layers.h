// The ignore rules in force while the walk is inside one directory: for each
// directory on the way down, the rules of its ".gitignore", of the extra
// ignore-file names, and of its local exclude file when it holds ".git".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gitignore/gitignore.h"
#include "walk/detail/directory.h"

namespace vossik::walk_detail {

struct DirectoryRules {
    std::optional<gitignore::Rules> extra;       // the extra names, in the order given
    std::optional<gitignore::Rules> gitignore;   // ".gitignore"
    std::optional<gitignore::Rules> exclude;     // ".git/info/exclude"
    bool gitignore_is_lfs_pointer = false;       // read once here, reported when the file is recorded
};

// Reads the ignore files that the listing shows. Only regular files count:
// an ignore file is never read through a link, and special files are never
// opened.
DirectoryRules load_directory_rules(int directory_fd, const std::vector<DirectoryEntry>& entries,
                                    const std::vector<std::string>& extra_ignore_files);

// One directory of the current descent, from the root down.
struct RulesLayer {
    std::size_t prefix_length = 0;  // bytes of the directory's relative path plus its "/" (0 for the root)
    const DirectoryRules* rules = nullptr;
};

// Is the entry at `relative` ignored? Extra ignore files outrank ".gitignore",
// which outranks the local exclude file; within each kind the deepest
// directory with an opinion decides, and within a file the last matching line.
bool is_ignored(const std::vector<RulesLayer>& layers, std::string_view relative, bool is_directory);

}  // namespace vossik::walk_detail
