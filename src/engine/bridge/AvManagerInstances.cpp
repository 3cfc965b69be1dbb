// Engine instance set-up and engine queries of AvManager.

#include "engine/bridge/AvEngineInstanceState.h"
#include "engine/library/AvEngineLog.h"
#include "engine/library/AvEngineSupport.h"

#include <cstdlib>
#include <cwchar>
#include <string>

using hx::LogLevel;

namespace {

// The options set on each instance after the product number, in this order; names as the report text gives them.
struct EngineOption
{
    uint32_t id;
    const wchar_t* value;
    const char* name;
};
// Values are wide text even where they are numbers, because SCANAPI_set receives each option as
// text. The name column goes into the report line only and never reaches the engine.
constexpr EngineOption engineOptions[] = {
    { SCANAPI_OPTION_FPC, L"0", "FPC" },
    { SCANAPI_OPTION_REPAIR, L"0", "REPAIR" },
    { SCANAPI_OPTION_NOTIFY_REPAIR, L"0", "SCANAPI_OPTION_NOTIFY_REPAIR" },
    { SCANAPI_OPTION_ARCHIVE_SCAN, L"1", "ARCHIVE_SCAN" },
    { SCANAPI_OPTION_ARCHIVE_MAX_REC, L"20", "ARCHIVE_MAX_REC" },
    { SCANAPI_OPTION_ARCHIVE_MAX_RATIO, L"50", "ARCHIVE_MAX_RATIO" },
    { SCANAPI_OPTION_ARCHIVE_MAX_COUNT, L"0", "ARCHIVE_MAX_COUNT" },
    { SCANAPI_OPTION_HEUR_MACRO, L"1", "HEUR_MACRO" },
    { SCANAPI_OPTION_HEUR_LEVEL, L"2", "HEUR_LEVEL" },
    { SCANAPI_OPTION_MIME_SCAN, L"0", "SCANAPI_OPTION_MIME_SCAN" },
    { SCANAPI_OPTION_DETECT_ALLTYPES, L"0", "DETECT_ALLTYPES" },
    { SCANAPI_OPTION_SCAN_TIMEOUTS, L"1200", "SCANAPI_OPTION_SCAN_TIMEOUTS" },
    { SCANAPI_OPTION_SCAN_MODE, L"SMART", "SCANAPI_OPTION_SCAN_MODE" },
    { SCANAPI_OPTION_SCAN_PROGRESS, L"0", "SCANAPI_OPTION_SCAN_PROGRESS" },
};

void logManager(LogLevel level, const QString& text)
{
    avEngineLog(level, AvEngineLogCategory::Manager, text);
}

// One set-up step's log line: the success text, or the failure text with the code.
bool logStep(int code, const QString& success, const QString& failure)
{
    // SCANAPI_OK alone counts as success. The failure text has to carry a %1, which takes the
    // code.
    if (code == SCANAPI_OK)
        logManager(LogLevel::Default, success);
    else
        logManager(LogLevel::Error, failure.arg(code));
    return code == SCANAPI_OK;
}

} // namespace

// Makes no engine call; the handle comes from setUpInstance. Numbers from 1 mark the scan workers
// that prepareScanWorkers adds, while 0 is treated as an instance the manager holds for itself.
AvManager::EngineInstance::EngineInstance(AvEngineInstanceKind which, int workerIndex)
    : kind(which)
    , worker(workerIndex)
{
}

QString AvManager::EngineInstance::label() const
{
    // Tested before the kind, because workers are of kind Scan too and would otherwise share the
    // plain "Instance" label. Worker 2 gives "Instance(worker 2)".
    if (worker > 0)
        return QStringLiteral("Instance(worker %1)").arg(worker);
    return kind == AvEngineInstanceKind::Scan ? QStringLiteral("Instance") : QStringLiteral("Instance(AP)");
}

