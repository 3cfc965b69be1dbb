// A whole self-update as users meet it: the application update sheet finds version 1.1 of a small test package (never
// the product) in an update feed that scripts/publish-update.sh signed and the development server serves, Yes
// downloads it into Downloads and hands it to a copy of the real update helper through sudo, the helper verifies it
// against its own pinned key and installs it over 1.0, and the application leaves through its one quit path.
#include "ShellTestSupport.h"
#include "UpdateFeed.h"

#include "foundation/NotificationNames.h"
#include "shell/AppDelegate.h"
#include "shell/update/AppUpdateManager.h"
#include "shell/update/UpdateAppVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/TestPackages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;

namespace {

// A name of its own per run: other test runs on this machine may install their test packages at the same time.
const QString kPackage = QStringLiteral("harlix-selfupdate-e2e-%1").arg(::getpid());
// The package manager's lock may be held by another run; wait for it rather than fail.
const QString kLockWait = QStringLiteral("DPkg::Lock::Timeout=300");

QString installedVersion()
{
    return installedPackageVersion(kPackage);
}

class SelfUpdateEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root (the test runs the helper through sudo as root)";
        ASSERT_TRUE(m_root.isValid());
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
        const QDir root(m_root.path());
        // An installation of our own: the helper beside its trust folder, as the package lays them out under /usr.
        ASSERT_TRUE(root.mkpath(QStringLiteral("prefix/libexec/harlix-antivirus")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("prefix/share/harlix-antivirus/update/keys")));
        m_helper = root.filePath(QStringLiteral("prefix/libexec/harlix-antivirus/harlix-update-helper"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HX_UPDATE_HELPER_PATH), m_helper));
        const QString trust = root.filePath(QStringLiteral("prefix/share/harlix-antivirus/update"));
        ASSERT_TRUE(writeFile(trust + QStringLiteral("/package"), kPackage.toUtf8() + '\n'));
        m_key = root.filePath(QStringLiteral("update.key"));
        ASSERT_TRUE(publish({ QStringLiteral("keygen"), m_key }));
        ASSERT_TRUE(publish({ QStringLiteral("pubkey"), m_key, trust + QStringLiteral("/keys/test.pem") }));

        ASSERT_TRUE(apt({ QStringLiteral("install"), makePackage(QStringLiteral("1.0")) }));
        ASSERT_EQ(installedVersion(), QStringLiteral("1.0"));
    }

    void TearDown() override
    {
        if (::geteuid() == 0 && !installedVersion().isEmpty())
            apt({ QStringLiteral("purge"), kPackage });
    }

    static bool apt(QStringList arguments)
    {
        arguments = QStringList { QStringLiteral("-o"), kLockWait, QStringLiteral("--yes"), QStringLiteral("--quiet") }
            + arguments;
        QByteArray output;
        const bool ok = runTool(QStringLiteral("apt-get"), arguments, &output);
        EXPECT_TRUE(ok) << output.toStdString();
        return ok;
    }

    bool publish(QStringList arguments)
    {
        arguments.prepend(QStringLiteral(HX_PUBLISH_UPDATE_SCRIPT));
        QByteArray output;
        const bool ok = runTool(QStringLiteral("bash"), arguments, &output);
        EXPECT_TRUE(ok) << output.toStdString();
        return ok;
    }

    // A minimal package with one file that says its version.
    QString makePackage(const QString& version) const
    {
        const QString deb = m_root.filePath(QStringLiteral("%1_%2.deb").arg(kPackage, version));
        EXPECT_TRUE(buildTestPackage(m_root.filePath(QStringLiteral("tree-") + version), deb, kPackage, version));
        return deb;
    }

    QTemporaryDir m_root;
    QString m_helper;
    QString m_key;
};

TEST_F(SelfUpdateEndToEndTest, InstallsTheNextVersionThroughSudoAndQuits)
{
    const QString feedFolder = m_root.filePath(QStringLiteral("feed"));
    ASSERT_TRUE(publish({ QStringLiteral("publish"), makePackage(QStringLiteral("1.1")), feedFolder, m_key }));
    UpdateFeed feed;
    feed.serveFolder(feedFolder);

    // The running application: its delegate's quit path over a quiet application object.
    AppDelegate::resetLaunchStateForTesting();
    QuietApp app;
    AppDelegate delegate({ QStringLiteral("harlix-antivirus") });
    int quits = 0;
    AppDelegate::Hooks hooks;
    hooks.quitEventLoop = [&quits]() { ++quits; };
    delegate.setHooks(hooks);
    ASSERT_TRUE(delegate.applicationWillFinishLaunching(&app));
    delegate.applicationDidFinishLaunching();

    AppUpdateManager::Setup setup;
    setup.launcher = { QStringLiteral("sudo"), QStringLiteral("-n") };
    setup.helperPath = m_helper;
    setup.runningVersion = QStringLiteral("1.0");
    AppUpdateManager updates(setup);

    NotificationSpy hide(NotificationNames::NT_HIDE_UPDATE);
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    UpdateAppVC sheet(updates);
    sheet.show();
    sheet.updateCheck();
    auto* yes = sheet.findChild<BoxButton*>(QStringLiteral("btnYes"));
    ASSERT_TRUE(TestEnvironment::waitFor([yes]() { return yes->isVisible(); }, 10000)) << "1.1 is offered";
    EXPECT_EQ(sheet.versionToUpdate(), QStringLiteral("1.1"));
    yes->button()->click();

    ASSERT_TRUE(TestEnvironment::waitFor([&quits, &ready]() { return quits > 0 || ready.count() > 0; }, 240000));
    EXPECT_EQ(ready.count(), 0u) << "the update failed";
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(hide.count(), 1u);
    EXPECT_FALSE(updates.isDownloading());
    EXPECT_EQ(installedVersion(), QStringLiteral("1.1"));
    QFile installed(QStringLiteral("/usr/share/%1/VERSION").arg(kPackage));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), "1.1");
    // The download stays where the user can see it.
    QFile downloaded(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/MorvalisAntivirus.deb"));
    QFile published(feedFolder + QStringLiteral("/harlix-antivirus.deb"));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), published.readAll());
    AppDelegate::resetLaunchStateForTesting();
}

} // namespace
