#include "platform/UrlOpener.h"

#include "platform/Log.h"

#include <QProcess>
#include <QUrl>

namespace UrlOpener {

bool isOpenable(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool open(const QString& url)
{
    if (!isOpenable(url)) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), hx::LogLevel::Error,
            QStringLiteral("Refused to open a link that is not an http or https address"));
        return false;
    }
    const QString encoded = QUrl(url, QUrl::StrictMode).toString(QUrl::FullyEncoded);
    return QProcess::startDetached(QStringLiteral("xdg-open"), { encoded });
}

} // namespace UrlOpener
