// A scriptable stand-in for the engine library, for unit tests of the bridge. It implements the entries the bridge
// calls, answers what FakeEngine_script() says, records every call and counts calls that break the engine's rules.

#include "FakeEngineControl.h"

#include "scanapi/scanapi.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the plain symbol name and default visibility keeps it exported, so dlsym finds
// it even in a library built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// A handle is the address of one of these inside the fixed array of FakeState. The memory outlives
// a release, so a released handle can still be recognised by its live flag.
struct AvEngineInstance
{
    int number = 0;
    bool live = false;
    void* userData = nullptr;
    // Indexed by callback id, 0 to 7; a null slot means nothing is registered.
    SCANAPI_CALLBACK callbacks[8] {};
    std::atomic<int> scanning { 0 };
};

namespace {

constexpr int maxInstances = 256;

struct FakeState
{
    std::mutex mutex;
    FakeEngineScript script {};
    std::string calls;
    // FakeEngine_calls() hands out this copy, so lines recorded later cannot move the text a test
    // is still reading.
    std::string callsCopy;
    // Create calls are numbered from 1 and the number is the index, so slot 0 stays unused and 1
    // to 255 can be handed out.
    AvEngineInstance instances[maxInstances];
    int created = 0;
    std::atomic<int> scansRunning { 0 };
    std::atomic<uint32_t> violations { 0 };
};

FakeState& state()
{
    static FakeState fake;
    return fake;
}

FakeEngineScript defaultScript()
{
    // The fields not set below stay zero or null. Create calls count from 1, so a zero in
    // createFailsAt or nullHandleAt matches none of them.
    FakeEngineScript script {};
    script.engineVersion = "8.3.1.0";
    script.definitionsVersion = "7";
    script.signatureCount = "12";
    return script;
}

// Keeps the low byte of each character, which is enough for ASCII. A null pointer is written as
// "(null)", so the record tells it from an empty string.
std::string narrow(const STCHAR* text)
{
    if (!text)
        return "(null)";
    std::string result;
    for (; *text; ++text)
        result.push_back(char(*text));
    return result;
}

std::wstring widen(const char* text)
{
    std::wstring result;
    // Null gives an empty string. Without the unsigned step a byte such as 0xE9 would be
    // sign-extended where char is signed. Bytes map one to one; UTF-8 is not decoded.
    for (; text && *text; ++text)
        result.push_back(wchar_t(static_cast<unsigned char>(*text)));
    return result;
}

void record(const std::string& line)
{
    // Scans on several threads record at once. The mutex is not recursive, so a caller must not
    // hold it here.
    std::lock_guard lock(state().mutex);
    state().calls += line + '\n';
}

void violation()
{
    ++state().violations;
}

// A live instance of this fake, else a violation.
AvEngineInstance* live(SCANAPI_HANDLE handle)
{
    FakeState& fake = state();
    // The range test comes before the read of the live flag, so a pointer from outside the array
    // is rejected without being followed.
    if (!handle || handle < fake.instances || handle >= fake.instances + maxInstances || !handle->live) {
        violation();
        return nullptr;
    }
    return handle;
}

// Set-up and tear-down must never run while a scan is inside the engine.
void checkNoScanRunning()
{
    if (state().scansRunning != 0)
        violation();
}

// Runs the callback on the calling thread and answers 0 if none is registered. The data lies on
// this stack frame, so its address is good only until the callback returns.
int32_t call(AvEngineInstance* instance, uint32_t id, const AvEngineReport* report, const STCHAR* path)
{
    if (id >= 8 || !instance->callbacks[id])
        return 0;
    AvEngineCallbackData data {};
    data.type = id;
    data.instance = instance;
    data.user_data = instance->userData;
    data.report = report;
    data.path = path;
    return instance->callbacks[id](&data);
}

} // namespace

FAKE_EXPORT void FakeEngine_reset(void)
{
    FakeState& fake = state();
    std::lock_guard lock(fake.mutex);
    fake.script = defaultScript();
    fake.calls.clear();
    fake.violations = 0;
    fake.created = 0;
    // Handles from before the reset now count as unknown. The other fields are set again when a
    // create call reuses the slot.
    for (AvEngineInstance& instance : fake.instances)
        instance.live = false;
}

FAKE_EXPORT FakeEngineScript* FakeEngine_script(void)
{
    // This is the script itself, not a copy: what a test writes steers the calls that follow. It
    // holds bare string pointers, so the texts must outlive their use.
    return &state().script;
}

FAKE_EXPORT const char* FakeEngine_calls(void)
{
    FakeState& fake = state();
    std::lock_guard lock(fake.mutex);
    fake.callsCopy = fake.calls;
    return fake.callsCopy.c_str();
}

FAKE_EXPORT uint32_t FakeEngine_violations(void)
{
    return state().violations;
}

