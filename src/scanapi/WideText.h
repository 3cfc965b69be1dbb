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

std::wstring widenNumber(uint64_t value);

} // namespace scanapi
