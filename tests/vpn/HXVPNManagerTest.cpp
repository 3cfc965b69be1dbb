#include "vpn/HXVPNManager.h"
#include "platform/Paths.h"
#include "support/OtherUser.h"
#include "vpn/SleepWakeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The application finds the wrapper where the build (and the package) puts it, beside the resource folder.
TEST(HXVPNManagerPaths, ClientWrapperIsFoundBesideTheResources)
{
    EXPECT_EQ(QFileInfo(HXVPNManager::defaultClientPath()).canonicalFilePath(),
        QFileInfo(QStringLiteral(HX_OVPNCLI_PATH)).canonicalFilePath());
}

// The "MorvalisVPNUser" item: saving adds it, saving again replaces its password.
TEST(HXVPNManagerKeychain, SavesAndRetrievesThePasswordItem)
{
    HXVPNManager::Setup setup;
    setup.sleepSource = std::make_unique<SleepWakeSource>();
    HXVPNManager manager(std::move(setup));
    EXPECT_TRUE(manager.retrievePasswordFromKeychain().isEmpty());
    EXPECT_TRUE(manager.savePasswordToKeychain(QStringLiteral("first")));
    EXPECT_TRUE(manager.savePasswordToKeychain(QStringLiteral("second")));
    EXPECT_EQ(manager.retrievePasswordFromKeychain(), "second");
}

// Without XDG_RUNTIME_DIR the VPN's files belong in <temporary folder>/harlix-runtime-<uid>, a name any user of the
// machine can take first. Whatever stands there (another user's folder, or a link another user planted to a folder of
// ours) is left exactly as it is: the configuration and the credentials go to a private folder of ours instead.
TEST(HXVPNManagerRuntimeFolder, APlantedRuntimeFolderIsNeverUsed)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root: a second user must plant the runtime folder, and only root can act as one";
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    });
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString planted = shared.path() + QStringLiteral("/harlix-runtime-") + QString::number(::getuid());
    ASSERT_EQ(hx::runtimeFolder(), planted);

    QTemporaryDir victim; // a folder of this user's that others may read
    const QByteArray victimPath = QFile::encodeName(victim.path());
    ASSERT_EQ(::chmod(victimPath.constData(), 0755), 0);
    const struct
    {
        const char* name;
        bool link;
    } cases[] = { { "a link to the user's own folder", true }, { "another user's folder", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray entry = QFile::encodeName(planted);
        ASSERT_TRUE(hx::test::runAsOtherUser([&] {
            return c.link ? ::symlink(victimPath.constData(), entry.constData()) == 0
                          : ::mkdir(entry.constData(), 0777) == 0 && ::chmod(entry.constData(), 0777) == 0;
        }));

        HXVPNManager::Setup setup;
        setup.sleepSource = std::make_unique<SleepWakeSource>();
        HXVPNManager manager(std::move(setup));
        const QString config = manager.writeConfigToTemporaryFile(QStringLiteral("client\n"), QStringLiteral("Land"));
        const QString credentials
            = manager.writeCredentialsToTemporaryFileWithUsername(QStringLiteral("user"), QStringLiteral("secret"));
        EXPECT_TRUE(config.startsWith(hx::dataFolder() + u'/')) << config.toStdString();
        EXPECT_TRUE(credentials.startsWith(hx::dataFolder() + u'/')) << credentials.toStdString();
        EXPECT_EQ(QFileInfo(config).absolutePath(), manager.temporaryFolder());
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(manager.temporaryFolder()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());

        // The planted entry and the folder behind it are untouched.
        ASSERT_EQ(::lstat(entry.constData(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.link);
        ASSERT_EQ(::stat(entry.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.link ? 0755u : 0777u);
        EXPECT_TRUE(QDir(planted).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        manager.clearTemporaryDirectory();
        EXPECT_FALSE(QFileInfo::exists(config));
        EXPECT_FALSE(QFileInfo::exists(credentials));

        ASSERT_TRUE(c.link ? QFile::remove(planted) : QDir(planted).removeRecursively());
    }
}
