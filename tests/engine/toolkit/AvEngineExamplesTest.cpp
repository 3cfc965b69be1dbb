/*
 * Runs the example helpers around the scan engine: text tables, file copy and removal, logging,
 * callbacks, argument parsing, presets, lists, threads and scan reports. Most tests feed a table
 * of inputs through a helper and compare return codes and exact text, written to string streams or
 * to a captured std::cout. File tests work in temporary folders and also check that neighbouring
 * files were left alone. The last test loads a fake engine library, whose script sets the answers
 * that the helpers then print.
 */
#include "engine/FakeEngine.h"
#include "engine/library/AvEngineFunctions.h"
#include "engine/library/AvEngineSupport.h"
#include "engine/toolkit/AvEngineExampleScan.h"
#include "engine/toolkit/AvEngineExampleSetup.h"
#include "engine/toolkit/AvEngineFileRoutines.h"
#include "engine/toolkit/AvEngineLogWriter.h"
#include "engine/toolkit/AvEngineReportErrorCallback.h"
#include "engine/toolkit/AvEngineStringList.h"
#include "engine/toolkit/AvEngineTexts.h"
#include "engine/toolkit/AvEngineThreads.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

using hx::test::readFile;
using hx::test::writeFile;

namespace {

QByteArray bytes(const QString& path)
{
    // Returned by value: the bytes behind constData() last until the end of the full expression,
    // which is long enough for a call that takes the pointer as an argument.
    return QFile::encodeName(path);
}

// Standard output while it lives.
class CapturedStdout
{
public:
    // The new buffer is taken from m_text, so m_text has to be declared, and thereby constructed,
    // before m_previous.
    CapturedStdout()
        : m_previous(std::cout.rdbuf(m_text.rdbuf()))
    {
    }
    // The destructor body runs before the members are destroyed, so std::cout gets its old buffer
    // back while m_text still exists.
    ~CapturedStdout() { std::cout.rdbuf(m_previous); }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_previous;
};

} // namespace

