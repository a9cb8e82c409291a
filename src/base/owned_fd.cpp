#include "base/owned_fd.h"

#include <unistd.h>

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

}  // namespace vossik
