#include "ScanServer.h"

#include "platform/UniqueFd.h"
#include "EngineLog.h"
#include "ScanMessage.h"
#include "scanapi.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace scanapi {

namespace {

// The server finds its end of the control socket here.
constexpr int kServerSocket = 3;
// Loading large definitions takes seconds; a server that has not answered by then is not going to.
constexpr int kLoadTimeoutMs = 120 * 1000;
// A fork and a folder: a scanning process that has not said it is ready by then is not going to.
constexpr int kHelloTimeoutMs = 10 * 1000;

bool socketPair(UniqueFd& ours, UniqueFd& theirs)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    ours = UniqueFd(sockets[0]);
    theirs = UniqueFd(sockets[1]);
    return true;
}

pid_t spawnServer(const std::string& program, int socket)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socket, kServerSocket);
    // The caller's threads may block signals or ignore SIGPIPE; the server starts from the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = program;
    char* arguments[] = { name.data(), nullptr };
    pid_t process = -1;
    const int result = ::posix_spawn(&process, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? process : -1;
}

void endProcess(pid_t process)
{
    // It ends when its socket closes; one that does not within a few seconds is killed.
    for (int waited = 0; waited < 300; ++waited) {
        const pid_t ended = ::waitpid(process, nullptr, WNOHANG);
        if (ended == process || (ended < 0 && errno != EINTR))
            return;
        ::usleep(10 * 1000);
    }
    ::kill(process, SIGKILL);
    while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool answersWithin(int socket, int timeoutMs)
{
    pollfd waiting { socket, POLLIN, 0 };
    int ready;
    do {
        ready = ::poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

ScanServer::ScanServer(pid_t process, int socket)
    : m_process(process)
    , m_socket(socket)
{
}

ScanServer::~ScanServer()
{
    ::close(m_socket);
    endProcess(m_process);
}

std::unique_ptr<ScanServer> ScanServer::start(
    const std::string& program, const EngineSources& sources, const std::string& digest)
{
    UniqueFd ours, theirs;
    if (!socketPair(ours, theirs))
        return nullptr;
    // Above the server's own descriptor, so that moving it there cannot be a no-op that keeps close-on-exec.
    UniqueFd passed(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kServerSocket + 1));
    if (passed.get() < 0)
        return nullptr;
    const pid_t process = spawnServer(program, passed.get());
    // Only the server holds the other end now, so that its end is seen at once.
    passed.close();
    theirs.close();
    if (process < 0) {
        logMessage(SCANAPI_LOG_WARNING, "the scan server cannot be started: " + program);
        return nullptr;
    }
    std::unique_ptr<ScanServer> server(new ScanServer(process, ours.release()));
    ScanMessage init(ScanMessage::Init);
    init.add(sources.product)
        .add(sources.engineFolder)
        .add(sources.definitionsFolder)
        .add(sources.temporaryFolder)
        .add(sources.keyFile);
    if (!init.send(server->m_socket) || !answersWithin(server->m_socket, kLoadTimeoutMs)) {
        logMessage(SCANAPI_LOG_WARNING, "the scan server did not start");
        return nullptr;
    }
    std::optional<ScanMessage> ready = ScanMessage::receive(server->m_socket);
    const std::optional<uint64_t> code = ready && ready->kind() == ScanMessage::Ready ? ready->number() : std::nullopt;
    const std::optional<std::string> loadedDigest = ready ? ready->text() : std::nullopt;
    if (!code || *code != SCANAPI_OK || loadedDigest != digest) {
        // Definitions replaced on disk since this process loaded them (even republished under the same version):
        // scanning with those would mix two sets in one scan.
        logMessage(SCANAPI_LOG_WARNING, "the scan server did not load the definitions in use");
        return nullptr;
    }
    return server;
}

std::unique_ptr<RemoteScanner> ScanServer::connect()
{
    UniqueFd ours, theirs;
    if (!socketPair(ours, theirs))
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!ScanMessage(ScanMessage::Connect).send(m_socket, theirs.get()))
            return nullptr;
    }
    theirs.close();
    if (!answersWithin(ours.get(), kHelloTimeoutMs))
        return nullptr;
    int process = -1;
    const std::optional<ScanMessage> hello = ScanMessage::receive(ours.get(), &process);
    UniqueFd processHandle(process);
    if (!hello || hello->kind() != ScanMessage::Hello)
        return nullptr;
    return std::make_unique<RemoteScanner>(std::move(ours), std::move(processHandle));
}

} // namespace scanapi