// One list serves registering and unregistering, so both hand the engine the same pairs of id and
// function. The report callback has to stay last, since setUpInstance keeps the answer to the last
// registration.
std::vector<AvManager::EngineInstance::Registration> AvManager::EngineInstance::registrations() const
{
    if (kind == AvEngineInstanceKind::Scan)
        return { { SCANAPI_CALLBACK_REPORT, &AvEngineScanReportCallback } };
    return { { SCANAPI_CALLBACK_PATH, &AvEngineAPPathCallback },
        { SCANAPI_CALLBACK_REPORT, &AvEngineAPReportCallback } };
}

// Has to run before release(), which clears the handle this needs. A null handle makes it a no-op,
// so it also suits an instance whose creation failed.
void AvManager::EngineInstance::unregisterCallbacks(const AvEngineFunctions& functions)
{
    if (handle == nullptr || !functions.SCANAPI_unregister_callback)
        return;
    for (const Registration& registration : registrations())
        functions.SCANAPI_unregister_callback(handle, registration.callbackId, registration.function);
}

void AvManager::EngineInstance::release(const AvEngineFunctions& functions)
{
    if (handle != nullptr && functions.SCANAPI_release_instance)
        functions.SCANAPI_release_instance(&handle);
    // Cleared even when there was no release function to call, so later checks for a null handle
    // treat the instance as gone.
    handle = nullptr;
}

int AvManager::initializeInstance()
{
    return setUpInstance(*m_scanInstance);
}

int AvManager::initializeInstanceAP()
{
    return setUpInstance(*m_apInstance);
}

// Runs the set-up steps in a fixed order and returns the first code that is not SCANAPI_OK. A
// failure leaves the handle as it is, so the caller has to unregister and release, as
// prepareScanWorkers does.
int AvManager::setUpInstance(EngineInstance& instance)
{
    const QString name = instance.label();
    const QString prefix = QStringLiteral("[init] AvSDK initialize ") + name;
    logManager(LogLevel::Default, QStringLiteral("[init] AvSDK %1 init-begin.").arg(name));

    // The old handle is dropped here without being released, so an instance that still holds one
    // must be released before it is set up again.
    instance.handle = nullptr;
    AvEngineInstanceRecord record {};
    // A folder scan's further workers scan in processes of their own: in one process they would wait on each
    // other's locks and mappings inside libclamav.
    if (instance.worker > 0)
        record.flags = SCANAPI_INSTANCE_OWN_PROCESS;
    int code = m_functions.SCANAPI_create_instance(&record, &instance.handle);
    // A zero handle is no instance, whatever the answer: nothing may be called with it.
    if (code == SCANAPI_OK && instance.handle == nullptr)
        code = SCANAPI_E_INTERNAL;
    if (!logStep(code, prefix + QStringLiteral(": create instance SUCCESS."),
            prefix + QStringLiteral(": create instance FAILED with error: \"%1\".")))
        return code;

    // Has to come before the options, because AvEngineSetOptions writes its report line to the
    // stream inside this user data.
    code = AvEngineUserDataPrepare(&instance.userData, 0);
    const QString prepareFailure = instance.kind == AvEngineInstanceKind::Scan
        ? QStringLiteral(
            "[init] AvSDK initialize instance FAILED with error: \"%1\". cannot prepaire instance user data.")
        : prefix + QStringLiteral(": prepaire User-Data FAILED with error: \"%1\".");
    if (!logStep(code, prefix + QStringLiteral(": prepaire User-Data SUCCESS."), prepareFailure))
        return code;

    const QString setUserDataFailure = prefix + QStringLiteral(": set User-Data FAILED with error: \"%1\".");
    // The engine receives the address of the instance's own member, so the instance must stay
    // where it is. Workers are held through unique_ptr, and a growing vector moves just the
    // pointers.
    code = m_functions.SCANAPI_set_user_data(instance.handle, &instance.userData);
    if (!logStep(code, prefix + QStringLiteral(": set User-Data SUCCESS."), setUserDataFailure))
        return code;

    // The versions are logged for the main scan instance alone, so adding workers does not repeat
    // the lines.
    if (instance.kind == AvEngineInstanceKind::Scan && instance.worker == 0) {
        code = AvEngineLogVersions(instance.handle);
        if (code != SCANAPI_OK) {
            logManager(LogLevel::Error, setUserDataFailure.arg(code));
            return code;
        }
    }

    // The active-protection instance registers its path callback first; only the report callback's answer counts.
    for (const EngineInstance::Registration& registration : instance.registrations())
        code = m_functions.SCANAPI_register_callback(instance.handle, registration.callbackId, registration.function);
    if (!logStep(code, prefix + QStringLiteral(": register callbacks SUCCESS."),
            prefix + QStringLiteral(": register callbacks FAILED with error: \"%1\".")))
        return code;

    code = AvEngineSetOptions(instance.handle, &instance.userData, productNumber);
    logStep(code, prefix + QStringLiteral(": set options SUCCESS."),
        prefix + QStringLiteral(": set options FAILED with error: \"%1\"."));
    return code;
}

