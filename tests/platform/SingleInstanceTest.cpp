#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hx::test::TestEnvironment;

TEST(SingleInstanceTest, SecondInstanceActivatesTheFirstWithOneFixedMessage)
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("app"), folder.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(QStringLiteral("app"), folder.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(second.runningInstancePid(), QCoreApplication::applicationPid());
    // The client blocks while the server needs the event loop, so send from a helper thread.
    std::atomic<bool> delivered { false };
    std::thread client([&]() { delivered = second.notifyRunningInstance(); });
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return activations.count() == 1; }));
    client.join();
    EXPECT_TRUE(delivered);

    const auto permissions = QFileInfo(folder.path() + QStringLiteral("/app.socket")).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
}

TEST(SingleInstanceTest, OtherMessagesAreDropped)
{
    QTemporaryDir folder;
    SingleInstance instance(QStringLiteral("app"), folder.path());
    ASSERT_TRUE(instance.acquire());
    QSignalSpy activations(&instance, &SingleInstance::activationRequested);

    const QByteArray messages[] = {
        QByteArray("hello"),
        QByteArray(SingleInstance::kActivateMessage).replace("activate", "ACTIVATE"),
        QByteArray(4096, 'x'),
    };
    for (const QByteArray& message : messages) {
        std::thread client([&]() {
            QLocalSocket socket;
            socket.connectToServer(folder.path() + QStringLiteral("/app.socket"));
            if (socket.waitForConnected(2000)) {
                socket.write(message);
                socket.waitForBytesWritten(2000);
                socket.waitForDisconnected(500);
            }
        });
        TestEnvironment::waitFor([]() { return false; }, 200);
        client.join();
    }
    EXPECT_EQ(activations.count(), 0);
}

TEST(SingleInstanceTest, LockIsFreeAgainAfterTheFirstInstanceEnds)
{
    QTemporaryDir folder;
    {
        SingleInstance first(QStringLiteral("app"), folder.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(QStringLiteral("app"), folder.path());
    EXPECT_TRUE(next.acquire());
}
