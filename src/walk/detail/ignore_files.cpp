#include "walk/detail/ignore_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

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

// The text of an ignore file, or nothing. A file that cannot be read, or is
// over the cap, leaves the directory without its rules, which the result
// must say; one that is gone, or was replaced by a link or a special file,
// since the listing is no ignore file any more.
std::optional<std::string> usable_text(CappedRead read, std::string_view path, std::vector<FileProblem>& problems) {
    switch (read.status) {
        case CappedReadStatus::read:
            return std::move(read.bytes);
        case CappedReadStatus::not_regular:
            return std::nullopt;
        case CappedReadStatus::too_large:
            problems.push_back({std::string(path), "ignore file is larger than " + std::to_string(kMaxDiskFileBytes) +
                                                       " bytes; its rules were not applied"});
            return std::nullopt;
        case CappedReadStatus::failed:
            break;
    }
    if (read.error == ENOENT || read.error == ELOOP) return std::nullopt;
    problems.push_back(
        {std::string(path), "ignore file cannot be read: " + error_text(read.error) + "; its rules were not applied"});
    return std::nullopt;
}

// Refused lines are dropped silently: the walk reports nothing about the
// lines of ignore files. The layer is made for the first file with a rule.
void add_file(DirectoryIgnoreFiles& result, std::string_view directory, gitignore::IgnoreSource source,
              std::string path, const std::string& text, gitignore::IgnoreBudget& budget) {
    std::vector<gitignore::LineError> ignored_errors;
    std::optional<gitignore::IgnoreFile> file = gitignore::compile_ignore_file(std::move(path), text, ignored_errors, budget);
    if (!file || file->rules.rules.empty()) return;
    if (!result.layer) {
        result.layer = std::make_unique<gitignore::IgnoreLayer>();
        result.layer->prefix_length = directory.empty() ? 0 : directory.size() + 1;
    }
    gitignore::add_ignore_file(*result.layer, source, std::move(*file));
}

}  // namespace

DirectoryIgnoreFiles read_directory_ignore_files(int directory_fd, const Listing& listing,
                                                 const std::vector<std::string>& extra_ignore_files,
                                                 std::string_view directory, gitignore::IgnoreBudget& budget) {
    DirectoryIgnoreFiles result;
    const auto read = [&](gitignore::IgnoreSource source, std::string_view name, CappedRead bytes) {
        std::string path = join_repository_path(directory, name);
        const std::optional<std::string> text = usable_text(std::move(bytes), path, result.problems);
        if (!text) return;
        if (source == gitignore::IgnoreSource::gitignore) result.gitignore_is_lfs_pointer = is_lfs_pointer(*text);
        add_file(result, directory, source, std::move(path), *text, budget);
    };
    for (const std::string& name : extra_ignore_files) {
        if (const DirectoryEntry* entry = regular_entry(directory_fd, listing, name)) {
            read(gitignore::IgnoreSource::extra, name, read_file_at(directory_fd, listing.c_name(*entry)));
        }
    }
    if (const DirectoryEntry* entry = regular_entry(directory_fd, listing, ".gitignore")) {
        read(gitignore::IgnoreSource::gitignore, ".gitignore", read_file_at(directory_fd, listing.c_name(*entry)));
    }
    if (const DirectoryEntry* entry = listing.find(".git"); entry && entry->type != DT_LNK) {
        read(gitignore::IgnoreSource::local_exclude, ".git/info/exclude", read_local_exclude(directory_fd));
    }
    return result;
}

}  // namespace vossik::walk_detail