// Brings the number of scan instances up to count, the main one included, and returns how many
// there are. With two workers present and a count of 5 it makes workers 3 and 4 and returns 5.
int AvManager::prepareScanWorkers(int count)
{
    // Taking the lock exclusively while this thread already holds it could not succeed. The answer
    // 1 means that only the main scan instance can be used.
    if (m_lock.heldByThisThread())
        return 1;
    AvEngineLock::Exclusive lock(m_lock);
    if (!m_isInitialized)
        return 1;
    while (int(m_workerInstances.size()) + 1 < count) {
        // A worker's number is its place in the vector plus one, and scanWith finds it again at
        // worker - 1. Workers therefore have to be appended in order.
        auto instance = std::make_unique<EngineInstance>(AvEngineInstanceKind::Scan, int(m_workerInstances.size()) + 1);
        if (setUpInstance(*instance) != SCANAPI_OK) {
            // Fewer workers scan the same files; the instance that failed is not used.
            instance->unregisterCallbacks(m_functions);
            instance->release(m_functions);
            break;
        }
        // Appended only after a complete set-up, so scans never pick a half-prepared worker.
        m_workerInstances.push_back(std::move(instance));
    }
    return int(m_workerInstances.size()) + 1;
}

int AvManager::AvEngineLogVersions(SCANAPI_HANDLE handle)
{
    struct VersionQuery
    {
        uint32_t id;
        const char* line;
    };
    static constexpr VersionQuery queries[] = {
        { SCANAPI_QUERY_ENGINE_VERSION, "|AvManager| AVE version: %1" },
        { SCANAPI_QUERY_VDF_VERSION, "|AvManager| VDF version: %1" },
        { SCANAPI_QUERY_VDF_SIGCOUNT, "|AvManager| VDF sigcount: %1" },
    };
    for (const VersionQuery& versionQuery : queries) {
        std::optional<QString> text;
        // A code of SCANAPI_OK can still leave the text empty, when its conversion failed; that
        // case is printed as "(null)" and does not end the set-up.
        const int code = query(handle, versionQuery.id, text);
        if (code != SCANAPI_OK) {
            hx::console(QStringLiteral("|AvManager| === failed: %1\n\n").arg(code));
            return code;
        }
        hx::console(QString::fromLatin1(versionQuery.line).arg(text.value_or(QStringLiteral("(null)"))));
    }
    return SCANAPI_OK;
}

