// Writing a whole buffer to a descriptor, and noticing when it cannot be written.

#include "privileged/WriteAll.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string readToEnd(int fd)
{
    std::string data;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, std::size_t(n));
    return data;
}

TEST(WriteAllTest, WritesMoreThanAPipeHoldsAtOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string data(1024 * 1024, 'x');
    std::string received;
    std::thread reader([&] { received = readToEnd(fds[0]); });
    EXPECT_TRUE(privileged::writeAll(fds[1], data));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received.size(), data.size());
}

TEST(WriteAllTest, FailsWhenNothingCanBeWritten)
{
    // The helpers ignore SIGPIPE, so that a reader gone shows as a failed write.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    EXPECT_FALSE(privileged::writeAll(fds[1], "line\n"));
    ::close(fds[1]);
    EXPECT_FALSE(privileged::writeAll(fds[1], "line\n"));
}

} // namespace
