#pragma once

#include <QString>

// A lock that one process at a time holds: the kernel's lock (flock) on a file, held through an open descriptor. It
// ends with the process however that ends (a kill, a crash, a kill while the lock was being taken), so a process that
// is gone never keeps the next one out, whatever the file holds. The file itself stays: removing it would let a process
// that opened it just before lock a file that the next one never sees.
class FileLock
{
public:
    enum class State
    {
        Taken,
        HeldElsewhere,
        Failed
    };

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting; Failed (with why in error) when the file cannot be opened or locked at all.
    State tryLock(QString* error);
    bool isLocked() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

    // Writes this process's id into the held lock's file, for messages about who holds it; the lock never depends on
    // it. Does nothing when the file could only be opened for reading.
    void recordProcessId();
    // The process id recorded in the file by the holder, or 0 when none is (a file it could not write, or none).
    qint64 recordedProcessId() const;

private:
    const QString m_path;
    int m_fd = -1;
    bool m_writable = false;
};