int32_t SCANAPI_initialize(const AvEngineInitRecord* record)
{
    // The parameter hides the function record(), hence the leading colons on the next call. The
    // line is recorded before the scripted answer, so a failed initialisation shows too.
    checkNoScanRunning();
    ::record("SCANAPI_initialize " + std::to_string(record->version_major) + ' ' + std::to_string(record->version_minor)
        + ' ' + std::to_string(record->product) + ' ' + std::to_string(record->reserved) + ' '
        + narrow(record->engine_dir) + ' ' + narrow(record->vdf_dir) + ' ' + narrow(record->temp_dir) + ' '
        + narrow(record->key_file));
    return state().script.initializeResult;
}

int32_t SCANAPI_uninitialize(void)
{
    checkNoScanRunning();
    record("SCANAPI_uninitialize");
    return SCANAPI_OK;
}

int32_t SCANAPI_create_instance(const AvEngineInstanceRecord* instanceRecord, SCANAPI_HANDLE* handle)
{
    checkNoScanRunning();
    static const AvEngineInstanceRecord zero {};
    // Works on a copy so the caller's record stays unchanged. With the own-process flag cleared
    // the rest must be all zero; another flag or a filled field is a violation.
    AvEngineInstanceRecord unflagged = instanceRecord ? *instanceRecord : zero;
    unflagged.flags &= ~uint32_t(SCANAPI_INSTANCE_OWN_PROCESS);
    if (!instanceRecord || std::memcmp(&unflagged, &zero, sizeof(zero)) != 0 || !handle)
        violation();
    FakeState& fake = state();
    // A failed call uses up its number too: with createFailsAt 1, the second call makes instance
    // 2.
    const uint32_t callNumber = uint32_t(++fake.created);
    record("SCANAPI_create_instance " + std::to_string(callNumber));
    if (callNumber == fake.script.createFailsAt)
        return fake.script.createInstanceResult;
    // Call 256 and later ones find no slot and get the same answer as the scripted null handle:
    // success without an instance.
    if (callNumber == fake.script.nullHandleAt || callNumber >= maxInstances) {
        *handle = nullptr;
        return SCANAPI_OK;
    }
    AvEngineInstance& instance = fake.instances[callNumber];
    instance.number = int(callNumber);
    instance.live = true;
    instance.userData = nullptr;
    std::memset(instance.callbacks, 0, sizeof(instance.callbacks));
    *handle = &instance;
    return SCANAPI_OK;
}

int32_t SCANAPI_release_instance(SCANAPI_HANDLE* handle)
{
    checkNoScanRunning();
    // A null pointer to the handle is only refused, while a bad handle behind it also counts as a
    // violation in live().
    AvEngineInstance* instance = handle ? live(*handle) : nullptr;
    if (!instance)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_release_instance " + std::to_string(instance->number));
    // The slot is not handed out again before a reset, so a copy of this handle that is used later
    // is caught.
    instance->live = false;
    *handle = nullptr;
    return SCANAPI_OK;
}

int32_t SCANAPI_get_version(uint32_t version[4])
{
    version[0] = 8;
    version[1] = 3;
    version[2] = 1;
    version[3] = 0;
    return SCANAPI_OK;
}

int32_t SCANAPI_set_user_data(SCANAPI_HANDLE handle, void* userData)
{
    AvEngineInstance* instance = live(handle);
    if (!instance)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_set_user_data " + std::to_string(instance->number));
    // The pointer is stored even when the script answers with a failure.
    instance->userData = userData;
    return state().script.setUserDataResult;
}

int32_t SCANAPI_register_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback)
{
    AvEngineInstance* instance = live(handle);
    if (!instance || id >= 8 || !callback)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_register_callback " + std::to_string(instance->number) + ' ' + std::to_string(id));
    const FakeEngineScript& script = state().script;
    // The result is tested first because a registerFailsId of 0 is also a usable callback id. On
    // the scripted failure the slot stays as it was.
    if (script.registerResult != SCANAPI_OK && id == script.registerFailsId)
        return script.registerResult;
    instance->callbacks[id] = callback;
    return SCANAPI_OK;
}

int32_t SCANAPI_unregister_callback(SCANAPI_HANDLE handle, uint32_t id, SCANAPI_CALLBACK callback)
{
    AvEngineInstance* instance = live(handle);
    if (!instance || id >= 8)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_unregister_callback " + std::to_string(instance->number) + ' ' + std::to_string(id));
    // A different function leaves the slot alone, and the answer is still success.
    if (instance->callbacks[id] == callback)
        instance->callbacks[id] = nullptr;
    return SCANAPI_OK;
}

int32_t SCANAPI_set(SCANAPI_HANDLE handle, uint32_t option, const STCHAR* value)
{
    AvEngineInstance* instance = live(handle);
    if (!instance || !value)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_set " + std::to_string(instance->number) + ' ' + std::to_string(option) + ' ' + narrow(value));
    const FakeEngineScript& script = state().script;
    return option == script.failingOption ? script.failingOptionResult : SCANAPI_OK;
}

