#pragma once

#include <set>
#include <string>
#include <string_view>

namespace ovpncli {

// Notices from openvpn's own output that every server of the configuration refused the connection. openvpn takes a
// refusal for a passing fault and tries again, for ever or until its timeouts run out, while the user waits for a
// connection that a server which is not running cannot give: a refusal is an answer, so the client can end at once.
class RefusedServers
{
public:
    // `remotes`: the number of "remote" lines of the configuration (openvpn's default server counts as one).
    explicit RefusedServers(int remotes);

    // Reads one line of openvpn's output; true once every server has refused.
    bool see(std::string_view line);

private:
    int m_remotes;
    std::string m_current; // the address openvpn is talking to, as it writes it ("[AF_INET]10.0.0.1:1194")
    std::set<std::string> m_refused;
};

} // namespace ovpncli