TEST(AvEngineExamplesTest, TextTables)
{
    // One number is looked up in three unrelated tables: 3 is ALERT as a log level, error as a
    // report kind and unknown as an object kind. The largest uint32_t checks that values past the
    // end get the fallback name.
    const struct
    {
        uint32_t value;
        const char* level;
        const char* report;
        const char* object;
    } kinds[] = {
        { 0, "DEBUG", "unknown", "unknown" },
        { 1, "INFO", "infected", "archive file" },
        { 2, "WARNING", "suspicious", "file inside archive" },
        { 3, "ALERT", "error", "unknown" },
        { 4, "ERROR", "finished", "regular file" },
        { 5, "UNKNOWN", "unknown", "unknown" },
        { 0xFFFFFFFF, "UNKNOWN", "unknown", "unknown" },
    };
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.value);
        EXPECT_STREQ(AvEngineLogLevelName(row.value), row.level);
        EXPECT_STREQ(AvEngineReportKindName(row.value), row.report);
        EXPECT_STREQ(AvEngineObjectKindName(row.value), row.object);
    }

    // Different codes may share a text, as 25 and 69 do. Zero, the gap at 2 and a negative code
    // all get the fallback text.
    const struct
    {
        int code;
        const char* text;
    } errors[] = {
        { 0, "Error: Unknown error code!" },
        { 1, "Error: Invalid parameter" },
        { 2, "Error: Unknown error code!" },
        { 25, "Error: Encrypted content found!" },
        { 69, "Error: Encrypted content found!" },
        { 95, "Error: APC random id is invalid, not accesible or not computable" },
        { 101, "Error: APC quota limit reached" },
        { 1000, "Error: Compression method unsupported!" },
        { -1, "Error: Unknown error code!" },
    };
    for (const auto& row : errors)
        EXPECT_STREQ(AvEngineErrorText(row.code), row.text) << row.code;

    // Every known flag adds its name with a leading comma, even the first one. An unknown bit
    // gives UNKNOWN only when no name was found: 0x800000 alone does, while 0x800100 names just
    // the 0x100 part.
    const struct
    {
        uint32_t flags;
        std::string names;
    } events[] = {
        { 0, "kFSEventStreamEventFlagNone" },
        { 0x10, ", kFSEventStreamEventFlagHistoryDone" },
        { 0x1 | 0x400000, ", kFSEventStreamEventFlagMustScanSubDirs, kFSEventStreamEventFlagItemCloned" },
        { 0x800000, "UNKNOWN" },
        { 0x800100, ", kFSEventStreamEventFlagItemCreated" },
    };
    for (const auto& row : events)
        EXPECT_EQ(AvEngineFileEventFlagNames(row.flags), row.names) << row.flags;

    // Bits are written in the engine's order (0x80 before 0x8 for information), appended to what the text holds.
    char text[1024] = "first\n";
    EXPECT_TRUE(AvEngineInformationText(0x80 | 0x8 | 0x1, text, sizeof(text)));
    EXPECT_STREQ(text,
        "first\nInfo: OLE2 file\nInfo: File contains macros with autostart enabled\nInfo: All macros were deleted\n");
    char warnings[1024] = "";
    // 0xFF sets eight bits, and each of them has one line, hence eight newlines.
    EXPECT_TRUE(AvEngineWarningText(0xFF, warnings, sizeof(warnings)));
    EXPECT_EQ(std::count(warnings, warnings + std::strlen(warnings), '\n'), 8);
    EXPECT_TRUE(std::string(warnings).starts_with("Warn: File potentially damaged by a virus\n"));
    // A small buffer keeps the lines that fit and stays terminated.
    char small[40] = "";
    // The 16 characters of the "Arch bomb" line would fit in 40 bytes, yet nothing is written: the
    // line for 0x1 comes first, does not fit, and ends the output.
    EXPECT_FALSE(AvEngineWarningText(0x1 | 0x20, small, sizeof(small)));
    EXPECT_STREQ(small, "");
    char fits[32] = "";
    // The first line takes 16 of the 32 bytes. The line for 0x40 does not fit in the rest with its
    // terminator, so it is left out whole and the result is false.
    EXPECT_FALSE(AvEngineWarningText(0x20 | 0x40, fits, sizeof(fits)));
    EXPECT_STREQ(fits, "Warn: Arch bomb\n");
}

