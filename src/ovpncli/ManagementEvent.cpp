/*
 * Sorts one line from openvpn's management socket by its prefix and cuts out the parts the session
 * needs. The line feed must already be gone; a carriage return is dropped here. An unknown prefix,
 * or a password message of another sort, leaves the kind at Other.
 */
#include "ovpncli/ManagementEvent.h"

namespace ovpncli {
namespace {

// Counts from 0 and gives an empty view when there are too few fields. In
// "100,RECONNECTING,ping-restart", index 1 is "RECONNECTING" and index 2 "ping-restart".
std::string_view field(std::string_view fields, int index)
{
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = fields.find(',');
        if (comma == std::string_view::npos)
            return {};
        fields.remove_prefix(comma + 1);
    }
    return fields.substr(0, fields.find(','));
}

} // namespace

ManagementEvent parseManagementLine(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    ManagementEvent event;
    if (line.starts_with(">HOLD:")) {
        event.kind = ManagementEvent::Kind::Hold;
    } else if (line.starts_with(">PASSWORD:")) {
        const std::string_view rest = line.substr(10);
        if (rest.starts_with("Verification Failed: 'Auth'"))
            event.kind = ManagementEvent::Kind::AuthFailed;
        else if (rest.starts_with("Need 'Auth'"))
            event.kind = ManagementEvent::Kind::NeedCredentials;
        else if (rest.starts_with("Need 'Private Key'"))
            event.kind = ManagementEvent::Kind::NeedKeyPassword;
    } else if (line.starts_with(">STATE:")) {
        const std::string_view fields = line.substr(7);
        event.kind = ManagementEvent::Kind::State;
        event.state = field(fields, 1);
        event.detail = field(fields, 2);
    } else if (line.starts_with(">FATAL:")) {
        event.kind = ManagementEvent::Kind::Fatal;
        event.detail = line.substr(7);
    }
    return event;
}

} // namespace ovpncli
