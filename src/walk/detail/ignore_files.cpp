#include "walk/detail/ignore_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/repo_path.h"
#include "fileset/file_set.h"

namespace vossik::walk_detail {

namespace {

// The entry of that name when it may be a regular file.
const DirectoryEntry* regular_entry(int directory_fd, const Listing& listing, std::string_view name) {
    const DirectoryEntry* entry = listing.find(name);
    if (entry == nullptr || entry->type == DT_REG) return entry;
    if (entry->type != DT_UNKNOWN) return nullptr;
    struct stat status {};
    return stat_entry(directory_fd, listing.c_name(*entry), status) && S_ISREG(status.st_mode) ? entry : nullptr;
}

// Refused lines are dropped silently: the walk reports nothing about the
// lines of ignore files. The layer is made for the first file with a rule.
void add_file(std::unique_ptr<gitignore::IgnoreLayer>& layer, std::string_view directory,
              gitignore::IgnoreSource source, std::string_view name, const std::string& text) {
    gitignore::IgnoreFile file{join_repository_path(directory, name), {}};
    std::vector<gitignore::LineError> ignored_errors;
    gitignore::add_text(file.rules, text, ignored_errors);
    if (file.rules.rules.empty()) return;
    if (!layer) {
        layer = std::make_unique<gitignore::IgnoreLayer>();
        layer->prefix_length = directory.empty() ? 0 : directory.size() + 1;
    }
    gitignore::add_ignore_file(*layer, source, std::move(file));
}

}  // namespace

DirectoryIgnoreFiles read_directory_ignore_files(int directory_fd, const Listing& listing,
                                                 const std::vector<std::string>& extra_ignore_files,
                                                 std::string_view directory) {
    DirectoryIgnoreFiles result;
    for (const std::string& name : extra_ignore_files) {
        const DirectoryEntry* entry = regular_entry(directory_fd, listing, name);
        if (entry == nullptr) continue;
        if (auto text = read_ignore_file(directory_fd, listing.c_name(*entry))) {
            add_file(result.layer, directory, gitignore::IgnoreSource::extra, name, *text);
        }
    }
    if (const DirectoryEntry* entry = regular_entry(directory_fd, listing, ".gitignore")) {
        if (auto text = read_ignore_file(directory_fd, listing.c_name(*entry))) {
            result.gitignore_is_lfs_pointer = is_lfs_pointer(*text);
            add_file(result.layer, directory, gitignore::IgnoreSource::gitignore, ".gitignore", *text);
        }
    }
    if (const DirectoryEntry* entry = listing.find(".git"); entry && entry->type != DT_LNK) {
        if (auto text = read_local_exclude(directory_fd)) {
            add_file(result.layer, directory, gitignore::IgnoreSource::local_exclude, ".git/info/exclude", *text);
        }
    }
    return result;
}

}  // namespace vossik::walk_detail
