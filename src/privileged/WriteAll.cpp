/*
 * Loops over write(2), resuming each time at the first byte not yet written; empty data succeeds
 * without touching the descriptor.
 */
#include "privileged/WriteAll.h"

#include <cerrno>

#include <unistd.h>

namespace privileged {

bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying it might never progress.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace privileged
