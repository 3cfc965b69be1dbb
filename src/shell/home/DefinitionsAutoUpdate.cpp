/*
 * Decides whether an update of the antivirus definitions is due, and runs one through a set of
 * hooks that by default lead to AvManager. A run that is not skipped posts kAvUpdateStart, raises
 * the updating flag and hands the updater a completion. That completion moves to the GUI thread,
 * lowers the flags, records and applies changed definitions, and posts kAvUpdateEnd. The running
 * flag belongs to the process rather than to an instance, so a run can outlast the object that
 * began it.
 */
#include "shell/home/DefinitionsAutoUpdate.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QPointer>

#include <atomic>
#include <cmath>

namespace {

// Atomic because runAvDefinitionsUpdate has to test and set it in one step.
std::atomic<bool> g_running { false };

void logMain(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), level, text);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

DefinitionsAutoUpdate::Hooks DefinitionsAutoUpdate::defaultHooks()
{
    Hooks hooks;
    // Progress only goes to the log; the result travels through the completion alone.
    hooks.runUpdate = [](Completion completion) {
        AvManager::defaultInstance().runUpdateWithProgressBlock(
            [](long total, const QString& file, long filePercent) {
                logMain(hx::LogLevel::Default,
                    QStringLiteral("-[HomeVC runAvDefinitionsUpdate]-progress: { \"value\": %1, \"%2\", %3 }.")
                        .arg(total)
                        .arg(file)
                        .arg(filePercent));
            },
            std::move(completion));
    };
    hooks.otherUpdateRunning = []() { return AvManager::defaultInstance().avUpdating(); };
    hooks.setUpdating = [](bool updating) { AvManager::defaultInstance().setAvUpdating(updating); };
    // Re-initialises now, or right after a running scan; a failure is retried by the engine.
    hooks.applyNewDefinitions = []() { AvManager::defaultInstance().applyNewDefinitions(); };
    hooks.now = []() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    hooks.startupJustTried = []() { return AvManager::defaultInstance().takeStartupUpdateTried(); };
    return hooks;
}

DefinitionsAutoUpdate::DefinitionsAutoUpdate(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

// The period is widened to 64 bits before the multiplication. With a period of 4 hours and a last
// update at 1000.9, the limit is 1000 + 14400 = 15400: now = 15400.0 is not due yet, 15400.5 is.
bool DefinitionsAutoUpdate::isDue(bool autoupdate, int periodHours, double lastUpdate, double now)
{
    if (autoupdate)
        return false;
    const qint64 period = qint64(periodHours) * 3600;
    const qint64 last = qint64(std::trunc(lastUpdate));
    return now > double(last + period);
}

bool DefinitionsAutoUpdate::shouldAvAutoupdateDefinitions() const
{
    const auto& store = AppStorageManager::sharedManager();
    const bool autoupdate = store.avDefinitionsAutoupdate();
    const int period = store.getAvDefinitionAutoupdatePeriodDaysHours();
    const double last = store.getLastAntivirusDefintionsUpdate();
    const double now = m_hooks.now();
    const bool due = isDue(autoupdate, period, last, now);
    // Times are logged in whole seconds while isDue compares the fraction of now too, so a log
    // line can show a limit just reached with the result YES.
    logMain(hx::LogLevel::Debug,
        QStringLiteral("-[HomeVC shouldAvAutoupdateDefinitions]: { \"autoupdate\": %1, \"periodHours\": %2, "
                       "\"lastUpdate\": %3, \"now\": %4, \"result\": %5 }.")
            .arg(yesNo(autoupdate))
            .arg(period)
            .arg(qint64(last))
            .arg(qint64(now))
            .arg(yesNo(due)));
    return due;
}

bool DefinitionsAutoUpdate::isRunning()
{
    return g_running;
}

// The runUpdate hook is called without a test, so it must be set, and it must call its completion
// on failure too, as nothing else clears g_running.
bool DefinitionsAutoUpdate::runAvDefinitionsUpdate()
{
    logMain(hx::LogLevel::Default, QStringLiteral("-[HomeVC runAvDefinitionsUpdate]"));
    // One updater at a time: a second request while one runs (this one or another screen's) is skipped; the running
    // one brings the definitions up to date.
    if (m_hooks.startupJustTried && m_hooks.startupJustTried()) {
        logMain(hx::LogLevel::Default,
            QStringLiteral("-[HomeVC runAvDefinitionsUpdate]: SKIPPED, the start-up has just tried the update."));
        return false;
    }
    // The exchange comes last on purpose: a request refused because of another updater never sets
    // g_running, which would otherwise stay true with no completion to clear it.
    if ((m_hooks.otherUpdateRunning && m_hooks.otherUpdateRunning()) || g_running.exchange(true)) {
        logMain(hx::LogLevel::Default,
            QStringLiteral("-[HomeVC runAvDefinitionsUpdate]: SKIPPED, a definitions update is running."));
        return false;
    }
    NotificationCenter::defaultCenter().post(NotificationNames::kAvUpdateStart);
    if (m_hooks.setUpdating)
        m_hooks.setUpdating(true);
    QPointer<DefinitionsAutoUpdate> self(this);
    // Copied because the completion may run after this object, and m_hooks with it, has been
    // destroyed.
    Hooks hooks = m_hooks;
    m_hooks.runUpdate([self, hooks](bool updated, const std::optional<QString>& error) {
        // The updater's thread: the rest runs on the GUI thread, even when this dashboard is gone by then.
        mainQueue::async([self, hooks, updated, error]() {
            logMain(hx::LogLevel::Default,
                QStringLiteral("-[HomeVC runAvDefinitionsUpdate]-completion: { \"hasUpdate\": \"%1\", \"error\": "
                               "\"%2\" }.")
                    .arg(yesNo(updated), error.value_or(QStringLiteral("(null)"))));
            if (hooks.setUpdating)
                hooks.setUpdating(false);
            if (updated) {
                // Only a run that changed something moves the stored time; after a failure or an
                // empty run isDue still counts from the earlier update.
                AppStorageManager::sharedManager().storeLastAntivirusDefintionsUpdate();
                if (hooks.applyNewDefinitions)
                    hooks.applyNewDefinitions();
            }
            // Cleared before the end is announced, so that an observer of kAvUpdateEnd does not
            // find this run still marked as running.
            g_running = false;
            NotificationCenter::defaultCenter().post(NotificationNames::kAvUpdateEnd);
            if (self)
                Q_EMIT self->finished(updated, error.value_or(QString()));
        });
    });
    return true;
}
