#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scanapi {

// File names are bytes; the interface speaks wide strings. Bytes that are not part of valid UTF-8 become
// U+DC00 + byte so that every byte string survives the round trip unchanged.
std::wstring widen(std::string_view bytes);

// The reverse of widen(). False for a code point that neither UTF-8 nor an escaped byte can express.
bool narrow(const wchar_t* text, std::string& bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void appendUtf8(uint32_t codePoint, std::string& out);

} // namespace scanapi
