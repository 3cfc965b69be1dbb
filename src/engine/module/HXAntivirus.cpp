/*
 * Starts up and shuts down the antivirus module. Start-up subscribes to infected-file
 * notifications, tidies what the previous process left on the GUI thread, and starts a chain of
 * six operations: data copy, definitions download and its repeat, engine initialisation and its
 * repeat, then the completion report. Each operation depends on the one before it, so a step has
 * to call completeOperation() on every path. Two atomic flags carry state between steps: whether a
 * download was tried and whether protection still waits for the engine. Functions set in the
 * services replace the matching AvManager calls.
 */
#include "engine/module/HXAntivirus.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/library/AvEngineLog.h"
#include "engine/module/HXAntivirusUpdateProgressProtocol.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXAppProtocol.h"
#include "foundation/HXFormat.h"
#include "foundation/HXNavigation.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QTimer>

#include <stdexcept>

namespace {

void logMain(hx::LogLevel level, const QString& text)
{
    avEngineLog(level, AvEngineLogCategory::Main, text);
}

// Points of interest around the start-up steps, for tracing only.
void signpost(const QString& name, const QString& message)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.antivirus"), QStringLiteral("PointsOfInterest"), hx::LogLevel::Debug,
        name + QStringLiteral(": ") + message);
}

// Null when there is no current application object, so callers check the result before they
// navigate.
HXNavigation* navigation()
{
    HXAppProtocol* app = HXAppProtocol::current();
    return app ? app->navigation() : nullptr;
}

const QString kFirstRun = QStringLiteral("kHXAppFirstRun");

} // namespace

HXAntivirus::HXAntivirus()
    : HXAntivirus(HXAntivirusServices::defaults())
{
}

