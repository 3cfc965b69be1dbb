/*
 * Sets up the real scanning engine for tests and builds file trees for it to scan. The constructor
 * gathers definitions and key in a temporary folder, then loads and initialises the engine; it
 * reports failure only through ready(), which a test must check first. The tree helpers use system
 * calls on raw bytes, because some test names are not UTF-8 or have paths too long to open at
 * once.
 */
#include "RealEngine.h"

#include "engine/allowed/AvAllowedItem.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::test {

RealEngine::RealEngine()
{
    const QString engineFolder = m_folder.path();
    const QDir definitions(QStringLiteral(HX_DEFINITIONS_DIR));
    // Copied, so the engine works in a folder of its own and not in the project's definitions.
    for (const QString& name : definitions.entryList(QDir::Files))
        QFile::copy(definitions.filePath(name), engineFolder + u'/' + name);
    const QString support = QStringLiteral(HX_TEST_RESOURCE_DIR) + QStringLiteral("/AvSupport");
    QFile::copy(support + QStringLiteral("/ENGINE.KEY"), engineFolder + QStringLiteral("/ENGINE.KEY"));
    m_manager = std::make_unique<AvManager>(AvManager::Locations {
        engineFolder, engineFolder + QStringLiteral("/ENGINE.KEY"), support + QStringLiteral("/libscanapi.so") });
    // Initialisation is tried only once the library is loaded, and 0 is its success value.
    m_ready = m_manager->loadLibrary() && m_manager->initialize() == 0;
}

RealEngine::~RealEngine() = default;

QByteArray RealEngine::eicar()
{
    // Kept in two pieces so that this source file is not itself a detection.
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-") + QByteArray("ANTIVIRUS-TEST-FILE!$H+H*");
}

QByteArray writeTreeFile(const QByteArray& root, const QByteArray& relative, const QByteArray& content)
{
    // For root /t and relative a/b the loop makes /t and /t/a. It starts at index 1 to pass over
    // the leading slash, and mkdir leaves folders that already exist as they are.
    const QByteArray path = root + '/' + relative;
    // Folders by their bytes: a name that is not UTF-8 must not be changed on the way.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    EXPECT_GE(fd, 0) << path.constData();
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    return path;
}

QByteArray writeDeepFile(const QByteArray& root, const QByteArray& name, const QByteArray& content)
{
    const QByteArray segment(202, 'd');
    QByteArray path = root;
    UniqueFd folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < 24 && folder.isValid(); ++level) {
        ::mkdirat(folder.get(), segment.constData(), 0755);
        // Opened relative to the folder above, so each call passes a single short name however
        // long the whole path has become.
        folder = UniqueFd(::openat(folder.get(), segment.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        path += '/' + segment;
    }
    EXPECT_TRUE(folder.isValid());
    const UniqueFd file(::openat(folder.get(), name.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
    EXPECT_TRUE(file.isValid());
    EXPECT_EQ(::write(file.get(), content.constData(), size_t(content.size())), content.size());
    return path + '/' + name;
}

void removeTreeFolder(const QByteArray& path)
{
    // Splits the path into parent and last name: /t/x gives /t and x, and /x gives the root
    // folder. A trailing slash would leave the name empty.
    const qsizetype slash = path.lastIndexOf('/');
    const int parent = ::open(slash > 0 ? path.left(slash).constData() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0) << path.constData();
    EXPECT_TRUE(SafeFile::removeTreeAt(parent, path.mid(slash + 1))) << path.constData();
    ::close(parent);
}

std::vector<pid_t> scanningProcesses(const QString& serverProgram)
{
    std::vector<pid_t> found;
    // The exe link in /proc shows the resolved path, so links in the given one must be resolved
    // before comparing.
    const QString program = QFileInfo(serverProgram).canonicalFilePath();
    for (pid_t child : childrenOf(::getpid())) {
        if (QFile(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget() != program)
            continue;
        // The scanners are one level further down: children of the server, not of this process.
        for (pid_t scanner : childrenOf(child))
            found.push_back(scanner);
    }
    return found;
}

void RealEngineTreeTest::SetUp()
{
    ASSERT_TRUE(m_engine.ready());
    ASSERT_TRUE(m_tree.isValid());
    // Reloads the list of allowed items, so that none cached by an earlier test hides a file from
    // the scan.
    AvAllowedItem::getModelsCachedRefresh(true);
    manager().setScanWorkerCount(1);
    manager().setFullScan(false);
}

} // namespace hx::test
