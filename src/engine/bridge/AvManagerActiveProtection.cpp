// Active protection of AvManager: switching it on and off. The scanning itself is AvActiveProtection's.

#include "engine/bridge/AvActiveProtection.h"
#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

namespace {

void logActiveProtection(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av.ap"), QStringLiteral("Manager"), hx::LogLevel::Default, text);
}

void postChanged()
{
    NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
}

} // namespace

// While protection is on, the options are only stored and the running event source is left alone.
// While it is off, the idle object is dropped as well, because startActiveProtection() hands over
// options only when it builds a new one.
void AvManager::setActiveProtectionEventOptions(const FileEventSource::Options& options)
{
    std::lock_guard lock(m_activeProtectionMutex);
    m_activeProtectionEventOptions = options;
    if (!m_activeProtection)
        m_activeProtectionState.reset(); // made anew with these options at the next start
}

void AvManager::endActiveProtection()
{
    std::unique_ptr<AvActiveProtection> state;
    {
        // Taking the pointer and clearing the flag in one locked step means that a start or stop
        // which gets the lock next finds protection off and no half-destroyed object.
        std::lock_guard lock(m_activeProtectionMutex);
        state = std::move(m_activeProtectionState);
        m_activeProtection = false;
    }
    // Outside the lock: a worker finishing its file may still ask for it.
    state.reset();
}

bool AvManager::startActiveProtection()
{
    // Held until the method returns, so of two threads starting at once the second finds the flag
    // set and answers false.
    std::lock_guard lock(m_activeProtectionMutex);
    if (m_activeProtection) {
        hx::console(QStringLiteral(
            "|AvManager| Start Active Protection FAILED with error: \"Active Protection already enabled.\"."));
        return false;
    }
    // Without a loaded engine nothing would be scanned: protection stays off, and the dashboard starts it once the
    // engine is loaded.
    if (!getIsInitialized()) {
        hx::console(QStringLiteral(
            "|AvManager| Start Active Protection FAILED with error: \"The scanning engine is not loaded.\"."));
        return false;
    }
    // stopActiveProtection() keeps its object, so a later start reuses it and builds one only when
    // none is held.
    if (!m_activeProtectionState) {
        // A new QObject belongs to the thread that made it, and Qt lets only that thread push it
        // to another, so the move is done here, before start().
        m_activeProtectionState = std::make_unique<AvActiveProtection>(*this, m_activeProtectionEventOptions);
        // Its events are always read on the GUI thread, whichever thread starts it.
        if (auto* app = QCoreApplication::instance())
            m_activeProtectionState->moveToThread(app->thread());
    }
    refreshOwnFiles();
    QString error;
    const bool started = m_activeProtectionState->start(&error);
    if (started)
        hx::console(QStringLiteral("|AvManager| Start Active Protection success."));
    hx::console(QStringLiteral("|AvManager| Start Active Protection result: %1 (%2).")
                    .arg(started ? 1 : 0)
                    .arg(started ? QStringLiteral("YES") : QStringLiteral("NO")));
    // Protection counts as on only when the kernel really watches.
    if (!started) {
        hx::console(QStringLiteral("|AvManager| Start Active Protection FAILED with error: \"%1\".").arg(error));
        return false;
    }
    // Set before the post, so that a handler reading activeProtection() sees the new state. A
    // failed start leaves before this point: flag unchanged, nothing posted, object kept for the
    // next try.
    m_activeProtection = true;
    postChanged();
    return true;
}

bool AvManager::stopActiveProtection()
{
    // Comes before the check, so the stored path is cleared even when protection was already off
    // and the answer is false.
    AppStorageManager::sharedManager().setAntivirusLastIgnoredPath(QString());
    std::lock_guard lock(m_activeProtectionMutex);
    if (!m_activeProtection) {
        hx::console(QStringLiteral(
            "|AvManager| Stop Active Protection FAILED with error: \"Active Protection already disabled.\"."));
        return false;
    }
    hx::console(QStringLiteral("|AvManager| Stop Active Protection..."));
    // The flag alone does not prove that an object exists, since setActiveProtection() can set it
    // without one.
    if (m_activeProtectionState)
        m_activeProtectionState->stop();
    m_activeProtection = false;
    postChanged();
    hx::console(QStringLiteral("|AvManager| Stop Active Protection success."));
    return true;
}

// The answer is true on both paths; only the completion tells whether protection started.
bool AvManager::startActiveProtectionWithCompletion(ActiveProtectionCompletion completion)
{
    logActiveProtection(QStringLiteral("%1.").arg(QLatin1String(Q_FUNC_INFO)));
    if (m_activeProtection) {
        logActiveProtection(QStringLiteral("Start AP: SKIPPED for reason: \"Already enabled.\"."));
        if (completion)
            mainQueue::async([completion] { completion(true, QString()); });
        return true;
    }
    // The task holds a bare pointer to this manager, which must therefore outlive it.
    background::run(
        [this, completion] {
            // Stored before the attempt, so the user's choice stays on even if the start fails,
            // for example while the engine is not initialised.
            AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
            // Checks the flag again under the mutex, so false can also mean that another thread
            // switched protection on in the meantime.
            const bool started = startActiveProtection();
            if (completion)
                mainQueue::async([completion, started] { completion(started, QString()); });
        },
        QThread::HighPriority);
    return true;
}
