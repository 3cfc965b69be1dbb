/*
 * Gives a test a throwaway home by pointing environment variables into a new temporary folder,
 * then resets the settings store and installs a new secret store. The folder and a plain pointer
 * to the store stay in static storage until the next reset(), so reset() has to run before
 * secrets() is called. processEventsFor() is the step that waitFor() repeats between two looks at
 * its condition.
 */
#include "support/TestEnvironment.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace hx::test {
namespace {

std::unique_ptr<QTemporaryDir>& currentHome()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

MemorySecretStore* g_secrets = nullptr;

} // namespace

void TestEnvironment::reset()
{
    auto& dir = currentHome();
    // The new folder is made before the assignment drops the old QTemporaryDir, which deletes its
    // folder with it.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/hx-test-home-XXXXXX"));
    const QString root = dir->path();
    const auto point = [&root](const char* variable, const QString& sub) {
        QDir().mkpath(root + u'/' + sub);
        qputenv(variable, (root + u'/' + sub).toUtf8());
    };
    point("HOME", QStringLiteral("home"));
    // The single-instance lock follows the account's home, not HOME: each case gets its own.
    qputenv("HX_TEST_ACCOUNT_HOME", (root + QStringLiteral("/home")).toUtf8());
    point("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    point("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    point("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
    point("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    point("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Never reach the developer's real session bus or keyring; tests that need a bus start their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (qEnvironmentVariableIsEmpty("HARLIX_RESOURCE_DIR"))
        qputenv("HARLIX_RESOURCE_DIR", HX_TEST_RESOURCE_DIR);

    UserDefaults::resetStandard();
    auto secrets = std::make_unique<MemorySecretStore>();
    // Taken before the move, which hands the store over and leaves the local pointer empty.
    g_secrets = secrets.get();
    SecretStore::setInstance(std::move(secrets));
}

QString TestEnvironment::home()
{
    return QDir::homePath();
}

MemorySecretStore& TestEnvironment::secrets()
{
    return *g_secrets;
}

bool TestEnvironment::processEventsFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Keeps the loop from using a whole core while no event is pending.
        QThread::msleep(1);
    }
    return true;
}

} // namespace hx::test
