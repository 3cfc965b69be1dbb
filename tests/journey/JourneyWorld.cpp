/*
 * Builds a throwaway home under a temporary folder, starts the program in it and offers tests the
 * means to watch, feed and kill that program. The order is setUp, then startProgram: setUp points
 * this process's environment at the new folders, and startProgram hands a copy of that environment
 * to the program. One flag, chosen at construction, decides whether files and the program belong
 * to this user or to the other one. The driver socket's path serves both to reach the program and
 * to recognise its processes later.
 */
#include "JourneyWorld.h"

#include "platform/Paths.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::test {
namespace {

const QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kOpen = kPrivate | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// The content, then the file extended (sparse) to at least the size.
bool writeFile(const QByteArray& path, const QByteArray& content, qint64 size = 0)
{
    // With O_NOFOLLOW the open fails if the last part of the path is a symbolic link, so a link's
    // target is never overwritten. The mode counts only for a new file and is cut by the umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure. With 5 bytes of content and size 1000, ftruncate adds 995
    // bytes that read as zero; with the default size 0 the file keeps just its content.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size()
        && (size <= content.size() || ::ftruncate(fd, off_t(size)) == 0);
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && written;
}

} // namespace

JourneyWorld::JourneyWorld()
    : m_asOtherUser(canActAsOtherUser())
{
}

JourneyWorld::~JourneyWorld()
{
    // The program goes first, so it can start nothing more while its leftover children are looked
    // up and killed. The members are destroyed after this body, so the bus and the home outlast
    // these processes.
    m_program.kill();
    m_program.waitForFinished(5000);
    for (const qint64 pid : processesOfTheProgram())
        ::kill(pid_t(pid), SIGKILL);
}

bool JourneyWorld::makeHome(QString* error)
{
    // QTemporaryDir makes its folder for the owner alone; the other user must be able to pass
    // through it to reach the home. The folders directly used stay private.
    QFile::setPermissions(m_root.path(), kOpen);
    const QDir root(m_root.path());
    for (const char* folder : { "home/.config", "home/.local/share", "home/.local/state", "home/.cache",
             "home/Downloads", "home/Documents", "home/Desktop", "runtime", "driver" }) {
        if (!root.mkpath(QString::fromLatin1(folder))) {
            *error = QStringLiteral("cannot make ") + root.filePath(QString::fromLatin1(folder));
            return false;
        }
    }
    for (const char* folder : { "home", "runtime", "driver" })
        QFile::setPermissions(root.filePath(QString::fromLatin1(folder)), kPrivate);
    for (const char* folder : { "home", "runtime", "driver" }) {
        if (m_asOtherUser && !giveToOtherUser(root.filePath(QString::fromLatin1(folder)))) {
            *error = QStringLiteral("cannot give the home to the other user");
            return false;
        }
    }
    // Changes the environment of the test process itself, so whatever is started afterwards
    // inherits these paths.
    const auto point = [&root](const char* variable, const char* folder) {
        qputenv(variable, QFile::encodeName(root.filePath(QString::fromLatin1(folder))));
    };
    point("HOME", "home");
    // The single-instance lock follows the account's home; this world's program keeps it in this home.
    point("HX_TEST_ACCOUNT_HOME", "home");
    point("XDG_CONFIG_HOME", "home/.config");
    point("XDG_DATA_HOME", "home/.local/share");
    point("XDG_STATE_HOME", "home/.local/state");
    point("XDG_CACHE_HOME", "home/.cache");
    point("XDG_RUNTIME_DIR", "runtime");
    return true;
}

bool JourneyWorld::setUp(QString* error)
{
    if (!m_root.isValid() || !makeHome(error) || !m_sandbox.setUp(error))
        return false;
    // The update feed names an older version than this one, so the application is up to date.
    m_sandbox.server().addRoute("/feed/", [](const devserver::HttpRequest& request) {
        // Any other request that reaches this handler gets "not found", including one for the
        // package named in the second setting below.
        return request.path == "/feed/latest" ? devserver::HttpResponse::text("1.0.0\n")
                                              : devserver::HttpResponse::notFound();
    });
    const QString feed = m_sandbox.server().baseUrl().toString() + QStringLiteral("/feed/");
    if (!m_sandbox.setConfigValue(QStringLiteral("UpdateUrlLatestVersion"), feed + QStringLiteral("latest"), error)
        || !m_sandbox.setConfigValue(
            QStringLiteral("Update Url Direct"), feed + QStringLiteral("harlix-antivirus.deb"), error)
        || (m_asOtherUser && !m_sandbox.openToOtherUser(error)))
        return false;

    // The bus must run before the keyring, which is built on it. The header declares them in the
    // same order, so the keyring is destroyed first.
    m_bus = std::make_unique<PrivateSessionBus>(m_asOtherUser ? DaemonUser::OtherUser : DaemonUser::ThisUser);
    if (!m_bus->isRunning()) {
        *error = QStringLiteral("the private session bus did not start");
        return false;
    }
    m_keyring = std::make_unique<SecretServiceDaemon>(*m_bus);
    if (!m_keyring->isRunning()) {
        *error = QStringLiteral("gnome-keyring did not start on the private bus");
        return false;
    }
    return true;
}

