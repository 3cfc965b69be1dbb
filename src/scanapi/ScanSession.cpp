/*
 * Scans one file and tells the application about it through its callbacks, in a fixed order: the
 * path callback, then a report for each distinct threat, then an error report if the scan failed,
 * and last the finished report. run() drives this. scanFile() gets the matches, either from the
 * instance's own process or from libclamav here, and passes each to reportMatch(), which separates
 * limit alerts from threats. The source, limit code, detection count and set of reported names
 * live in the session and are not reset between runs, so a session serves one scan.
 */
#include "ScanSession.h"

#include "ClamavScan.h"
#include "Engine.h"
#include "EngineLog.h"
#include "ThreatName.h"
#include "WideText.h"

namespace scanapi {

namespace {

// The default text also covers codes that have no case here, such as SCANAPI_E_PROCESSING.
const char* errorText(int32_t code)
{
    switch (code) {
    case SCANAPI_E_TIMEOUT:
        return "Scan aborted (timeout reached)";
    case SCANAPI_E_MAX_RECURSION:
        return "Maximum archive recursion reached";
    case SCANAPI_E_MAX_SIZE:
        return "Maximum archive size reached";
    case SCANAPI_E_MAX_COUNT:
        return "Maximum archive number of files in archive reached";
    case SCANAPI_E_FILE_OPEN:
        return "File open error";
    case SCANAPI_E_FILE_READ:
        return "File read error";
    case SCANAPI_E_NO_MEMORY:
        return "Out of memory";
    case SCANAPI_E_INCOMPLETE:
        return "Not all file contents could be scanned";
    case SCANAPI_E_ABORTED:
        return "Scan aborted (requested by user)";
    default:
        return "Error while processing file";
    }
}

} // namespace

ScanSession::ScanSession(const Engine& engine, SCANAPI_HANDLE instance, const ScanSettings& settings, std::wstring path)
    : m_engine(engine)
    , m_instance(instance)
    , m_settings(settings)
    , m_path(std::move(path))
{
}

int32_t ScanSession::run(const std::string& path)
{
    if (m_settings.callbacksEnabled && m_settings.callbacks[SCANAPI_CALLBACK_PATH] != nullptr) {
        // Set before the callback runs and kept from then on, so that every report of this scan
        // carries this source.
        m_source = SCANAPI_SOURCE_PATH_CALLBACK;
        deliver(SCANAPI_CALLBACK_PATH, nullptr);
    }
    std::string reason;
    const int32_t code = scanFile(path, reason);
    AvEngineReport finished {};
    finished.type = SCANAPI_REPORT_FINISHED;
    if (code != SCANAPI_OK) {
        // With a reason the text becomes, for example, "File read error: <reason>". The string has
        // to outlive report(), because the record holds only a pointer into it.
        const std::wstring message = widen(reason.empty() ? errorText(code) : errorText(code) + (": " + reason));
        AvEngineReport failure {};
        failure.type = SCANAPI_REPORT_ERROR;
        failure.level = SCANAPI_LEVEL_ERROR;
        failure.code = static_cast<uint32_t>(code);
        failure.message = message.c_str();
        report(failure);
    }
    report(finished);
    return code;
}

int32_t ScanSession::scanFile(const std::string& path, std::string& reason)
{
    ClamavScanResult result;
    // Opened here, whatever process scans it: a scanning process is handed the file itself, so that a path too long
    // to open at once, or one it could not reach, does not keep the file from being scanned.
    UniqueFd file;
    // A stop is checked before the file is opened, so a stopped instance does not touch it. The
    // last branch scans in this process, both when no scanElsewhere is set and when it returned
    // false.
    if (m_settings.stopped != nullptr && *m_settings.stopped)
        result.code = SCANAPI_E_ABORTED;
    else if (const int32_t opened = openForScan(path, file); opened != SCANAPI_OK)
        result.code = opened;
    else if (!m_settings.scanElsewhere || !m_settings.scanElsewhere(file.get(), path, m_settings.options, result))
        result = scanWithClamav(m_engine, file.get(), path, m_settings.options);
    // Runs whatever the result code is, so matches found before a failure are still reported. It
    // must come before the return, since reportMatch() may set m_limitCode.
    for (const std::string& signatureName : result.matches)
        reportMatch(signatureName);
    reason = result.reason;
    // The scan's own code wins. Otherwise an exceeded limit turns a successful result into an
    // error, for example SCANAPI_E_MAX_COUNT.
    return result.code != SCANAPI_OK ? result.code : m_limitCode;
}

void ScanSession::reportMatch(const std::string& signatureName)
{
    if (const int32_t limit = limitCodeOf(signatureName); limit != SCANAPI_OK) {
        // The first limit met is the one returned; later ones are dropped. Limit alerts are
        // neither counted nor reported as threats.
        if (m_limitCode == SCANAPI_OK)
            m_limitCode = limit;
        return;
    }
    const ThreatName threat = ThreatName::describe(signatureName);
    if (threat.category == "PUA" && !m_settings.reportUnwanted)
        return;
    // The same signature often matches at several layers of one file (a stored zip member, normalised text); the
    // file holds that threat once.
    if (!m_reported.insert(signatureName).second)
        return;
    // Counted even when callbacks are disabled, because only deliver() looks at that setting.
    ++m_detections;
    const std::wstring name = widen(threat.name);
    const std::wstring category = widen(threat.category);
    const std::wstring message = widen(threat.message);
    AvEngineReport detection {};
    detection.type = SCANAPI_REPORT_INFECTED;
    detection.name = name.c_str();
    detection.category = category.c_str();
    detection.message = message.c_str();
    report(detection);
}

void ScanSession::report(AvEngineReport& report)
{
    report.object_kind = SCANAPI_OBJECT_FILE;
    report.source = m_source;
    report.object_path = m_path.c_str();
    deliver(report.type == SCANAPI_REPORT_ERROR ? SCANAPI_CALLBACK_REPORT_ERROR : SCANAPI_CALLBACK_REPORT, &report);
}

// The id indexes the six callback slots directly, so it must be below 6. The callback's return
// value is ignored.
void ScanSession::deliver(uint32_t id, const AvEngineReport* report)
{
    const SCANAPI_CALLBACK callback = m_settings.callbacks[id];
    if (callback == nullptr || !m_settings.callbacksEnabled)
        return;
    AvEngineCallbackData data {};
    data.type = id;
    data.instance = m_instance;
    data.user_data = m_settings.userData;
    data.report = report;
    data.path = m_path.c_str();
    callback(&data);
}

} // namespace scanapi
