// Scan sessions of AvManager and the one entry that applies new definitions.

#include "engine/bridge/AvManagerSessionState.h"

#include "engine/library/AvEngineLog.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

using hx::LogLevel;

// Doubles the first delay for each failure after the first: with 5000 ms and a maximum of 300000
// ms, one failure gives 5000, three give 20000, and seven reach 320000, cut to 300000. The loop
// ends once the maximum is reached, so a long run of failures cannot overflow the value. The
// caller holds the mutex.
std::chrono::milliseconds AvManager::SessionState::retryDelay() const
{
    std::chrono::milliseconds delay = firstRetry;
    for (int i = 1; i < failures && delay < maximumRetry; ++i)
        delay *= 2;
    return std::min(delay, maximumRetry);
}

AvScanSessionPointer AvManager::beginScanSession()
{
    std::lock_guard lock(m_sessions->mutex);
    if (m_sessions->session)
        return nullptr;
    AvScanSessionPointer session(new AvScanSession(*this));
    // The slot keeps a bare pointer and does not own the session, so the session must clear it
    // through end(), at the latest in its destructor.
    m_sessions->session = session.get();
    return session;
}

void AvManager::endScanSession(const AvScanSession* session)
{
    {
        std::lock_guard lock(m_sessions->mutex);
        // A session that does not hold the slot must not free it for the one that does.
        if (m_sessions->session != session)
            return;
        m_sessions->session = nullptr;
    }
    // Wakes the re-initialisation thread, which may have been waiting for the slot to become
    // empty.
    m_sessions->changed.notify_all();
}

bool AvManager::isScanning() const
{
    std::lock_guard lock(m_sessions->mutex);
    return m_sessions->session != nullptr;
}

// Passing false does nothing: a stop once requested cannot be withdrawn, and the next session
// starts with its own clear flag.
void AvManager::setStopScanning(bool stop)
{
    if (!stop)
        return;
    std::lock_guard lock(m_sessions->mutex);
    if (!m_sessions->session)
        return;
    m_sessions->session->requestStop();
    // Under the session lock, so that the stop cannot reach a scan that starts after this one.
    signalScanInstances(SCANAPI_SIGNAL_STOP);
}

bool AvManager::getStopScanning() const
{
    std::lock_guard lock(m_sessions->mutex);
    return m_sessions->session && m_sessions->session->stopRequested();
}

// Gives back a session that this call alone may run a scan in, or null. Without a session it
// begins one, which fails while another holds the slot; one from another manager or one already
// claimed is refused.
AvScanSessionPointer AvManager::claimSession(AvScanSessionPointer session)
{
    if (!session)
        session = beginScanSession();
    else if (&session->m_owner != this)
        return nullptr;
    return session && session->claim() ? session : nullptr;
}

void AvManager::applyNewDefinitions(ReinitializeCompletion completion)
{
    // Logged before the lock is taken, because isScanning() locks the same non-recursive mutex.
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("AVREINITIALIZE: new definitions to apply%1.")
            .arg(isScanning() ? QStringLiteral(" after the running scan") : QString()));
    {
        std::lock_guard lock(m_sessions->mutex);
        m_sessions->pending = true;
        // New definitions deserve an attempt now, not at the end of a back-off meant for the previous ones.
        m_sessions->retryAt = {};
        if (completion)
            m_sessions->completions.push_back(std::move(completion));
        // The thread is started by the first request and then kept; testing it under the lock
        // stops two callers from both starting one.
        if (!m_sessions->worker.joinable())
            m_sessions->worker = std::thread([this] { runReinitializations(); });
    }
    m_sessions->changed.notify_all();
}

// Both flags are needed: pending is cleared when an attempt begins, and running covers the time
// until its result is in.
bool AvManager::avReinitializeAfterScan() const
{
    std::lock_guard lock(m_sessions->mutex);
    return m_sessions->pending || m_sessions->running;
}

void AvManager::setReinitializeRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds maximum)
{
    std::lock_guard lock(m_sessions->mutex);
    // At least 1 ms, since doubling zero would never grow; the maximum is then kept from falling
    // below the first delay.
    m_sessions->firstRetry = std::max(first, std::chrono::milliseconds(1));
    m_sessions->maximumRetry = std::max(maximum, m_sessions->firstRetry);
}

// The re-initialisation thread: runs whenever one is wanted, no session lasts and no back-off delay is running.
void AvManager::runReinitializations()
{
    SessionState& state = *m_sessions;
    std::unique_lock lock(state.mutex);
    for (;;) {
        const auto ready = [&state] {
            return state.quit || (state.pending && !state.session && SessionState::Clock::now() >= state.retryAt);
        };
        // A timed wait is used only while a back-off is set. An epoch retryAt means no delay, so a
        // plain wait until a request exists and the slot is empty is enough.
        if (state.pending && !state.session && state.retryAt != SessionState::Clock::time_point {})
            state.changed.wait_until(lock, state.retryAt, ready);
        else
            state.changed.wait(lock, [&state] { return state.quit || (state.pending && !state.session); });
        if (state.quit)
            return;
        // The timed wait can run out while a scan holds the slot, and the plain wait does not look
        // at retryAt, so the full condition is tested again before going on.
        if (!ready())
            continue;
        // Cleared before the attempt, so that a request arriving during it sets the flag again and
        // gets an attempt of its own.
        state.pending = false;
        state.running = true;
        std::vector<ReinitializeCompletion> completions;
        // Requests gathered so far share this attempt and its code, even a failure; the retries
        // that follow do not call these completions again.
        completions.swap(state.completions);
        lock.unlock();

        avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager, QStringLiteral("AVREINITIALIZE: do it."));
        const int code = reinitialize();
        for (ReinitializeCompletion& completion : completions)
            mainQueue::async([completion = std::move(completion), code] { completion(code); });

        lock.lock();
        state.running = false;
        if (code == SCANAPI_OK) {
            const bool recovered = state.failures > 0;
            state.failures = 0;
            state.retryAt = {};
            // Released before posting, so that an observer run by the post can call methods that
            // take the session lock.
            lock.unlock();
            if (recovered)
                avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
                    QStringLiteral("AVREINITIALIZE: the engine runs again."));
            NotificationCenter::defaultCenter().post(NotificationNames::kAvEngineReinitialized);
            lock.lock();
            continue;
        }
        // Counted before the delay is worked out, so the first failure waits exactly firstRetry.
        ++state.failures;
        const std::chrono::milliseconds delay = state.retryDelay();
        // A newer request made meanwhile keeps its own (immediate) attempt.
        if (!state.pending)
            state.retryAt = SessionState::Clock::now() + delay;
        // Keeps the request alive: attempts go on until one succeeds or quit is set.
        state.pending = true;
        // Copied under the lock, because the log and the notification below use it after the
        // unlock.
        const int attempt = state.failures;
        lock.unlock();
        // Nothing would be scanned: protection shows off until the engine runs again (the dashboard restarts it).
        if (activeProtection())
            stopActiveProtection();
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("AVREINITIALIZE: FAILED with code %1 (attempt %2); the engine is not running. Next "
                           "attempt in %3 s.")
                .arg(code)
                .arg(attempt)
                .arg(double(delay.count()) / 1000.0));
        NotificationCenter::defaultCenter().post(NotificationNames::kAvEngineReinitializeFailed, {},
            { { QStringLiteral("CODE"), code }, { QStringLiteral("ATTEMPT"), attempt },
                { QStringLiteral("RETRY_IN_SECONDS"), double(delay.count()) / 1000.0 } });
        lock.lock();
    }
}
