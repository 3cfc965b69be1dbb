#pragma once

#include <string>
#include <string_view>

namespace ovpncli {

// A value in double quotes with backslash escapes, read back as one token by openvpn's configuration parser and by
// its management interface alike.
inline std::string openvpnQuoted(std::string_view value)
{
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace ovpncli
