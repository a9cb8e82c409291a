/*
 * Lists, opens and reads entries relative to a directory descriptor the caller holds, using Linux
 * system calls. list_directory reads raw getdents64 records into the caller's scratch buffer and
 * skips "." and "..". It packs every other name, NUL-terminated, into one string addressed by
 * 32-bit offsets, then sorts the entries by name so that Listing::find can binary search them. The
 * other helpers stat, open or read a single entry through fstatat and openat, and openat calls are
 * retried when interrupted.
 */
#include "walk/detail/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "fileset/file_set.h"

namespace vossik::walk_detail {

namespace {

// O_NONBLOCK keeps the open of a FIFO from hanging, and O_NOCTTY keeps a terminal from becoming
// the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr std::size_t kListingBufferBytes = 64 * 1024;

// The record the kernel writes for each entry.
struct KernelEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    // The real name runs past the end of the struct; only the fixed header before it is copied
    // out.
    char name[1];
};

}  // namespace

const DirectoryEntry* Listing::find(std::string_view wanted) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), wanted,
                                     [&](const DirectoryEntry& e, std::string_view n) { return name(e) < n; });
    return it != entries.end() && name(*it) == wanted ? &*it : nullptr;
}

Listing list_directory(int directory_fd, std::vector<char>& buffer) {
    Listing listing;
    buffer.resize(kListingBufferBytes);
    while (true) {
        // Each call continues where the previous one stopped, which is why the descriptor must be
        // unread; 0 marks the end of the directory.
        const long got = ::syscall(SYS_getdents64, directory_fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            listing.error = errno;
            break;
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            KernelEntry record;
            // Copies the fixed header bytes into a local struct instead of reading them in place
            // from the char buffer.
            std::memcpy(&record, buffer.data() + at, offsetof(KernelEntry, name));
            const char* name = buffer.data() + at + offsetof(KernelEntry, name);
            // length is the whole record size including padding, so this steps to the next record.
            at += record.length;
            const std::size_t length = std::strlen(name);
            if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) continue;
            // Keeps every offset and length representable in the 32-bit fields of DirectoryEntry.
            if (listing.names.size() + length + 1 > std::numeric_limits<std::uint32_t>::max()) {
                listing.error = EOVERFLOW;
                break;
            }
            listing.entries.push_back({static_cast<std::uint32_t>(listing.names.size()),
                                       static_cast<std::uint32_t>(length), record.type});
            listing.names.append(name, length + 1);
        }
    }
    const char* names = listing.names.data();
    // The entries are sorted after reading because the kernel returns them in no particular order.
    std::sort(listing.entries.begin(), listing.entries.end(), [names](const DirectoryEntry& a, const DirectoryEntry& b) {
        return std::string_view(names + a.name_offset, a.name_length) <
               std::string_view(names + b.name_offset, b.name_length);
    });
    return listing;
}

OwnedFd open_subdirectory(int directory_fd, const char* name, bool follow_link) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
    return OwnedFd(retry_on_interrupt([&] { return ::openat(directory_fd, name, flags); }));
}

bool stat_entry(int directory_fd, const char* name, struct stat& status) {
    return ::fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool exists_below(int directory_fd, const std::string& relative) {
    struct stat status {};
    // Flags of 0 follow links, unlike stat_entry.
    return ::fstatat(directory_fd, relative.c_str(), &status, 0) == 0;
}

CappedRead read_file_at(int directory_fd, const char* name) {
    return read_regular_file_capped_with_reason(
        retry_on_interrupt([&] { return ::openat(directory_fd, name, kReadFlags | O_NOFOLLOW); }));
}

CappedRead read_local_exclude(int directory_fd) {
    CappedRead missing;
    missing.error = ENOENT;
    // Each step refuses a link, and any missing or refused step reports ENOENT.
    const OwnedFd git = open_subdirectory(directory_fd, ".git", false);
    if (!git) return missing;
    const OwnedFd info = open_subdirectory(git.get(), "info", false);
    if (!info) return missing;
    return read_file_at(info.get(), "exclude");
}

std::string error_text(int error) {
    // The reentrant form: several scans may run at once on separate threads.
    char buffer[256];
    // This form returns a pointer to either buffer or a static string, and it is copied into the
    // result while buffer is still alive.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace vossik::walk_detail