TEST(AvEngineExamplesTest, CopyNeverTruncatesOrFollowsLinksAndRemovalTakesOneLevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source"));
    // The tail differs from the filler, so a copy that lost its end would show. The length, 3003
    // bytes, comes back in the attribute text below.
    const QByteArray content = QByteArray(3000, 'x') + "end";
    ASSERT_TRUE(writeFile(source, content));
    // This is mode 0640, which the copy must take over and the attribute text must print.
    ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("existing")), "keep me"));
    // The link's target does not exist. A copy that wrote through the link would create "planted",
    // which is checked for after the loop.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("planted")), dir.filePath(QStringLiteral("dangling"))));
    ASSERT_TRUE(QFile::link(source, dir.filePath(QStringLiteral("link-to-source"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));

    // The errors are errno values. An occupied target gives EEXIST even when it is a dangling
    // link, a link as source gives ELOOP, and a folder as source gives EINVAL.
    const struct
    {
        QString source;
        QString target;
        int error;
    } copies[] = {
        { source, dir.filePath(QStringLiteral("copy")), 0 },
        { source, dir.filePath(QStringLiteral("existing")), EEXIST },
        { source, dir.filePath(QStringLiteral("dangling")), EEXIST },
        { dir.filePath(QStringLiteral("link-to-source")), dir.filePath(QStringLiteral("copy2")), ELOOP },
        { dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("copy3")), EINVAL },
        { dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("copy4")), ENOENT },
        { source, dir.filePath(QStringLiteral("no-folder/copy")), ENOENT },
    };
    for (const auto& row : copies) {
        SCOPED_TRACE(row.source.toStdString() + " -> " + row.target.toStdString());
        // Must be taken before the copy. exists() follows links and is false for a dangling one,
        // so isSymLink() is needed to count that target as present.
        const bool existed = QFileInfo(row.target).exists() || QFileInfo(row.target).isSymLink();
        EXPECT_EQ(AvEngineCopyFile(bytes(row.source).constData(), bytes(row.target).constData()), row.error);
        if (row.error == 0) {
            EXPECT_EQ(readFile(row.target), content);
            // The mask drops Qt's Owner bits and compares the User, Group and Other ones.
            EXPECT_EQ(QFileInfo(row.target).permissions() & 0x0FFF, QFileInfo(source).permissions() & 0x0FFF);
        } else if (!existed) {
            // A failed copy must not leave a new or partial target behind.
            EXPECT_FALSE(QFileInfo::exists(row.target));
        }
    }
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("existing"))), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("planted"))));

    // One level: files and links go (never what a link points to); a folder inside stops the removal.
    const QString flat = dir.filePath(QStringLiteral("flat"));
    // Nothing else creates "flat": writeFile has to make the parent folder.
    ASSERT_TRUE(writeFile(flat + QStringLiteral("/a"), "a"));
    ASSERT_TRUE(QFile::link(source, flat + QStringLiteral("/link")));
    const QString nested = dir.filePath(QStringLiteral("nested"));
    ASSERT_TRUE(QDir().mkpath(nested + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(nested, dir.filePath(QStringLiteral("link-to-nested"))));
    // Error and outcome are separate: a missing folder counts as removed without an error, while a
    // link to a folder also returns 0 but stays in place, as does the folder behind it.
    const struct
    {
        QString path;
        int error;
        bool gone;
        const char* message;
    } removals[] = {
        { flat, 0, true, "" },
        { nested, EISDIR, false, "Failed to remove '" },
        { dir.filePath(QStringLiteral("link-to-nested")), 0, false, "" },
        { dir.filePath(QStringLiteral("missing")), 0, true, "" },
    };
    for (const auto& row : removals) {
        SCOPED_TRACE(row.path.toStdString());
        std::ostringstream errors;
        EXPECT_EQ(AvEngineRemoveFolder(bytes(row.path).constData(), errors), row.error);
        EXPECT_EQ(!QFileInfo(row.path).exists() && !QFileInfo(row.path).isSymLink(), row.gone);
        // Any text starts with an empty string, so rows with an empty message do not check that
        // nothing was printed.
        EXPECT_TRUE(errors.str().starts_with(row.message)) << errors.str();
    }
    // The source was linked from "flat", so its unchanged content shows that only the link was
    // removed.
    EXPECT_EQ(readFile(source), content);
    EXPECT_TRUE(QFileInfo(nested + QStringLiteral("/sub")).isDir());

    std::ostringstream attributes;
    EXPECT_EQ(AvEnginePrintFileAttributes(bytes(source).constData(), attributes), 0);
    EXPECT_NE(attributes.str().find("regular file, 3003 bytes, mode 0640"), std::string::npos) << attributes.str();
    // Set by hand right before the call, since any library call in between could change errno.
    errno = ENOENT;
    char text[8];
    EXPECT_EQ(AvEngineLastErrorText(text, sizeof(text)), ENOENT);
    // Eight bytes hold seven characters of the system's message and the terminator; the code is
    // still returned in full.
    EXPECT_EQ(std::strlen(text), 7u) << "bounded by the buffer";
}

