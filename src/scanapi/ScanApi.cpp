// The exported SCANAPI entries: argument checks, the process-wide engine and the table of live instances.
#include "scanapi.h"
#include "AvEngineInstance.h"
#include "Engine.h"
#include "EngineLog.h"
#include "WideText.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

using scanapi::Engine;

namespace {

// Guards currentEngine and scanServer. It is never held together with instancesMutex, so the two
// have no locking order to keep.
std::mutex engineMutex;
// Null means not initialized. Each new instance is handed a shared_ptr of its own, so
// SCANAPI_uninitialize drops only this reference.
std::shared_ptr<Engine> currentEngine;

// The scan server program for instances that scan in a process of their own (SCANAPI_GLOBAL_SCAN_SERVER).
std::string scanServer;

// Guards the table, not the instances in it: it is released before a call goes on to the instance,
// so a long scan does not hold up calls on other handles.
std::mutex instancesMutex;
// The key is the instance's address, which is also the handle given out. Handles from callers are
// looked up here and never dereferenced, so a null or unknown one is simply not found.
std::map<SCANAPI_HANDLE, std::shared_ptr<AvEngineInstance>> instances;

// No exception leaves the library: each entry runs its body through this.
template <typename Body> int32_t guarded(Body&& body) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would terminate the
    // application.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return SCANAPI_E_NO_MEMORY;
    } catch (...) {
        return SCANAPI_E_INTERNAL;
    }
}

// The instance behind a handle, kept alive for the call even if another thread releases it meanwhile.
std::shared_ptr<AvEngineInstance> instanceOf(SCANAPI_HANDLE handle)
{
    std::lock_guard lock(instancesMutex);
    const auto found = instances.find(handle);
    // The shared_ptr is copied while the lock is still held; a release on another thread can then
    // only remove the table's own reference.
    return found != instances.end() ? found->second : nullptr;
}

// Sizes are in bytes and include the terminator: with a four-byte STCHAR, "abc" needs (3 + 1) * 4
// = 16. If the buffer is smaller, nothing is copied and *size tells the caller what to allocate
// before asking again. On success *size stays as the caller passed it.
int32_t copyOut(const std::wstring& value, void* buffer, uint64_t* size)
{
    const uint64_t needed = (value.size() + 1) * sizeof(STCHAR);
    if (*size < needed) {
        *size = needed;
        return SCANAPI_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, value.c_str(), needed);
    return SCANAPI_OK;
}

// Zero but for the flags it knows.
bool isValid(const AvEngineInstanceRecord& record)
{
    // Clears the known flag in a copy and compares the rest with zero, so an unknown flag or any
    // other field that is set gets the record refused. A new flag must be cleared here too, or
    // records using it are rejected.
    AvEngineInstanceRecord rest = record;
    rest.flags &= ~uint32_t(SCANAPI_INSTANCE_OWN_PROCESS);
    static const AvEngineInstanceRecord zero {};
    return std::memcmp(&rest, &zero, sizeof(rest)) == 0;
}

} // namespace

