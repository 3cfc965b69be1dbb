#include "platform/UpdateServerPolicy.h"

#include <QHostAddress>
#include <QUrl>

namespace {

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

namespace UpdateServerPolicy {

bool isAllowed(const QUrl& url, bool developmentBuild)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (developmentBuild)
        return url.scheme() == QLatin1String("https")
            || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
    return url.scheme() == QLatin1String("https") && !isLocalOrExampleHost(url.host());
}

bool isAllowed(const QString& text, bool developmentBuild)
{
    for (const QChar c : text) {
        if (c == u',' || c.isSpace())
            return false;
    }
    return isAllowed(QUrl(text, QUrl::StrictMode), developmentBuild);
}

} // namespace UpdateServerPolicy
