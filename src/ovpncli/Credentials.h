#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovpncli {

struct Credentials
{
    std::string username;
    std::string password;
};

// The credentials file: the user name, a line feed, the password (a final line end is tolerated).
std::optional<Credentials> parseCredentials(std::string_view text, std::string& error);

// The management commands that answer openvpn's "Need 'Auth' username/password" request.
std::string credentialsCommands(const Credentials& credentials);

} // namespace ovpncli
