#include "platform/SingleInstance.h"
#include "platform/Paths.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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

// A lock file left by an instance that was killed, even while it was taking the lock, never keeps the next start out,
// whatever it holds; a live instance always does.
TEST(SingleInstanceTest, OnlyALiveInstanceKeepsTheNextStartOut)
{
    const struct
    {
        const char* name;
        QByteArray content;
    } leftovers[] = {
        { "empty", {} },
        { "no record", QByteArray("\0\xff\n\n", 4) },
        { "a record naming a live process",
            QByteArray::number(QCoreApplication::applicationPid()) + "\nharlix\nhost\n" },
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        QTemporaryDir folder;
        QFile lock(folder.filePath(QStringLiteral("app.lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(leftover.content);
        lock.close();

        SingleInstance next(QStringLiteral("app"), folder.path());
        EXPECT_TRUE(next.acquire());
        SingleInstance another(QStringLiteral("app"), folder.path());
        EXPECT_FALSE(another.acquire());
        EXPECT_EQ(another.runningInstancePid(), QCoreApplication::applicationPid());
    }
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

// Another user who made the runtime folder first, and holds a lock there, cannot stop the application from starting
// (nor receive its socket): the instance moves to a private folder of its own.
TEST(SingleInstanceTest, ARuntimeFolderThatIsNotOursIsNeverUsed)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root: a second user must make the runtime folder first, and only root can act as one";
    QTemporaryDir base;
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const QString foreign = base.path() + QStringLiteral("/foreign");
    const QString link = base.path() + QStringLiteral("/link");
    // The other user's folder, with a lock of a live process (this test's) waiting for us.
    ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), hx::test::kOtherUid, hx::test::kOtherGid), 0);
    ::chmod(QFile::encodeName(foreign).constData(), 0777);
    const QByteArray lockInfo = QByteArray::number(::getpid()) + "\napp\nhost\n";
    ASSERT_TRUE(hx::test::runAsOtherUser([&] {
        QFile lock(foreign + QStringLiteral("/app.lock"));
        return lock.open(QIODevice::WriteOnly) && lock.write(lockInfo) > 0;
    }));
    QTemporaryDir own;
    ASSERT_TRUE(QFile::link(own.path(), link));

    for (const QString& folder : { foreign, link }) {
        SCOPED_TRACE(folder.toStdString());
        SingleInstance instance(QStringLiteral("app"), folder);
        EXPECT_NE(instance.folder(), folder);
        EXPECT_TRUE(instance.folder().startsWith(hx::dataFolder()));
        EXPECT_TRUE(instance.acquire());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/app.socket")));
    }
}

// Without a runtime folder of the session, another user can make this user's folder under the shared temporary folder
// before one start and remove it before the next. The lock must be found in the same place by both starts all the
// same, so the second start finds the first running.
TEST(SingleInstanceTest, AnotherUserCannotMoveTheLockBetweenStarts)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root: a second user must move the lock's folder, and only root can act as one";
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    qputenv("TMPDIR", shared.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString planted = shared.path() + QStringLiteral("/harlix-runtime-") + QString::number(::getuid());
    ASSERT_TRUE(hx::test::runAsOtherUser([&] { return ::mkdir(QFile::encodeName(planted).constData(), 0777) == 0; }));

    SingleInstance first(QStringLiteral("app"), SingleInstance::defaultFolder());
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(hx::test::runAsOtherUser([&] { return ::rmdir(QFile::encodeName(planted).constData()) == 0; }));
    SingleInstance second(QStringLiteral("app"), SingleInstance::defaultFolder());
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(second.folder(), first.folder());
    EXPECT_TRUE(first.folder().startsWith(hx::accountHome() + u'/'));
}

// Starts whose XDG folders or HOME differ (a confined launcher, a terminal, ssh, su, cron) find the lock in the same
// place under the account's home: the later start never runs beside the first and still brings it to the front, also
// when the home is too deep for the socket to lie beside the lock and the first start had a runtime folder.
TEST(SingleInstanceTest, StartsWithOtherXdgFoldersShareOneLock)
{
    const QByteArray account = qgetenv("HX_TEST_ACCOUNT_HOME");
    const char* const variables[] = { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME" };
    std::map<std::string, QByteArray> saved;
    for (const char* variable : variables)
        saved[variable] = qgetenv(variable);
    const auto restore = [&]() {
        for (const auto& [variable, value] : saved)
            qputenv(variable.c_str(), value);
        qputenv("HX_TEST_ACCOUNT_HOME", account);
    };
    QTemporaryDir elsewhere;
    const QByteArray other = elsewhere.path().toUtf8();
    struct Case
    {
        const char* what;
        const char* variable; // changed for the second start; null: the runtime folder is taken away instead
        bool deepHome;
    };
    for (const Case& test : { Case { "other data folder", "XDG_DATA_HOME", false },
             Case { "other settings folder", "XDG_CONFIG_HOME", false },
             Case { "other runtime folder", "XDG_RUNTIME_DIR", false }, Case { "other HOME", "HOME", false },
             Case { "no runtime folder", nullptr, false }, Case { "deep home, no runtime folder", nullptr, true } }) {
        SCOPED_TRACE(test.what);
        restore();
        if (test.deepHome) {
            const QByteArray deep = account + '/' + QByteArray(100, 'd');
            QDir().mkpath(QString::fromUtf8(deep));
            qputenv("HX_TEST_ACCOUNT_HOME", deep);
        }
        const QString expected = hx::accountHome() + QStringLiteral("/.local/share/com.morvalis.antivirus/instance");
        SingleInstance first(QStringLiteral("app"), SingleInstance::defaultFolder());
        ASSERT_TRUE(first.acquire());
        EXPECT_EQ(first.folder(), expected);
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        if (test.variable) {
            const QByteArray changed = other + '/' + test.variable;
            QDir().mkpath(QString::fromUtf8(changed));
            ::chmod(changed.constData(), 0700);
            qputenv(test.variable, changed);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        SingleInstance second(QStringLiteral("app"), SingleInstance::defaultFolder());
        EXPECT_FALSE(second.acquire());
        EXPECT_EQ(second.folder(), expected);
        std::atomic<bool> delivered { false };
        std::thread client([&]() { delivered = second.notifyRunningInstance(); });
        EXPECT_TRUE(TestEnvironment::waitFor([&]() { return activations.count() == 1; }));
        client.join();
        EXPECT_TRUE(delivered);
    }
    restore();
}
