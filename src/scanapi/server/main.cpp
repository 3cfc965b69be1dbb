// harlix-scan-server: loads the definitions the engine library names and forks a scanning process for each instance
// that asks, so that the instances scan at the same time without sharing a process (and its locks and mappings),
// while the compiled signatures stay shared between them.
//
// Started by the engine library with its control socket (SOCK_SEQPACKET) as descriptor 3; the messages are those
// of ScanMessage. It ends when the library closes that socket (also when the application ends, however it ends),
// ending its scanning processes first; each scanning process ends when its instance's socket closes, and with the
// server. Each scanning process unpacks into a folder of its own that the server removes when the process ends.

#include "ClamavScan.h"
#include "Engine.h"
#include "ScanMessage.h"
#include "ScanRequest.h"
#include "TemporaryTree.h"
#include "WideText.h"

#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace scanapi;

namespace {

constexpr int kControlSocket = 3;

// From the kernel's ioprio interface (linux/ioprio.h is not installed everywhere).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioBestEffortLowest = (2 << 13) | 7;
constexpr int kScanNice = 10;

std::shared_ptr<Engine> load(ScanMessage& init, int32_t& code)
{
    code = SCANAPI_E_INVALID_PARAMETER;
    const std::optional<uint64_t> product = init.number();
    std::optional<std::string> paths[4];
    for (std::optional<std::string>& path : paths)
        path = init.text();
    if (init.kind() != ScanMessage::Init || !product || !paths[0] || !paths[1] || !paths[2] || !paths[3])
        return nullptr;
    const std::wstring engineFolder = widen(*paths[0]);
    const std::wstring definitionsFolder = widen(*paths[1]);
    const std::wstring temporaryFolder = widen(*paths[2]);
    const std::wstring keyFile = widen(*paths[3]);
    AvEngineInitRecord record {};
    record.version_major = SCANAPI_VERSION_MAJOR;
    record.version_minor = SCANAPI_VERSION_MINOR;
    record.product = uint32_t(*product);
    record.engine_dir = engineFolder.c_str();
    record.vdf_dir = definitionsFolder.c_str();
    record.temp_dir = temporaryFolder.c_str();
    record.key_file = keyFile.c_str();
    std::shared_ptr<Engine> engine;
    code = Engine::load(record, engine);
    return engine;
}

// The scanning process's own folder for what libclamav unpacks, inside the server's; the server removes it when the
// process ends, however it ends.
std::string processFolder(const std::string& serverFolder, pid_t process)
{
    return serverFolder.empty() ? std::string() : serverFolder + "/w" + std::to_string(process);
}

// One scanning process: says it is ready (with a handle on itself, so that the library can end it at once), then
// scans each file its instance hands in, until the instance goes.
void serve(Engine& engine, int socket, const std::string& serverFolder)
{
    const std::string folder = processFolder(serverFolder, ::getpid());
    // One of this name belongs to an earlier process with this id, which is gone.
    if (!folder.empty()
        && (::mkdir(folder.c_str(), 0700) == 0
            || (errno == EEXIST && removeTemporaryTree(folder) && ::mkdir(folder.c_str(), 0700) == 0)))
        engine.setTemporaryFolder(folder);
    const UniqueFd self(int(::syscall(SYS_pidfd_open, ::getpid(), 0)));
    if (!ScanMessage(ScanMessage::Hello).send(socket, self.get()))
        return;
    for (;;) {
        int descriptor = -1;
        std::optional<ScanMessage> message = ScanMessage::receive(socket, &descriptor);
        const UniqueFd file(descriptor);
        if (!message)
            return;
        const std::optional<ScanRequest> request = ScanRequest::from(*message);
        if (!request)
            return;
        ClamavScanResult result;
        result.code = engine.setLimits(request->limits);
        // The library hands over the file it opened; this process never opens a path.
        if (result.code == SCANAPI_OK && !file.isValid())
            result.code = SCANAPI_E_FILE_OPEN;
        if (result.code == SCANAPI_OK)
            result = scanWithClamav(engine, file.get(), request->path, request->options);
        for (const std::string& match : result.matches) {
            if (!ScanMessage(ScanMessage::Match).add(match).send(socket))
                return;
        }
        if (!ScanMessage(ScanMessage::Done).add(uint64_t(uint32_t(result.code))).send(socket))
            return;
    }
}

// Loads the definitions on a thread of its own while this one watches the control socket: a library that goes away
// meanwhile (the application ended, however it ended) ends the server at once rather than after the load.
std::shared_ptr<Engine> loadWhileTheLibraryStays(ScanMessage& init, int32_t& code)
{
    std::shared_ptr<Engine> engine;
    std::atomic<bool> loaded { false };
    std::thread loader([&] {
        engine = load(init, code);
        loaded = true;
    });
    while (!loaded) {
        pollfd control { kControlSocket, POLLRDHUP, 0 };
        if (::poll(&control, 1, 50) > 0 && (control.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            ::_exit(1);
    }
    loader.join();
    return engine;
}

// The scanning processes and the folders they scan in.
class Children
{
public:
    explicit Children(std::string folder)
        : m_folder(std::move(folder))
    {
    }

    void add(pid_t process) { m_processes.insert(process); }

    // Collects the processes that ended and removes their folders.
    void reap()
    {
        for (pid_t ended; (ended = ::waitpid(-1, nullptr, WNOHANG)) > 0;)
            forget(ended);
    }

    // Ends every scanning process and removes its folder.
    void endAll()
    {
        for (pid_t process : m_processes)
            ::kill(process, SIGKILL);
        while (!m_processes.empty()) {
            const pid_t ended = ::waitpid(-1, nullptr, 0);
            if (ended < 0 && errno != EINTR)
                break;
            if (ended > 0)
                forget(ended);
        }
    }

private:
    void forget(pid_t process)
    {
        m_processes.erase(process);
        if (const std::string folder = processFolder(m_folder, process); !folder.empty())
            removeTemporaryTree(folder);
    }

    const std::string m_folder;
    std::set<pid_t> m_processes;
};

} // namespace

int main()
{
    // Nothing of the library's process but the control socket.
    ::close_range(kControlSocket + 1, ~0u, 0);
    // Instances that scan in processes of their own are a folder scan's workers, which leave the desktop responsive.
    ::setpriority(PRIO_PROCESS, 0, kScanNice);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioBestEffortLowest);

    std::optional<ScanMessage> init = ScanMessage::receive(kControlSocket);
    if (!init)
        return 1;
    int32_t code = SCANAPI_OK;
    const std::shared_ptr<Engine> engine = loadWhileTheLibraryStays(*init, code);
    ScanMessage ready(ScanMessage::Ready);
    ready.add(uint64_t(uint32_t(code))).add(engine ? engine->definitionsDigest() : std::string());
    if (!ready.send(kControlSocket) || !engine)
        return 1;

    // Ended scanning processes are collected as they end, so that their folders go with them.
    sigset_t childEnded, previous;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childEnded, &previous);
    const UniqueFd childSignals(::signalfd(-1, &childEnded, SFD_CLOEXEC | SFD_NONBLOCK));
    Children children(engine->temporaryFolder());
    const pid_t server = ::getpid();

