#include "ovpncli/Credentials.h"

#include "ovpncli/Quoting.h"

#include <algorithm>

namespace ovpncli {
namespace {

// openvpn's management interface reads a command line into a buffer of 256 bytes: a longer line would be cut there
// and its rest read as a command of its own. The longest value keeps 'password "Auth" "<value>"' and its line end
// within that buffer.
constexpr std::size_t kMaxFieldSize = 255 - (sizeof "password \"Auth\" \"\"" - 1) - 1;

// Line ends, quotes and backslashes cannot travel safely inside a quoted management value; nothing else but
// printable text belongs in a user name or a password.
bool carriesSafely(std::string_view s)
{
    return s.size() <= kMaxFieldSize && std::none_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '\\';
    });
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
    if (!carriesSafely(credentials.username) || !carriesSafely(credentials.password)) {
        error = "the user name or password is too long or holds a line end, quote or backslash";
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
