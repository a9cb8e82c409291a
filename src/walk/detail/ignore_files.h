// Reading the ignore files of one directory of the walk: its ".gitignore",
// the files named by the caller, and the local exclude file when the
// directory holds ".git". Matching them is the ignore engine's business.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/file_problem.h"
#include "gitignore/ignore_stack.h"
#include "walk/detail/directory.h"

namespace vossik::walk_detail {

struct DirectoryIgnoreFiles {
    std::unique_ptr<gitignore::IgnoreLayer> layer;  // none when no file holds a rule
    bool gitignore_is_lfs_pointer = false;          // read once here, reported when the file is recorded
    std::vector<FileProblem> problems;              // ignore files that exist but could not be used
};

// Only regular files count: an ignore file is never read through a link, and
// special files are never opened. `directory` is the directory's path
// relative to the root ("" for the root); the layer's parent is left unset.
// The rules are compiled within the call's budget, which names the files it
// cut.
DirectoryIgnoreFiles read_directory_ignore_files(int directory_fd, const Listing& listing,
                                                 const std::vector<std::string>& extra_ignore_files,
                                                 std::string_view directory, gitignore::IgnoreBudget& budget);

}  // namespace vossik::walk_detail
