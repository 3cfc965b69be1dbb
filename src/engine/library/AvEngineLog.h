#pragma once

#include "platform/Log.h"

// The engine bridge's unified-log lines: loading under "Main", everything else under "Manager".
enum class AvEngineLogCategory
{
    Main,
    Manager
};

void avEngineLog(hx::LogLevel level, AvEngineLogCategory category, const QString& text);
