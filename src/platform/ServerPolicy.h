#pragma once

#include <QList>
#include <QString>

class QHostAddress;
class QUrl;

// Which servers the program may talk to: the backend, the update feed and the definitions servers, at every hop of a
// request. Everything travels over HTTPS. A development build (scripts/build.sh) and the demo package also accept plain
// HTTP to this machine, for the development server and local mirrors. A release build accepts no server on this
// machine at all (a loopback or unspecified address in any spelling, IPv4 carried in IPv6 included, an address of one
// of its network interfaces, its own host name, "localhost" and the other names systems give it), which any local user
// could run, and no reserved example name (".example", ".test", ".invalid", example.com/.net/.org), which no real
// server has. A release build also refuses a name that resolves to an address of this machine (a hosts file entry or a
// DNS answer): requests judge the addresses a name really resolves to, and connect to exactly one of them
// (ServerReply). The release configure runs these same rules on the release's endpoints (tools/serverrules), on their
// spelling only: a build machine may not resolve the names.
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

// Why a server is refused.
enum class Verdict
{
    Allowed,
    NotAServerAddress, // not a valid address, or one with user info, a query, a fragment, a "," or white space
    NotHttps,
    ThisMachine,
    ExampleName,
};

Verdict judge(const QUrl& url, bool localServers = localServersAllowed());
// Server lists travel joined with ","; an address holding one, or white space, is refused.
Verdict judge(const QString& text, bool localServers = localServersAllowed());
// The words for a verdict in log lines ("not an https URL", "a server on this machine", ...).
QString reason(Verdict verdict);

// The addresses a server's name resolves to: ThisMachine when any of them is an address of this machine (loopback,
// unspecified, one of its interfaces' addresses, also of an interface that is down, in any spelling), else Allowed.
Verdict judge(const QList<QHostAddress>& addresses);
// Whether the rules in force judge this server on the addresses its name resolves to: a release build's, for a server
// named by a name rather than an address.
bool needsResolving(const QUrl& url);

bool isAllowed(const QUrl& url, bool localServers = localServersAllowed());
bool isAllowed(const QString& text, bool localServers = localServersAllowed());
// A request to a server: its query is the request's own; the server part is judged as above.
bool isAllowedRequest(const QUrl& url, bool localServers = localServersAllowed());
// The log text for a refused server, naming only its scheme, host and port, and why it is refused.
QString refusal(const QUrl& url);
QString refusal(const QString& text);
// The log text for a server that judge(addresses) refused for the addresses its name resolves to, naming them.
QString refusal(const QUrl& url, const QList<QHostAddress>& addresses);
// The host as the resolver takes it: lower case, without one trailing dot (QUrl already writes any spelling of an
// address, "0177.1" or "0x7f.1", the usual way).
QString normalizedHost(const QUrl& url);

} // namespace ServerPolicy
