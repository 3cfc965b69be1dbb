#include "platform/SecretStore.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <optional>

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
    EXPECT_EQ(store.lookup(QStringLiteral("s"), QStringLiteral("a")).status, SecretLookup::Status::Unavailable);
    EXPECT_FALSE(store.write(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("secret")));
}

// Whoever makes a secret when the store has none must be able to tell "none" from "could not read": a locked keyring
// would otherwise have the stored secret replaced. (A Secret Service that cannot be reached at all is the test above.)
TEST(SecretStoreTest, TellsAMissingItemFromALookupThatCouldNotBeAnswered)
{
    const QString service = QStringLiteral("com.morvalis.antivirus");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    std::optional<SecretServiceDaemon> keyring(std::in_place, bus);
    ASSERT_TRUE(keyring->isRunning());
    LibsecretStore store;
    EXPECT_EQ(store.lookup(service, QStringLiteral("key")).status, SecretLookup::Status::Absent);
    ASSERT_TRUE(store.write(service, QStringLiteral("key"), QStringLiteral("k1")));
    EXPECT_EQ(store.lookup(service, QStringLiteral("key")).secret, QStringLiteral("k1"));

    ASSERT_TRUE(keyring->lockLoginCollection());
    const SecretLookup locked = store.lookup(service, QStringLiteral("key"));
    EXPECT_EQ(locked.status, SecretLookup::Status::Unavailable) << locked.error.toStdString();
    EXPECT_FALSE(store.read(service, QStringLiteral("key")).has_value());

    // A keyring restarted on the same bus is reached again, unlocked, with the item.
    keyring.emplace(bus);
    ASSERT_TRUE(keyring->isRunning());
    EXPECT_EQ(store.lookup(service, QStringLiteral("key")).secret, QStringLiteral("k1"));
}
