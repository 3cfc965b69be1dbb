#include "platform/ServerPolicy.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

namespace {

// Set for this file alone by the build (development builds and the demo package).
#ifdef HX_LOCAL_SERVERS
constexpr bool kLocalServersBuilt = true;
#else
constexpr bool kLocalServersBuilt = false;
#endif

std::atomic<bool> g_releaseRules { false };

// The IPv4 address that an address reaches: its own, or the one an IPv6 address carries (IPv4-mapped ::ffff:a.b.c.d,
// or the old IPv4-compatible ::a.b.c.d), since a connection to those goes to that IPv4 address.
std::optional<quint32> reachedIPv4(const QHostAddress& address)
{
    if (address.protocol() == QHostAddress::IPv4Protocol)
        return address.toIPv4Address();
    if (address.protocol() != QHostAddress::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0)
            return std::nullopt;
    }
    const bool mapped = bytes[10] == 0xff && bytes[11] == 0xff;
    const bool compatible = bytes[10] == 0 && bytes[11] == 0;
    if (!mapped && !compatible)
        return std::nullopt;
    return quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | quint32(bytes[15]);
}

// One spelling per destination: the IPv4 address reached, else the IPv6 address without its scope.
QHostAddress destination(const QHostAddress& address)
{
    if (const auto ipv4 = reachedIPv4(address))
        return QHostAddress(*ipv4);
    return QHostAddress(address.toIPv6Address());
}

// Whether any of the addresses leads to this machine. The interfaces are asked once, whatever the number of addresses.
bool isThisMachine(const QList<QHostAddress>& addresses)
{
    // 127/8 is loopback; 0/8 ("this network") takes 0.0.0.0 to this machine; "::" and "::1" carry 0.0.0.0 and 0.0.0.1.
    for (const QHostAddress& address : addresses) {
        if (const auto ipv4 = reachedIPv4(address)) {
            const quint32 network = *ipv4 >> 24;
            if (network == 127 || network == 0)
                return true;
        }
    }
    // Every interface's addresses, also those of an interface that is down (which allAddresses() leaves out): the
    // kernel still delivers connections to them to this machine's listeners.
    QList<QHostAddress> reached;
    for (const QHostAddress& address : addresses)
        reached.append(destination(address));
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& own : interface.addressEntries()) {
            if (reached.contains(destination(own.ip())))
                return true;
        }
    }
    return false;
}

bool isNameUnder(const QString& host, QLatin1String domain)
{
    return host == domain || host.endsWith(u'.' + domain);
}

// The names that systems give this machine in their hosts files, besides "localhost" and the names under it.
bool isNameOfThisMachine(const QString& host)
{
    for (const QLatin1String name : { QLatin1String("localhost.localdomain"), QLatin1String("ip6-localhost"),
             QLatin1String("ip6-loopback"), QLatin1String("localhost4"), QLatin1String("localhost6"),
             QLatin1String("localhost4.localdomain4"), QLatin1String("localhost6.localdomain6") }) {
        if (host == name)
            return true;
    }
    return isNameUnder(host, QLatin1String("localhost")) || host == QHostInfo::localHostName().toLower();
}

bool isExampleName(const QString& host)
{
    for (const QLatin1String domain : { QLatin1String("example"), QLatin1String("test"), QLatin1String("invalid"),
             QLatin1String("example.com"), QLatin1String("example.net"), QLatin1String("example.org") }) {
        if (isNameUnder(host, domain))
            return true;
    }
    return false;
}

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString refusalText(const QUrl& url, ServerPolicy::Verdict verdict)
{
    return QStringLiteral("The server %1 is not allowed (%2): only https to a server that is not on this machine%3.")
        .arg(
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(),
            ServerPolicy::reason(verdict),
            ServerPolicy::localServersAllowed() ? QStringLiteral(" (or plain http to this machine in this build)")
                                                : QString());
}

} // namespace

namespace ServerPolicy {

bool localServersAllowed()
{
    return kLocalServersBuilt && !g_releaseRules.load();
}

#ifdef HX_DEVELOPMENT_BUILD
ReleaseRulesForTesting::ReleaseRulesForTesting()
{
    g_releaseRules.store(true);
}

ReleaseRulesForTesting::~ReleaseRulesForTesting()
{
    g_releaseRules.store(false);
}
#endif

QString normalizedHost(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

Verdict judge(const QUrl& url, bool localServers)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return Verdict::NotAServerAddress;
    const QString host = normalizedHost(url);
    const bool https = url.scheme() == QLatin1String("https");
    if (localServers) {
        const bool plainLocal = url.scheme() == QLatin1String("http") && isLoopbackHost(host);
        return https || plainLocal ? Verdict::Allowed : Verdict::NotHttps;
    }
    if (!https)
        return Verdict::NotHttps;
    const QHostAddress address(host);
    if (!address.isNull())
        return judge(QList<QHostAddress> { address });
    if (isNameOfThisMachine(host))
        return Verdict::ThisMachine;
    return isExampleName(host) ? Verdict::ExampleName : Verdict::Allowed;
}

Verdict judge(const QString& text, bool localServers)
{
    for (const QChar c : text) {
        if (c == u',' || c.isSpace())
            return Verdict::NotAServerAddress;
    }
    return judge(QUrl(text, QUrl::StrictMode), localServers);
}

QString reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Allowed:
        return QStringLiteral("allowed");
    case Verdict::NotAServerAddress:
        return QStringLiteral("not a plain server address");
    case Verdict::NotHttps:
        return QStringLiteral("not an https URL");
    case Verdict::ThisMachine:
        return QStringLiteral("a server on this machine");
    case Verdict::ExampleName:
        return QStringLiteral("a reserved example name");
    }
    return QString();
}

Verdict judge(const QList<QHostAddress>& addresses)
{
    return isThisMachine(addresses) ? Verdict::ThisMachine : Verdict::Allowed;
}

bool needsResolving(const QUrl& url)
{
    return !localServersAllowed() && QHostAddress(normalizedHost(url)).isNull();
}

bool isAllowed(const QUrl& url, bool localServers)
{
    return judge(url, localServers) == Verdict::Allowed;
}

bool isAllowed(const QString& text, bool localServers)
{
    return judge(text, localServers) == Verdict::Allowed;
}

bool isAllowedRequest(const QUrl& url, bool localServers)
{
    return isAllowed(url.adjusted(QUrl::RemoveQuery), localServers);
}

QString refusal(const QUrl& url)
{
    return refusalText(url, judge(url.adjusted(QUrl::RemoveQuery)));
}

QString refusal(const QString& text)
{
    return refusalText(QUrl(text), judge(text));
}

QString refusal(const QUrl& url, const QList<QHostAddress>& addresses)
{
    QStringList spelled;
    for (const QHostAddress& address : addresses)
        spelled.append(address.toString());
    // Addresses are refused for one reason only, already judged: no second look at the interfaces.
    return refusalText(url, Verdict::ThisMachine)
        + QStringLiteral(" %1 resolves to %2.").arg(url.host(), spelled.join(u' '));
}

} // namespace ServerPolicy
