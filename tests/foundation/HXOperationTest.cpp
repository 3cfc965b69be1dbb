/*
 * Drives operations through their life cycle: built around a block, linked by dependencies,
 * started or cancelled, and then finished. Several tests use blocks that write their name to a
 * shared Journal, start them in an awkward order, wait on the last one in the chain, and then
 * compare the journal, the result codes and the captured log with what is expected. Blocks run on
 * other threads, so the wait has to come before those checks. A block that simply returns does not
 * finish its operation; completing, throwing or being cancelled does, and that releases the
 * dependents.
 */
#include "foundation/HXOperation.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// An upper limit for waits that are expected to succeed, not a fixed delay.
constexpr auto kWait = 5s;

// Records the order in which blocks ran.
struct Journal
{
    // Guards entries, because blocks append from their own threads while the test thread may be
    // reading.
    std::mutex mutex;
    std::vector<QString> entries;
    void add(const QString& entry)
    {
        std::lock_guard locker(mutex);
        entries.push_back(entry);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<QString> all()
    {
        std::lock_guard locker(mutex);
        return entries;
    }
};

// The block keeps a reference to journal, which must therefore outlive the run; name and code are
// copied into it.
HXOperation::Pointer completing(const QString& name, Journal& journal, qint64 code = 0)
{
    return HXOperation::operationNamed(name, [&journal, name, code](const HXOperation::Pointer& operation) {
        journal.add(name);
        // Set before completing, because completion logs the code and lets waiting threads go on
        // to read it.
        operation->setResultCode(code);
        operation->completeOperation();
    });
}

} // namespace

TEST(HXOperationTest, RunsOnAThreadOfItsOwn)
{
    // Atomic because the block writes it on one thread and the test reads it on another.
    std::atomic<std::thread::id> ranOn;
    auto operation = HXOperation::operationNamed(QStringLiteral("Solo"), [&](const HXOperation::Pointer& self) {
        ranOn = std::this_thread::get_id();
        self->completeOperation();
    });
    EXPECT_TRUE(operation->isReady());
    operation->start();
    ASSERT_TRUE(operation->waitUntilFinished(kWait));
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(operation->resultCode(), 0);
}

TEST(HXOperationTest, DependentsRunInOrderWhateverTheStartOrder)
{
    Journal journal;
    auto first = completing(QStringLiteral("Refresh Label Config"), journal, 4);
    auto second = completing(QStringLiteral("Label Features initialized"), journal);
    auto third = completing(QStringLiteral("App Did Initialize"), journal);
    second->addDependency(first);
    third->addDependency(second);
    EXPECT_FALSE(third->isReady());

    hx::test::LogCapture log;
    third->start();
    second->start();
    // Started but held: first has not been started yet, so this check cannot race with it.
    EXPECT_FALSE(second->isExecuting());
    first->start();
    // Waiting on third covers the whole chain, since it depends on second and second depends on
    // first.
    ASSERT_TRUE(third->waitUntilFinished(kWait));
    EXPECT_EQ(journal.all(),
        (std::vector<QString> { QStringLiteral("Refresh Label Config"), QStringLiteral("Label Features initialized"),
            QStringLiteral("App Did Initialize") }));
    // A non-zero code is added to the completion line, as with 4 here; with code 0, as for third
    // below, the line ends right after completion-done.
    EXPECT_TRUE(log.contains(
        QStringLiteral("[HXOperation: \"Refresh Label Config\"] completion-done: { \"resultCode\": 4 }.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[HXOperation: \"App Did Initialize\"] completion-done.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[HXOperation: \"App Did Initialize\"] user-block-begin.")));
}

TEST(HXOperationTest, CancelledOperationFinishesWithoutRunning)
{
    Journal journal;
    auto cancelled = completing(QStringLiteral("Cancelled"), journal);
    auto after = completing(QStringLiteral("After"), journal);
    after->addDependency(cancelled);
    cancelled->cancel();
    // Opened after cancel(), so the execution-canceled line expected below must be logged later
    // than that call.
    hx::test::LogCapture log;
    after->start();
    cancelled->start();
    ASSERT_TRUE(after->waitUntilFinished(kWait));
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_FALSE(cancelled->isExecuting());
    EXPECT_EQ(journal.all(), std::vector<QString> { QStringLiteral("After") });
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[HXOperation: \"Cancelled\"] execution-canceled. State: { \"resultCode\": 0, \"prev-dep\": \"\" }.")));
    // The journal shows that After did run, so this line under its name does not mean that its
    // block was skipped.
    EXPECT_TRUE(log.contains(QStringLiteral("[HXOperation: \"After\"] canceled.")));
}

