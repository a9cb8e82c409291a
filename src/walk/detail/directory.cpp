#include "walk/detail/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileset/file_set.h"

namespace vossik::walk_detail {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int retrying_openat(int directory_fd, const char* name, int flags) {
    int fd = -1;
    do {
        fd = ::openat(directory_fd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

Listing list_directory(int directory_fd) {
    Listing listing;
    // The listing gets its own descriptor: closedir closes it, the walk keeps
    // the original for lookups and descent.
    const int copy = ::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        listing.error = errno;
        ::close(copy);
        return listing;
    }
    ::rewinddir(dir);
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        listing.entries.push_back({name, entry->d_type});
    }
    ::closedir(dir);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return listing;
}

int open_subdirectory(int directory_fd, const std::string& name, bool follow_link) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
    return retrying_openat(directory_fd, name.c_str(), flags);
}

bool stat_entry(int directory_fd, const std::string& name, bool follow_link, struct stat& status) {
    return ::fstatat(directory_fd, name.c_str(), &status, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool exists_below(int directory_fd, const std::string& relative) {
    struct stat status {};
    return ::fstatat(directory_fd, relative.c_str(), &status, 0) == 0;
}

std::optional<std::string> read_entry(int directory_fd, const std::string& name, bool follow_link) {
    const int fd = retrying_openat(directory_fd, name.c_str(), kReadFlags | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::nullopt;
    return read_regular_file_capped(fd);
}

std::optional<std::string> read_ignore_file(int directory_fd, const std::string& name) {
    return read_entry(directory_fd, name, false);
}

std::optional<std::string> read_local_exclude(int directory_fd) {
    const int git = open_subdirectory(directory_fd, ".git", false);
    if (git < 0) return std::nullopt;
    const int info = open_subdirectory(git, "info", false);
    ::close(git);
    if (info < 0) return std::nullopt;
    auto bytes = read_ignore_file(info, "exclude");
    ::close(info);
    return bytes;
}

void close_descriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

std::string error_text(int error) {
    // The reentrant form: several scans may run at once on separate threads.
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace vossik::walk_detail
