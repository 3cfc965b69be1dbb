/*
 * Exercises the engine's small C-style helpers directly, without starting a scan: classifying a
 * path, ending a folder path with a slash, preparing and resetting the user data block, and
 * formatted printing to a report stream. Two of the tests run tables whose rows carry the expected
 * answer. The tests share no state; each builds its own temporary folder, buffer, struct or
 * stream.
 */
#include "engine/library/AvEngineSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

TEST(AvEngineSupportTest, PathKindFollowsLinksAndTellsFoldersFilesAndTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link-to-file"))));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("link-to-folder"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

    // The codes are 1 for a folder, 2 for a regular file, 0 for something that exists but is
    // neither, and -1 when nothing can be reached. Because links are followed, a dangling link
    // gives -1 just as a missing name does.
    const struct
    {
        QString path;
        int kind;
    } cases[] = {
        { dir.path(), 1 },
        { file, 2 },
        { dir.filePath(QStringLiteral("link-to-file")), 2 },
        { dir.filePath(QStringLiteral("link-to-folder")), 1 },
        { dir.filePath(QStringLiteral("dangling")), -1 },
        { dir.filePath(QStringLiteral("missing")), -1 },
        { QStringLiteral("/dev/null"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(AvEnginePathKind(QFile::encodeName(c.path).constData()), c.kind);
    }
    EXPECT_EQ(AvEnginePathKind(nullptr), -1);
}

TEST(AvEngineSupportTest, AppendSlashAddsOneSlashOnlyWhenMissingAndNeverOverflows)
{
    const struct
    {
        const char* text;
        size_t capacity;
        bool ok;
        const char* result;
    } cases[] = {
        { "/home/user", 16, true, "/home/user/" },
        { "/home/user/", 16, true, "/home/user/" },
        { "/", 4, true, "/" },
        { "", 4, true, "/" },
        { "/abc", 6, true, "/abc/" }, // exactly room for the slash and the terminator
        { "/abcd", 6, false, "/abcd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The array is larger than every capacity in the table, so a write past the stated
        // capacity stays inside it and shows up in the string comparison. "/abcd" with its
        // terminator already fills 6 bytes, so a slash would need a seventh.
        char buffer[32] {};
        std::strcpy(buffer, c.text);
        EXPECT_EQ(AvEngineAppendSlash(buffer, c.capacity), c.ok);
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(AvEngineSupportTest, UserDataPrepareZeroesAllAndResetKeepsFlagAndStreams)
{
    std::ostringstream stream;
    AvEngineUserData data;
    // The fill pattern makes any field that the prepare call leaves untouched differ from zero.
    std::memset(&data, 0xAB, sizeof(data));
    ASSERT_EQ(AvEngineUserDataPrepare(&data, 1), SCANAPI_OK);
    EXPECT_EQ(data.verbose, 1u);
    EXPECT_EQ(data.counter, 0u);
    EXPECT_EQ(data.log_stream, nullptr);
    EXPECT_EQ(data.report_stream, nullptr);
    EXPECT_EQ(data.text[0], '\0');
    EXPECT_EQ(data.text[sizeof(data.text) - 1], '\0');
    EXPECT_EQ(AvEngineUserDataPrepare(nullptr, 0), SCANAPI_E_INVALID_PARAMETER);

    std::strcpy(data.text, "scanned");
    data.counter = 3;
    data.report_stream = &stream;
    // Reset clears only what belongs to one result, the text and the counter.
    AvEngineUserDataReset(&data);
    EXPECT_EQ(data.text[0], '\0');
    EXPECT_EQ(data.counter, 0u);
    EXPECT_EQ(data.verbose, 1u);
    EXPECT_EQ(data.report_stream, &stream);
}

TEST(AvEngineSupportTest, ReportPrintfWritesOnlyToASetStream)
{
    EXPECT_EQ(AvEngineReportPrintf(nullptr, "%s", "lost"), 0);

    std::ostringstream stream;
    // The return value counts characters written: two for ", ", three for "FPC", one space and one
    // for the wide string make 7.
    EXPECT_EQ(AvEngineReportPrintf(&stream, ", %s %ls", "FPC", L"0"), 7);
    // A long argument must arrive whole, neither cut to a fixed buffer nor reported with a shorter
    // count.
    EXPECT_EQ(AvEngineReportPrintf(&stream, "%s", std::string(3000, 'x').c_str()), 3000);
    EXPECT_EQ(stream.str(), ", FPC 0" + std::string(3000, 'x'));
}
