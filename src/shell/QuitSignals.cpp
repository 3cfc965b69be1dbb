/*
 * Turns termination signals into a quit call on the event loop: the handler writes one byte into a
 * socket pair, and a notifier on the other end reads it and calls quit. The application object
 * must exist before install, as it owns the notifier. The pair is made before the handlers are
 * set, so they have a valid descriptor to write to.
 */
#include "shell/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace QuitSignals {
namespace {

int g_pipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(g_pipe[1], &byte, 1); // async-signal-safe hand-over to the event loop
    (void)ignored;
}

} // namespace

bool install(std::function<void()> quit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)]() {
        char byte = 0;
        // Takes one byte per wake-up, so two signals lead to two quit calls.
        const ssize_t ignored = ::read(g_pipe[0], &byte, 1);
        (void)ignored;
        quit();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls that support it resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace QuitSignals
