#pragma once

#include "engine/library/AvEngineFunctions.h"

#include <QByteArray>

// A wide copy of a UTF-8 text made by the engine's own converter, released with free() when it goes out of scope.
class AvEngineWideText
{
public:
    AvEngineWideText(const AvEngineFunctions& functions, const QByteArray& text);
    ~AvEngineWideText();
    AvEngineWideText(const AvEngineWideText&) = delete;
    AvEngineWideText& operator=(const AvEngineWideText&) = delete;

    // The converter's answer; the engine's internal-error code when there is no converter.
    int result() const { return m_result; }
    bool ok() const { return m_result == 0 && m_text; }
    wchar_t* get() const { return m_text; }

private:
    wchar_t* m_text = nullptr;
    int m_result;
};
