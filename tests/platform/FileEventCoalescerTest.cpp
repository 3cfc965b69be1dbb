#include "platform/FileEventCoalescer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qint64 kSettleMs = 3000;
constexpr qint64 kRepeatMs = 10000;

// Drives a coalescer on a fake clock, one millisecond step at a time at the due times it asks for.
struct Clock
{
    FileEventCoalescer coalescer { kSettleMs, kRepeatMs };
    qint64 now = 0;
    // Every delivery of every path, with its time.
    std::vector<std::pair<qint64, QByteArray>> deliveries;
    std::vector<QList<QByteArray>> batches;

    // Delivers whatever falls due up to `until`, as the source's timer would.
    void runUntil(qint64 until)
    {
        while (true) {
            const std::optional<qint64> due = coalescer.nextDue();
            if (!due || *due > until)
                break;
            now = std::max(now, *due);
            const QList<QByteArray> batch = coalescer.takeDue(now);
            if (batch.isEmpty())
                continue;
            batches.push_back(batch);
            for (const QByteArray& path : batch)
                deliveries.emplace_back(now, path);
        }
        now = until;
    }

    void write(const QByteArray& path, qint64 at)
    {
        runUntil(at);
        coalescer.add(path, at);
    }

    std::vector<qint64> timesOf(const QByteArray& path) const
    {
        std::vector<qint64> times;
        for (const auto& [at, delivered] : deliveries) {
            if (delivered == path)
                times.push_back(at);
        }
        return times;
    }
};

TEST(FileEventCoalescerTest, AFileWrittenOnceGoesOutWithItsBatchAfterTheLatency)
{
    Clock clock;
    clock.write("/a", 100);
    clock.write("/b", 900);
    clock.write("/a", 1500);
    clock.runUntil(60000);
    ASSERT_EQ(clock.batches.size(), 1u);
    EXPECT_EQ(clock.batches.front(), (QList<QByteArray> { "/a", "/b" }));
    EXPECT_EQ(clock.deliveries.front().first, 100 + kSettleMs);
    EXPECT_FALSE(clock.coalescer.nextDue());
}

// Writers that keep one file changing, by different rhythms (a steady stream, and paces slower than the latency,
// which let the file settle between two writes): the file goes out about once per repeat period, never twice within
// one, and its last version always goes out, at the latest the repeat period after the last write.
TEST(FileEventCoalescerTest, AFileThatKeepsChangingGoesOutOncePerPeriodAndItsLastVersionAlways)
{
    struct Case
    {
        const char* name;
        qint64 everyMs;
    };
    for (const Case& rhythm : { Case { "steady", 100 }, Case { "paced past the latency", kSettleMs + 50 },
             Case { "half the repeat period", kRepeatMs / 2 } }) {
        SCOPED_TRACE(rhythm.name);
        Clock clock;
        constexpr qint64 kWritingMs = 120000;
        qint64 lastWrite = 0;
        for (qint64 at = 0; at < kWritingMs; at += rhythm.everyMs) {
            clock.write("/tmp/big.bin", at);
            lastWrite = at;
        }
        // Another user's flood must not hold up a file that changes once.
        clock.write("/home/u/Downloads/new.com", 50000);
        clock.runUntil(kWritingMs + 60000);

        const std::vector<qint64> times = clock.timesOf("/tmp/big.bin");
        ASSERT_FALSE(times.empty());
        EXPECT_LE(times.size(), size_t(kWritingMs / kRepeatMs + 2));
        // Never twice within the period; while the writes go on, again at the latest the period after the first write
        // since the last delivery.
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], kRepeatMs) << "deliveries " << i - 1 << " and " << i;
            EXPECT_LE(times[i] - times[i - 1], kRepeatMs + rhythm.everyMs) << "deliveries " << i - 1 << " and " << i;
        }
        EXPECT_GT(times.back(), lastWrite);
        EXPECT_LE(times.back() - lastWrite, std::max(kSettleMs, kRepeatMs));
        EXPECT_EQ(clock.timesOf("/home/u/Downloads/new.com"), std::vector<qint64> { 50000 + kSettleMs });
    }
}

// A file that changes again once after it was reported waits for the rest of the repeat period, then goes out as it
// is; one that settles later goes out once it settled.
TEST(FileEventCoalescerTest, ALateChangeGoesOutOnceSettledButNotWithinTheRepeatPeriod)
{
    Clock clock;
    clock.write("/f", 0);
    clock.write("/f", 4000);
    clock.runUntil(30000);
    EXPECT_EQ(clock.timesOf("/f"), (std::vector<qint64> { kSettleMs, kSettleMs + kRepeatMs }));

    clock.write("/f", 30000); // more than the repeat period after the last delivery: with the next batch
    clock.write("/f", 35000);
    clock.write("/f", 41000); // quiet from here on: out when settled, before its bound at 45000
    clock.runUntil(60000);
    EXPECT_EQ(clock.timesOf("/f"),
        (std::vector<qint64> { kSettleMs, kSettleMs + kRepeatMs, 30000 + kSettleMs, 41000 + kSettleMs }));
}

TEST(FileEventCoalescerTest, ClearDropsWhatWaits)
{
    Clock clock;
    clock.write("/f", 0);
    clock.runUntil(5000);
    clock.write("/f", 5000);
    clock.write("/g", 5000);
    clock.coalescer.clear();
    EXPECT_FALSE(clock.coalescer.nextDue());
    clock.write("/f", 6000); // forgotten as delivered: a fresh batch
    clock.runUntil(20000);
    EXPECT_EQ(clock.timesOf("/f"), (std::vector<qint64> { kSettleMs, 6000 + kSettleMs }));
    EXPECT_TRUE(clock.timesOf("/g").empty());
}

} // namespace
