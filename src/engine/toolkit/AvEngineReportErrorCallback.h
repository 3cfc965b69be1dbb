#pragma once

#include "scanapi/scanapi.h"

// The engine's error-report callback (SCANAPI_CALLBACK_REPORT_ERROR) for an instance whose user data is an
// AvEngineUserData: by the report's level it writes the information lines, the warning lines or the error text to
// the report stream and a summary to the log stream. Anything but an error report with user data is passed over.
// Always 0.
int32_t AvEngineReportErrorCallback(AvEngineCallbackData* data);
