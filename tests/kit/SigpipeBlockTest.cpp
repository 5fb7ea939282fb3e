#include "kit/SigpipeBlock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool sigpipeBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool sigpipePending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

// A write to a connection that was shut down, the way a library's plain
// write() meets it: without the block the signal would end this process.
// With it the write fails with EPIPE, and afterwards no SIGPIPE is left
// pending and the thread's mask is as it was.
TEST(SigpipeBlock, AWriteToAShutDownConnectionEndsNoProcess) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::shutdown(pair[0], SHUT_RDWR);
    ASSERT_FALSE(sigpipeBlocked());
    {
        kit::SigpipeBlock block;
        EXPECT_TRUE(sigpipeBlocked());
        errno = 0;
        EXPECT_EQ(::write(pair[0], "EHLO\r\n", 6), -1);
        EXPECT_EQ(errno, EPIPE);
        EXPECT_TRUE(sigpipePending());
    }
    EXPECT_FALSE(sigpipePending());
    EXPECT_FALSE(sigpipeBlocked());
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace
