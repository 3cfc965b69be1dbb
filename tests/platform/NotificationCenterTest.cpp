/*
 * Drives NotificationCenter from the test's own thread and from worker threads, and pins down
 * where and when handlers run. A handler tied to a QObject runs at once when the post comes from
 * that object's thread, and through the event loop when it comes from another; one known by a
 * token alone runs on the poster's thread. Observers are also removed or destroyed with deliveries
 * queued, during a running handler, from inside a handler and while several threads keep posting.
 */
#include "platform/NotificationCenter.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using hx::test::TestEnvironment;

TEST(NotificationCenterTest, DeliversSynchronouslyOnThePostersThreadWithUserInfo)
{
    NotificationCenter center;
    QObject observer;
    QList<QVariantMap> received;
    center.addObserver(&observer, QStringLiteral("A"), [&](const Notification& n) { received.append(n.userInfo); });
    center.addObserver(&observer, QStringLiteral("B"), [&](const Notification&) { ADD_FAILURE() << "wrong name"; });

    center.post(
        QStringLiteral("A"), QStringLiteral("object"), { { QStringLiteral("FILE_PATH"), QStringLiteral("/x") } });

    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().value(QStringLiteral("FILE_PATH")).toString(), QStringLiteral("/x"));
}

TEST(NotificationCenterTest, PostsFromWorkerThreadsReachAGuiObserverOnItsThreadInOrder)
{
    NotificationCenter center;
    QObject observer;
    QList<int> order;
    QList<QThread*> threads;
    center.addObserver(&observer, QStringLiteral("N"), [&](const Notification& n) {
        order.append(n.userInfo.value(QStringLiteral("i")).toInt());
        threads.append(QThread::currentThread());
    });

    std::thread worker([&center]() {
        for (int i = 0; i < 200; ++i)
            center.post(QStringLiteral("N"), {}, { { QStringLiteral("i"), i } });
    });
    // After the join all 200 posts are made, but this thread has not run its event loop since, so
    // a handler that had already run would have run on the worker.
    worker.join();
    EXPECT_TRUE(order.isEmpty()) << "delivery to another thread must be queued";

    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return order.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(NotificationCenterTest, DestroyedObserverIsDroppedEvenWithDeliveriesQueued)
{
    NotificationCenter center;
    std::atomic<int> calls { 0 };
    auto* observer = new QObject;
    center.addObserver(observer, QStringLiteral("N"), [&](const Notification&) { ++calls; });

    std::thread worker([&center]() { center.post(QStringLiteral("N")); });
    worker.join();
    delete observer; // the queued call must not run
    center.post(QStringLiteral("N"));

    // The condition is never true, so this waits out its 100 ms and gives a leftover queued call
    // the chance to show itself before the count is read.
    TestEnvironment::waitFor([]() { return false; }, 100);
    EXPECT_EQ(calls.load(), 0);
}

TEST(NotificationCenterTest, RemovalWaitsForARunningDeliveryFromAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> inHandler { false };
    std::atomic<bool> handlerDone { false };
    std::atomic<int> callsAfterRemoval { 0 };
    std::atomic<bool> removed { false };
    const auto token = center.addObserver(QStringLiteral("N"), [&](const Notification&) {
        if (removed)
            ++callsAfterRemoval;
        inHandler = true;
        QThread::msleep(100);
        handlerDone = true;
    });

    std::thread poster([&center]() { center.post(QStringLiteral("N")); });
    // This loop runs no events, so it ends only because a handler registered without a QObject is
    // called on the poster's thread. Once it ends, the handler is inside its 100 ms sleep or just
    // past it, and the removal has a running call to wait for.
    while (!inHandler)
        QThread::msleep(1);
    center.removeObserver(token);
    removed = true;
    EXPECT_TRUE(handlerDone.load()) << "removeObserver returned while the handler was still running";
    poster.join();

    std::thread again([&center]() { center.post(QStringLiteral("N")); });
    again.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(NotificationCenterTest, ObserverDestroyedWhilePostsArriveFromManyThreads)
{
    NotificationCenter center;
    std::atomic<bool> stop { false };
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&]() {
            while (!stop)
                center.post(QStringLiteral("N"));
        });
    }
    for (int round = 0; round < 200; ++round) {
        auto* observer = new QObject;
        // Nothing here sets the name "dead"; what matters is that the handler touches the
        // observer, so a delivery after the delete would read freed memory.
        center.addObserver(observer, QStringLiteral("N"),
            [observer](const Notification&) { EXPECT_FALSE(observer->objectName() == QStringLiteral("dead")); });
        QCoreApplication::processEvents();
        delete observer;
    }
    stop = true;
    for (auto& poster : posters)
        poster.join();
    QCoreApplication::processEvents();
}

TEST(NotificationCenterTest, HandlerMayRemoveItselfAndTheSpyRecordsEveryName)
{
    NotificationCenter center;
    hx::test::NotificationSpy spy(QString(), center);
    int calls = 0;
    NotificationCenter::Token token = 0;
    token = center.addObserver(QStringLiteral("N"), [&](const Notification&) {
        ++calls;
        // The removal happens inside the handler's own delivery, so it must not wait for that
        // delivery to end, as a removal from another thread does. The token is already set, since
        // the first post comes after addObserver returns.
        center.removeObserver(token);
    });
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("M"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spy.count(), 3u);
    EXPECT_EQ(spy.last().name, QStringLiteral("M"));
}

// A replaced screen is taken out of the notifications with everything below it, also by a handler of the same post.
TEST(NotificationCenterTest, RemovingATreeSilencesItsObjectsAtOnceAndNothingElse)
{
    NotificationCenter center;
    QObject outside;
    QObject root;
    auto* child = new QObject(&root);
    auto* grandchild = new QObject(child);
    QStringList answered;
    // Registered first, this handler removes the tree while the same post still has the three tree
    // handlers ahead of it. They must be skipped in that post too, so two posts give "outside"
    // twice and no "tree".
    center.addObserver(&outside, QStringLiteral("N"), [&](const Notification&) {
        answered << QStringLiteral("outside");
        center.removeObserverTree(&root);
    });
    for (QObject* object : { &root, child, grandchild }) {
        center.addObserver(object, QStringLiteral("N"), [&answered](const Notification&) { answered << "tree"; });
    }
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    EXPECT_EQ(answered, (QStringList { QStringLiteral("outside"), QStringLiteral("outside") }));
}
