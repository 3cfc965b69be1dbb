#include "platform/SecretStore.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

using hx::test::PrivateSessionBus;
using hx::test::SecretServiceDaemon;

// Runs against a real gnome-keyring Secret Service on a bus of the test's own.
TEST(SecretStoreTest, StoresReadsReplacesAndRemovesInTheRealSecretService)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    SecretServiceDaemon keyring(bus);
    ASSERT_TRUE(keyring.isRunning()) << "gnome-keyring-daemon did not come up";

    LibsecretStore store;
    const QString service = QStringLiteral("com.morvalis.antivirus");
    EXPECT_FALSE(store.read(service, QStringLiteral("deviceUUID")).has_value());

    ASSERT_TRUE(store.write(service, QStringLiteral("deviceUUID"), QStringLiteral("ABC123MAC2")));
    ASSERT_TRUE(store.write(service, QStringLiteral("password"), QStringLiteral("pä$$ \"wörd\"")));
    EXPECT_EQ(store.read(service, QStringLiteral("deviceUUID")), QStringLiteral("ABC123MAC2"));
    EXPECT_EQ(store.read(service, QStringLiteral("password")), QStringLiteral("pä$$ \"wörd\""));
    EXPECT_FALSE(store.read(QStringLiteral("other.service"), QStringLiteral("password")).has_value());

    ASSERT_TRUE(store.write(service, QStringLiteral("deviceUUID"), QStringLiteral("REPLACED")));
    EXPECT_EQ(store.read(service, QStringLiteral("deviceUUID")), QStringLiteral("REPLACED"));

    ASSERT_TRUE(store.remove(service, QStringLiteral("deviceUUID")));
    EXPECT_FALSE(store.read(service, QStringLiteral("deviceUUID")).has_value());
    EXPECT_EQ(store.read(service, QStringLiteral("password")), QStringLiteral("pä$$ \"wörd\""));
}

TEST(SecretStoreTest, UnreachableServiceGivesNothingAndRefusesWrites)
{
    // The test environment points the session bus at nothing.
    LibsecretStore store;
    EXPECT_FALSE(store.read(QStringLiteral("s"), QStringLiteral("a")).has_value());
    EXPECT_FALSE(store.write(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("secret")));
}
