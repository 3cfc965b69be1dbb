// The folder scan's worker pool and its queue: which queued file a worker takes next, and how far the walk may run
// ahead.

#include "engine/scanning/AvScanWorkerPool.h"
#include "engine/scanning/AvScanQueue.h"
#include "support/Gate.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using hx::test::Gate;
using hx::test::TestEnvironment;

namespace {

// A one-worker pool whose worker holds on to the first file until the test opens the gate, so that the files handed
// in meanwhile are all queued; it records the files in the order they are taken.
class HeldPool
{
public:
    HeldPool()
        : m_pool(1, [this](const QByteArray& path, int) {
            if (!m_held.exchange(true))
                m_gate.arriveAndWait();
            std::lock_guard lock(m_mutex);
            m_taken.push_back(path.toStdString());
            m_largestCapacity = std::max(m_largestCapacity, path.capacity());
        })
    {
    }

    // Hands in the file the worker holds, and waits until the worker has it.
    void holdWorker(const QByteArray& path)
    {
        m_pool.submit(path);
        m_gate.waitForArrival();
    }

    AvScanWorkerPool& pool() { return m_pool; }
    Gate& gate() { return m_gate; }

    std::size_t taken()
    {
        std::lock_guard lock(m_mutex);
        return m_taken.size();
    }

    // Lets the worker go and waits for every file.
    std::vector<std::string> finish()
    {
        m_gate.open();
        m_pool.finish();
        return m_taken;
    }

    qsizetype largestCapacity() const { return m_largestCapacity; }

private:
    Gate m_gate;
    std::atomic<bool> m_held { false };
    std::mutex m_mutex;
    std::vector<std::string> m_taken;
    qsizetype m_largestCapacity = 0;
    AvScanWorkerPool m_pool;
};

} // namespace

TEST(AvScanWorkerPoolTest, AWorkerTakesTheLargestQueuedFileFirstAndEqualSizesInTheOrderHandedIn)
{
    QTemporaryDir folder;
    const QByteArray root = QFile::encodeName(folder.path()) + '/';
    struct File
    {
        const char* name;
        int size; // -1: no such file
    };
    // In the order handed in.
    const File files[] = { { "small", 3 }, { "big-a", 5000 }, { "empty", 0 }, { "missing", -1 }, { "big-b", 5000 },
        { "middle", 70 }, { "small-again", 3 } };
    for (const File& file : files) {
        if (file.size >= 0) {
            ASSERT_TRUE(hx::test::writeFile(QFile::decodeName(root + file.name), QByteArray(file.size, 'x')));
        }
    }
    ASSERT_TRUE(hx::test::writeFile(QFile::decodeName(root + "first"), "x"));

    HeldPool held;
    held.holdWorker(root + "first");
    for (const File& file : files) {
        // As the walk hands them in: in a buffer with room for the longest path.
        QByteArray path;
        path.reserve(8192);
        path.append(root + file.name);
        held.pool().submit(path);
    }
    std::vector<std::string> expected;
    for (const char* name : { "first", "big-a", "big-b", "middle", "small", "small-again", "empty", "missing" })
        expected.push_back(root.toStdString() + name);
    EXPECT_EQ(held.finish(), expected);
    EXPECT_LT(held.largestCapacity(), 8192) << "queued paths keep only their own bytes";
}

TEST(AvScanWorkerPoolTest, TheWalkRunsAheadByTheLookAheadAndThenWaitsForAWorker)
{
    HeldPool held;
    held.holdWorker("/nonexistent/first");
    const auto path = [](std::size_t i) { return QByteArray("/nonexistent/f").append(QByteArray::number(qulonglong(i))); };

    // The whole look-ahead is handed in while the only worker is busy.
    std::atomic<bool> aheadHandedIn { false };
    std::thread walk([&] {
        for (std::size_t i = 0; i < AvScanWorkerPool::kLookAhead; ++i)
            held.pool().submit(path(i));
        aheadHandedIn = true;
    });
    const bool ranAhead = TestEnvironment::waitFor([&] { return aheadHandedIn.load(); }, 60000);
    if (!ranAhead)
        held.gate().open();
    walk.join();
    ASSERT_TRUE(ranAhead);
    EXPECT_EQ(held.taken(), 0u);

    // One more waits until the worker takes a queued file, which it can only do after finishing the first.
    std::size_t takenWhenHandedIn = 0;
    std::thread more([&] {
        held.pool().submit(path(AvScanWorkerPool::kLookAhead));
        takenWhenHandedIn = held.taken();
    });
    const std::vector<std::string> taken = held.finish();
    more.join();
    EXPECT_GE(takenWhenHandedIn, 1u);
    ASSERT_EQ(taken.size(), AvScanWorkerPool::kLookAhead + 2);
    // All of the same size (none exists): in the order handed in.
    for (std::size_t i = 0; i <= AvScanWorkerPool::kLookAhead; ++i) {
        if (taken[i + 1] != path(i).toStdString())
            FAIL() << "file " << i << " taken out of order: " << taken[i + 1];
    }
}

