// Directory handles and listings for the walk: everything goes through
// descriptors, so an entry is always looked up in the directory that was
// listed, never by a path that a link could redirect.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/owned_fd.h"
#include "fileset/file_set.h"

namespace vossik::walk_detail {

struct DirectoryEntry {
    std::uint32_t name_offset = 0;  // into Listing::names, where the name ends with a NUL byte
    std::uint32_t name_length = 0;
    unsigned char type = 0;  // d_type of the listing (DT_UNKNOWN when the file system gives none)
};

// The entries of a directory except "." and "..", sorted bytewise by name,
// their names kept one after the other in one text; the errno when the
// directory could not be read to its end.
struct Listing {
    std::string names;
    std::vector<DirectoryEntry> entries;
    int error = 0;

    std::string_view name(const DirectoryEntry& entry) const { return {names.data() + entry.name_offset, entry.name_length}; }
    const char* c_name(const DirectoryEntry& entry) const { return names.data() + entry.name_offset; }
    const DirectoryEntry* find(std::string_view name) const;
};

// Lists a directory through the descriptor the walk holds, which must not
// have been read before, with `buffer` as scratch space for the kernel's
// records.
Listing list_directory(int directory_fd, std::vector<char>& buffer);

// Opens a subdirectory; with `follow_link` false a link is refused. Nothing,
// and errno, on failure.
OwnedFd open_subdirectory(int directory_fd, const char* name, bool follow_link);

// fstatat relative to the directory, not following a link; errno is kept on
// failure.
bool stat_entry(int directory_fd, const char* name, struct stat& status);

// Does `relative` (which may hold "/") exist below the directory, following
// links?
bool exists_below(int directory_fd, const std::string& relative);

// A regular file of the directory, read without following a link and without
// blocking, within the disk cap, or why it was not read.
CappedRead read_file_at(int directory_fd, const char* name);

// The local exclude file of a directory holding ".git": "exclude" inside
// "info" inside ".git", each step refusing links. A missing step reads as a
// failure with ENOENT.
CappedRead read_local_exclude(int directory_fd);

std::string error_text(int error);

}  // namespace vossik::walk_detail
