/*
 * Updates the antivirus definitions by running an external updater program. A run first asks for a
 * server list, filters it through the server policy, falls back to the defaults if nothing is
 * left, and builds the command line. The program then runs from a detached thread; its output is
 * cut into lines, and those that parse as progress are passed to the main queue. Completion is
 * called straight from the handler that sees the program end, so it does not arrive through the
 * main queue.
 */
#include "engine/update/AvDefinitionsUpdate.h"

#include "engine/update/AvUpdateProgress.h"
#include "engine/update/HXTask.h"
#include "foundation/AppConfig.h"
#include "foundation/IdentityManagerServer.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ServerPolicy.h"

#include <thread>

namespace {

const QString kMethod = QStringLiteral("AvManager::runUpdateWithProgressBlock");

void logManager(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), level, text);
}

QString quotedList(const QStringList& servers)
{
    return servers.join(QStringLiteral(", "));
}

void runUpdater(const AvDefinitionsUpdate::Configuration& configuration, const QStringList& arguments,
    const AvDefinitionsUpdate::ProgressBlock& progress, const AvDefinitionsUpdate::CompletionBlock& completion)
{
    // Output comes in chunks that need not end at a line break, so the buffer holds back the
    // unfinished rest. It and the counter are captured by reference below, so runProgram must not
    // return before its last handler has run.
    AvUpdateLineBuffer buffer;
    int progressLines = 0;
    const auto handleLine = [&](const QString& line) {
        logManager(hx::LogLevel::Default, QStringLiteral("out: \"%1\".").arg(line));
        const auto parsed = AvUpdateProgress::parse(line);
        // Lines that are not progress are logged and otherwise ignored; they do not count towards
        // a successful update.
        if (!parsed)
            return;
        ++progressLines;
        // Runs later, possibly after this function has returned, so everything it needs is
        // captured by value.
        mainQueue::async([configuration, progress, parsed]() {
            if (configuration.countProgressLine)
                configuration.countProgressLine();
            if (progress)
                progress(parsed->totalPercent, parsed->fileName, parsed->filePercent);
        });
    };

    HXTask(configuration.engineFolder)
        .runProgram(
            configuration.engineFolder + QStringLiteral("/avupdate.bin"), arguments,
            [&](const QByteArray& chunk) {
                for (const QString& line : buffer.append(chunk))
                    handleLine(line);
            },
            [&](const std::optional<HXError>& error) {
                // The last line may lack a line break. It is handled before the count is read, so
                // that it can still make the update count.
                for (const QString& line : buffer.finish())
                    handleLine(line);
                logManager(hx::LogLevel::Default,
                    QStringLiteral("%1. Complete with error: \"%2\".")
                        .arg(kMethod, error ? error->localizedDescription() : QStringLiteral("(null)")));
                // Counted here, on this thread, so that increments still queued for the main queue belong to this
                // update; the shared counter goes back to 0 behind them.
                const bool updated = progressLines >= 1;
                if (updated && configuration.resetProgressCount)
                    mainQueue::async(configuration.resetProgressCount);
                // The two values are independent: three progress lines followed by an error give
                // true together with the error text, and a run without progress or error gives
                // false and no text.
                if (completion)
                    completion(updated, error ? std::optional<QString>(error->localizedDescription()) : std::nullopt);
            });
}

QStringList nonEmpty(QStringList servers)
{
    servers.removeAll(QString());
    return servers;
}

} // namespace

AvDefinitionsUpdate::Configuration AvDefinitionsUpdate::defaultConfiguration()
{
    Configuration configuration;
    configuration.engineFolder = AppConfig::avDataURL();
    // A release build may have none of these (see src/engine/CMakeLists.txt).
    configuration.defaultServers = nonEmpty({ QStringLiteral(HX_DEFINITIONS_FALLBACK_SERVER) });
    configuration.fixedPeakServers = nonEmpty(
        { QStringLiteral(HX_DEFINITIONS_FIXED_PEAK_SERVER_1), QStringLiteral(HX_DEFINITIONS_FIXED_PEAK_SERVER_2) });
    // The label id is read when the list is requested, not when the configuration is built.
    configuration.serverList = [](ServersCompletion completion) {
        IdentityManagerServer::getAvUpdateServersForLabelID(AppConfig::labelID(), std::move(completion));
    };
    return configuration;
}

