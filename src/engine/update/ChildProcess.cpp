/*
 * Spawns one program with its standard output, and on request its standard error, tied to pipes,
 * then drains those pipes on the calling thread. start leaves the read ends and the process id in
 * the members; readToEnd uses them up, reaps the child and resets them, so it follows one
 * successful start. The destructor covers a child that was started but not read to the end.
 */
#include "engine/update/ChildProcess.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what is available now; false at end of file (or on an error, which ends the stream the same way).
bool readAvailable(int fd, ChildProcess::Stream stream, const ChildProcess::ChunkHandler& handler)
{
    char buffer[64 * 1024];
    // Relies on the non-blocking mode set in start: EAGAIN means nothing more for now, while a
    // count of 0 means that no write end is open any longer.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            handler(stream, QByteArray(buffer, count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && errno == EAGAIN;
    }
}

} // namespace

ChildProcess::~ChildProcess()
{
    // The pipes close before the wait, so a child that is still writing gets an error instead of
    // blocking on a full pipe.
    closeFd(m_output);
    closeFd(m_error);
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const QString& workingFolder,
    bool captureError, QString* error, int* errorNumber)
{
    int outputPipe[2] = { -1, -1 };
    int errorPipe[2] = { -1, -1 };
    // O_CLOEXEC keeps the pipe ends themselves out of the new program; the dup2 actions below make
    // copies without that flag.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0 || (captureError && ::pipe2(errorPipe, O_CLOEXEC) != 0)) {
        *errorNumber = errno;
        *error = QString::fromLocal8Bit(std::strerror(errno));
        closeFd(outputPipe[0]);
        closeFd(outputPipe[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    if (captureError)
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage { path };
    for (const QString& argument : arguments)
        storage.push_back(argument.toUtf8());
    // These pointers refer into storage, which must stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    const int result = ::posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write ends would otherwise keep the pipes from ever reaching end of file.
    closeFd(outputPipe[1]);
    closeFd(errorPipe[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (result != 0) {
        m_pid = -1;
        closeFd(outputPipe[0]);
        closeFd(errorPipe[0]);
        *errorNumber = result;
        *error = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(result)));
        return false;
    }
    m_output = outputPipe[0];
    m_error = errorPipe[0];
    for (const int fd : { m_output, m_error }) {
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

int ChildProcess::readToEnd(const ChunkHandler& handler)
{
    int status = 0;
    bool exited = false;
    // Until the child has exited, wait for data; afterwards only empty the pipes, so that a grandchild that keeps a
    // pipe open cannot hold the caller for ever.
    while (m_output >= 0 || m_error >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        for (const int fd : { m_output, m_error }) {
            if (fd >= 0)
                fds[count++] = { fd, POLLIN, 0 };
        }
        // The 100 ms limit lets the loop notice the exit even while a grandchild holds a silent
        // pipe open.
        if (!exited)
            ::poll(fds, count, 100);
        if (m_output >= 0 && !readAvailable(m_output, Stream::Output, handler))
            closeFd(m_output);
        if (m_error >= 0 && !readAvailable(m_error, Stream::Error, handler))
            closeFd(m_error);
        // The pass after the exit was seen has just read what the child wrote last.
        if (exited)
            break;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            exited = true;
            m_pid = -1;
        }
    }
    // Both pipes ended before the exit was seen, so wait for it here without a time limit.
    if (!exited && m_pid > 0) {
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
    closeFd(m_output);
    closeFd(m_error);
    return status;
}
