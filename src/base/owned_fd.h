// One owner per file descriptor: the descriptor is closed exactly once, when
// its owner goes away, whichever way the scope is left.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace vossik {

class OwnedFd {
public:
    OwnedFd() noexcept = default;
    // Takes `fd` over; a negative value owns nothing.
    explicit OwnedFd(int fd) noexcept : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the descriptor held so far and takes `fd` over.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// Repeats `call` (an open, openat, ...) while it fails with EINTR; a signal
// arriving during the call is no reason to give up on the file.
template <class Call>
int retry_on_interrupt(Call&& call) {
    int result = -1;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Where an open descriptor lies, as the kernel names it; nothing when the
// name cannot be read or is longer than any path.
[[nodiscard]] std::optional<std::string> descriptor_path(int fd);

}  // namespace vossik