extern "C" {

int32_t SCANAPI_set_log_callback(SCANAPI_LOG_CALLBACK callback, void* context)
{
    return guarded([&]() -> int32_t {
        // Needs neither an engine nor an instance, so a callback can be set before
        // SCANAPI_initialize.
        scanapi::setLogSink(callback, context);
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_initialize(const AvEngineInitRecord* record)
{
    return guarded([&]() -> int32_t {
        if (record == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        // Held during the whole load: of two threads initializing at once, the second waits and
        // then finds the engine of the first. Creating an instance waits as well.
        std::lock_guard lock(engineMutex);
        if (currentEngine)
            return SCANAPI_E_ALREADY_INITIALIZED;
        return Engine::load(*record, currentEngine);
    });
}

int32_t SCANAPI_uninitialize(void)
{
    return guarded([&]() -> int32_t {
        std::shared_ptr<Engine> released;
        {
            // The swap only moves the reference out under the lock. It is dropped when released
            // goes out of scope, after the mutex is free, so tearing down an engine blocks nobody
            // here. Without an engine this does nothing and still returns SCANAPI_OK.
            std::lock_guard lock(engineMutex);
            released.swap(currentEngine);
        }
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_create_instance(const AvEngineInstanceRecord* record, SCANAPI_HANDLE* handle)
{
    return guarded([&]() -> int32_t {
        if (record == nullptr || handle == nullptr || !isValid(*record))
            return SCANAPI_E_INVALID_PARAMETER;
        std::shared_ptr<Engine> engine;
        std::string server;
        {
            // Engine and server path are read under one lock and copied, so later changes to
            // either global do not affect the instance being built.
            std::lock_guard lock(engineMutex);
            engine = currentEngine;
            if (record->flags & SCANAPI_INSTANCE_OWN_PROCESS)
                server = scanServer;
        }
        if (!engine)
            return SCANAPI_E_NOT_INITIALIZED;
        auto instance = std::make_shared<AvEngineInstance>(std::move(engine), std::move(server));
        std::lock_guard lock(instancesMutex);
        // The table's reference keeps the instance alive after this function returns. The handle
        // is written only after the insertion succeeded, so a failed call leaves the caller's
        // variable untouched.
        instances.emplace(instance.get(), instance);
        *handle = instance.get();
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_release_instance(SCANAPI_HANDLE* handle)
{
    return guarded([&]() -> int32_t {
        if (handle == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        std::shared_ptr<AvEngineInstance> released;
        {
            std::lock_guard lock(instancesMutex);
            // Releasing through the same variable twice is harmless to the table: the first call
            // sets it to null, and null is never a key, so the second gets
            // SCANAPI_E_INVALID_PARAMETER.
            const auto found = instances.find(*handle);
            if (found == instances.end())
                return SCANAPI_E_INVALID_PARAMETER;
            // Moved out before the erase so that the instance is destroyed after the lock is
            // released. If another thread is still inside a call on it, the destruction happens
            // when that call lets go of its reference.
            released = std::move(found->second);
            instances.erase(found);
        }
        *handle = nullptr;
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_get_version(uint32_t version[4])
{
    return guarded([&]() -> int32_t {
        if (version == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        // Major, minor and patch fill the first three places; the fourth is always 0.
        const uint32_t parts[4] = { HX_SCANAPI_VERSION_MAJOR, HX_SCANAPI_VERSION_MINOR, HX_SCANAPI_VERSION_PATCH, 0 };
        std::memcpy(version, parts, sizeof(parts));
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_set_user_data(SCANAPI_HANDLE handle, void* user_data)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        if (!instance)
            return SCANAPI_E_INVALID_PARAMETER;
        instance->setUserData(user_data);
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_get_user_data(SCANAPI_HANDLE handle, void** user_data)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        if (!instance || user_data == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        *user_data = instance->userData();
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_is_running(SCANAPI_HANDLE handle)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        // An unknown handle reads as not running here; SCANAPI_is_running_ex reports it as an
        // error instead.
        return instance && instance->isRunning() ? 1 : 0;
    });
}

int32_t SCANAPI_is_running_ex(SCANAPI_HANDLE handle, uint32_t* running)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        if (!instance || running == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        *running = instance->isRunning() ? 1 : 0;
        return SCANAPI_OK;
    });
}

int32_t SCANAPI_register_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        return instance ? instance->registerCallback(id, callback) : SCANAPI_E_INVALID_PARAMETER;
    });
}

int32_t SCANAPI_unregister_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        return instance ? instance->unregisterCallback(id, callback) : SCANAPI_E_INVALID_PARAMETER;
    });
}

int32_t SCANAPI_scan(SCANAPI_HANDLE handle, const STCHAR* path)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        // Passes no counter, so the return code is all this call itself hands back;
        // SCANAPI_simple_scan passes one.
        return instance ? instance->scan(path, true, nullptr) : SCANAPI_E_INVALID_PARAMETER;
    });
}

int32_t SCANAPI_simple_scan(SCANAPI_HANDLE handle, const STCHAR* path, uint32_t* detections)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        // Checked before the counter is set to 0, which happens ahead of the scan so that it is
        // defined even when the scan returns early.
        if (!instance || detections == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        *detections = 0;
        return instance->scan(path, false, detections);
    });
}

int32_t SCANAPI_set(SCANAPI_HANDLE handle, uint32_t option, const STCHAR* value)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        return instance ? instance->setOption(option, value) : SCANAPI_E_INVALID_PARAMETER;
    });
}

int32_t SCANAPI_get(SCANAPI_HANDLE handle, uint32_t id, void* buffer, uint64_t* size)
{
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        if (!instance || buffer == nullptr || size == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        std::wstring value;
        // When the instance refuses the id, its code is returned and neither the buffer nor *size
        // is touched.
        if (const int32_t code = instance->get(id, value); code != SCANAPI_OK)
            return code;
        return copyOut(value, buffer, size);
    });
}

