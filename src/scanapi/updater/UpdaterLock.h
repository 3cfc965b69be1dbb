#pragma once

#include <QString>

// Keeps a second definitions update out of an engine folder while one runs. The lock is the kernel's lock on a file in
// the folder, held through an open descriptor: it ends with the process however that ends (a kill, a crash, a kill
// while the lock was being taken), so a run that is gone never holds up the next one, whatever the file holds. The
// file stays in the folder: removing it would let a run that opened it just before lock a file the next run never sees.
class UpdaterLock
{
public:
    enum class State
    {
        Taken,
        HeldByAnotherRun,
        Failed
    };

    static QString fileName() { return QStringLiteral(".avupdate.lock"); }

    explicit UpdaterLock(const QString& folder);
    ~UpdaterLock();
    UpdaterLock(const UpdaterLock&) = delete;
    UpdaterLock& operator=(const UpdaterLock&) = delete;

    // Takes the lock without waiting; Failed (with why in error) when the file cannot be opened or locked at all.
    State tryLock(QString* error);

private:
    const QString m_path;
    int m_fd = -1;
};
