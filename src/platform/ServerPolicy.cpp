#include "platform/ServerPolicy.h"

#include <QHostAddress>
#include <QUrl>

#include <atomic>

namespace {

// Set for this file alone by the build (development builds and the demo package).
#ifdef HX_LOCAL_SERVERS
constexpr bool kLocalServersBuilt = true;
#else
constexpr bool kLocalServersBuilt = false;
#endif

std::atomic<bool> g_releaseRules { false };

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isNameUnder(const QString& host, QLatin1String domain)
{
    return host == domain || host.endsWith(u'.' + domain);
}

// A host that reaches this machine or can never be a real server. The resolver ignores one trailing dot; an address
// in any of its spellings ("127.1", "0x7f.1", "2130706433") reaches QUrl already written the usual way.
bool isLocalOrExampleHost(QString host)
{
    host = host.toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
    for (const QLatin1String domain :
        { QLatin1String("localhost"), QLatin1String("example"), QLatin1String("test"), QLatin1String("invalid"),
            QLatin1String("example.com"), QLatin1String("example.net"), QLatin1String("example.org") }) {
        if (isNameUnder(host, domain))
            return true;
    }
    return false;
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

bool isAllowed(const QUrl& url, bool localServers)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (localServers)
        return url.scheme() == QLatin1String("https")
            || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
    return url.scheme() == QLatin1String("https") && !isLocalOrExampleHost(url.host());
}

bool isAllowed(const QString& text, bool localServers)
{
    for (const QChar c : text) {
        if (c == u',' || c.isSpace())
            return false;
    }
    return isAllowed(QUrl(text, QUrl::StrictMode), localServers);
}

bool isAllowedRequest(const QUrl& url, bool localServers)
{
    return isAllowed(url.adjusted(QUrl::RemoveQuery), localServers);
}

QString refusal(const QUrl& url)
{
    return QStringLiteral("The server %1 is not allowed: only https to a server that is not on this machine%2.")
        .arg(
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(),
            localServersAllowed() ? QStringLiteral(" (or plain http to this machine in this build)") : QString());
}

} // namespace ServerPolicy
