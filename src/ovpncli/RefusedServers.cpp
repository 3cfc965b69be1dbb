#include "ovpncli/RefusedServers.h"

#include <algorithm>

namespace ovpncli {
namespace {

// The address after `marker` up to the next blank, or empty.
std::string addressAfter(std::string_view line, std::string_view marker)
{
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = line.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find(' ')));
}

} // namespace

RefusedServers::RefusedServers(int remotes)
    : m_remotes(std::max(remotes, 1))
{
}

bool RefusedServers::see(std::string_view line)
{
    // UDP: "UDPv4 link remote: [AF_INET]10.0.0.1:1194", then "read UDPv4 [ECONNREFUSED]: Connection refused ...".
    // TCP: "TCP: connect to [AF_INET]10.0.0.1:1194 failed: Connection refused".
    if (std::string address = addressAfter(line, "link remote: "); !address.empty())
        m_current = std::move(address);
    if (line.find("Connection refused") == std::string_view::npos)
        return false;
    const std::string named = addressAfter(line, "connect to ");
    const std::string& refused = named.empty() ? m_current : named;
    if (!refused.empty())
        m_refused.insert(refused);
    return int(m_refused.size()) >= m_remotes;
}

} // namespace ovpncli