TEST(AvEngineExamplesTest, LogLinesCallbacksAndLogFile)
{
    std::ostringstream stream;
    AvEngineLogTarget target { &stream, 1 };
    EXPECT_EQ(AvEngineLogLine(&target, 2, "hello"), 0);
    // The process id is filled in exactly, while date, time and thread id are matched only by
    // their shape.
    const QRegularExpression line(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d libscanapi\\[%1\\]: \\[ID\\d+\\] WARNING: hello\\n$")
            .arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(line.match(QString::fromStdString(stream.str())).hasMatch()) << stream.str();

    // The callbacks write at or above the target's level and refuse a target with an invalid level.
    stream.str("");
    AvEngineScanLogCallback(0, "below the target's level", &target);
    AvEngineApLogCallback(4, "written", &target);
    EXPECT_EQ(stream.str().find("below"), std::string::npos);
    EXPECT_NE(stream.str().find("ERROR: written\n"), std::string::npos);
    {
        CapturedStdout console;
        // The level names end at 4, so 5 is the first level the callbacks have to refuse.
        AvEngineLogTarget invalid { &stream, 5 };
        AvEngineScanLogCallback(1, "x", &invalid);
        AvEngineApLogCallback(1, nullptr, &target);
        AvEngineLogTarget broken { &stream, 0 };
        // With badbit set every write to the stream fails. Two messages follow on standard output:
        // one from the log writer and one from the callback that called it.
        stream.setstate(std::ios::badbit);
        AvEngineScanLogCallback(1, "x", &broken);
        EXPECT_EQ(console.text(),
            "\t[AvEngine] ERROR: invalid user log level detected\n"
            "\t[AvEngine] ERROR: (AP) invalid log message received\n"
            "[AvEngine] ERROR: Failed writing the log file.\n"
            "\t[AvEngine] ERROR: log message could not be appended\n");
    }
    // str("") replaces the text but not the error state, so without this call the later writes
    // would fail as well.
    stream.clear();

    stream.str("");
    AvEngineCompileBanner(&target);
    EXPECT_NE(stream.str().find("] INFO: SCANAPI example compiled with API version 5.5\n"), std::string::npos);
    EXPECT_EQ(AvEngineLogPrintf(&target, 3, "%s has %d", "list", 3), 0);
    EXPECT_NE(stream.str().find("ALERT: list has 3\n"), std::string::npos);

    QTemporaryDir dir;
    AvEngineLogFile file;
    AvEngineLogTarget fileTarget;
    ASSERT_EQ(file.open(bytes(dir.path()).constData(), &fileTarget), 0);
    AvEngineLogLine(&fileTarget, 1, "into the file");
    file.close(&fileTarget);
    EXPECT_EQ(fileTarget.stream, nullptr);
    const QByteArray written = readFile(dir.filePath(QStringLiteral("scanapi.log")));
    // The closing line is written by close() itself, so it comes after the test's own line and
    // ends the file.
    EXPECT_TRUE(written.contains("INFO: into the file\n") && written.endsWith("INFO: [AvEngine] Closing log file\n"));
    // Qt reports the owner's rights twice when the owner is the current user, so these four flags
    // together mean mode 0600.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("scanapi.log"))).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // A link in the log file's place is not written through.
    QTemporaryDir linked;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), linked.filePath(QStringLiteral("scanapi.log"))));
    CapturedStdout console;
    // 33 is also the number the scan test below sees printed for SCANAPI_E_FILE_OPEN.
    EXPECT_EQ(file.open(bytes(linked.path()).constData(), &fileTarget), 33);
    EXPECT_TRUE(console.text().starts_with("[AvEngine] ERROR: Could not create log file "));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

