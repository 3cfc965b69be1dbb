#pragma once

#include "scanapi.h"

#include <string>

namespace scanapi {

// Where the engine's own messages and libclamav's go: the caller's log callback, or stderr for warnings and errors.
void setLogSink(SCANAPI_LOG_CALLBACK callback, void* context);
void logMessage(uint32_t level, const std::string& message);

// Routes libclamav's messages into logMessage(); called once before libclamav is used.
void routeClamavMessages();

} // namespace scanapi
