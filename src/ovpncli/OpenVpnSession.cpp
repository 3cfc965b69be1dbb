/*
 * Runs one openvpn process from start to end and reports its progress as text lines on the
 * caller's descriptor. A single poll loop takes in signals, management messages, openvpn's output
 * and the loss of our own reader, so the handlers run one after another and share their state
 * without locks. Once openvpn has started, the session ends only when that process has been
 * reaped: a failure or a signal merely asks it to stop and sets a deadline, after which it is
 * killed. The exit code and the last line are then worked out from what the handlers recorded.
 */
#include "ovpncli/OpenVpnSession.h"

#include "ovpncli/ManagementEvent.h"
#include "ovpncli/RefusedServers.h"
#include "privileged/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovpncli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kKeptOutputLines = 30;
constexpr const char* kRefused = "the server refused the connection";

// Control characters become blanks, so the text stays on one line when it is reported. Taking
// unsigned char keeps tolower defined for bytes above 0x7f.
std::string lowerCase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return c < 0x20 ? ' ' : char(std::tolower(c)); });
    return text;
}

class Session
{
public:
    explicit Session(const SessionSetup& setup)
        : m_setup(setup)
        , m_refusals(setup.remotes)
    {
    }

    // The output descriptor is left open because it belongs to the caller.
    ~Session()
    {
        for (const int fd : { m_signalFd, m_listenFd, m_managementFd, m_openvpnOutputFd })
            if (fd >= 0)
                ::close(fd);
        ::sigprocmask(SIG_SETMASK, &m_oldMask, nullptr);
    }

    int run()
    {
        std::string error;
        // The order matters: SIGCHLD must be blocked and the socket listening before openvpn
        // starts, or its exit or its connection could be missed. spawn comes last, so a failure
        // here leaves no child behind.
        if (!watchSignals(error) || !listenForManagement(error) || !spawn(error)) {
            printConnectError(m_setup.outputFd, error);
            return kExitError;
        }
        m_deadline = Clock::now() + std::chrono::milliseconds(m_setup.startTimeoutMs);
        while (!m_childExited)
            step();
        // Last messages, such as the reason for exiting, may still wait in the socket after the
        // child is reaped, and finish() relies on what they set.
        drainManagement();
        return finish();
    }

private:
    bool watchSignals(std::string& error)
    {
        sigset_t mask;
        sigemptyset(&mask);
        // A signalfd only yields signals that are blocked from normal delivery. The previous mask
        // is kept for the child and for the destructor.
        for (const int sig : { SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1 })
            sigaddset(&mask, sig);
        ::sigprocmask(SIG_BLOCK, &mask, &m_oldMask);
        m_signalFd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
        if (m_signalFd < 0)
            error = std::string("signalfd: ") + std::strerror(errno);
        return m_signalFd >= 0;
    }

