#pragma once

#include <string>
#include <string_view>

namespace ovpncli {

// One real-time message of openvpn's management interface (">KIND:...").
struct ManagementEvent
{
    enum class Kind
    {
        Other,
        Hold, // waiting for "hold release"
        NeedCredentials, // ">PASSWORD:Need 'Auth' username/password"
        NeedKeyPassword, // ">PASSWORD:Need 'Private Key' password"
        AuthFailed, // ">PASSWORD:Verification Failed: 'Auth'"
        State, // ">STATE:<time>,<state>,<detail>,..."
        Fatal, // ">FATAL:<text>"
    };

    Kind kind = Kind::Other;
    std::string state; // for State: CONNECTING, CONNECTED, RECONNECTING, EXITING, ...
    std::string detail; // for State: the reason or result; for Fatal: the text
};

ManagementEvent parseManagementLine(std::string_view line);

} // namespace ovpncli
