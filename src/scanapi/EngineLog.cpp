/*
 * Sends the engine's messages and libclamav's through logMessage() to one process-wide sink.
 * sinkMutex guards the sink but not the callback, which runs on whichever thread logged, possibly
 * on several at once.
 */
#include "EngineLog.h"

#include <clamav.h>

#include <cstdio>
#include <mutex>

namespace scanapi {

namespace {

std::mutex sinkMutex;
SCANAPI_LOG_CALLBACK sinkCallback = nullptr;
void* sinkContext = nullptr;

uint32_t levelOf(enum cl_msg severity)
{
    switch (severity) {
    case CL_MSG_ERROR:
        return SCANAPI_LOG_ERROR;
    case CL_MSG_WARN:
        return SCANAPI_LOG_WARNING;
    default:
        return SCANAPI_LOG_INFO;
    }
}

void clamavMessage(enum cl_msg severity, const char*, const char* message, void*)
{
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    logMessage(levelOf(severity), "libclamav: " + text);
}

} // namespace

void setLogSink(SCANAPI_LOG_CALLBACK callback, void* context)
{
    std::lock_guard lock(sinkMutex);
    sinkCallback = callback;
    sinkContext = context;
}

void logMessage(uint32_t level, const std::string& message)
{
    SCANAPI_LOG_CALLBACK callback = nullptr;
    void* context = nullptr;
    {
        // Both are copied under one lock, so a callback never gets another sink's context. A call
        // under way may still use the old pair after setLogSink() returns, so that context must
        // stay alive until such calls end.
        std::lock_guard lock(sinkMutex);
        callback = sinkCallback;
        context = sinkContext;
    }
    // Called outside the lock so that a callback may itself replace the sink.
    if (callback != nullptr) {
        callback(level, message.c_str(), context);
        return;
    }
    // Without a callback, lower levels are dropped.
    if (level >= SCANAPI_LOG_WARNING)
        std::fprintf(stderr, "libscanapi: %s\n", message.c_str());
}

void routeClamavMessages()
{
    cl_set_clcb_msg(clamavMessage);
}

} // namespace scanapi
