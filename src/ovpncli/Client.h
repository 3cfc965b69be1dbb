#pragma once

#include <string>

#include <sys/types.h>

namespace ovpncli {

struct ClientPaths
{
    std::string openvpnProgram = "/usr/sbin/openvpn";
    // Root-only; one folder per running client below it.
    std::string instancesBase = "/run/harlix-ovpncli";
};

// Connects with the configuration at `configPath` (which names the credentials file in "auth-user-pass"); both files
// must be owned by `caller`. Returns when openvpn has ended; the exit code is one of ExitCode.
int connect(const std::string& configPath, uid_t caller, const ClientPaths& paths, int outputFd);

// Ends the clients that `caller` started and waits (bounded) until they are gone. Returns 0 when none is left.
int stopOwnClients(uid_t caller, const ClientPaths& paths, int outputFd);

} // namespace ovpncli