HXAntivirus::HXAntivirus(HXAntivirusServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

HXAntivirus::~HXAntivirus()
{
    // The observer's handler captures this object, so it is removed before the members go.
    unsubscribeNotifications();
    // Steps that have not started yet never will; a running step finishes on its own.
    for (const HXOperation::Pointer& operation : m_operations)
        operation->cancel();
}

QString HXAntivirus::moduleName() const
{
    return QStringLiteral("Antvirus");
}

bool HXAntivirus::initializeWithParameters(const QVariantMap& parameters, HXModuleCompletionBlock completion)
{
    signpost(QStringLiteral("Module Antivirus"), QStringLiteral("START"));
    // Subscribed before the steps start, so an infected-file notification raised during start-up
    // already has a receiver.
    subscribeNotification();
    // The schedule list is written on the GUI thread only.
    const bool firstRun = parameters.contains(kFirstRun);
    // On the GUI thread the checks finish before the operations start; from another thread they
    // are queued and may run alongside them.
    if (mainQueue::isMainThread())
        startChecks(firstRun);
    else
        mainQueue::async(this, [this, firstRun]() { startChecks(firstRun); });
    // The whole chain is built and linked before the first start(), so no operation can run ahead
    // of its dependency.
    makeOperations(std::move(completion));
    for (const HXOperation::Pointer& operation : m_operations)
        operation->start();
    // True says only that the steps were started; the end of start-up is reported through the
    // completion block.
    return true;
}

void HXAntivirus::startChecks(bool firstRun)
{
    // An entry still marked running belongs to a scan that ended with the previous process.
    if (ScheduleEntry::anotherIsRunning(AppStorageManager::sharedManager().avScheduledScans(), -1))
        AntivirusScheduleUtils::defaultInstance().clearRunningScanStates();
    // The flag is set by the mere presence of the kFirstRun key; its value is not looked at.
    if (firstRun)
        AntivirusScheduleUtils::defaultInstance().scheduleDefaultScanning();
    // Moves a crash left half-done are finished or undone, and copies without a record are listed.
    ThreatFileActions::checkQuarantineAtStartup();
    // A scan that was running when the previous process ended never finished: its run says so.
    AvHistoryItem::removeLeftoverTemporaries();
    // A scan already active in this process is not a leftover, so its identifier is passed along;
    // a null text stands for no active scan.
    const std::shared_ptr<AvHistoryItem> running = m_services.avManager->activeScanHistory();
    AvHistoryItem::markInterruptedRuns(running ? running->modelID : QString());
    initalizeTimers();
}

void HXAntivirus::makeOperations(HXModuleCompletionBlock completion)
{
    // A repeat runs the same step under another name, so each step must cope with work already
    // done: the download skips when definitions are there, and initialisation answers 0 when the
    // engine is ready.
    const auto again = [](const HXOperation::Pointer& operation) {
        HXOperation::Pointer copy = operation->copy();
        copy->setName(QStringLiteral("%1 - AGAIN").arg(operation->name()));
        return copy;
    };
    const HXOperation::Pointer copy = HXOperation::operationNamed(QStringLiteral("Operation Av copy data"),
        [this](const HXOperation::Pointer& operation) { copyData(operation); });
    const HXOperation::Pointer download
        = HXOperation::operationNamed(QStringLiteral("Operation Av Definitions Download"),
            [this](const HXOperation::Pointer& operation) { downloadDefinitions(operation); });
    const HXOperation::Pointer initialization
        = HXOperation::operationNamed(QStringLiteral("Operation Av Initialization"),
            [this](const HXOperation::Pointer& operation) { initializeEngine(operation); });
    // The caller's block is moved into the last operation and the parameter must not be used after
    // this.
    const HXOperation::Pointer done = HXOperation::operationNamed(QStringLiteral("Antivirus Did Initialization"),
        [this, completion = std::move(completion)](
            const HXOperation::Pointer& operation) { finish(operation, completion); });

    // List order is execution order: the loop makes entry 1 wait for entry 0, entry 2 for entry 1,
    // and so on up to the completion report.
    m_operations = { copy, download, again(download), initialization, again(initialization), done };
    for (std::size_t i = 1; i < m_operations.size(); ++i)
        m_operations[i]->addDependency(m_operations[i - 1]);
}

void HXAntivirus::copyData(const HXOperation::Pointer& operation)
{
    logMain(hx::LogLevel::Info, QStringLiteral("\t[Init] antivirus data copy..."));
    signpost(QStringLiteral("Copy"), QStringLiteral("begin"));
    // The log line reads the same for a failed copy; only result code 1 tells the difference.
    m_services.copyAvData([operation](const std::optional<QString>& error) {
        signpost(QStringLiteral("Copy"), QStringLiteral("end"));
        logMain(hx::LogLevel::Default, QStringLiteral("\t[Init] antivirus data copy complete."));
        operation->setResultCode(error ? 1 : 0);
        operation->completeOperation();
    });
}

void HXAntivirus::downloadDefinitions(const HXOperation::Pointer& operation)
{
    logMain(hx::LogLevel::Info, QStringLiteral("\t[Init] antivirus definitions download..."));
    // With definitions present the step ends before it touches protection, the updating flag or
    // the screen.
    if (!m_services.needInitialDefinitionsDownload()) {
        logMain(hx::LogLevel::Default, QStringLiteral("\t[Init] antivirus definitions download skip (already exists)"));
        operation->setResultCode(0);
        operation->completeOperation();
        return;
    }
    // One try per start: the copy of this step and the dashboard's first automatic update do not repeat it at once
    // (an unreachable server would be asked three times within a second); the next try is the periodic one.
    if (m_downloadTried.exchange(true)) {
        logMain(hx::LogLevel::Default,
            QStringLiteral("\t[Init] antivirus definitions download skip (tried at this start)"));
        // The code is 1 because definitions are still needed here, or the check above would have
        // ended the step. This is the path of the repeat after a first try that brought none.
        operation->setResultCode(1);
        operation->completeOperation();
        return;
    }
    signpost(QStringLiteral("Download Definitions"), QStringLiteral("begin"));
    // Protection does not start before the engine is loaded: it is started again once it is (initializeEngine).
    m_protectionAwaitsEngine = !m_services.avManager->getIsInitialized();
    resetActiveProtection();
    AvManager* avManager = m_services.avManager;
    avManager->noteStartupUpdateTried();
    // Cleared again in the completion block below, so the update runner has to call that block on
    // failure too.
    avManager->setAvUpdating(true);

    // Queued before the update starts, so the screen is known when the first progress line arrives.
    auto screen = std::make_shared<QPointer<QObject>>();
    // Navigation belongs on the GUI thread, while this step may run on another one. The shared
    // holder passes the opened screen on to the progress block.
    mainQueue::async(this, [this, screen]() {
        HXError error;
        HXNavigation* navigator = navigation();
        QObject* controller = navigator
            ? navigator->navigateToScreenWithID(ScreenIDs::definitionsDownload, QVariantMap(), this, &error)
            : nullptr;
        *screen = controller;
        if (!controller || !error.message.isEmpty() || error.code != 0)
            logMain(hx::LogLevel::Error,
                QStringLiteral("\t[Init] antivirus definitions download failed to get <UpdaterUI>."));
    });

    logMain(hx::LogLevel::Default,
        QStringLiteral("%1. opDownloadDefinitions. isMainThread = %2")
            .arg(QStringLiteral("-[HXAntivirus initializeWithParameters:andCompletionBlock:]_block_invoke"),
                mainQueue::isMainThread() ? QStringLiteral("YES") : QStringLiteral("NO")));
    const auto progress = [screen](long total, const QString& file, long filePercent) {
        logMain(hx::LogLevel::Default,
            QStringLiteral("\t\t[Init] opDownloadDefinitions progress: %1, %2, %3")
                .arg(QString::number(total), file, QString::number(filePercent)));
        // The pointer is null before the screen opens and after it is destroyed, and the cast
        // gives null for a screen without the progress interface; in those cases progress is only
        // logged.
        if (auto* progress = dynamic_cast<HXAntivirusUpdateProgressProtocol*>(screen->data()))
            progress->onProgressReportedTotalProgress(total, file, filePercent);
    };
    const auto completion = [operation, avManager](bool updated, const std::optional<QString>& error) {
        logMain(hx::LogLevel::Default,
            QStringLiteral("\t[Init] antivirus definitions download complete with error = %1")
                .arg(error.value_or(QStringLiteral("(null)"))));
        signpost(QStringLiteral("Download Definitions"), QStringLiteral("end"));
        // Cleared before completeOperation() lets the next step go on, so engine initialisation
        // does not start with the manager still marked as updating.
        avManager->setAvUpdating(false);
        // The stored date moves only when something was updated. A run with no update and no error
        // leaves it alone and still ends with code 0.
        if (updated)
            AppStorageManager::sharedManager().storeLastAntivirusDefintionsUpdate();
        operation->setResultCode(error ? 1 : 0);
        operation->completeOperation();
    };
    // Both ways get the same two blocks, so a replacement runner reports and finishes just as the
    // manager does.
    if (m_services.runUpdate)
        m_services.runUpdate(progress, completion);
    else
        avManager->runUpdateWithProgressBlock(progress, completion);
}

void HXAntivirus::initializeEngine(const HXOperation::Pointer& operation)
{
    logMain(hx::LogLevel::Info, QStringLiteral("\t[Init] antivirus initialization..."));
    signpost(QStringLiteral("LibraryLoad"), QStringLiteral("begin"));
    AvManager& avManager = *m_services.avManager;
    // Stays true when the library is already loaded, so only a failed loadLibrary() skips the
    // initialisation below.
    bool loaded = true;
    if (avManager.getIsLoaded())
        logMain(hx::LogLevel::Default,
            QStringLiteral("\t[Init] antivirus initialization update = library is already loaded"));
    else
        loaded = avManager.loadLibrary();

    // Starts as failure, so a library that does not load ends the step with 1 without initialize()
    // being called.
    qint64 result = 1;
    if (loaded) {
        if (avManager.getIsInitialized()) {
            logMain(hx::LogLevel::Default,
                QStringLiteral("\t[Init] antivirus initialization update = library is already initialized"));
            result = 0;
        } else {
            result = avManager.initialize();
        }
    }
    // The order of these tests matters. The flag is taken only after success, so if the first try
    // gives 1 and the repeat gives 0, the repeat still finds it set and starts protection. Taking
    // it also clears it, so a later pass does not start protection again, and the stored setting
    // is read now because it may have changed since the download step.
    if (result == 0 && m_protectionAwaitsEngine.exchange(false)
        && AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled() && !avManager.activeProtection())
        avManager.startActiveProtection();
    logMain(hx::LogLevel::Default,
        QStringLiteral("\t[Init] antivirus initialization complete (initialized=%1 configured=%2")
            .arg(loaded ? QStringLiteral("YES") : QStringLiteral("NO"))
            .arg(result));
    signpost(QStringLiteral("LibraryLoad"), QStringLiteral("end"));
    operation->setResultCode(result);
    operation->completeOperation();
}

void HXAntivirus::finish(const HXOperation::Pointer& operation, const HXModuleCompletionBlock& completion)
{
    logMain(hx::LogLevel::Info, QStringLiteral("[Init] Antvirus Did Initialize"));
    signpost(QStringLiteral("Module Antivirus"), QStringLiteral("END"));
    // The operation completes without waiting for this block, so it can be finished before the
    // caller hears of it.
    mainQueue::async(this, [completion]() {
        // Refreshed before the caller's block runs, so that block finds the allowed items up to
        // date.
        AvAllowedItem::getModelsCachedRefresh(true);
        // The block gets an empty map and no error whatever the earlier steps ended with; their
        // outcome stays in their own result codes.
        if (completion)
            completion(QVariantMap(), std::nullopt);
    });
    operation->completeOperation();
}

bool HXAntivirus::deinitializeWithCompletionBLock(HXModuleCompletionBlock)
{
    logMain(hx::LogLevel::Default, QStringLiteral("-[HXAntivirus deinitializeWithCompletionBLock:]"));
    // Notifications and timers go first, so neither sets off work while the engine is being taken
    // down.
    unsubscribeNotifications();
    deinitializeTimers();
    AvManager& avManager = *m_services.avManager;
    if (avManager.getIsInitialized()) {
        // The setting is switched off together with protection; resetActiveProtection() is what
        // stores it as on again.
        AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(false);
        if (m_services.stopActiveProtection)
            m_services.stopActiveProtection();
        else
            avManager.stopActiveProtection();
        // Comes after protection has been stopped, since protection depends on an initialised
        // engine.
        avManager.deinitialize();
    }
    // Outside the condition, so a library that was loaded but never initialised is unloaded as
    // well.
    avManager.unloadLibrary();
    return false;
}

bool HXAntivirus::reinitializeWithCompletionBlock(HXModuleCompletionBlock)
{
    const QString method = QStringLiteral("-[HXAntivirus reinitializeWithCompletionBlock:]");
    hx::console(QStringLiteral("%1 NOT IMPLEMENTED.").arg(method));
    throw std::logic_error("Method not implemented");
}

// Turns protection on whatever the setting was before. The setting is stored first because
// initializeEngine() reads it when protection had to wait for the engine.
void HXAntivirus::resetActiveProtection()
{
    AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
    if (m_services.startActiveProtection)
        m_services.startActiveProtection();
    else
        m_services.avManager->startActiveProtection();
}

void HXAntivirus::subscribeNotification()
{
    // Removing an earlier registration first keeps a single observer when the module is
    // initialised twice; otherwise one threat would be handled twice.
    NotificationCenter::defaultCenter().removeObserver(this, NotificationNames::kAvApFoundInfected);
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::kAvApFoundInfected,
        [this](const Notification& notification) { showAPThreatWindow(notification); });
}

void HXAntivirus::unsubscribeNotifications()
{
    // Without a name this drops every observer registered for this object, not just the
    // infected-file one.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void HXAntivirus::showAPThreatWindow(const Notification& notification)
{
    logMain(hx::LogLevel::Default,
        QStringLiteral("[%1] handle notification: '%2 %3.")
            .arg(QStringLiteral("HXAntivirus"), notification.name, hx::describe(notification.userInfo)));
    HXNavigation* navigator = navigation();
    // Without a navigator the threat is only logged, and the window is not tried again later.
    if (!navigator) {
        logMain(hx::LogLevel::Error, QStringLiteral("[HXAntivirus] no navigator for the threat window."));
        return;
    }
    HXError error;
    // The notification's details travel unchanged to the threat screen under the AvThreat key.
    navigator->navigateToScreenWithID(ScreenIDs::threat,
        { { NavigationKeys::navigateScreenID, ScreenIDs::threat },
            { NavigationKeys::AvThreat, notification.userInfo } },
        this, &error);
}
