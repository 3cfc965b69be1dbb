#include "support/PrivateHosts.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>

namespace hx::test {

bool usePrivateHostsFile(const char* path)
{
    // Private propagation first, so the bind mount below never shows in the machine's namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

bool usePrivateNetwork()
{
    // A pair of virtual interfaces stands for the machine's network card, another pair, left down, for a card that is
    // switched off; a local route stands for the world outside.
    return ::unshare(CLONE_NEWNET) == 0
        && std::system("PATH=/usr/sbin:/sbin:$PATH; ip link set lo up && ip link add hx0 type veth peer name hx1 && "
                       "ip addr add 10.211.0.1/24 dev hx0 && ip link set hx1 up && ip link set hx0 up && "
                       "ip link add hx2 type veth peer name hx3 && ip addr add 10.211.1.1/24 dev hx2 && "
                       "ip route add local 198.51.100.0/24 dev lo table local && "
                       "ip -6 route add local 2001:db8:7::/64 dev lo table local")
        == 0;
}

} // namespace hx::test