// Keeps the servers the policy allows, in their given order, which matters because the first one
// becomes the main server. Refused ones are logged with the reason.
QStringList AvDefinitionsUpdate::usableServers(const QStringList& servers)
{
    QStringList usable;
    for (const QString& server : servers) {
        const ServerPolicy::Verdict verdict = ServerPolicy::judge(server);
        if (verdict == ServerPolicy::Verdict::Allowed)
            usable.append(server);
        else
            logManager(hx::LogLevel::Error,
                QStringLiteral("%1. Skipping update server (%2): \"%3\".")
                    .arg(kMethod, ServerPolicy::reason(verdict), server));
    }
    return usable;
}

QStringList AvDefinitionsUpdate::updaterArguments(const QStringList& servers, const QStringList& fixedPeakServers)
{
    // The first server is the main one and the rest go in front of the fixed peak servers: a, b
    // with fixed p gives a as internet server and "b,p" for peak handling. mid(1) and value(0)
    // also accept an empty list, which leaves the main server blank.
    const QStringList peak = servers.mid(1) + fixedPeakServers;
    return { QStringLiteral("--config=avupdate-scanapilib-engine.conf"),
        QStringLiteral("--internet-srvs=") + servers.value(0),
        QStringLiteral("--peak-handling-srvs=") + peak.join(u','), QStringLiteral("--show-progress"),
        QStringLiteral("--skip-master-file"), QStringLiteral("--log-file=avupdate.log") };
}

// Returns without waiting for the updater. The blocks are copied into the later steps, so whatever
// they refer to must outlive the whole update.
void AvDefinitionsUpdate::start(const Configuration& configuration, ProgressBlock progress, CompletionBlock completion)
{
    logManager(hx::LogLevel::Default, kMethod + u'.');
    const ServersCompletion serversArrived
        = [configuration, progress, completion](const std::optional<QStringList>& servers, const QString& failure) {
              // A missing list is treated as an empty one. The defaults step in also when the
              // policy refuses every fetched server, and they pass the same check, so the result
              // can still be empty.
              QStringList usable = usableServers(servers.value_or(QStringList()));
              if (usable.isEmpty())
                  usable = usableServers(configuration.defaultServers);
              // Decides only what is logged. If servers arrive together with a failure text, the
              // usable ones among them are still used, and the message lists them as the default.
              if (!servers || !failure.isEmpty())
                  logManager(hx::LogLevel::Error,
                      QStringLiteral(
                          "%1. Fetching defitinions update servers FAILED with error: \"%2\". Use default: \"%3\".")
                          .arg(kMethod, failure, quotedList(usable)));
              else
                  logManager(hx::LogLevel::Default,
                      QStringLiteral("%1. Fetching defitinions update servers SUCCESS.").arg(kMethod));

              const QStringList arguments = updaterArguments(usable, usableServers(configuration.fixedPeakServers));
              logManager(hx::LogLevel::Default,
                  QStringLiteral("%1. Run command: \"%2\".")
                      .arg(kMethod, (QStringList { QStringLiteral("./avupdate.bin") } + arguments).join(u' ')));
              // The thread gets its own copies because it outlives this handler. Being detached it
              // cannot be joined, so completion is the only sign that the update has ended.
              std::thread([configuration, arguments, progress, completion]() {
                  runUpdater(configuration, arguments, progress, completion);
              }).detach();
          };
    // Without a source the same handler runs with no list and so takes the default servers. It is
    // queued rather than called here, which keeps its work out of the call to start.
    if (configuration.serverList)
        configuration.serverList(serversArrived);
    else
        mainQueue::async([serversArrived]() { serversArrived(std::nullopt, QStringLiteral("no server list source")); });
}
