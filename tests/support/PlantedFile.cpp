/*
 * Puts a file that is awkward to read in an ordinary file's place, and checks that reading a pipe
 * returns without help. For that check the read runs on the calling thread while a watchdog thread
 * times it; they share two flags.
 */
#include "support/PlantedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::test {

const char* describe(Planted kind)
{
    switch (kind) {
    case Planted::Fifo:
        return "a pipe";
    case Planted::LinkToDevZero:
        return "a link to /dev/zero";
    case Planted::Oversize:
        return "a 1 GiB file";
    }
    return "?";
}

bool plant(const QString& path, Planted kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mkfifo, symlink and O_EXCL fail on an existing path, so an old file is unlinked first.
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    switch (kind) {
    case Planted::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Planted::LinkToDevZero:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case Planted::Oversize: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // 1LL << 30 is 1073741824 bytes; ftruncate sets that length without writing data.
        const bool sized = fd >= 0 && ::ftruncate(fd, 1LL << 30) == 0;
        return fd >= 0 && ::close(fd) == 0 && sized;
    }
    }
    return false;
}

bool returnsWithoutAWriter(const QString& fifoPath, const std::function<void()>& read, int timeoutMs)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool blocked = false;
    std::thread watchdog([&]() {
        std::unique_lock locker(mutex);
        // The wait checks done before it sleeps, so a read that has already returned is not
        // missed.
        if (returned.wait_for(locker, std::chrono::milliseconds(timeoutMs), [&]() { return done; }))
            return;
        blocked = true;
        // Opening for writing succeeds once a reader waits in its open; closing again gives that reader an end.
        const QByteArray native = QFile::encodeName(fifoPath);
        // Repeats because read() may open the pipe more than once. O_NONBLOCK makes the open fail
        // at once when no reader is there, and the mutex is released meanwhile so that the calling
        // thread can set done.
        while (!done) {
            locker.unlock();
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            locker.lock();
        }
    });
    read();
    {
        std::lock_guard locker(mutex);
        done = true;
    }
    returned.notify_all();
    watchdog.join();
    return !blocked;
}

} // namespace hx::test