int32_t CharToSTCHAR(STCHAR** out, const char* text)
{
    return guarded([&]() -> int32_t {
        if (out == nullptr || text == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        const std::wstring wide = scanapi::widen(text);
        // Comes from malloc because it is handed over to the caller, who releases it with free().
        // *out was set to null first, so it stays null if anything fails from here on.
        auto* copy = static_cast<STCHAR*>(std::malloc((wide.size() + 1) * sizeof(STCHAR)));
        if (copy == nullptr)
            return SCANAPI_E_NO_MEMORY;
        std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(STCHAR));
        *out = copy;
        return SCANAPI_OK;
    });
}

int32_t STCHARToChar(char** out, const STCHAR* text)
{
    return guarded([&]() -> int32_t {
        if (out == nullptr || text == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        std::string bytes;
        // A text that cannot be converted yields no partial result: *out is already null.
        if (!scanapi::narrow(text, bytes))
            return SCANAPI_E_CONVERSION;
        char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (copy == nullptr)
            return SCANAPI_E_NO_MEMORY;
        std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
        *out = copy;
        return SCANAPI_OK;
    });
}

int32_t STCHARToChar_t(char* buffer, uint64_t size, const STCHAR* text)
{
    return guarded([&]() -> int32_t {
        if (buffer == nullptr || text == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        std::string bytes;
        if (!scanapi::narrow(text, bytes))
            return SCANAPI_E_CONVERSION;
        // The terminator counts: "abc" fits a buffer of 4 but not one of 3. A buffer too small is
        // left unwritten, and unlike SCANAPI_get the needed size is not reported.
        if (bytes.size() + 1 > size)
            return SCANAPI_E_BUFFER_TOO_SMALL;
        std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
        return SCANAPI_OK;
    });
}

// Cloud lookups, on-access scanning, file operation hooks and engine reloading in place are not offered: the
// application uses none of them.
int32_t SCANAPI_APC_initialize(const void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_APC_uninitialize(void)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_APC_get_version(STCHAR*, uint64_t*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_get_dynamic_detect(SCANAPI_HANDLE, void*, uint64_t*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_send_signal(SCANAPI_HANDLE handle, uint32_t signal)
{
    // Unlike its neighbours this entry is supported and passes the signal to the instance.
    return guarded([&]() -> int32_t {
        const auto instance = instanceOf(handle);
        return instance ? instance->signal(signal) : SCANAPI_E_INVALID_PARAMETER;
    });
}
int32_t SCANAPI_set_fops(SCANAPI_HANDLE, const void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_get_fops(SCANAPI_HANDLE, void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
// To change engines, call SCANAPI_uninitialize and then SCANAPI_initialize; only instances created
// afterwards are given the new one.
int32_t SCANAPI_reload_engine(const AvEngineInitRecord*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_engine_versions_get(void*, uint64_t*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_reload_engine_ex(const AvEngineInitRecord*, uint32_t)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_extract_malware_names(const STCHAR*, void*, uint64_t*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_engine_modules_get(void*, uint64_t*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_global_set(uint32_t option, const STCHAR* value)
{
    return guarded([&]() -> int32_t {
        // The option is checked before the value, so an unknown option is reported as such even
        // with a null value.
        if (option != SCANAPI_GLOBAL_SCAN_SERVER)
            return SCANAPI_E_UNSUPPORTED_OPTION;
        std::string program;
        if (value == nullptr)
            return SCANAPI_E_INVALID_PARAMETER;
        if (!scanapi::narrow(value, program))
            return SCANAPI_E_CONVERSION;
        // "/opt/server" is accepted and "opt/server" refused. An empty path passes too and
        // replaces the one stored before.
        if (!program.empty() && program.front() != '/')
            return SCANAPI_E_NOT_ABSOLUTE;
        std::lock_guard lock(engineMutex);
        // Applies to instances created from now on; existing ones were given their own copy of the
        // path.
        scanServer = std::move(program);
        return SCANAPI_OK;
    });
}
int32_t SCANAPI_OA_initialize(const void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_OA_uninitialize(void)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_OA_create_instances(const void*, uint32_t)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_OA_start_scan(const void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}
int32_t SCANAPI_OA_stop_scan(const void*)
{
    return SCANAPI_E_UNSUPPORTED_FEATURE;
}

} // extern "C"
