// Runs a command in the private network and hosts file that the server attack tests use (support/PrivateHosts.h), so
// that a test outside the test programs, such as the release build's, meets the same names and addresses:
//   private_network_run <hosts file> <command> [arguments...]
// Its mount namespace is private too: the command may bind further files over the machine's own, for itself alone.
// Exits 77 (a skip) when it cannot make them: needs root and the ip program.
#include "support/PrivateHosts.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: private_network_run <hosts file> <command> [arguments...]\n");
        return 2;
    }
    if (!hx::test::usePrivateNetwork() || !hx::test::usePrivateHostsFile(argv[1])) {
        std::fprintf(stderr, "skipped: a private network and hosts file need root and the ip program\n");
        return 77;
    }
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
