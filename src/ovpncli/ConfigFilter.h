#pragma once

#include <string>
#include <string_view>

namespace ovpncli {

// A client configuration reduced to the directives we let openvpn see, written back in a normalised form that
// openvpn reads as exactly the tokens we checked.
struct FilteredConfig
{
    std::string text;
    // The file named by "auth-user-pass"; its contents go over the management socket, never to openvpn as a path.
    std::string credentialsPath;
    int remotes = 0; // its "remote" lines
};

struct FilterResult
{
    bool ok = false;
    FilteredConfig config;
    std::string error; // why the configuration was refused, for a "connect error" line
};

// Accepts only a fixed list of client directives, with certificates and keys given inline (<ca>, <cert>, <key>,
// <tls-auth>, <tls-crypt>, ...). Anything else (scripts, plugins, management, logs, status files, file paths, ...)
// refuses the whole configuration.
FilterResult filterConfig(std::string_view text);

} // namespace ovpncli
