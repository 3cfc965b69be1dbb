#include "support/PrivateHosts.h"

#include <sched.h>
#include <sys/mount.h>

namespace hx::test {

bool usePrivateHostsFile(const char* path)
{
    // Private propagation first, so the bind mount below never shows in the machine's namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

} // namespace hx::test
