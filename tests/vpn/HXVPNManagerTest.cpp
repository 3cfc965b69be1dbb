#include "vpn/HXVPNManager.h"
#include "vpn/SleepWakeSource.h"

#include <QFileInfo>

#include <gtest/gtest.h>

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
