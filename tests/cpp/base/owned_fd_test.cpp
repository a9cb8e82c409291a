/*
 * Checks that OwnedFd closes its descriptor once whichever way ownership ends, that closing leaves
 * errno as it was, and that retry_on_interrupt repeats a call only while it fails with EINTR.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/owned_fd.h"

namespace vossik {
namespace {

// fcntl with F_GETFD fails on a number that is not an open descriptor, so this probes openness
// without reading or changing the file.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(OwnedFd, ClosesOnceWhateverWayItLeaves) {
    int raw = -1;
    {
        const OwnedFd owner(open_null());
        raw = owner.get();
        ASSERT_TRUE(owner);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));

    OwnedFd first(open_null());
    raw = first.get();
    OwnedFd second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from owner is empty
    EXPECT_EQ(second.get(), raw);
    // The new descriptor is opened before the old one is closed, so it cannot reuse raw's number
    // and hide a missed close.
    second = OwnedFd(open_null());
    EXPECT_FALSE(is_open(raw)) << "assigning closes what was held";

    OwnedFd kept(open_null());
    raw = kept.release();
    EXPECT_FALSE(kept);
    kept.reset();
    EXPECT_TRUE(is_open(raw)) << "released descriptors are the caller's";
    ::close(raw);
}

TEST(OwnedFd, ClosingKeepsTheErrnoOfTheFailedCall) {
    OwnedFd owner(open_null());
    errno = ENOENT;
    owner.reset();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(OwnedFd(-1).valid());
}

TEST(OwnedFd, OpeningIsRetriedOnlyWhenInterrupted) {
    int calls = 0;
    EXPECT_EQ(retry_on_interrupt([&] {
                  // Calls one and two report EINTR with -1 and the third returns 7, so the result
                  // is 7 after exactly three calls.
                  errno = ++calls < 3 ? EINTR : 0;
                  return calls < 3 ? -1 : 7;
              }),
              7);
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_EQ(retry_on_interrupt([&] {
                  ++calls;
                  errno = ENOENT;
                  return -1;
              }),
              -1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vossik
