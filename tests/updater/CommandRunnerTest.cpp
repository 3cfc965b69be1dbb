/*
 * Runs real shell commands and programs through HXTask and CommandTool and compares what comes
 * back with what was written. The streaming form hands over output in chunks and then reports once
 * through a completion; runShell gathers both into a StreamingRun that the tests inspect. The
 * synchronous form returns the output as optional text. Every test makes its own temporary working
 * folder, so files created by a command stay apart.
 */
#include "engine/update/CommandTool.h"
#include "engine/update/HXTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct StreamingRun
{
    QList<QByteArray> chunks;
    std::optional<HXError> error;
    // A count and not a flag, so that a completion running twice shows up as well as one that
    // never runs.
    int completions = 0;
    // Whether every chunk had arrived when the completion ran.
    qsizetype chunksAtCompletion = -1;

    // Where one chunk ends and the next begins depends on timing, so tests compare the joined
    // bytes.
    QByteArray output() const
    {
        QByteArray all;
        for (const QByteArray& chunk : chunks)
            all += chunk;
        return all;
    }
};

StreamingRun runShell(const QString& folder, const QString& command)
{
    StreamingRun run;
    // The callbacks write into the local run by reference, so both must have done their work
    // before runCommand returns.
    const QString result = HXTask(folder).runCommand(
        command, [&](const QByteArray& chunk) { run.chunks.append(chunk); },
        [&](const std::optional<HXError>& error) {
            run.error = error;
            ++run.completions;
            run.chunksAtCompletion = run.chunks.size();
        });
    // With callbacks given, the output goes to them and the returned text stays empty.
    EXPECT_TRUE(result.isEmpty());
    return run;
}

TEST(CommandRunnerTest, StreamingFormReportsOutputAndErrorsAsTheRunnerPromises)
{
    const struct
    {
        const char* name;
        // The pause between "first" and "second" makes them arrive as separate chunks; written
        // back to back they could be read as one.
        const char* command;
        const char* output;
        // Text on standard error becomes the message whatever the exit status; without such text,
        // a non-zero status or a signal supplies it.
        const char* error; // nullptr: no error
    } cases[] = {
        { "white space only gives no output call", "printf '  \\n\\t\\n'", "", nullptr },
        { "output without error", "echo one; echo two", "one\ntwo\n", nullptr },
        { "one word on standard error fails even with status 0", "echo oops >&2; exit 0", "", "oops\n" },
        { "the last standard-error chunk wins", "echo first >&2; sleep 0.3; echo second >&2", "", "second\n" },
        { "blank standard error is ignored", "echo '   ' >&2; echo fine", "fine\n", nullptr },
        { "a silent failure still fails", "exit 3", "", "/bin/sh exited with status 3" },
        { "a crash fails", "kill -SEGV $$", "", "/bin/sh was ended by signal 11" },
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamingRun run = runShell(folder.path(), QString::fromUtf8(c.command));
        EXPECT_EQ(run.completions, 1);
        EXPECT_EQ(run.output(), QByteArray(c.output));
        // Joined output cannot show this: the rule is that a chunk of white space alone is never
        // delivered.
        for (const QByteArray& chunk : run.chunks)
            EXPECT_FALSE(chunk.trimmed().isEmpty());
        if (c.error) {
            ASSERT_TRUE(run.error);
            EXPECT_EQ(run.error->domain.toStdString(), "NSCocoaErrorDomain");
            EXPECT_EQ(run.error->code, 5);
            EXPECT_EQ(run.error->localizedDescription().toStdString(), c.error);
        } else {
            // The streamed message is evaluated only when the expectation fails, which is when the
            // optional holds an error to dereference.
            EXPECT_FALSE(run.error) << run.error->message.toStdString();
        }
    }
}

TEST(CommandRunnerTest, EveryChunkArrivesBeforeTheCompletion)
{
    QTemporaryDir folder;
    // More than a pipe holds, written by a grandchild that ends after the shell itself.
    const StreamingRun run = runShell(folder.path(),
        QStringLiteral("(sleep 0.2; head -c 300000 /dev/zero | tr '\\0' x) &"
                       " head -c 300000 /dev/zero | tr '\\0' y; wait"));
    EXPECT_FALSE(run.error);
    // Counting letters leaves the order open, since the two writers may overlap.
    EXPECT_EQ(run.output().count('x'), 300000);
    EXPECT_EQ(run.output().count('y'), 300000);
    // A chunk delivered after the completion would make the list longer than the size recorded
    // there.
    EXPECT_EQ(run.chunksAtCompletion, run.chunks.size());
}

TEST(CommandRunnerTest, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    QTemporaryDir folder;
    StreamingRun run;
    // A shell would end the echo at ";", create "pwned" in the working folder and replace "$(id)"
    // with output. Here echo gets two plain arguments and joins them with a space.
    HXTask(folder.path())
        .runProgram(
            QStringLiteral("/bin/echo"), { QStringLiteral("a; touch pwned"), QStringLiteral("$(id)") },
            [&](const QByteArray& chunk) { run.chunks.append(chunk); },
            [&](const std::optional<HXError>& error) { run.error = error; });
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.output(), QByteArray("a; touch pwned $(id)\n"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pwned"))));
}

TEST(CommandRunnerTest, AProgramThatCannotStartCompletesWithTheLaunchError)
{
    QTemporaryDir folder;
    std::optional<HXError> error;
    int completions = 0;
    HXTask(folder.path())
        .runProgram(
            folder.filePath(QStringLiteral("missing.bin")), {}, [](const QByteArray&) { FAIL(); },
            [&](const std::optional<HXError>& e) {
                error = e;
                ++completions;
            });
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(error);
    EXPECT_NE(error->code, 0);
    EXPECT_TRUE(error->message.contains(QStringLiteral("missing.bin")));
}

TEST(CommandRunnerTest, CommandsRunInTheWorkingFolderTheRunnerWasGiven)
{
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("scanapi")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho engine folder tool\n");
    // Closing writes the buffered script out, and Linux refuses to execute a file that is still
    // open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(HXTask(folder.path()).runCommand(QStringLiteral("./scanapi")), QStringLiteral("engine folder tool\n"));
    // The temporary folder may lie behind a symbolic link while pwd reports the resolved path,
    // hence canonicalPath().
    EXPECT_EQ(HXTask(folder.path()).runCommand(QStringLiteral("pwd")), QDir(folder.path()).canonicalPath() + u'\n');
    // The stand-alone runner keeps the process's own folder.
    EXPECT_EQ(CommandTool::defaultInstance().runCommand(QStringLiteral("pwd")), QDir::currentPath() + u'\n');
}

TEST(CommandRunnerTest, SynchronousFormAnswersTextEmptyOrNothing)
{
    QTemporaryDir folder;
    HXTask task(folder.path());
    // Octal 303 274 is the UTF-8 form of "ü". No output gives an empty string, while the bytes 377
    // 376 can never occur in UTF-8 and give nullopt, which does not equal an empty string.
    EXPECT_EQ(task.runCommand(QStringLiteral("printf 'gr\\303\\274n'")), QStringLiteral("grün"));
    EXPECT_EQ(task.runCommand(QStringLiteral("true")), QString());
    EXPECT_EQ(task.runCommand(QStringLiteral("printf '\\377\\376'")), std::nullopt);
}

} // namespace
