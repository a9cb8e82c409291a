#include "fileset/detail/disk_read.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/owned_fd.h"
#include "base/repo_path.h"
#include "fileset/file_set.h"

namespace vossik::fileset_detail {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int open_with_resolver(int root_fd, const std::string& relative, bool follow_symlinks) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kReadFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    if (!follow_symlinks) how.resolve |= RESOLVE_NO_SYMLINKS;
    return retry_on_interrupt(
        [&] { return static_cast<int>(::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how)); });
}

// Splits at "/" and refuses anything that could step outside or is empty.
bool split_components(std::string_view relative, std::vector<std::string>& components) {
    return for_each_path_component(relative, [&](std::string_view component) {
        if (component.empty() || component == "." || component == "..") return false;
        components.emplace_back(component);
        return true;
    });
}

int open_by_components(int root_fd, std::string_view relative, bool follow_symlinks) {
    std::vector<std::string> components;
    if (!split_components(relative, components)) return -1;
    if (follow_symlinks) {
        // Links may be followed anywhere; what counts is where the opened
        // file lies, which the kernel tells through the descriptor's name.
        OwnedFd file(retry_on_interrupt([&] { return ::openat(root_fd, std::string(relative).c_str(), kReadFlags); }));
        if (!file) return -1;
        const auto root_path = descriptor_path(root_fd);
        const auto file_path = descriptor_path(file.get());
        if (!root_path || !file_path || !path_lies_under(*file_path, *root_path)) return -1;
        return file.release();
    }
    OwnedFd dir;
    int dir_fd = root_fd;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const int next = retry_on_interrupt(
            [&] { return ::openat(dir_fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
        if (next < 0) return -1;
        dir.reset(next);
        dir_fd = next;
    }
    return retry_on_interrupt([&] { return ::openat(dir_fd, components.back().c_str(), kReadFlags | O_NOFOLLOW); });
}

}  // namespace

int open_beneath(int root_fd, std::string_view relative, bool follow_symlinks, BeneathStrategy strategy) {
    if (root_fd < 0 || relative.empty() || relative.find('\0') != std::string_view::npos) return -1;
    if (strategy == BeneathStrategy::automatic) {
        const int fd = open_with_resolver(root_fd, std::string(relative), follow_symlinks);
        if (fd >= 0) return fd;
        // The resolver refuses every absolute link under the beneath rule,
        // even one whose target is inside the root; a followed link then
        // goes through the check of where the opened file lies.
        const bool absolute_link_refused = follow_symlinks && errno == EXDEV;
        // Some sandboxes answer system calls they do not know with EPERM
        // rather than ENOSYS; the component walk is just as strict.
        const bool resolver_missing = errno == ENOSYS || errno == EPERM;
        if (!resolver_missing && !absolute_link_refused) return -1;
    }
    return open_by_components(root_fd, relative, follow_symlinks);
}

int open_beneath(const std::filesystem::path& root, std::string_view relative, bool follow_symlinks,
                 BeneathStrategy strategy) {
    // The root itself is the caller's choice and may be reached through links.
    const OwnedFd root_fd(retry_on_interrupt([&] { return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    return open_beneath(root_fd.get(), relative, follow_symlinks, strategy);
}

int open_for_read(const std::filesystem::path& path) {
    return retry_on_interrupt([&] { return ::open(path.c_str(), kReadFlags); });
}


}  // namespace vossik::fileset_detail

namespace vossik {

using namespace fileset_detail;

CappedRead read_regular_file_capped_with_reason(int fd) {
    CappedRead result;
    const int open_error = errno;
    const OwnedFd file(fd);
    if (!file) {
        result.error = open_error;
        return result;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.status = CappedReadStatus::not_regular;
        return result;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxDiskFileBytes) {
        result.status = CappedReadStatus::too_large;
        return result;
    }
    // One byte past the cap tells a file that is too large; nothing further is
    // read, however much the file has grown since it was opened.
    constexpr std::size_t limit = kMaxDiskFileBytes + 1;
    const auto expected = static_cast<std::uint64_t>(status.st_size > 0 ? status.st_size : 0);
    std::string& bytes = result.bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(expected + 1, limit)));
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2 + 4096));
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            bytes.clear();
            return result;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        // A read that stopped short of the buffer with exactly the size the
        // file had when opened has reached its end: asking again would only
        // return nothing, one more system call for every file read.
        if (filled == expected && filled < bytes.size()) break;
    }
    if (filled > kMaxDiskFileBytes) {
        result.status = CappedReadStatus::too_large;
        bytes.clear();
        return result;
    }
    bytes.resize(filled);
    result.status = CappedReadStatus::read;
    return result;
}

std::optional<std::string> read_regular_file_capped(int fd) {
    CappedRead read = read_regular_file_capped_with_reason(fd);
    if (read.status != CappedReadStatus::read) return std::nullopt;
    return std::move(read.bytes);
}

}  // namespace vossik
