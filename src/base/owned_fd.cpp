#include "base/owned_fd.h"

#include <unistd.h>

#include <climits>

namespace vossik {

void OwnedFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
        // Callers read errno of the call that failed after the owners of
        // that scope are gone, so closing must not change it. close is not
        // retried on EINTR: Linux releases the descriptor even then, and a
        // second close could hit one that another thread has just opened.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

std::optional<std::string> descriptor_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace vossik
