// The module's periodic checks: quarantine auto-removal, scheduled scans, history auto-removal and repair.
#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/library/AvEngineLog.h"
#include "engine/module/HXAntivirus.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXFormat.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QTimer>

#include <algorithm>

namespace {

void logMain(hx::LogLevel level, const QString& text)
{
    avEngineLog(level, AvEngineLogCategory::Main, text);
}

// A missing or negative value becomes zero; says whether it changed.
template <typename T> bool zeroIfUnset(std::optional<T>& value)
{
    if (value && *value >= 0)
        return false;
    value = T(0);
    return true;
}

} // namespace

// The timers must be created and started on the thread that runs them, so a call from another
// thread queues itself to the GUI thread and returns before any timer exists.
void HXAntivirus::initalizeTimers()
{
    if (!mainQueue::isMainThread()) {
        mainQueue::async(this, [this]() { initalizeTimers(); });
        return;
    }
    struct Check
    {
        QPointer<QTimer>* timer;
        void (HXAntivirus::*method)();
    };
    const Check checks[] = {
        { &m_avQuarantineCleanTimer, &HXAntivirus::checkAntivirusQurantinedThreats },
        { &m_avScheduledScanTimer, &HXAntivirus::checkAntivirusScheduledScan },
        { &m_avHistoryAutoremoveTimer, &HXAntivirus::checkAntivirusHistoryAutoremoveAndProgress },
    };
    // A timer that already exists is kept, so calling this again never doubles the ticks, but it
    // does run the three checks again. The direct call is needed because a new timer first fires
    // only after a full 40-second interval.
    for (const Check& check : checks) {
        if (!*check.timer)
            *check.timer = makeTimer(check.method);
        (this->*check.method)();
    }
}

QTimer* HXAntivirus::makeTimer(void (HXAntivirus::*check)())
{
    // The module is the timer's parent, so timers not removed by deinitializeTimers are destroyed
    // together with the module.
    auto* timer = new QTimer(this);
    timer->setInterval(kTimerIntervalMs);
    // The schedule's due window is only 25 s longer than the interval: no coarse drift.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, check);
    timer->start();
    return timer;
}

void HXAntivirus::deinitializeTimers()
{
    if (!mainQueue::isMainThread()) {
        mainQueue::async(this, [this]() { deinitializeTimers(); });
        return;
    }
    for (QPointer<QTimer>* timer :
        { &m_avScheduledScanTimer, &m_avQuarantineCleanTimer, &m_avHistoryAutoremoveTimer }) {
        // Deleting a null pointer does nothing, so this may run before initalizeTimers or twice in
        // a row.
        delete timer->data();
        *timer = nullptr;
    }
}

// Deletes the stored copies of threats that have been in quarantine for at least the configured
// number of days. A setting of zero or less turns the removal off.
void HXAntivirus::checkAntivirusQurantinedThreats()
{
    AppStorageManager& storage = AppStorageManager::sharedManager();
    const int days = storage.getAvQuarantineAutoremoveDays();
    if (days <= 0)
        return;
    const qint64 now = m_services.now().toSecsSinceEpoch();
    for (const QVariant& item : storage.qurantinedThreats()) {
        const QVariantMap record = item.toMap();
        // A timestamp in the future counts as age zero. The division below drops part days: with a
        // limit of 7, an age of 604799 seconds gives 6 and the record stays, while 604800 gives 7
        // and it goes.
        const qint64 age = std::max<qint64>(0, now - qint64(record.value(ThreatRecord::TIMESTAMP).toDouble()));
        if (age / 86400 < days)
            continue;
        logMain(hx::LogLevel::Info, hx::format(QStringLiteral(" Remove threat: %@"), record));
        // A failed deletion is logged and the loop goes on with the next record.
        const ThreatFileActions::Outcome done = ThreatFileActions::deleteCopy(record);
        if (!done.ok())
            logMain(hx::LogLevel::Error,
                QStringLiteral("Not removing \"%1\": %2.")
                    .arg(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString(), done.reason));
    }
}