TEST(AvEngineExamplesTest, ReportErrorCallbackWritesByLevel)
{
    std::ostringstream log;
    std::ostringstream report;
    AvEngineUserData user {};
    user.verbose = 1;
    user.log_stream = &log;
    user.report_stream = &report;
    AvEngineReport info {};
    info.type = SCANAPI_REPORT_ERROR;
    info.level = SCANAPI_LEVEL_INFO;
    info.flags = 0x40;
    info.object_path = L"/home/u/mail.mbox";
    // The copies keep the type and path of info, so only level, flags and code differ between the
    // three reports.
    AvEngineReport warning = info;
    warning.level = SCANAPI_LEVEL_WARNING;
    warning.flags = 0x20;
    AvEngineReport error = info;
    error.level = SCANAPI_LEVEL_ERROR;
    error.code = SCANAPI_E_MAX_SIZE;
    // The level decides where the text comes from: flags for info and warning, code for error. The
    // error report still carries flag 0x40, yet no second mailbox line is expected.
    for (const AvEngineReport* each : { &info, &warning, &error }) {
        AvEngineCallbackData data { SCANAPI_CALLBACK_REPORT_ERROR, 0, nullptr, &user, each, each->object_path };
        EXPECT_EQ(AvEngineReportErrorCallback(&data), 0);
    }
    EXPECT_EQ(report.str(), "Info: File is a mailbox\nWarn: Arch bomb\nError: Maximum archive size reached!\n");
    EXPECT_NE(log.str().find("[AvEngine] CALLBACK_REPORT_WARNING: Warn: Arch bomb\n"), std::string::npos);
    EXPECT_NE(
        log.str().find("[AvEngine] CALLBACK_REPORT_ERROR: Error: Maximum archive size reached!.\n"), std::string::npos);
    // The match spans consecutive log lines, so it checks their order too, and that the wide
    // object path is written as narrow text.
    EXPECT_NE(log.str().find("[AvEngine] CALLBACK_REPORT_ERROR called.\n[AvEngine] info: CALLBACK_REPORT_ERROR exit\n"
                             "[AvEngine] CALLBACK_REPORT_ERROR: name '/home/u/mail.mbox'; type '3'; level '2'"),
        std::string::npos);

    // Other callback types and missing user data are passed over.
    log.str("");
    AvEngineCallbackData other { SCANAPI_CALLBACK_REPORT, 0, nullptr, &user, &error, nullptr };
    AvEngineCallbackData noUser { SCANAPI_CALLBACK_REPORT_ERROR, 0, nullptr, nullptr, &error, nullptr };
    EXPECT_EQ(AvEngineReportErrorCallback(&other), 0);
    EXPECT_EQ(AvEngineReportErrorCallback(&noUser), 0);
    EXPECT_EQ(AvEngineReportErrorCallback(nullptr), 0);
    EXPECT_TRUE(log.str().empty());
}

