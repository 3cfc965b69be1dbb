// ovpncli: connects to a VPN server with openvpn on behalf of the user who runs it through sudo.
//
//   ovpncli <configuration>   run openvpn with the filtered configuration until it ends or we are signalled
//   ovpncli --stop            end the calling user's running clients

#include "ovpncli/Client.h"
#include "ovpncli/OpenVpnSession.h"
#include "privileged/CallingUser.h"

#include <csignal>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    // A closed output is noticed by the failed write; it must not kill us before openvpn is stopped.
    ::signal(SIGPIPE, SIG_IGN);
    if (::geteuid() != 0) {
        ovpncli::printConnectError(STDOUT_FILENO, "ovpncli must run as root (through sudo)");
        return ovpncli::kExitError;
    }
    const ovpncli::ClientPaths paths;
    const uid_t caller = privileged::callingUser();
    if (argc == 2 && std::string(argv[1]) == "--stop")
        return ovpncli::stopOwnClients(caller, paths, STDOUT_FILENO);
    if (argc != 2 || std::string(argv[1]).starts_with('-')) {
        ovpncli::printConnectError(STDOUT_FILENO, "usage: ovpncli <configuration file> | ovpncli --stop");
        return ovpncli::kExitError;
    }
    return ovpncli::connect(argv[1], caller, paths, STDOUT_FILENO);
}