TEST(AvScanQueueTest, AWorkerTakesItsOwnLargestFileThenTheLargestOfABusyWorkerButNeverAFreeOnes)
{
    AvScanQueue queue(3);
    struct File
    {
        const char* name;
        std::int64_t size;
        int home;
    };
    for (const File& file : { File { "a0-small", 10, 0 }, File { "a0-large", 500, 0 }, File { "b1-medium", 300, 1 },
             File { "b1-huge", 900, 1 }, File { "c2-large", 700, 2 }, File { "c2-same-size", 700, 2 } })
        queue.push(file.name, file.size, file.home);
    const std::vector<bool> allFree(3, false);
    std::vector<bool> busy = allFree;
    busy[1] = true;

    struct Take
    {
        int worker;
        const std::vector<bool>* busy;
        const char* expected; // null: nothing to take
    };
    const Take takes[] = {
        { 0, &allFree, "a0-large" }, // its own largest, though others hold larger files
        { 0, &allFree, "a0-small" },
        { 0, &allFree, nullptr }, // the rest belongs to free workers
        { 0, &busy, "b1-huge" }, // worker 1 is busy: the largest of its files
        { 2, &busy, "c2-large" }, // same size: in the order pushed
        { 2, &busy, "c2-same-size" },
        { 2, &busy, "b1-medium" },
        { 1, &allFree, nullptr },
    };
    for (const Take& take : takes) {
        SCOPED_TRACE(take.expected ? take.expected : "nothing");
        const std::optional<QByteArray> taken = queue.take(take.worker, *take.busy);
        EXPECT_EQ(taken.has_value(), take.expected != nullptr);
        if (taken && take.expected) {
            EXPECT_EQ(*taken, QByteArray(take.expected));
        }
    }
    EXPECT_TRUE(queue.empty());
}

TEST(AvScanQueueTest, AFileHasTheSameHomeEveryTimeAndAFolderSpreadsOverEveryWorker)
{
    const AvScanQueue queue(8);
    std::vector<int> perWorker(8, 0);
    for (std::uint64_t inode = 1000; inode < 1800; ++inode) {
        const int home = queue.homeOf(2049, inode);
        EXPECT_EQ(home, queue.homeOf(2049, inode));
        ASSERT_GE(home, 0);
        ASSERT_LT(home, 8);
        ++perWorker[std::size_t(home)];
    }
    for (int count : perWorker)
        EXPECT_GT(count, 50);
}

TEST(AvScanQueueTest, ALargeFileNoScanHasPlacedGoesToTheFirstWorkerWithNothingAsLargeAndStaysThere)
{
    constexpr std::int64_t large = AvScanQueue::kLargeFile;
    // Worker 0 has a file of its own; the large file's home is another worker, busy or free.
    struct Case
    {
        const char* name;
        bool placedBefore; // an earlier scan's worker took it
        bool homeBusy;
        std::int64_t ownSize;
        std::int64_t largeSize;
        bool takenFirst; // worker 0 takes the large file before its own
    };
    const Case cases[] = {
        { "never placed, home busy", false, true, 10, large, true },
        { "never placed, home free", false, false, 10, large, true },
        { "never placed, but not large", false, true, 10, large - 1, false },
        { "never placed, its own file is larger", false, true, 2 * large, large, false },
        { "placed by an earlier scan", true, true, 10, large, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvScanPlacement placement;
        AvScanQueue queue(8, &placement);
        // A file whose hashed home is not worker 0.
        AvScanPlacement::FileKey largeFile { 2049, 1 };
        while (queue.homeOf(largeFile.device, largeFile.inode) == 0)
            ++largeFile.inode;
        const int home = queue.homeOf(largeFile.device, largeFile.inode);
        if (c.placedBefore)
            placement.remember(largeFile, home);
        queue.push("own", c.ownSize, 0);
        queue.push("large", c.largeSize, largeFile);
        std::vector<bool> busy(8, false);
        busy[std::size_t(home)] = c.homeBusy;
        EXPECT_EQ(queue.take(0, busy), std::optional<QByteArray>(c.takenFirst ? "large" : "own"));

        // The next scan sends a large file to the worker that took it: its former home no longer takes it.
        AvScanQueue next(8, &placement);
        next.push("large", c.largeSize, largeFile);
        EXPECT_EQ(next.take(home, std::vector<bool>(8, false)).has_value(), !c.takenFirst);
    }
}

TEST(AvScanQueueTest, APlacedFileKeepsItsWorkerUnlessTheWorkerCountNoLongerHasIt)
{
    AvScanPlacement placement;
    AvScanPlacement::FileKey file { 2049, 4242 };
    const std::vector<bool> allFree(8, false);
    {
        AvScanQueue first(8, &placement);
        first.push("big", AvScanQueue::kLargeFile, file);
        ASSERT_EQ(first.take(7, allFree), std::optional<QByteArray>("big"));
    }
    AvScanQueue again(8, &placement);
    again.push("big", AvScanQueue::kLargeFile, file);
    for (int worker = 0; worker < 7; ++worker)
        EXPECT_FALSE(again.take(worker, allFree).has_value()) << worker;
    EXPECT_EQ(again.take(7, allFree), std::optional<QByteArray>("big"));

    // With four workers there is no worker 7: the file is unplaced again and goes to the first free worker.
    AvScanQueue fewer(4, &placement);
    fewer.push("big", AvScanQueue::kLargeFile, file);
    EXPECT_EQ(fewer.take(0, std::vector<bool>(4, false)), std::optional<QByteArray>("big"));
}