TEST(AvEngineExamplesTest, CommandLinePresetsListsAndThreads)
{
    // 4294967295 is the largest uint32_t and passes; one more is refused, as are a sign, trailing
    // letters and an empty number. An unknown option such as -v is no error and leaves verbose at
    // 0.
    const struct
    {
        std::vector<const char*> arguments;
        int result;
        uint32_t product;
        uint32_t verbose;
    } lines[] = {
        { { "example", "42", "/tmp/file" }, 0, 42, 0 },
        { { "example", "4294967295", "/tmp/file", "--verbose" }, 0, 4294967295u, 1 },
        { { "example", "7", "/tmp/file", "-v" }, 0, 7, 0 },
        { { "example", "42" }, 1, 0, 0 },
        { { "example", "-1", "/tmp/file" }, 1, 0, 0 },
        { { "example", "4294967296", "/tmp/file" }, 1, 0, 0 },
        { { "example", "12abc", "/tmp/file" }, 1, 0, 0 },
        { { "example", "", "/tmp/file" }, 1, 0, 0 },
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(row.arguments.at(1));
        AvEngineCommandLine parsed;
        // Unlike the argv of main, the vector has no null entry after the last argument, so the
        // parser must go by the count.
        EXPECT_EQ(
            AvEngineParseCommandLine(int(row.arguments.size()), const_cast<char**>(row.arguments.data()), &parsed),
            row.result);
        if (row.result == 0) {
            EXPECT_STREQ(parsed.path, "/tmp/file");
            EXPECT_EQ(parsed.product, row.product);
            EXPECT_EQ(parsed.verbose, row.verbose);
        }
    }

    AvEngineInitRecord init;
    ASSERT_EQ(AvEngineInitPreset(&init, 30000), 0);
    EXPECT_EQ(init.version_major, 5u);
    EXPECT_EQ(init.version_minor, 5u);
    EXPECT_EQ(init.product, 30000u);
    EXPECT_STREQ(init.engine_dir, L"");
    EXPECT_STREQ(init.vdf_dir, L"");
    // The temporary folder stays null here, whereas the other paths are empty strings, so code
    // reading the record must handle both.
    EXPECT_EQ(init.temp_dir, nullptr);
    EXPECT_STREQ(init.key_file, L"");

    // With the variable unset the preset falls back to /tmp. The change lasts for the rest of the
    // process.
    qunsetenv("TMPDIR");
    AvEngineInstancePreset preset;
    ASSERT_EQ(AvEngineInstancePresetInit(&preset), 0);
    EXPECT_STREQ(preset.temp_dir, "/tmp");
    EXPECT_EQ(preset.archive_max_recursion, 2u);
    // 5 * 1024 * 1024 bytes, that is 5 MiB.
    EXPECT_EQ(preset.archive_max_size, 5242880u);
    EXPECT_EQ(preset.archive_max_ratio, 5u);
    EXPECT_EQ(preset.scan_timeout, 300u);
    AvEngineInstancePresetRelease(&preset);
    const AvEngineInstancePreset zero {};
    // Release must leave the whole record zero, so that no pointer to freed text remains in it.
    EXPECT_EQ(std::memcmp(&preset, &zero, sizeof(preset)), 0);
    char tiny[4];
    // "/tmp" needs five bytes with its terminator, one more than there is; the buffer then holds
    // an empty string, not a cut path.
    EXPECT_EQ(AvEngineTempFolder(tiny, sizeof(tiny)), SCANAPI_E_BUFFER_TOO_SMALL);
    EXPECT_STREQ(tiny, "");

    // Newest first; pop takes the newest, detach-last the oldest.
    AvEngineStringNode* list = nullptr;
    for (const char* text : { "a", "b", "c" })
        ASSERT_EQ(AvEngineStringListPush(&list, text), 0);
    // One character over the limit is refused with 1 and the list stays as it was: the next pop
    // still returns "c".
    EXPECT_EQ(AvEngineStringListPush(&list, std::string(kAvEngineStringMaxLength + 1, 'x').c_str()), 1);
    // The list is c, b, a. Taking both ends leaves b with a null next, and the two removed nodes
    // now belong to the caller, who frees them one by one.
    AvEngineStringNode* newest = AvEngineStringListPop(&list);
    AvEngineStringNode* oldest = AvEngineStringListDetachLast(&list);
    EXPECT_EQ(newest->text, "c");
    EXPECT_EQ(oldest->text, "a");
    EXPECT_EQ(list->text, "b");
    EXPECT_EQ(list->next, nullptr);
    AvEngineStringNodeFree(newest);
    AvEngineStringNodeFree(oldest);
    AvEngineStringListFree(&list);
    // Freeing also clears the head pointer, which makes the pop on the next line a plain call on
    // an empty list.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(AvEngineStringListPop(&list), nullptr);

    // Invalid arguments and lack of memory have codes of their own; other errors, here EAGAIN and
    // EPERM, share 50.
    const struct
    {
        int error;
        int code;
    } threadErrors[] = { { 0, 0 }, { EINVAL, 1 }, { ENOMEM, 7 }, { EAGAIN, 50 }, { EPERM, 50 } };
    for (const auto& row : threadErrors)
        EXPECT_EQ(AvEngineThreadErrorCode(row.error), row.code) << row.error;
    // Static, so that the thread function can use it without a capture; the mutex reaches it
    // through the argument instead.
    static std::atomic<int> counter { 0 };
    AvEngineMutex mutex;
    ASSERT_EQ(AvEngineMutexInit(&mutex), 0);
    AvEngineThread threads[4];
    for (AvEngineThread& thread : threads) {
        ASSERT_EQ(AvEngineThreadCreate(
                      &thread,
                      [](void* argument) {
                          auto* shared = static_cast<AvEngineMutex*>(argument);
                          AvEngineMutexLock(shared);
                          counter.fetch_add(1);
                          AvEngineMutexUnlock(shared);
                      },
                      &mutex),
            0);
    }
    // All threads must have ended before the counter is read and the mutex destroyed. A thread
    // that kept the lock would leave the others waiting and block a join here.
    for (AvEngineThread& thread : threads)
        EXPECT_EQ(AvEngineThreadJoin(&thread), 0);
    EXPECT_EQ(counter.load(), 4);
    EXPECT_EQ(AvEngineThreadJoin(&threads[0]), 1) << "joined already";
    EXPECT_EQ(AvEngineMutexDestroy(&mutex), 0);
    // The wrapper has to remember that the mutex is gone and answer with an error instead of
    // touching it.
    EXPECT_EQ(AvEngineMutexLock(&mutex), 1);

    AvEngineSemaphore semaphore;
    // Starts at zero, so the first attempt has to fail and only the post lets the second one
    // through.
    ASSERT_EQ(AvEngineSemaphoreInit(&semaphore, 0), 0);
    EXPECT_FALSE(semaphore.semaphore->try_acquire());
    EXPECT_EQ(AvEngineSemaphorePost(&semaphore), 0);
    EXPECT_TRUE(semaphore.semaphore->try_acquire());
}