bool JourneyWorld::startProgram(QString* error)
{
    const QString socket = m_root.filePath(QStringLiteral("driver/socket"));
    // Carries the home and XDG paths that makeHome set. The additions below go into this copy
    // only, so the test process never bears the driver marker itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HX_TEST_DRIVER"), socket);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // LC_ALL would override LANG.
    environment.remove(QStringLiteral("LC_ALL"));
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(home());
    if (m_asOtherUser)
        startsAsOtherUser(m_program);
    // The same QProcess serves every restart, so the previous run must have ended before this
    // call.
    m_program.start(QStringLiteral(HX_APP_BINARY), {});
    if (!m_program.waitForStarted(10000)) {
        *error = QStringLiteral("the program did not start: ") + m_program.errorString();
        return false;
    }
    // A started process is not yet a listening one, hence the separate, longer wait for the
    // socket.
    if (!m_driver.connectTo(socket, 30000)) {
        *error = QStringLiteral("the program's test driver never listened");
        return false;
    }
    return true;
}

bool JourneyWorld::waitForExit(int timeoutMs)
{
    return TestEnvironment::waitFor([this]() { return m_program.state() == QProcess::NotRunning; }, timeoutMs);
}

bool JourneyWorld::exitedCleanly() const
{
    return m_program.state() == QProcess::NotRunning && m_program.exitStatus() == QProcess::NormalExit
        && m_program.exitCode() == 0;
}

bool JourneyWorld::writeUserFile(const QString& path, const QByteArray& content) const
{
    const QByteArray encoded = QFile::encodeName(path);
    if (!m_asOtherUser)
        return writeFile(encoded, content);
    // Written under that user's identity, the file is theirs and folder modes apply to them; root
    // would pass over a folder of mode 0555.
    return runAsOtherUser([&encoded, &content]() { return writeFile(encoded, content); });
}

bool JourneyWorld::writeSparseUserFile(const QString& path, qint64 size, const QByteArray& content) const
{
    const QByteArray encoded = QFile::encodeName(path);
    if (!m_asOtherUser)
        return writeFile(encoded, content, size);
    return runAsOtherUser([&encoded, &content, size]() { return writeFile(encoded, content, size); });
}

bool JourneyWorld::setUserMode(const QString& path, mode_t mode) const
{
    const QByteArray encoded = QFile::encodeName(path);
    if (!m_asOtherUser)
        return ::chmod(encoded.constData(), mode) == 0;
    return runAsOtherUser([&encoded, mode]() { return ::chmod(encoded.constData(), mode) == 0; });
}

bool JourneyWorld::killProgram(int timeoutMs)
{
    m_driver.disconnect();
    m_program.kill();
    // QProcess also reports false here if the program had already ended, so call this only while
    // it runs. Each wait has its own limit: 5000 ms can take up to 10 seconds in all.
    return m_program.waitForFinished(timeoutMs)
        && TestEnvironment::waitFor([this]() { return processesOfTheProgram().isEmpty(); }, timeoutMs);
}

QString JourneyWorld::log() const
{
    QFile file(hx::dataFolder() + QStringLiteral("/app_mac_logs.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString JourneyWorld::output()
{
    // Reading empties QProcess's buffers, so the text is gathered in m_output and each call
    // returns all of it. Within one read, standard error precedes standard output whatever their
    // order in time.
    m_output += QString::fromUtf8(m_program.readAllStandardError() + m_program.readAllStandardOutput());
    return m_output;
}

QList<qint64> JourneyWorld::processesOfTheProgram() const
{
    // Must match the variable and path startProgram sets. The temporary folder's unique name keeps
    // the processes of other worlds out.
    const QByteArray marker = "HX_TEST_DRIVER=" + QFile::encodeName(m_root.filePath(QStringLiteral("driver/socket")));
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        // A process may end between the listing and this open, or be closed to this user; it is
        // passed over.
        if (!environment.open(QIODevice::ReadOnly))
            continue;
        // The entries are separated by NUL bytes and compared whole, so a path that merely begins
        // with this socket's path does not match.
        if (environment.readAll().split('\0').contains(marker))
            found.append(pid);
    }
    return found;
}

} // namespace hx::test
