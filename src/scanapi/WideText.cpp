/*
 * Converts between byte strings and wide strings so that bytes which are not valid UTF-8 are kept.
 * widen() takes one sequence at a time from decodeOne() and escapes a byte that starts none;
 * narrow() turns escapes back into bytes and encodes the rest with appendUtf8(). This is
 * reversible because decodeOne() rejects encoded surrogates, so an escape in widened text can only
 * stand for a raw byte. narrow() stops at the first zero character.
 */
#include "WideText.h"

namespace scanapi {

namespace {

constexpr uint32_t EscapeBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at the start of text and its code point, or 0 when it is not valid.
size_t decodeOne(std::string_view text, uint32_t& codePoint)
{
    // Reads the first byte unchecked, so text must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    // The smallest code point that needs this length. It rejects overlong forms: 0xC0 0xAF would
    // give 0x2F, below 0x80.
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte))
            return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = U+00E9.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

} // namespace

// Does not check its argument; narrow() filters out surrogates and values above 0x10FFFF first.
// U+20AC becomes 0xE2 0x82 0xAC.
void appendUtf8(uint32_t codePoint, std::string& out)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::wstring widen(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        uint32_t codePoint = 0;
        size_t length = decodeOne(bytes, codePoint);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the very next one: 0xC3 0x41
            // becomes U+DCC3 and "A".
            codePoint = EscapeBase + static_cast<unsigned char>(bytes[0]);
            length = 1;
        }
        out += static_cast<wchar_t>(codePoint);
        bytes.remove_prefix(length);
    }
    return out;
}

bool narrow(const wchar_t* text, std::string& bytes)
{
    bytes.clear();
    for (; *text != L'\0'; ++text) {
        const auto codePoint = static_cast<uint32_t>(*text);
        // Must be tested before the surrogate range, which contains these values. ASCII bytes are
        // never escaped, hence the start at 0x80. On false, bytes keeps what was converted so far.
        if (codePoint >= EscapeBase + 0x80 && codePoint <= EscapeBase + 0xFF)
            bytes += static_cast<char>(codePoint - EscapeBase);
        else if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        else
            appendUtf8(codePoint, bytes);
    }
    return true;
}

} // namespace scanapi
