// Directory handles and listings for the walk: everything goes through
// descriptors, so an entry is always looked up in the directory that was
// listed, never by a path that a link could redirect.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::walk_detail {

struct DirectoryEntry {
    std::string name;
    unsigned char type = 0;  // d_type of the listing (DT_UNKNOWN when the file system gives none)
};

// The entries of an open directory except "." and "..", sorted bytewise by
// name; the errno when it cannot be read.
struct Listing {
    std::vector<DirectoryEntry> entries;
    int error = 0;
};
Listing list_directory(int directory_fd);

// Opens a subdirectory; with `follow_link` false a link is refused. -1 and
// errno on failure.
int open_subdirectory(int directory_fd, const std::string& name, bool follow_link);

// fstatat relative to the directory; errno is kept on failure.
bool stat_entry(int directory_fd, const std::string& name, bool follow_link, struct stat& status);

// Does `relative` (which may hold "/") exist below the directory, following
// links?
bool exists_below(int directory_fd, const std::string& relative);

// A regular file of the directory, read without following a link and without
// blocking, within the disk cap; nothing otherwise.
std::optional<std::string> read_ignore_file(int directory_fd, const std::string& name);

// The local exclude file of a directory holding ".git": "exclude" inside
// "info" inside ".git", each step refusing links.
std::optional<std::string> read_local_exclude(int directory_fd);

// Reads a regular file of the directory within the disk cap, following a
// link when asked.
std::optional<std::string> read_entry(int directory_fd, const std::string& name, bool follow_link);

void close_descriptor(int fd);

std::string error_text(int error);

}  // namespace vossik::walk_detail
