/*
 * Parses strict JSON by recursive descent into a tree of JsonValue. One cursor, m_pos, moves
 * through the text: each parse function starts at its own first character, leaves the cursor just
 * behind what it took and returns false on a syntax error. A false travels up through all callers
 * to document(), which then drops the half-built tree and returns nullopt. Strings are copied, so
 * the text need only live as long as the call.
 */
#include "JsonValue.h"

#include "WideText.h"

#include <cctype>

namespace scanapi {

namespace {

// Bounds the recursion, and so the stack, that nested input can cause. The root has depth 0, so 33
// nested arrays are accepted and a 34th is refused.
constexpr int MaximumDepth = 32;

class Parser
{
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<JsonValue> document()
    {
        JsonValue value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipSpace();
        // Anything but white space behind the root value is an error, as in "{} 1".
        if (m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size()
            && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // Leaves the cursor alone on a mismatch, so callers can try one word after another. Near the
    // end of the text substr() gives a shorter piece, which then does not match.
    bool consume(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool parseValue(JsonValue& value, int depth)
    {
        skipSpace();
        if (m_pos >= m_text.size() || depth > MaximumDepth)
            return false;
        const char c = m_text[m_pos];
        if (c == '{')
            return parseObject(value, depth);
        if (c == '[')
            return parseArray(value, depth);
        if (c == '"') {
            value.type = JsonValue::Type::String;
            return parseString(value.string);
        }
        if (consume("true") || consume("false")) {
            value.type = JsonValue::Type::Boolean;
            value.boolean = c == 't';
            return true;
        }
        if (consume("null")) {
            value.type = JsonValue::Type::Null;
            return true;
        }
        return parseNumber(value);
    }

    bool parseObject(JsonValue& value, int depth)
    {
        value.type = JsonValue::Type::Object;
        ++m_pos;
        skipSpace();
        if (consume("}"))
            return true;
        do {
            skipSpace();
            std::string key;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !parseString(key))
                return false;
            skipSpace();
            if (!consume(":"))
                return false;
            // A key given twice has no one meaning: readers that keep the first and readers that keep the last
            // would disagree.
            if (value.member(key) != nullptr)
                return false;
            JsonValue member;
            if (!parseValue(member, depth + 1))
                return false;
            value.members.emplace_back(std::move(key), std::move(member));
            skipSpace();
        } while (consume(","));
        return consume("}");
    }

    bool parseArray(JsonValue& value, int depth)
    {
        value.type = JsonValue::Type::Array;
        ++m_pos;
        skipSpace();
        if (consume("]"))
            return true;
        // A comma commits to another item: in "[1,]" the next parseValue() meets the bracket and
        // fails, which refuses trailing commas.
        do {
            JsonValue item;
            if (!parseValue(item, depth + 1))
                return false;
            value.items.push_back(std::move(item));
            skipSpace();
        } while (consume(","));
        return consume("]");
    }

    bool parseHex4(uint32_t& code)
    {
        // Checked once for all four digits, so the loop can read without a test of its own.
        if (m_pos + 4 > m_text.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool parseEscape(std::string& out)
    {
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u': {
            uint32_t code = 0;
            if (!parseHex4(code))
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                uint32_t low = 0;
                if (!consume("\\u") || !parseHex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                // A low surrogate without a high one before it stands for no character and has no
                // valid UTF-8 form.
                return false;
            }
            appendUtf8(code, out);
            return true;
        }
        default:
            return false;
        }
    }

    bool parseString(std::string& out)
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and be refused as control characters. They are copied as they stand.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\')
                out += c;
            else if (!parseEscape(out))
                return false;
        }
        return false;
    }

    // Accepts the whole JSON number syntax but sets unsignedInteger only for plain digits that fit
    // 64 bits. "1.0", "1e3" and "-5" become numbers without it, which is how readers of counts
    // tell them apart.
    bool parseNumber(JsonValue& value)
    {
        const size_t start = m_pos;
        const auto digits = [this] {
            const size_t first = m_pos;
            while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
                ++m_pos;
            return m_pos > first;
        };
        const bool negative = consume("-");
        const size_t integerStart = m_pos;
        if (!digits())
            return false;
        const std::string_view integer = m_text.substr(integerStart, m_pos - integerStart);
        // "0" is a number, "007" is not.
        if (integer.size() > 1 && integer[0] == '0')
            return false;
        bool plainInteger = !negative;
        if (consume(".")) {
            plainInteger = false;
            if (!digits())
                return false;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            plainInteger = false;
            ++m_pos;
            // At most one sign is taken; the exponent may also have none.
            if (!consume("+"))
                consume("-");
            if (!digits())
                return false;
        }
        value.type = JsonValue::Type::Number;
        // UINT64_MAX, 18446744073709551615, has 20 digits, so a longer integer cannot fit.
        if (plainInteger && integer.size() <= 20) {
            uint64_t number = 0;
            bool fits = true;
            for (char digit : integer) {
                const uint64_t d = uint64_t(digit - '0');
                // Tested before multiplying, since the product would wrap unnoticed. After
                // 1844674407370955161 a last digit 5 still fits, while for 6 the bound drops to
                // 1844674407370955160 and the number is left without an integer value.
                fits = fits && number <= (UINT64_MAX - d) / 10;
                number = number * 10 + d;
            }
            if (fits)
                value.unsignedInteger = number;
        }
        return m_pos > start;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

} // namespace

// Returns a pointer into this value, good only while the value lives and its members stay
// unchanged. A value without members, such as a string or an array, gives null, so callers can
// look up a key before checking the type.
const JsonValue* JsonValue::member(std::string_view key) const
{
    for (const auto& [name, value] : members) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

std::optional<JsonValue> JsonValue::parse(std::string_view text)
{
    return Parser(text).document();
}

} // namespace scanapi
