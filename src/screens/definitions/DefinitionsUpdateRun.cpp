#include "screens/definitions/DefinitionsUpdateRun.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <optional>

namespace {

const QString kMethod = QStringLiteral("-[UpdateDefinitionsVC runUpdate]_block_invoke");

void logMain(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), hx::LogLevel::Default, text);
}

} // namespace

DefinitionsUpdateRun::DefinitionsUpdateRun(AvManager& engine)
    : m_engine(engine)
{
}

DefinitionsUpdateRun* DefinitionsUpdateRun::start(AvManager& engine)
{
    if (!engine.beginAvUpdating()) {
        logMain(QStringLiteral("|UpdateDefinitionsVC| runUpdate: SKIPPED, a definitions update is already running."));
        return nullptr;
    }
    auto* run = new DefinitionsUpdateRun(engine);
    run->run();
    return run;
}

void DefinitionsUpdateRun::run()
{
    NotificationCenter::defaultCenter().post(NotificationNames::kAvUpdateStart);
    const auto progress = [this](long total, const QString& file, long filePercent) {
        logMain(QStringLiteral("%1. progress-block: totalProgress: %2, currentProgress: %3, file: \"%4\".")
                    .arg(kMethod)
                    .arg(total)
                    .arg(filePercent)
                    .arg(file));
        // On the main queue, where this run lives until it has finished.
        Q_EMIT progressed(total, file, filePercent);
    };
    // On the updater's thread: the engine and the store only; the screen hears of it on the main queue.
    const auto completion = [this](bool updated, const std::optional<QString>& error) {
        logMain(QStringLiteral("%1. completion-block: { \"updated\": %2, \"error\": %3 }.")
                    .arg(kMethod, updated ? QStringLiteral("1") : QStringLiteral("0"),
                        error.value_or(QStringLiteral("(null)"))));
        m_engine.setAvUpdating(false);
        bool afterScan = false;
        if (updated) {
            AppStorageManager::sharedManager().storeLastAntivirusDefintionsUpdate();
            afterScan = m_engine.isScanning();
            logMain(afterScan ? QStringLiteral("AVREINITIALIZE: set to yes")
                              : QStringLiteral("\t[Init] antivirus deinitialization..."));
            m_engine.applyNewDefinitions();
        }
        const Outcome outcome = updated ? Outcome::Updated : error ? Outcome::Failed : Outcome::NothingNew;
        // The updater's error line names the reason; any other error (a launch error, a crash) is a plain failure.
        const UpdaterFailure failure = UpdaterFailures::fromErrorLine(error.value_or(QString()));
        mainQueue::async(this, [this, outcome, afterScan, failure]() {
            // Every run that announced its start announces its end, whatever came of it: whoever shows "updating"
            // must be able to stop showing it.
            NotificationCenter::defaultCenter().post(NotificationNames::kAvUpdateEnd);
            Q_EMIT finished(outcome, afterScan, failure);
            deleteLater();
        });
    };
    m_engine.runUpdateWithProgressBlock(progress, completion);
}
