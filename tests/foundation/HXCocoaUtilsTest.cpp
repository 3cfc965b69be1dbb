/*
 * Sends notifications over a private D-Bus session to a fake notification server and compares what
 * arrives there with what was asked for. One test calls the helper in this process, one drives a
 * probe process through two application objects, and one runs with no bus at all.
 */
#include "foundation/HXCocoaUtils.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QProcess>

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

    // The second title mixes quotes, a backslash, markup and shell syntax, so any step that passed
    // it through a command line or escaped it would change it.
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
        // In the desktop notification protocol, -1 leaves the display time to the server.
        EXPECT_EQ(server.shown[i].timeout, -1);
    }
}

// A later application object in the same process notifies as the first did: the sender belongs to the application
// object that exists when a notification is asked for, not to the first one.
TEST(HXCocoaUtilsTest, ALaterApplicationObjectNotifiesToo)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    FakeNotificationServer server;
    ASSERT_TRUE(server.serveOn(bus.address()));

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(HX_NOTIFICATION_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted(10000));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The server's list is not cleared between rounds, so round 2 waits for a total of two.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return server.shown.size() == round; }, 10000))
            << "notifications shown: " << server.shown.size();
        EXPECT_EQ(server.shown.back().summary, QStringLiteral("application object %1").arg(round));
        // Each line is written only after that round's notification has been seen, which keeps
        // probe and test in step.
        probe.write("next\n");
        probe.waitForBytesWritten(5000);
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return probe.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST(HXCocoaUtilsTest, WithoutASessionBusNothingHappens)
{
    // The test environment disables the session bus; the call must return without blocking or failing loudly.
    HXCocoaUtils::showSystemNotificationWithTitle(QStringLiteral("threat"));
    // Coming back from the call is the whole check.
    SUCCEED();
}