// Serves as the search predicate of checkAntivirusScheduledScan, which stops at the first match,
// so the line is logged at most once per pass. It says that an entry is due, not that its scan has
// started.
bool HXAntivirus::shouldAutoscanAntivirus(const QVariantMap& entry) const
{
    if (!ScheduleEntry::isDue(entry, m_services.now()))
        return false;
    hx::console(QStringLiteral("|StatusVC| startScan: %1").arg(entry.value(ScheduleEntry::kDays).toString()));
    return true;
}

// Handles at most one due entry per pass: it is postponed, left for a later pass, or announced for
// starting.
void HXAntivirus::checkAntivirusScheduledScan()
{
    AppStorageManager& storage = AppStorageManager::sharedManager();
    if (!storage.notFirstRun())
        return;
    QVariantList entries = storage.avScheduledScans();
    if (entries.isEmpty())
        return;

    // A finished scan keeps "DONE" only while its window is open, so that the entry runs again on its next day.
    const QDateTime now = m_services.now();
    // The lifted list is compared with the stored one so that storage is written only when a state
    // really changed. The rest of this pass then works on the lifted copy.
    const QVariantList lifted = ScheduleEntry::withFinishedStatesLifted(entries, now);
    if (lifted != entries) {
        AntivirusScheduleUtils::defaultInstance().liftFinishedScanStates(now);
        entries = lifted;
    }

    // The first due entry in list order wins; others that are due wait for a later pass.
    const auto due = std::find_if(entries.cbegin(), entries.cend(),
        [this](const QVariant& entry) { return shouldAutoscanAntivirus(entry.toMap()); });
    if (due == entries.cend())
        return;
    const QVariantMap entry = due->toMap();
    if (ScheduleEntry::anotherIsRunning(entries, due - entries.cbegin())) {
        const QString id = entry.value(ScheduleEntry::kID).toString();
        // The entry is looked up again by its ID because the list given to the update may differ
        // from the copy read above, which would make the old index point elsewhere. An entry that
        // is gone is passed on as -1.
        storage.updateAvScheduledScans([&id, &now](const QVariantList& current) {
            const auto found = std::find_if(current.cbegin(), current.cend(),
                [&id](const QVariant& item) { return item.toMap().value(ScheduleEntry::kID).toString() == id; });
            return ScheduleEntry::withPostponedEntry(
                current, found == current.cend() ? -1 : found - current.cbegin(), now);
        });
        return;
    }
    // Only into a working engine, and never beside another scan of any kind (a stopped scan lasts until its walk
    // has really ended).
    if (!m_services.avManager->getIsInitialized() || m_services.avManager->isScanning())
        return;
    // The entry is captured by value because the queued job runs after this function's locals are
    // gone.
    mainQueue::async(this,
        [entry]() { NotificationCenter::defaultCenter().post(NotificationNames::NT_AV_START_AUTOSCAN, {}, entry); });
}

void HXAntivirus::checkAntivirusHistoryAutoremoveAndProgress()
{
    // A setting below one day turns off only the removal; unfinished items are still closed below.
    const bool autoremove = AvHistoryItem::loadAutoremoveAfterDays() >= 1;
    const double now = double(m_services.now().toMSecsSinceEpoch()) / 1000.0;
    const std::shared_ptr<AvHistoryItem> running = m_services.avManager->activeScanHistory();
    for (AvHistoryItem item : AvHistoryItem::loadModels()) {
        if (autoremove && item.shouldAutoremove(now)) {
            logMain(
                hx::LogLevel::Info, QStringLiteral("checkAntivirusHistoryAutoremove. remove: %1").arg(item.modelID));
            item.deleteModel();
            item.deleteModelThreats();
            // Skipping the rest matters: saving the item further down would write the deleted
            // entry back.
            continue;
        }
        // The running scan legitimately has unset values, and zeroing them would make it look
        // finished.
        if (running && running->modelID == item.modelID)
            continue;
        // A scan that never finished left its run with the in-progress values: close it with zeros.
        const bool changed = zeroIfUnset(item.risksCleaned) | zeroIfUnset(item.duration) | zeroIfUnset(item.totalRisks);
        // The single | above makes all three calls run, where || would stop at the first change.
        // For example, risksCleaned -1, duration unset and totalRisks 3 become 0, 0 and 3, and the
        // item is saved once. On the next pass nothing changes, so nothing is written.
        if (changed)
            item.saveModel();
    }
}
