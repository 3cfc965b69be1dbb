#include "foundation/HXCocoaUtils.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using hx::test::FakeNotificationServer;
using hx::test::PrivateSessionBus;
using hx::test::TestEnvironment;

TEST(HXCocoaUtilsTest, NotificationArrivesWithTheTitleExactlyAsGiven)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    FakeNotificationServer server;
    ASSERT_TRUE(server.serveOn(bus.address()));

    const QString titles[] = {
        QStringLiteral("/home/u/Downloads/eicar.com"),
        QStringLiteral(R"(/tmp/say "hi" \" & <b>bold</b> 'x' $(rm -rf ~) `id`)"),
    };
    for (const QString& title : titles)
        HXCocoaUtils::showSystemNotificationWithTitle(title);

    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return server.shown.size() == 2; }, 10000));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(server.shown[i].summary, titles[i]);
        EXPECT_TRUE(server.shown[i].body.isEmpty());
        EXPECT_FALSE(server.shown[i].appName.isEmpty());
        EXPECT_TRUE(server.shown[i].actions.isEmpty());
        EXPECT_EQ(server.shown[i].timeout, -1);
    }
}

TEST(HXCocoaUtilsTest, WithoutASessionBusNothingHappens)
{
    // The test environment disables the session bus; the call must return without blocking or failing loudly.
    HXCocoaUtils::showSystemNotificationWithTitle(QStringLiteral("threat"));
    SUCCEED();
}
