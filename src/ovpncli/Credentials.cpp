#include "ovpncli/Credentials.h"

#include "ovpncli/Quoting.h"

#include <algorithm>

namespace ovpncli {
namespace {

// openvpn's own limit for user names and passwords.
constexpr std::size_t kMaxFieldSize = 4095;

bool hasControlCharacters(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string_view withoutCarriageReturn(std::string_view s)
{
    return s.ends_with('\r') ? s.substr(0, s.size() - 1) : s;
}

} // namespace

std::optional<Credentials> parseCredentials(std::string_view text, std::string& error)
{
    const std::size_t split = text.find('\n');
    if (split == std::string_view::npos) {
        error = "the credentials file needs a user name and a password on two lines";
        return std::nullopt;
    }
    std::string_view password = text.substr(split + 1);
    if (password.ends_with('\n'))
        password.remove_suffix(1);
    Credentials credentials { std::string(withoutCarriageReturn(text.substr(0, split))),
        std::string(withoutCarriageReturn(password)) };
    if (credentials.username.empty()) {
        error = "the credentials file has no user name";
        return std::nullopt;
    }
    if (hasControlCharacters(credentials.username) || hasControlCharacters(credentials.password)
        || credentials.username.size() > kMaxFieldSize || credentials.password.size() > kMaxFieldSize) {
        error = "the credentials file holds more than a user name and a password";
        return std::nullopt;
    }
    return credentials;
}

std::string credentialsCommands(const Credentials& credentials)
{
    return "username \"Auth\" " + openvpnQuoted(credentials.username) + "\npassword \"Auth\" "
        + openvpnQuoted(credentials.password) + '\n';
}

} // namespace ovpncli
