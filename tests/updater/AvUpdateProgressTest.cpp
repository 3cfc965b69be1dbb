/*
 * Pins down three steps of a definitions update as plain input and output: updater output is cut
 * into lines, each line is parsed for progress, and a server list is filtered and turned into the
 * updater's arguments. None of the tests starts a process. Most are tables whose rows run through
 * one loop, with SCOPED_TRACE naming the failing row. The line buffer test instead uses one object
 * throughout, so its calls depend on their order.
 */
#include "engine/update/AvUpdateProgress.h"
#include "engine/update/AvDefinitionsUpdate.h"

#include <gtest/gtest.h>

namespace {

TEST(AvUpdateProgressTest, ParsesOnlyLinesOfTheProgressShape)
{
    const struct
    {
        // A line needs exactly five fields between colons, and its third field at least five items
        // between single spaces. In the first row the items are "installed", "3/12", "main.hdb",
        // "4096" and "45%".
        const char* line;
        bool parsed;
        // The quotient in whole percent, cut and not rounded: 3/12 gives 25, 1/3 gives 33 and 2/3
        // gives 66.
        long total;
        const char* file;
        // Read from item 4 alone; a number too large for the type counts as 0, just like text
        // without digits.
        long filePercent;
    } cases[] = {
        { "avupdate:progress:installed 3/12 main.hdb 4096 45%:7:done", true, 25, "main.hdb", 45 },
        { "avupdate:progress:installed 1/3 a.hdb 1 100%:7:done", true, 33, "a.hdb", 100 },
        { "a:b:x 3/3 f.ndb y 100%:d:e", true, 100, "f.ndb", 100 },
        { "a:b:x 12 f.ndb y 45%:d:e", true, 0, "f.ndb", 45 }, // no "/": no total
        { "a:b:x 1/0 f.ndb y 45%:d:e", true, 0, "f.ndb", 45 }, // count 0: no finite total
        { "a:b:x 2/3 f.ndb y 4 5 %:d:e", true, 66, "f.ndb", 4 }, // item 4 alone
        { "a:b:x 2/3 f.ndb y done:d:e", true, 66, "f.ndb", 0 }, // no digits
        { "a:b:x 2/3 f.ndb y 99999999999999999999999%:d:e", true, 66, "f.ndb", 0 },
        { "a:b:x 1/2 f.ndb y 45%:d", false, 0, "", 0 }, // four fields
        { "a:b:x 1/2 f.ndb y 45%:d:e:f", false, 0, "", 0 }, // six fields
        { "a:b:x 1/2 f.ndb 45%:d:e", false, 0, "", 0 }, // four items
        { "a:b:x  1/2 f.ndb:d:e", false, 0, "", 0 }, // double space counts as an item, still 4
        { "", false, 0, "", 0 },
        { "avupdate: definitions update failed", false, 0, "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto progress = AvUpdateProgress::parse(QString::fromUtf8(c.line));
        // Has to be an ASSERT, since the lines below dereference the optional; a mismatch ends the
        // test without running the remaining rows.
        ASSERT_EQ(progress.has_value(), c.parsed);
        if (!progress)
            continue;
        EXPECT_EQ(progress->totalPercent, c.total);
        EXPECT_EQ(progress->fileName.toStdString(), c.file);
        EXPECT_EQ(progress->filePercent, c.filePercent);
    }
}

TEST(AvUpdateLineBufferTest, JoinsChunksIntoWholeLines)
{
    AvUpdateLineBuffer buffer;
    EXPECT_TRUE(buffer.append("avupdate:prog").isEmpty());
    // The first line is joined from both chunks, "\r\n" ends a line just as "\n" does, and "thi"
    // stays in the buffer for the next call.
    EXPECT_EQ(buffer.append("ress:x 1/2 a.hdb 1 100%:1:done\nsecond\r\nthi"),
        QStringList({ QStringLiteral("avupdate:progress:x 1/2 a.hdb 1 100%:1:done"), QStringLiteral("second") }));
    // The second "\n" ends an empty line, which is reported and not skipped.
    EXPECT_EQ(buffer.append("rd\n\n"), QStringList({ QStringLiteral("third"), QString() }));
    EXPECT_EQ(buffer.append("tail"), QStringList());
    // Hands out the tail that never got its line end and empties the buffer, so a second call has
    // nothing left.
    EXPECT_EQ(buffer.finish(), QStringList({ QStringLiteral("tail") }));
    EXPECT_TRUE(buffer.finish().isEmpty());
}

TEST(AvDefinitionsUpdateTest, BackendServersComeFirstThenTheFixedOnes)
{
    // The first backend server becomes the internet server; the others, followed by these two,
    // form the peak-handling list.
    const QStringList fixed { QStringLiteral("https://p1/update"), QStringLiteral("https://p2/update") };
    const struct
    {
        const char* name;
        QStringList servers;
        const char* internet;
        const char* peak;
    } cases[] = {
        { "one server", { QStringLiteral("https://a/update") }, "https://a/update",
            "https://p1/update,https://p2/update" },
        { "three servers",
            { QStringLiteral("https://a/update"), QStringLiteral("https://b/update"),
                QStringLiteral("https://c/update") },
            "https://a/update", "https://b/update,https://c/update,https://p1/update,https://p2/update" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments = AvDefinitionsUpdate::updaterArguments(c.servers, fixed);
        EXPECT_EQ(arguments,
            QStringList({ QStringLiteral("--config=avupdate-scanapilib-engine.conf"),
                QStringLiteral("--internet-srvs=") + QString::fromUtf8(c.internet),
                QStringLiteral("--peak-handling-srvs=") + QString::fromUtf8(c.peak), QStringLiteral("--show-progress"),
                QStringLiteral("--skip-master-file"), QStringLiteral("--log-file=avupdate.log") }));
    }
}

TEST(AvDefinitionsUpdateTest, OnlySafeServersReachTheUpdater)
{
    // Order is kept among the entries that pass. Plain http passes here for the loopback address
    // but not for a host name, and an entry with a comma is dropped because the argument joins
    // servers with commas.
    const QStringList servers { QStringLiteral("https://a/update"), QStringLiteral("http://evil.example/update"),
        QStringLiteral("http://127.0.0.1:8765/update"), QStringLiteral("https://b/x,--config=/tmp/c"),
        QStringLiteral("--log-file=/etc/passwd"), QStringLiteral("https://c/update") };
    EXPECT_EQ(AvDefinitionsUpdate::usableServers(servers),
        QStringList({ QStringLiteral("https://a/update"), QStringLiteral("http://127.0.0.1:8765/update"),
            QStringLiteral("https://c/update") }));
}

} // namespace
