// The scan call of AvManager and the callbacks the engine runs inside it.

#include "engine/bridge/AvEngineInstanceState.h"
#include "engine/library/AvEngineSupport.h"
#include "engine/library/AvEngineWideText.h"

namespace {

// The scan call running on this thread; the engine calls its callbacks synchronously inside it.
struct ScanCall
{
    AvManager* manager;
    AvEngineInstanceKind instance;
    const QByteArray& path;
    const ScanCall* outer;
};
thread_local const ScanCall* t_scanCall = nullptr;

} // namespace

AvEngineScanResult AvManager::scanFile(AvEngineInstanceKind which, const QByteArray& path)
{
    AvEngineLock::Shared lock(m_lock);
    return scanWithInstance(engineInstance(which), path);
}

AvEngineScanResult AvManager::scanWith(int worker, const QByteArray& path)
{
    AvEngineLock::Shared lock(m_lock);
    if (worker > 0 && worker <= int(m_workerInstances.size()))
        return scanWithInstance(*m_workerInstances[size_t(worker - 1)], path);
    if (worker > 0)
        return { AvEngineScanResult::Status::NotReady, SCANAPI_E_NOT_INITIALIZED };
    return scanWithInstance(*m_scanInstance, path);
}

AvEngineScanResult AvManager::scanWithInstance(EngineInstance& instance, const QByteArray& path)
{
    if (!m_isInitialized || instance.handle == nullptr || !m_functions.SCANAPI_scan)
        return { AvEngineScanResult::Status::NotReady, SCANAPI_E_NOT_INITIALIZED };
    std::lock_guard call(instance.callMutex);
    const AvEngineWideText widePath(m_functions, path);
    if (!widePath.ok()) {
        const int code = widePath.result() != SCANAPI_OK ? widePath.result() : SCANAPI_E_CONVERSION;
        return { AvEngineScanResult::Status::ConversionFailed, code };
    }
    // Worker instances report through the scan instance's handlers.
    const ScanCall scanCall { this, instance.kind, path, t_scanCall };
    t_scanCall = &scanCall;
    const int code = m_functions.SCANAPI_scan(instance.handle, widePath.get());
    t_scanCall = scanCall.outer;
    return { AvEngineScanResult::Status::Scanned, code };
}

void AvManager::signalScanInstances(uint32_t signal)
{
    if (m_lock.heldByThisThread())
        return;
    AvEngineLock::Shared lock(m_lock);
    if (!m_functions.SCANAPI_send_signal)
        return;
    // Not under the instances' call mutexes: those are held for the whole scan this is meant to end.
    if (m_scanInstance && m_scanInstance->handle != nullptr)
        m_functions.SCANAPI_send_signal(m_scanInstance->handle, signal);
    for (const auto& worker : m_workerInstances) {
        if (worker->handle != nullptr)
            m_functions.SCANAPI_send_signal(worker->handle, signal);
    }
}

void AvManager::resumeScanInstances(const AvScanSession& session)
{
    signalScanInstances(SCANAPI_SIGNAL_RESUME);
    // A stop that came before the resume (the stop request is set before its signal goes out).
    if (session.stopRequested())
        signalScanInstances(SCANAPI_SIGNAL_STOP);
}

bool AvManager::engineReady() const
{
    AvEngineLock::Shared lock(m_lock);
    return m_isInitialized;
}

bool AvManager::setCallbackHandler(AvEngineInstanceKind which, int callbackId, AvEngineCallbackHandler handler)
{
    // Handlers are read inside scan calls, which hold the lock shared; a callback cannot swap them under a scan.
    if (m_lock.heldByThisThread())
        return false;
    AvEngineLock::Exclusive lock(m_lock);
    engineInstance(which).handlers.insert(callbackId, std::move(handler));
    return true;
}

void AvManager::resetUserData(AvEngineInstanceKind which)
{
    AvEngineLock::Shared lock(m_lock);
    EngineInstance& instance = engineInstance(which);
    std::lock_guard call(instance.callMutex);
    AvEngineUserDataReset(&instance.userData);
}

void AvManager::resetWorkerUserData(int worker)
{
    AvEngineLock::Shared lock(m_lock);
    if (worker == 0 || worker > int(m_workerInstances.size())) {
        if (worker == 0)
            resetUserData(AvEngineInstanceKind::Scan);
        return;
    }
    EngineInstance& instance = *m_workerInstances[size_t(worker - 1)];
    std::lock_guard call(instance.callMutex);
    AvEngineUserDataReset(&instance.userData);
}

int avEngineDispatchCallback(AvEngineInstanceKind instance, int callbackId, const AvEngineCallbackData* data)
{
    const ScanCall* scanCall = t_scanCall;
    // The engine calls back only inside a scan call; anything else is not ours to handle.
    if (!scanCall)
        return 0;
    const AvEngineCallbackHandler& handler = scanCall->manager->engineInstance(instance).handlers.value(callbackId);
    if (!handler)
        return 0;
    return handler(AvEngineCallbackEvent { instance, callbackId, data, scanCall->path });
}

int AvEngineScanReportCallback(AvEngineCallbackData* data)
{
    return avEngineDispatchCallback(AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT, data);
}

int AvEngineAPPathCallback(AvEngineCallbackData* data)
{
    return avEngineDispatchCallback(AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_PATH, data);
}

int AvEngineAPReportCallback(AvEngineCallbackData* data)
{
    return avEngineDispatchCallback(AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_REPORT, data);
}
