#include "engine/library/AvEngineTempFolder.h"

#include "engine/library/AvEngineLog.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder is in use while its owner holds a lock on it; one that can be locked belongs to a process that is gone.
void removeAbandoned(int parentFd)
{
    DIR* folder = ::fdopendir(::dup(parentFd));
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !SafeFile::removeTreeAt(parentFd, name))
            avEngineLog(hx::LogLevel::Error, AvEngineLogCategory::Manager,
                QStringLiteral("Engine temporary folder: cannot remove the abandoned \"%1\".")
                    .arg(QFile::decodeName(name)));
        ::close(fd);
    }
    ::closedir(folder);
}

QString makeOwnFolder(const QString& engineFolder)
{
    const QString parent = AvEngineTempFolder::root(engineFolder);
    if (!SafeFile::makePrivateFolder(parent))
        return QString();
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parentFd < 0)
        return QString();
    removeAbandoned(parentFd);
    const QByteArray name = "p" + QByteArray::number(::getpid());
    // A folder of this name belongs to an earlier process with the same id, which is gone (its lock was free above).
    ::mkdirat(parentFd, name.constData(), 0700);
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    // The lock lasts as long as the descriptor: for the rest of the process.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        return QString();
    }
    return parent + u'/' + QString::fromLatin1(name);
}

} // namespace

QString AvEngineTempFolder::root(const QString& engineFolder)
{
    return engineFolder + QStringLiteral("/.scantemp");
}

QString AvEngineTempFolder::prepare(const QString& engineFolder)
{
    static std::mutex mutex;
    static QHash<QString, QString> prepared;
    std::lock_guard lock(mutex);
    if (const auto found = prepared.constFind(engineFolder); found != prepared.cend())
        return *found;
    const QString folder = makeOwnFolder(engineFolder);
    if (folder.isEmpty())
        avEngineLog(hx::LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("Engine temporary folder: cannot make one in \"%1\"; the engine folder is used.")
                .arg(engineFolder));
    else
        prepared.insert(engineFolder, folder);
    return folder;
}
