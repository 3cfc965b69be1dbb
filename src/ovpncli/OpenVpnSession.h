#pragma once

#include "ovpncli/Credentials.h"

#include <string>

namespace ovpncli {

struct SessionSetup
{
    std::string openvpnProgram; // absolute path of openvpn
    std::string configPath; // the filtered configuration, in the root-only folder
    std::string socketPath; // where openvpn reaches us (management interface), in the same folder
    Credentials credentials;
    int remotes = 1; // the configuration's servers ("remote" lines)
    int outputFd = 1; // where the status words go
    int startTimeoutMs = 15000; // for openvpn to reach the management socket
    int stopTimeoutMs = 5000; // from the stop request to SIGKILL
};

enum ExitCode
{
    kExitDisconnected = 0,
    kExitError = 1,
    kExitAuthFailed = 2
};

// Runs openvpn until it ends and prints one line per change: "CONNECTED", "DISCONNECTED", "AUTH_FAILED",
// "Exiting due to signal <name>" or "connect error: <reason>" (the reason
// "the server refused the connection" when every server refused before a tunnel was ever up). SIGTERM, SIGINT, SIGHUP
// and a closed output stop openvpn. Text that comes from openvpn is printed in lower case so that it can never read as
// a status word.
int runOpenVpn(const SessionSetup& setup);

// Prints "connect error: <reason>" on `fd`.
void printConnectError(int fd, const std::string& reason);

} // namespace ovpncli
