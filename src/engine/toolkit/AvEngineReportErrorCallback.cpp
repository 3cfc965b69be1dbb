/*
 * Turns an error report from the engine into text on the report stream and a summary on the log
 * stream. Information and warning flags become lines appended to the text in the user data, of
 * which only the new part is written; error codes are looked up and written without being gathered
 * there. Each handled report, whatever its level, ends with a log entry naming the object.
 */
#include "engine/toolkit/AvEngineReportErrorCallback.h"

#include "engine/library/AvEngineSupport.h"
#include "engine/toolkit/AvEngineTexts.h"

#include <QString>

#include <cstring>
#include <cwchar>
#include <ostream>

namespace {

// The longest object name written into the log.
constexpr size_t kMaxNameLength = 4096;

} // namespace

int32_t AvEngineReportErrorCallback(AvEngineCallbackData* data)
{
    // Both pointers are dereferenced below, so they are checked along with the type.
    if (!data || data->type != SCANAPI_CALLBACK_REPORT_ERROR || !data->user_data || !data->report)
        return 0;
    auto* user = static_cast<AvEngineUserData*>(data->user_data);
    const AvEngineReport& report = *data->report;
    auto* log = static_cast<std::ostream*>(user->log_stream);
    auto* out = static_cast<std::ostream*>(user->report_stream);
    if (user->verbose)
        AvEngineReportPrintf(log, "[AvEngine] CALLBACK_REPORT_ERROR called.\n");

    // The file's lines gather in the user data's text; each report writes only the lines it added.
    const size_t before = strnlen(user->text, sizeof(user->text) - 1);
    // If the text already holds "Info: OLE2 file" and its line break, before is 16, and output
    // starts at offset 16 with the lines added now. When the buffer is full, before points at its
    // terminator and an empty text is written.
    switch (report.level) {
    case SCANAPI_LEVEL_INFO:
        AvEngineInformationText(report.flags, user->text, sizeof(user->text));
        AvEngineReportPrintf(out, "%s", user->text + before);
        break;
    case SCANAPI_LEVEL_WARNING:
        AvEngineWarningText(report.flags, user->text, sizeof(user->text));
        AvEngineReportPrintf(out, "%s", user->text + before);
        AvEngineReportPrintf(log, "[AvEngine] CALLBACK_REPORT_WARNING: %s", user->text + before);
        break;
    case SCANAPI_LEVEL_ERROR: {
        const char* text = AvEngineErrorText(int(report.code));
        AvEngineReportPrintf(out, "%s\n", text);
        AvEngineReportPrintf(log, "[AvEngine] CALLBACK_REPORT_ERROR: %s.\n", text);
        break;
    }
    default:
        break;
    }

    // The object's own path goes first and the callback's path is the fallback; with neither, the
    // name is logged empty. The bounded length keeps a very long or unterminated path from being
    // read past 4096 characters.
    const wchar_t* path = report.object_path ? report.object_path : data->path;
    const QByteArray name
        = path ? QString::fromWCharArray(path, qsizetype(wcsnlen(path, kMaxNameLength))).toUtf8() : QByteArray();
    if (user->verbose)
        AvEngineReportPrintf(log, "[AvEngine] info: CALLBACK_REPORT_ERROR exit\n");
    AvEngineReportPrintf(log, "[AvEngine] CALLBACK_REPORT_ERROR: name '%s'; type '%d'; level '%d'", name.constData(),
        int(report.type), int(report.level));
    return 0;
}
