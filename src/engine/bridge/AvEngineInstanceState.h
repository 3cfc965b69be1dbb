#pragma once

// Bridge-internal: what the bridge keeps for each engine instance.

#include "engine/bridge/AvManager.h"

#include <QHash>

#include <mutex>

// The functions the bridge registers with the engine; each hands its call to the handler set for it.
int AvEngineScanReportCallback(AvEngineCallbackData* data);
int AvEngineAPPathCallback(AvEngineCallbackData* data);
int AvEngineAPReportCallback(AvEngineCallbackData* data);
int avEngineDispatchCallback(AvEngineInstanceKind instance, int callbackId, const AvEngineCallbackData* data);

struct AvManager::EngineInstance
{
    struct Registration
    {
        int callbackId;
        SCANAPI_CALLBACK function;
    };

    // worker: 0 for the two instances of the engine, from 1 for the further scan instances of the scan workers.
    explicit EngineInstance(AvEngineInstanceKind which, int worker = 0);

    // The log texts name the instance: "Instance", "Instance(AP)" or "Instance(worker N)".
    QString label() const;
    // The callbacks registered at set-up, in registration order.
    std::vector<Registration> registrations() const;
    void unregisterCallbacks(const AvEngineFunctions& functions);
    void release(const AvEngineFunctions& functions);

    const AvEngineInstanceKind kind;
    const int worker;
    SCANAPI_HANDLE handle = nullptr;
    AvEngineUserData userData {};
    // One call at a time per instance; recursive so an engine callback may use the instance it runs in.
    std::recursive_mutex callMutex;
    QHash<int, AvEngineCallbackHandler> handlers;
};
