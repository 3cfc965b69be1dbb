#pragma once

#include "DriverClient.h"
#include "StartupSandbox.h"
#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

namespace hx::test {

// Everything the real program meets on a user's journey: a home of its own (with Downloads, Documents and Desktop),
// the development server as backend, definitions mirror and update feed, a D-Bus session with gnome-keyring, and the
// program itself (build/bin/harlix-antivirus, offscreen) with its test driver. When this process runs as root, the
// program, the bus and the keyring run as the unprivileged other user (OtherUser.h), as a desktop user would: the
// program then watches its home with inotify instead of marking the whole machine with fanotify.
// Everything started is stopped when the world goes, also after a failed step.
class JourneyWorld
{
public:
    JourneyWorld();
    ~JourneyWorld();
    JourneyWorld(const JourneyWorld&) = delete;
    JourneyWorld& operator=(const JourneyWorld&) = delete;

    bool setUp(QString* error);
    // Starts the program and connects to its test driver.
    bool startProgram(QString* error);
    bool waitForExit(int timeoutMs);
    // Kills the program as a crash or a power cut would end it (SIGKILL, no quit path); true once it and every
    // process it started are gone.
    bool killProgram(int timeoutMs);
    bool exitedCleanly() const;

    DriverClient& driver() { return m_driver; }
    StartupSandbox& sandbox() { return m_sandbox; }
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString userFolder(const QString& name) const { return home() + u'/' + name; }
    // Writes a file as the user the program runs as, as that user's own programs would.
    bool writeUserFile(const QString& path, const QByteArray& content) const;
    // A sparse file of that size beginning with content (quick to make, long to scan), made as writeUserFile makes
    // files.
    bool writeSparseUserFile(const QString& path, qint64 size, const QByteArray& content = {}) const;
    // Changes the mode of a file or folder as the user the program runs as.
    bool setUserMode(const QString& path, mode_t mode) const;
    // The program's log file (it begins once start-up has redirected the program's standard error).
    QString log() const;
    // What the program wrote on its standard streams so far (before the redirection, and anything after).
    QString output();
    QString diagnostics() { return output() + log().right(20000); }
    // Processes the program started, and the program itself while it runs: every process that carries its driver
    // socket in its environment.
    QList<qint64> processesOfTheProgram() const;

private:
    bool makeHome(QString* error);

    QTemporaryDir m_root;
    StartupSandbox m_sandbox;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<SecretServiceDaemon> m_keyring;
    QProcess m_program;
    QString m_output;
    DriverClient m_driver;
    const bool m_asOtherUser;
};

} // namespace hx::test
