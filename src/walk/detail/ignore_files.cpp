#include "walk/detail/ignore_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/repo_path.h"
#include "fileset/file_set.h"

namespace vossik::walk_detail {

namespace {

const DirectoryEntry* find_entry(const std::vector<DirectoryEntry>& entries, std::string_view name) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const DirectoryEntry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name ? &*it : nullptr;
}

bool may_be_regular(int directory_fd, const DirectoryEntry& entry) {
    if (entry.type == DT_REG) return true;
    if (entry.type != DT_UNKNOWN) return false;
    struct stat status {};
    return stat_entry(directory_fd, entry.name, false, status) && S_ISREG(status.st_mode);
}

// Refused lines are dropped silently: the walk reports nothing about the
// lines of ignore files.
void add_file(gitignore::IgnoreLayer& layer, gitignore::IgnoreSource source, std::string path,
              const std::string& text) {
    gitignore::IgnoreFile file{std::move(path), {}};
    std::vector<gitignore::LineError> ignored_errors;
    gitignore::add_text(file.rules, text, ignored_errors);
    gitignore::add_ignore_file(layer, source, std::move(file));
}

}  // namespace

DirectoryIgnoreFiles read_directory_ignore_files(int directory_fd, const std::vector<DirectoryEntry>& entries,
                                                 const std::vector<std::string>& extra_ignore_files,
                                                 std::string_view directory) {
    DirectoryIgnoreFiles result;
    auto layer = std::make_unique<gitignore::IgnoreLayer>();
    layer->prefix_length = directory.empty() ? 0 : directory.size() + 1;
    for (const std::string& name : extra_ignore_files) {
        const DirectoryEntry* entry = find_entry(entries, name);
        if (!entry || !may_be_regular(directory_fd, *entry)) continue;
        if (auto text = read_ignore_file(directory_fd, entry->name)) {
            add_file(*layer, gitignore::IgnoreSource::extra, join_repository_path(directory, name), *text);
        }
    }
    if (const DirectoryEntry* entry = find_entry(entries, ".gitignore");
        entry && may_be_regular(directory_fd, *entry)) {
        if (auto text = read_ignore_file(directory_fd, entry->name)) {
            result.gitignore_is_lfs_pointer = is_lfs_pointer(*text);
            add_file(*layer, gitignore::IgnoreSource::gitignore, join_repository_path(directory, ".gitignore"), *text);
        }
    }
    if (const DirectoryEntry* entry = find_entry(entries, ".git"); entry && entry->type != DT_LNK) {
        if (auto text = read_local_exclude(directory_fd)) {
            add_file(*layer, gitignore::IgnoreSource::local_exclude, join_repository_path(directory, ".git/info/exclude"), *text);
        }
    }
    if (gitignore::has_ignore_files(*layer)) result.layer = std::move(layer);
    return result;
}

}  // namespace vossik::walk_detail