int AvManager::AvEngineSetOptions(SCANAPI_HANDLE handle, AvEngineUserData* userData, uint32_t product)
{
    const std::wstring productText = std::to_wstring(product);
    // The product number goes first and on its own; if it is refused, nothing from the table is
    // set and no report line is begun.
    int code = m_functions.SCANAPI_set(handle, SCANAPI_OPTION_PRODUCT, productText.c_str());
    if (code != SCANAPI_OK)
        return code;
    AvEngineReportPrintf(static_cast<std::ostream*>(userData->report_stream), "|AvManager| Setting AV options: ");
    // The first option the engine refuses ends the table; later options keep the engine's defaults.
    for (const EngineOption& option : engineOptions) {
        code = m_functions.SCANAPI_set(handle, option.id, option.value);
        if (code != SCANAPI_OK)
            return code;
        AvEngineReportPrintf(
            static_cast<std::ostream*>(userData->report_stream), ", %s %ls", option.name, option.value);
    }
    AvEngineReportPrintf(static_cast<std::ostream*>(userData->report_stream), "\n");
    return SCANAPI_OK;
}

// The text is filled only on success; on an error code the caller's value stays untouched.
int AvManager::query(SCANAPI_HANDLE handle, uint32_t queryId, std::optional<QString>& text)
{
    wchar_t buffer[1024 / sizeof(wchar_t)] {};
    // The size is given in bytes, not characters: with a four-byte wchar_t the buffer holds 256
    // characters and the size is 1024.
    uint64_t size = sizeof(buffer);
    const int code = m_functions.SCANAPI_get(handle, queryId, buffer, &size);
    if (code != SCANAPI_OK)
        return code;
    // The engine promises a terminated text; the bridge does not rely on it.
    buffer[std::size(buffer) - 1] = L'\0';
    text = wideToString(buffer);
    return SCANAPI_OK;
}

// Takes the manager's lock first and the instance's call mutex second, the same order as a scan.
// It therefore waits while a scan runs on the main instance.
std::optional<QString> AvManager::queryScanInstance(uint32_t id)
{
    AvEngineLock::Shared lock(m_lock);
    EngineInstance& instance = *m_scanInstance;
    if (instance.handle == nullptr || !m_functions.SCANAPI_get)
        return std::nullopt;
    std::lock_guard call(instance.callMutex);
    std::optional<QString> text;
    // The code is not needed: after a failed query the text is still empty, which callers see as
    // no answer.
    query(instance.handle, id, text);
    return text;
}

std::optional<QString> AvManager::getDefinitionsVersion()
{
    return queryScanInstance(SCANAPI_QUERY_VDF_VERSION);
}

std::optional<quint64> AvManager::getScanSizeLimit()
{
    const std::optional<QString> text = queryScanInstance(SCANAPI_OPTION_ARCHIVE_MAX_SIZE);
    bool ok = false;
    const quint64 bytes = text ? text->toULongLong(&ok) : 0;
    // A missing text, a text that is not a number and a plain "0" all give no limit; "1048576"
    // gives 1048576 bytes.
    return ok && bytes > 0 ? std::optional<quint64>(bytes) : std::nullopt;
}

QString AvManager::getLibraryVersion()
{
    AvEngineLock::Shared lock(m_lock);
    uint32_t version[4] {};
    if (!m_functions.SCANAPI_get_version || m_functions.SCANAPI_get_version(version) != SCANAPI_OK)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(int(version[0]))
        .arg(int(version[1]))
        .arg(int(version[2]))
        .arg(int(version[3]));
}

// Also called from code that already holds the lock shared, such as queryScanInstance and the
// report callback, so it relies on the lock allowing a nested shared hold on one thread.
std::optional<QString> AvManager::wideToString(const wchar_t* text) const
{
    AvEngineLock::Shared lock(m_lock);
    if (!text || !m_functions.STCHARToChar)
        return std::nullopt;
    char* converted = nullptr;
    const int code = m_functions.STCHARToChar(&converted, text);
    std::optional<QString> result;
    if (code == SCANAPI_OK && converted)
        result = QString::fromUtf8(converted);
    // The converter's buffer belongs to this method and is freed on each path after the call;
    // freeing a null pointer does nothing.
    std::free(converted);
    return result;
}