int32_t SCANAPI_get(SCANAPI_HANDLE handle, uint32_t id, void* buffer, uint64_t* size)
{
    AvEngineInstance* instance = live(handle);
    if (!instance || !buffer || !size)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_get " + std::to_string(instance->number) + ' ' + std::to_string(id) + ' ' + std::to_string(*size));
    const FakeEngineScript& script = state().script;
    if (id == script.failingQuery)
        return script.failingQueryResult;
    // A null text in the script ends as an unsupported query, just like an id that is not listed.
    const char* answer = id == SCANAPI_QUERY_ENGINE_VERSION ? script.engineVersion
        : id == SCANAPI_QUERY_VDF_VERSION                   ? script.definitionsVersion
        : id == SCANAPI_QUERY_VDF_SIGCOUNT                  ? script.signatureCount
                                                            : nullptr;
    if (!answer)
        return SCANAPI_E_UNSUPPORTED_OPTION;
    const std::wstring text = widen(answer);
    // Sizes are in bytes with the terminator: "12" needs three characters, 12 bytes where STCHAR
    // takes four. If the buffer is smaller, nothing is copied and the caller learns the size to
    // retry with.
    const uint64_t needed = (text.size() + 1) * sizeof(STCHAR);
    if (needed > *size) {
        *size = needed;
        return SCANAPI_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return SCANAPI_OK;
}

int32_t SCANAPI_scan(SCANAPI_HANDLE handle, const STCHAR* path)
{
    AvEngineInstance* instance = live(handle);
    if (!instance || !path)
        return SCANAPI_E_INVALID_PARAMETER;
    record("SCANAPI_scan " + std::to_string(instance->number) + ' ' + narrow(path));
    // fetch_add answers the count before it, so a second scan on the same instance sees 1 and is a
    // violation; it still runs.
    if (instance->scanning.fetch_add(1) != 0)
        violation();
    // Until the matching decrement, set-up or tear-down on another thread, or from inside a
    // callback, counts as a violation.
    ++state().scansRunning;

    // A copy, so changing the script during the scan does not alter this scan's detections or
    // result.
    const FakeEngineScript script = state().script;
    const bool announced = instance->callbacks[SCANAPI_CALLBACK_PATH] != nullptr;
    call(instance, SCANAPI_CALLBACK_PATH, nullptr, path);
    // The second bound keeps to the four array entries: a detectionCount of 6 gives four reports.
    for (uint32_t i = 0; i < script.detectionCount && i < 4; ++i) {
        const FakeEngineDetection& detection = script.detections[i];
        // The report only points into these strings, so they must live until call() returns.
        const std::wstring name = widen(detection.name);
        const std::wstring category = widen(detection.category);
        const std::wstring message = widen(detection.message);
        AvEngineReport report {};
        report.object_kind = SCANAPI_OBJECT_FILE;
        report.type = SCANAPI_REPORT_INFECTED;
        report.source = announced ? SCANAPI_SOURCE_PATH_CALLBACK : SCANAPI_SOURCE_SCAN;
        // widen() turns null into an empty string, so null is passed on separately to keep a
        // missing name distinct from an empty one.
        report.name = detection.name ? name.c_str() : nullptr;
        report.category = detection.category ? category.c_str() : nullptr;
        report.message = detection.message ? message.c_str() : nullptr;
        report.object_path = path;
        call(instance, SCANAPI_CALLBACK_REPORT, &report, path);
    }
    // The delay falls while both counters are raised, which gives a test time to act during a
    // running scan.
    if (script.scanDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(script.scanDelayMs));
    AvEngineReport finished {};
    finished.object_kind = SCANAPI_OBJECT_FILE;
    finished.type = SCANAPI_REPORT_FINISHED;
    finished.source = SCANAPI_SOURCE_SCAN;
    finished.object_path = path;
    call(instance, SCANAPI_CALLBACK_REPORT, &finished, path);

    --state().scansRunning;
    instance->scanning.fetch_sub(1);
    return script.scanResult;
}

#ifndef FAKE_ENGINE_WITHOUT_CONVERTER
// Left out of the library when FAKE_ENGINE_WITHOUT_CONVERTER is defined; STCHARToChar stays. The
// result is a malloc block that passes to the caller.
int32_t CharToSTCHAR(STCHAR** out, const char* text)
{
    if (!out || !text)
        return SCANAPI_E_INVALID_PARAMETER;
    const char* unconvertible = state().script.unconvertible;
    if (unconvertible && std::strcmp(unconvertible, text) == 0)
        return SCANAPI_E_CONVERSION;
    const std::wstring wide = widen(text);
    *out = static_cast<STCHAR*>(std::malloc((wide.size() + 1) * sizeof(STCHAR)));
    std::memcpy(*out, wide.c_str(), (wide.size() + 1) * sizeof(STCHAR));
    return SCANAPI_OK;
}
#endif

int32_t STCHARToChar(char** out, const STCHAR* text)
{
    if (!out || !text)
        return SCANAPI_E_INVALID_PARAMETER;
    const std::string narrowed = narrow(text);
    *out = static_cast<char*>(std::malloc(narrowed.size() + 1));
    std::memcpy(*out, narrowed.c_str(), narrowed.size() + 1);
    return SCANAPI_OK;
}
