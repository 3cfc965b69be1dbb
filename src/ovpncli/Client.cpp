/*
 * Runs and stops openvpn clients on behalf of a calling user. connect passes the user's
 * configuration through the filter, reads the credentials file it names, writes the filtered text
 * into a new instance folder and starts the session on that copy, so openvpn is not pointed at the
 * user's own file. Any step that fails prints its error and ends with kExitError before openvpn is
 * run. stopOwnClients finds the running clients through the same instances folder.
 */
#include "ovpncli/Client.h"

#include "ovpncli/ConfigFilter.h"
#include "ovpncli/InstanceFolder.h"
#include "ovpncli/OpenVpnSession.h"
#include "privileged/OwnedFile.h"
#include "privileged/WriteAll.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace ovpncli {
namespace {

// The filter has a limit of the same size; raising one alone does not let larger files through.
constexpr std::size_t kMaxConfigSize = 1024 * 1024;
constexpr std::size_t kMaxCredentialsSize = 16 * 1024;
constexpr auto kStopWait = std::chrono::seconds(10);

} // namespace

int connect(const std::string& configPath, uid_t caller, const ClientPaths& paths, int outputFd)
{
    const privileged::OwnedFileContents configFile = privileged::readOwnedFile(configPath, caller, kMaxConfigSize);
    if (!configFile.ok) {
        printConnectError(outputFd, configFile.error);
        return kExitError;
    }
    const FilterResult filtered = filterConfig(configFile.data);
    if (!filtered.ok) {
        printConnectError(outputFd, filtered.error);
        return kExitError;
    }
    // The path comes out of the filtered configuration, so filtering has to be done first. The
    // owner check uses the same caller as for the configuration.
    const privileged::OwnedFileContents credentialsFile
        = privileged::readOwnedFile(filtered.config.credentialsPath, caller, kMaxCredentialsSize);
    if (!credentialsFile.ok) {
        printConnectError(outputFd, credentialsFile.error);
        return kExitError;
    }
    std::string error;
    const std::optional<Credentials> credentials = parseCredentials(credentialsFile.data, error);
    if (!credentials) {
        printConnectError(outputFd, error);
        return kExitError;
    }
    // Created after both inputs have passed, so bad input leaves no folder behind. The object
    // stays in scope until runOpenVpn returns, as the session uses the files in it.
    const std::optional<InstanceFolder> folder = InstanceFolder::create(paths.instancesBase, caller, error);
    if (!folder || !folder->writeFile("client.ovpn", filtered.config.text, error)) {
        printConnectError(outputFd, error);
        return kExitError;
    }
    SessionSetup setup;
    setup.openvpnProgram = paths.openvpnProgram;
    setup.configPath = folder->file("client.ovpn");
    setup.socketPath = folder->file("management.sock");
    setup.credentials = *credentials;
    setup.remotes = filtered.config.remotes;
    setup.outputFd = outputFd;
    return runOpenVpn(setup);
}

int stopOwnClients(uid_t caller, const ClientPaths& paths, int outputFd)
{
    // With no client running the wait is skipped and the result is "stopped" and 0.
    std::vector<pid_t> clients = InstanceFolder::runningClients(paths.instancesBase, caller);
    for (const pid_t pid : clients)
        ::kill(pid, SIGTERM);
    // The steady clock keeps the limit at ten seconds even when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (!clients.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Listed afresh on each round, so success is judged by what still runs and not by the
        // result of kill. SIGTERM is sent once and not repeated here.
        clients = InstanceFolder::runningClients(paths.instancesBase, caller);
    }
    const std::string line = clients.empty() ? std::string("stopped\n")
                                             : "still running: " + std::to_string(clients.size()) + " client(s)\n";
    privileged::writeAll(outputFd, line);
    return clients.empty() ? 0 : 1;
}

} // namespace ovpncli
