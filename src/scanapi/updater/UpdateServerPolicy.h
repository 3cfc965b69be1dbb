#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

// Definitions come only from HTTPS servers; plain HTTP is allowed to this machine alone (development mirrors).
// Shared by the updater and by the application that hands it its server list.
namespace UpdateServerPolicy {

inline bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

inline bool isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

// Server lists travel joined with ","; an address holding one, or white space, is refused.
inline bool isAllowed(const QString& text)
{
    for (const QChar c : text) {
        if (c == u',' || c.isSpace())
            return false;
    }
    return isAllowed(QUrl(text, QUrl::StrictMode));
}

} // namespace UpdateServerPolicy