TEST(AvEngineExamplesTest, VersionOptionsScanAndWalkReports)
{
    FakeEngine fake(FakeEngine::completePath());
    fake.script().engineVersion = "8.3.70.2";
    fake.script().definitionsVersion = "42";
    fake.script().signatureCount = "1234";
    void* library = ::dlopen(bytes(FakeEngine::completePath()).constData(), RTLD_NOW);
    ASSERT_TRUE(library);
    AvEngineFunctions engine;
    // The function pointers lead into the loaded library, so they are valid only until dlclose.
    engine.resolve(library);
    const AvEngineInstanceRecord record {};
    SCANAPI_HANDLE instance = nullptr;
    ASSERT_EQ(engine.SCANAPI_create_instance(&record, &instance), 0);

    std::ostringstream report;
    EXPECT_EQ(AvEngineVersionPrint(engine, instance, &report), 0);
    EXPECT_EQ(report.str(),
        "\tAVE version: 8.3.70.2\n\t[AvEngine] VDF version: 42\n\t[AvEngine] scanapi vdf sigcount: 1234\n");
    report.str("");
    EXPECT_NE(AvEngineOptionsPrint(engine, instance, &report), 0) << "the fake answers no options";
    EXPECT_TRUE(report.str().starts_with("[AvEngine] Checking the previously set options\n\tFPC: failed: 21\n"));

    AvEngineUserData user {};
    user.report_stream = &report;
    // Old text is placed here on purpose, to show that a scan clears it before it starts.
    std::strcpy(user.text, "left over");
    report.str("");
    EXPECT_EQ(AvEngineScanTest(engine, instance, &user, "/tmp/file"), 0);
    EXPECT_EQ(report.str(), "[AvEngine] Scan returned 0.\n");
    EXPECT_STREQ(user.text, "") << "the user data is reset first";
    // Changed while the library is loaded and the instance exists: the script is consulted on each
    // scan, so the second one fails without a new setup.
    fake.script().scanResult = SCANAPI_E_FILE_OPEN;
    report.str("");
    EXPECT_EQ(AvEngineScanTest(engine, instance, &user, "/tmp/file"), SCANAPI_E_FILE_OPEN);
    EXPECT_EQ(report.str(), "/tmp/file failed: 33\n\n");
    // Must come before dlclose, because the release function itself lives in the library.
    engine.SCANAPI_release_instance(&instance);
    ::dlclose(library);

    QTemporaryDir reports;
    std::ofstream reportFile(bytes(reports.filePath(QStringLiteral("report.txt"))).toStdString());
    user.report_stream = &reportFile;
    AvEngineReportPrintf(&reportFile, "kept");
    // Closes the file and clears the pointer, but the stream object stays with the test. Closing
    // also flushes the buffered text, so the file can be read back below.
    AvEngineUserDataCloseReport(&user);
    EXPECT_EQ(user.report_stream, nullptr);
    EXPECT_FALSE(reportFile.is_open());
    EXPECT_EQ(readFile(reports.filePath(QStringLiteral("report.txt"))), QByteArray("kept"));

    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("top")), "t"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("deep/inner")), "i"));
    std::ostringstream walkReport;
    QList<QByteArray> seen;
    // With a depth limit of 0 only the files directly in the folder reach the callback. "deep" is
    // not entered: "inner" is never seen, and the report names the folder with a warning.
    AvEngineExampleDirectoryWalk(
        bytes(dir.path()), 0, &walkReport, [&seen](const AvWalkedFile& file) { seen.append(file.path); });
    EXPECT_EQ(seen, QList<QByteArray> { bytes(dir.filePath(QStringLiteral("top"))) });
    EXPECT_EQ(walkReport.str(),
        bytes(dir.filePath(QStringLiteral("deep"))).toStdString()
            + " ... WARNING: Max directory recursion level reached\n");
}
