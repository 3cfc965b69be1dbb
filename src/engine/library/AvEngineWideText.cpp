/*
 * Converts while m_result is initialised, which needs m_text declared before it, or the null
 * default would overwrite the converter's pointer.
 */
#include "engine/library/AvEngineWideText.h"

#include <cstdlib>

AvEngineWideText::AvEngineWideText(const AvEngineFunctions& functions, const QByteArray& text)
    : m_result(functions.CharToSTCHAR ? functions.CharToSTCHAR(&m_text, text.constData()) : SCANAPI_E_INTERNAL)
{
}

AvEngineWideText::~AvEngineWideText()
{
    std::free(m_text);
}
