// harlix-scan-server: loads the definitions the engine library names and forks a scanning process for each instance
// that asks, so that the instances scan at the same time without sharing a process (and its locks and mappings),
// while the compiled signatures stay shared between them.
//
// Started by the engine library with its control socket (SOCK_SEQPACKET) as descriptor 3; the messages are those
// of ScanMessage. It ends when the library closes that socket; each scanning process ends when its instance's
// socket closes.

#include "ClamavScan.h"
#include "Engine.h"
#include "ScanMessage.h"
#include "ScanRequest.h"
#include "WideText.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// One scanning process: scans each file its instance hands in, until the instance goes.
void serve(Engine& engine, int socket)
{
    for (;;) {
        std::optional<ScanMessage> message = ScanMessage::receive(socket);
        if (!message)
            return;
        const std::optional<ScanRequest> request = ScanRequest::from(*message);
        if (!request)
            return;
        ClamavScanResult result;
        result.code = engine.setLimits(request->limits);
        if (result.code == SCANAPI_OK)
            result = scanWithClamav(engine, request->path, request->options);
        for (const std::string& match : result.matches) {
            if (!ScanMessage(ScanMessage::Match).add(match).send(socket))
                return;
        }
        if (!ScanMessage(ScanMessage::Done).add(uint64_t(uint32_t(result.code))).send(socket))
            return;
    }
}

} // namespace

int main()
{
    // Nothing of the library's process but the control socket.
    ::close_range(kControlSocket + 1, ~0u, 0);
    // Scanning processes are not waited for; they end with their instance.
    std::signal(SIGCHLD, SIG_IGN);
    // Instances that scan in processes of their own are a folder scan's workers, which leave the desktop responsive.
    ::setpriority(PRIO_PROCESS, 0, kScanNice);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioBestEffortLowest);

    std::optional<ScanMessage> init = ScanMessage::receive(kControlSocket);
    if (!init)
        return 1;
    int32_t code = SCANAPI_OK;
    const std::shared_ptr<Engine> engine = load(*init, code);
    ScanMessage ready(ScanMessage::Ready);
    ready.add(uint64_t(uint32_t(code)))
        .add(engine ? engine->definitionsVersion() : 0)
        .add(engine ? engine->signatureCount() : 0);
    if (!ready.send(kControlSocket) || !engine)
        return 1;

    for (;;) {
        int socket = -1;
        std::optional<ScanMessage> message = ScanMessage::receive(kControlSocket, &socket);
        if (!message)
            return 0;
        if (message->kind() == ScanMessage::Connect && socket >= 0) {
            const pid_t process = ::fork();
            if (process == 0) {
                ::close(kControlSocket);
                serve(*engine, socket);
                ::_exit(0);
            }
        }
        if (socket >= 0)
            ::close(socket);
    }
}
