#pragma once

#include <QString>

class QUrl;

// Which servers the program may talk to: the backend, the update feed and the definitions servers. Everything travels
// over HTTPS. A development build (scripts/build.sh) and the demo package also accept plain HTTP to this machine, for
// the development server and local mirrors. A release build accepts no server on this machine at all (a loopback or
// unspecified address, "localhost" and names under it), which any local user could run, and no reserved example name
// (".example", ".test", ".invalid", example.com/.net/.org), which no real server has.
namespace ServerPolicy {

// Whether servers on this machine are accepted now: as built, unless a test asked for the release rules.
bool localServersAllowed();

#ifdef HX_DEVELOPMENT_BUILD
// Tests: the release rules hold for as long as this lives.
class ReleaseRulesForTesting
{
public:
    ReleaseRulesForTesting();
    ~ReleaseRulesForTesting();
    ReleaseRulesForTesting(const ReleaseRulesForTesting&) = delete;
    ReleaseRulesForTesting& operator=(const ReleaseRulesForTesting&) = delete;
};
#endif

bool isAllowed(const QUrl& url, bool localServers = localServersAllowed());
// Server lists travel joined with ","; an address holding one, or white space, is refused.
bool isAllowed(const QString& text, bool localServers = localServersAllowed());
// A request to a server: its query is the request's own; the server part is judged as above.
bool isAllowedRequest(const QUrl& url, bool localServers = localServersAllowed());
// The log text for a refused server, naming only its scheme, host and port.
QString refusal(const QUrl& url);

} // namespace ServerPolicy
