/*
 * Runs a child process to its end on the calling thread and turns its output into one text, or
 * into chunk callbacks followed by one final result. The shell form with callbacks only wraps
 * runProgram, while the form that returns text drives ChildProcess itself and captures standard
 * output alone. The working folder is the only state that calls on one object share, as each run
 * has its own ChildProcess.
 */
#include "engine/update/HXTask.h"

#include "engine/update/ChildProcess.h"
#include "foundation/AppConfig.h"
#include "platform/Log.h"

#include <QStringDecoder>

#include <sys/wait.h>

namespace {

const QString kShell = QStringLiteral("/bin/sh");

// Decodes strictly: an invalid sequence discards the whole text instead of leaving replacement
// characters in it.
std::optional<QString> decodeUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isBlank(const QByteArray& chunk)
{
    return chunk.isEmpty() || QString::fromUtf8(chunk).trimmed().isEmpty();
}

HXError errorWithText(const QString& text)
{
    return HXError { QString::fromLatin1(HXTask::errorDomain), HXTask::errorCode, text, {} };
}

// A command that crashed or exited with a failure status but wrote nothing on standard error still failed.
std::optional<HXError> abnormalExit(const QString& program, int status)
{
    // The wait status packs both endings into one number, so only the macros may read it: a shell
    // "exit 3" gives "exited with status 3", a SIGKILL gives "ended by signal 9".
    if (WIFSIGNALED(status))
        return errorWithText(QStringLiteral("%1 was ended by signal %2").arg(program).arg(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return errorWithText(QStringLiteral("%1 exited with status %2").arg(program).arg(WEXITSTATUS(status)));
    return std::nullopt;
}

const char* yesNo(bool value)
{
    return value ? "1" : "0";
}

} // namespace

HXTask::HXTask()
    : HXTask(AppConfig::avDataURL())
{
}

HXTask::HXTask(const QString& workingFolder)
    : m_workingFolder(workingFolder)
{
}

std::optional<QString> HXTask::runCommand(const QString& command)
{
    ChildProcess child;
    QString error;
    int errorNumber = 0;
    if (!child.start(kShell, { QStringLiteral("-c"), command }, m_workingFolder, false, &error, &errorNumber)) {
        hx::console(QStringLiteral("HXTask::runCommand launch failed: %1").arg(error));
        return std::nullopt;
    }
    QByteArray output;
    child.readToEnd([&output](ChildProcess::Stream, const QByteArray& chunk) { output += chunk; });
    // The exit status is dropped, so a failing command still returns what it printed.
    return decodeUtf8(output);
}

QString HXTask::runCommand(const QString& command, const OutputBlock& output, const CompletionBlock& completion)
{
    return runProgram(kShell, { QStringLiteral("-c"), command }, output, completion);
}

QString HXTask::runProgram(
    const QString& program, const QStringList& arguments, const OutputBlock& output, const CompletionBlock& completion)
{
    const QString method = QStringLiteral("HXTask::runProgram");
    const QString commandText = (QStringList { program } + arguments).join(u' ');
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), hx::LogLevel::Default,
        QStringLiteral("%1 args: {\n\t\"command\": \"%2\",\n\t\"outputBlockExists\": \"%3\",\n\t"
                       "\"completionBlockExists\": \"%4\"}.")
            .arg(method, commandText, QLatin1String(yesNo(bool(output))), QLatin1String(yesNo(bool(completion)))));

    ChildProcess child;
    QString launchError;
    int errorNumber = 0;
    const bool launched = child.start(program, arguments, m_workingFolder, true, &launchError, &errorNumber);
    hx::console(QStringLiteral("%1. success: %2.").arg(method, QLatin1String(yesNo(launched))));

    std::optional<HXError> error;
    if (!launched) {
        // Carries the error number from start under the POSIX domain, which sets a failed launch
        // apart from a program that ran and failed.
        error = HXError { QStringLiteral("NSPOSIXErrorDomain"), errorNumber, launchError, {} };
    } else {
        std::optional<HXError> standardError;
        const int status = child.readToEnd([&](ChildProcess::Stream stream, const QByteArray& chunk) {
            // Dropping blank chunks on both streams keeps a stray line feed on standard error from
            // turning a success into a failure.
            if (isBlank(chunk))
                return;
            if (stream == ChildProcess::Stream::Output) {
                if (output)
                    output(chunk);
                return;
            }
            const QString text = QString::fromUtf8(chunk);
            hx::console(QStringLiteral("%1 error: \"%2\"").arg(method, text));
            // Each chunk replaces the one before. Any text here makes the run a failure, even with
            // exit status 0.
            standardError = errorWithText(text);
        });
        error = standardError ? standardError : abnormalExit(program, status);
    }
    hx::console(QStringLiteral("%1. DONE").arg(method));
    // Reached after a failed launch as well, so a caller that passes a completion gets one call
    // per run.
    if (completion)
        completion(error);
    return QString();
}