    bool listenForManagement(std::string& error)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path needs room for its terminating zero, which the copy below includes; hence >=
        // and not >.
        if (m_setup.socketPath.size() >= sizeof address.sun_path) {
            error = "the management socket path is too long";
            return false;
        }
        std::memcpy(address.sun_path, m_setup.socketPath.c_str(), m_setup.socketPath.size() + 1);
        m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listenFd, 1) != 0) {
            error = std::string("management socket: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool spawn(std::string& error)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        // Taken before the fork so that the child can compare it with its parent.
        const pid_t parent = ::getpid();
        m_child = ::fork();
        if (m_child < 0) {
            error = std::string("fork: ") + std::strerror(errno);
            ::close(output[0]);
            ::close(output[1]);
            return false;
        }
        if (m_child == 0)
            execOpenVpn(output[1], parent);
        ::close(output[1]);
        // With our copy of the write end closed, the read end reports end of file once openvpn's
        // side is gone. Only the read end is made non-blocking.
        m_openvpnOutputFd = output[0];
        ::fcntl(m_openvpnOutputFd, F_SETFL, O_NONBLOCK);
        return true;
    }

    [[noreturn]] void execOpenVpn(int outputFd, pid_t parent)
    {
        // openvpn must not outlive us, whatever ends us.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal will come, so the child
        // leaves by itself. The signal mask and an ignored SIGPIPE would survive execve, which is
        // why both are reset next.
        if (::getppid() != parent)
            ::_exit(127);
        ::sigprocmask(SIG_SETMASK, &m_oldMask, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outputFd, 1);
        ::dup2(outputFd, 2);
        // openvpn connects to our socket as a client and holds until it is released, so no state
        // change is missed. It asks for passwords over that socket and, with "--auth-retry none",
        // ends after a failed login instead of trying again.
        const std::vector<std::string> args = {
            m_setup.openvpnProgram,
            "--config",
            m_setup.configPath,
            "--management",
            m_setup.socketPath,
            "unix",
            "--management-client",
            "--management-hold",
            "--management-query-passwords",
            "--auth-retry",
            "none",
            "--script-security",
            "1",
            "--suppress-timestamps",
        };
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execve needs a null pointer at the end. The pointers refer to the strings in args, which
        // must stay alive and unchanged until then.
        argv.push_back(nullptr);
        char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
        char* envp[] = { path, nullptr };
        ::execve(m_setup.openvpnProgram.c_str(), argv.data(), envp);
        ::_exit(127);
    }

    // One round of the loop: wait for an event or the deadline, handle input, then signals, then
    // the deadline.
    void step()
    {
        std::vector<pollfd> fds;
        auto watch = [&fds](int fd, short events) {
            if (fd >= 0)
                fds.push_back({ fd, events, 0 });
        };
        watch(m_signalFd, POLLIN);
        watch(m_listenFd, POLLIN);
        watch(m_managementFd, POLLIN);
        watch(m_openvpnOutputFd, POLLIN);
        // Asking for no events still reports POLLERR once the reader of our output has gone away.
        watch(m_outputClosed ? -1 : m_setup.outputFd, 0);

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        // No deadline means waiting without limit (-1). A deadline already passed must give 0, as
        // a negative number would also wait for ever.
        const int timeout = m_deadline == Clock::time_point::max() ? -1 : int(std::max<long>(0, remaining.count()));
        // Without a working poll the child cannot be supervised, so it is killed and waited for at
        // once, which ends the loop in run().
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            ::kill(m_child, SIGKILL);
            m_childExited = reap(true);
            return;
        }

        // A handler may close a descriptor and set its member to -1; comparing with the members as
        // they are now keeps later entries from reaching a closed one.
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == m_managementFd)
                readManagement();
            else if (p.fd == m_listenFd)
                acceptManagement();
            else if (p.fd == m_openvpnOutputFd)
                readOpenVpnOutput();
            else if (p.fd == m_setup.outputFd)
                outputClosed();
        }
        // Signals come after the other input so that messages already waiting are handled before
        // SIGCHLD ends the loop.
        for (const pollfd& p : fds)
            if (p.fd == m_signalFd && p.revents)
                readSignals();
        if (Clock::now() >= m_deadline && !m_childExited)
            deadlinePassed();
    }

    void readSignals()
    {
        signalfd_siginfo info {};
        while (::read(m_signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
            if (info.ssi_signo == SIGCHLD) {
                m_childExited = reap(false);
            } else if (info.ssi_signo == SIGUSR1) {
                announceState();
            } else if (!m_stopSignal) {
                // The first stop signal is kept, as finish() names it in the last line; later ones
                // change nothing.
                m_stopSignal = int(info.ssi_signo);
                requestStop();
            }
        }
    }

    // The application asks after a wake whether the tunnel is still up: a live tunnel says so again, one that is being
    // re-established says so when it is back.
    void announceState()
    {
        if (m_connected && !m_stopRequested)
            say("CONNECTED");
    }

    // Without blocking, waitpid gives 0 while openvpn still runs, which counts as not exited.
    bool reap(bool block)
    {
        int status = 0;
        const pid_t pid = ::waitpid(m_child, &status, block ? 0 : WNOHANG);
        if (pid != m_child)
            return false;
        m_childStatus = status;
        return true;
    }

    void outputClosed()
    {
        m_outputClosed = true;
        requestStop();
    }

    void requestStop()
    {
        // Repeated requests return here, so they cannot push the stop deadline further away. After
        // the child is reaped its id may belong to another process and must not be signalled.
        if (m_stopRequested || m_childExited)
            return;
        m_stopRequested = true;
        m_deadline = Clock::now() + std::chrono::milliseconds(m_setup.stopTimeoutMs);
        // The management command is preferred; a direct signal serves when there is no connection
        // yet or the write fails.
        if (m_managementFd < 0 || !send("signal SIGTERM\n"))
            ::kill(m_child, SIGTERM);
    }

    void deadlinePassed()
    {
        // Second stage: openvpn ignored the stop request for stopTimeoutMs. After SIGKILL there is
        // nothing left to time, so the loop waits for SIGCHLD alone.
        if (m_stopRequested) {
            ::kill(m_child, SIGKILL);
            m_deadline = Clock::time_point::max();
            return;
        }
        m_error = "openvpn did not start";
        requestStop();
    }

    void acceptManagement()
    {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred peer {};
        socklen_t length = sizeof peer;
        // Only the openvpn we started may talk to us; the folder is root-only, this is a second lock.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != m_child) {
            ::close(fd);
            return;
        }
        ::close(m_listenFd);
        // One connection is all a session takes; -1 also drops the listener from the next poll.
        m_listenFd = -1;
        ::unlink(m_setup.socketPath.c_str());
        m_managementFd = fd;
        // The start timeout covers only the time until openvpn connects here. A stop already under
        // way keeps its own deadline.
        if (!m_stopRequested)
            m_deadline = Clock::time_point::max();
        // "state on" goes before the release so that the first state changes are reported. "hold
        // off" keeps later restarts from waiting, so Hold events need no answer.
        send(m_stopRequested ? "signal SIGTERM\n" : "state on\nhold off\nhold release\n");
    }

    bool send(const std::string& command)
    {
        return m_managementFd >= 0 && privileged::writeAll(m_managementFd, command);
    }

    void readManagement()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_managementFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or a real error closes the socket; EAGAIN only means that everything has
            // been read for now.
            if (n <= 0) {
                if (n == 0 || errno != EAGAIN) {
                    ::close(m_managementFd);
                    m_managementFd = -1;
                }
                return;
            }
            m_managementBuffer.append(buffer, std::size_t(n));
            std::size_t end;
            // A message may be split over two reads, so an unfinished line stays in the buffer
            // until its line feed arrives.
            while ((end = m_managementBuffer.find('\n')) != std::string::npos) {
                const std::string line = m_managementBuffer.substr(0, end);
                m_managementBuffer.erase(0, end + 1);
                handle(parseManagementLine(line));
            }
        }
    }

    void drainManagement()
    {
        if (m_managementFd >= 0)
            readManagement();
    }

    void handle(const ManagementEvent& event)
    {
        switch (event.kind) {
        case ManagementEvent::Kind::NeedCredentials:
            send(credentialsCommands(m_setup.credentials));
            break;
        case ManagementEvent::Kind::NeedKeyPassword:
            m_error = "the private key needs a password";
            requestStop();
            break;
        case ManagementEvent::Kind::AuthFailed:
            // Reported once, even if openvpn repeats the message.
            if (!m_authFailed)
                say("AUTH_FAILED");
            m_authFailed = true;
            requestStop();
            break;
        case ManagementEvent::Kind::State:
            handleState(event);
            break;
        case ManagementEvent::Kind::Fatal:
            // Only recorded: finish() turns it into the error line once the process has ended.
            m_error = lowerCase(event.detail);
            break;
        case ManagementEvent::Kind::Hold:
        case ManagementEvent::Kind::Other:
            break;
        }
    }

    void handleState(const ManagementEvent& event)
    {
        // CONNECTED and DISCONNECTED are said only when m_connected changes, so they alternate. A
        // connection completed after a stop request is not announced.
        if (event.state == "CONNECTED" && !m_connected && !m_stopRequested) {
            m_connected = true;
            m_everConnected = true;
            say("CONNECTED");
        } else if ((event.state == "RECONNECTING" || event.state == "EXITING") && m_connected) {
            m_connected = false;
            say("DISCONNECTED");
        }
        if (event.state == "EXITING" || event.state == "RECONNECTING")
            m_lastReason = lowerCase(event.detail);
    }

    void readOpenVpnOutput()
    {
        char buffer[4096];
        const ssize_t n = ::read(m_openvpnOutputFd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(m_openvpnOutputFd);
            // A closed pipe would be reported by each poll at once, so it is taken out of the set.
            m_openvpnOutputFd = -1;
            return;
        }
        if (n < 0)
            return;
        m_outputBuffer.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = m_outputBuffer.find('\n')) != std::string::npos) {
            m_openvpnLines.push_back(m_outputBuffer.substr(0, end));
            m_outputBuffer.erase(0, end + 1);
            // A refusal ends the session only before the first connection, and an error recorded
            // earlier is kept.
            if (m_refusals.see(m_openvpnLines.back()) && !m_everConnected && m_error.empty()) {
                m_error = kRefused;
                requestStop();
            }
            if (m_openvpnLines.size() > kKeptOutputLines)
                m_openvpnLines.pop_front();
        }
    }

    // Why openvpn gave up, in its own words where it said something useful.
    std::string failureReason() const
    {
        if (!m_error.empty())
            return m_error;
        // Searches from the newest line back, so the last error printed is the one quoted.
        for (auto it = m_openvpnLines.rbegin(); it != m_openvpnLines.rend(); ++it) {
            const std::string line = lowerCase(*it);
            if (line.find("error") != std::string::npos)
                return "openvpn: " + line;
        }
        if (!m_lastReason.empty())
            return "openvpn gave up (" + m_lastReason + ")";
        if (WIFEXITED(m_childStatus))
            return "openvpn ended with status " + std::to_string(WEXITSTATUS(m_childStatus));
        // waitpid was not asked for stopped children, so a child that did not exit was ended by a
        // signal.
        return "openvpn was ended by signal " + std::to_string(WTERMSIG(m_childStatus));
    }

    int finish()
    {
        // Still set when openvpn went away without announcing it, for instance after SIGKILL.
        if (m_connected)
            say("DISCONNECTED");
        // A failed login outranks a stop signal, and a stop signal outranks recorded errors.
        if (m_authFailed)
            return kExitAuthFailed;
        if (m_stopSignal) {
            // The name comes without its prefix, "TERM" for SIGTERM, and is null for an unknown
            // number.
            const char* name = ::sigabbrev_np(m_stopSignal);
            say("Exiting due to signal SIG" + std::string(name ? name : "?"));
            return kExitDisconnected;
        }
        // A tunnel that was up and ended with no recorded error counts as an ordinary
        // disconnection, not a failed connection.
        if (m_everConnected && m_error.empty())
            return kExitDisconnected;
        if (!m_outputClosed)
            say("connect error: " + failureReason());
        return kExitError;
    }

    // A failed write is treated like a vanished reader: openvpn is asked to stop and later lines
    // are dropped.
    void say(const std::string& line)
    {
        if (!m_outputClosed && !privileged::writeAll(m_setup.outputFd, line + '\n'))
            outputClosed();
    }

    // Held by reference, so the setup must outlive the session.
    const SessionSetup& m_setup;
    sigset_t m_oldMask {};
    int m_signalFd = -1;
    int m_listenFd = -1;
    int m_managementFd = -1;
    int m_openvpnOutputFd = -1;
    pid_t m_child = -1;
    int m_childStatus = 0;
    bool m_childExited = false;
    bool m_stopRequested = false;
    int m_stopSignal = 0;
    bool m_outputClosed = false;
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_authFailed = false;
    std::string m_error;
    std::string m_lastReason;
    std::string m_managementBuffer;
    std::string m_outputBuffer;
    std::deque<std::string> m_openvpnLines;
    RefusedServers m_refusals;
    // The largest time point stands for no deadline.
    Clock::time_point m_deadline = Clock::time_point::max();
};

} // namespace

int runOpenVpn(const SessionSetup& setup)
{
    return Session(setup).run();
}

void printConnectError(int fd, const std::string& reason)
{
    privileged::writeAll(fd, "connect error: " + reason + '\n');
}

} // namespace ovpncli