    for (;;) {
        pollfd waiting[2] = { { kControlSocket, POLLIN, 0 }, { childSignals.get(), POLLIN, 0 } };
        if (::poll(waiting, childSignals.isValid() ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (waiting[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childSignals.get(), &info, sizeof(info)) == ssize_t(sizeof(info))) { }
            children.reap();
        }
        if (!(waiting[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        int socket = -1;
        std::optional<ScanMessage> message = ScanMessage::receive(kControlSocket, &socket);
        if (!message)
            break;
        if (message->kind() == ScanMessage::Connect && socket >= 0) {
            const pid_t process = ::fork();
            if (process == 0) {
                // Ends with the server, and so with the application; a server that ended before this line is
                // caught by the check that follows.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != server)
                    ::_exit(0);
                ::sigprocmask(SIG_SETMASK, &previous, nullptr);
                // libclamav names its temporary files from rand(), which every forked process would otherwise
                // continue from the same state.
                std::srand(unsigned(::getpid()) ^ unsigned(::time(nullptr)));
                ::close(kControlSocket);
                serve(*engine, socket, engine->temporaryFolder());
                ::_exit(0);
            }
            if (process > 0)
                children.add(process);
        }
        if (socket >= 0)
            ::close(socket);
    }
    children.endAll();
    return 0;
}