TEST(HXOperationTest, UnfinishedBlockHoldsItsDependents)
{
    Journal journal;
    // The block returns without calling completeOperation, which leaves the operation executing.
    auto hanging = HXOperation::operationNamed(QStringLiteral("Hanging"), [](const HXOperation::Pointer&) {});
    auto dependent = completing(QStringLiteral("Dependent"), journal);
    dependent->addDependency(hanging);
    hanging->start();
    dependent->start();
    // This wait is expected to time out: hanging is still unfinished, so dependent must not have
    // run.
    EXPECT_FALSE(dependent->waitUntilFinished(1500ms));
    EXPECT_TRUE(hanging->isExecuting());
    EXPECT_TRUE(journal.all().empty());
    // Finishing it later, from another thread, releases the dependent.
    std::thread([hanging] { hanging->completeOperation(); }).join();
    EXPECT_TRUE(dependent->waitUntilFinished(kWait));
}

TEST(HXOperationTest, ThrowingBlockFailsAndReleasesDependents)
{
    Journal journal;
    auto throwing = HXOperation::operationNamed(
        QStringLiteral("Throwing"), [](const HXOperation::Pointer&) { throw std::runtime_error("disk gone"); });
    auto dependent = completing(QStringLiteral("Dependent"), journal);
    dependent->addDependency(throwing);
    hx::test::LogCapture log;
    dependent->start();
    throwing->start();
    ASSERT_TRUE(dependent->waitUntilFinished(kWait));
    // The exception is turned into result code 1, with its what() text as the message.
    EXPECT_EQ(throwing->resultCode(), 1);
    EXPECT_EQ(throwing->resultMessage(), QStringLiteral("disk gone"));
    // The state in this line still shows code 0, although the code read after the run is 1.
    EXPECT_TRUE(log.contains(QStringLiteral("[HXOperation: \"Throwing\"] user-block-done FAILED. State: { "
                                            "\"resultCode\": 0, \"exception\": \"disk gone\" }.")));
}

TEST(HXOperationTest, SecondStartNeverRunsTheBlockAgain)
{
    std::atomic<int> runs { 0 };
    auto operation = HXOperation::operationNamed(QStringLiteral("Once"), [&](const HXOperation::Pointer& self) {
        ++runs;
        self->completeOperation();
        // Completing twice must be harmless and must not lead to another run.
        self->completeOperation();
    });
    // Two threads race to start the same operation; whichever comes first, the block may run only
    // once.
    std::thread other([operation] { operation->start(); });
    operation->start();
    other.join();
    ASSERT_TRUE(operation->waitUntilFinished(kWait));
    operation->start();
    // Gives a wrongly started extra run time to raise the counter before it is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), 1);
}

TEST(HXOperationTest, CopyStartsAfreshWithTheSameBlock)
{
    Journal journal;
    auto failed = completing(QStringLiteral("Copy files"), journal, 1);
    failed->start();
    ASSERT_TRUE(failed->waitUntilFinished(kWait));
    EXPECT_EQ(failed->resultCode(), 1);

    auto again = failed->copy();
    EXPECT_EQ(again->name(), QStringLiteral("Copy files"));
    EXPECT_EQ(again->resultCode(), 0);
    EXPECT_FALSE(again->isFinished());
    EXPECT_TRUE(again->dependencies().empty());
    // Renaming the copy does not change what its block journals, because completing() captured the
    // name when the block was made.
    again->setName(again->name() + QStringLiteral(" - AGAIN"));
    again->start();
    ASSERT_TRUE(again->waitUntilFinished(kWait));
    // One entry from the first run and one from the copy, which shows that the copy kept the
    // block.
    EXPECT_EQ(journal.all().size(), 2u);
}

TEST(HXOperationTest, ErrorSettersDeriveTheCode)
{
    struct Case
    {
        const char* what;
        std::function<void(HXOperation&)> set;
        qint64 code;
        QString message;
    };
    // A message alone gives code 1, and a null one gives 0. An explicit code is kept, except that
    // 0 together with a text becomes 1, so an error text is not paired with the success code.
    const Case cases[] = {
        { "message", [](HXOperation& o) { o.setErrorMessage(QStringLiteral("bad")); }, 1, QStringLiteral("bad") },
        { "null message", [](HXOperation& o) { o.setErrorMessage(QString()); }, 0, QString() },
        { "code", [](HXOperation& o) { o.setErrorCode(9); }, 9, QString() },
        { "code 7 and text", [](HXOperation& o) { o.setErrorCode(7, QStringLiteral("t")); }, 7, QStringLiteral("t") },
        { "code 0 and text", [](HXOperation& o) { o.setErrorCode(0, QStringLiteral("t")); }, 1, QStringLiteral("t") },
        { "code 0, no text", [](HXOperation& o) { o.setErrorCode(0, QString()); }, 0, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto operation = HXOperation::operationNamed(QStringLiteral("Errors"), {});
        // Both fields start with other values so that a setter which leaves one untouched is
        // noticed: setErrorCode(9) must replace 42 and also clear the old message.
        operation->setResultMessage(QStringLiteral("before"));
        operation->setResultCode(42);
        c.set(*operation);
        EXPECT_EQ(operation->resultCode(), c.code);
        EXPECT_EQ(operation->resultMessage(), c.message);
    }
}
