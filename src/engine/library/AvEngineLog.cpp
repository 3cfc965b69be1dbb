/*
 * Sends text to hx::log() under one subsystem, with the category turned into its name.
 */
#include "engine/library/AvEngineLog.h"

void avEngineLog(hx::LogLevel level, AvEngineLogCategory category, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"),
        category == AvEngineLogCategory::Main ? QStringLiteral("Main") : QStringLiteral("Manager"), level, text);
}
