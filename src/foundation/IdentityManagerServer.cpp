/*
 * Fetches the list of definition servers from the backend and filters it before handing it on. The
 * request goes through BackendSession; the reply is decoded as UTF-8, parsed as a JSON object, and
 * its "updateservers" entries pass through secureServerList(). Each path ends in a single
 * completion call, with either a list and a null failure text or no list and one of the fixed
 * messages above the class code.
 */
#include "foundation/IdentityManagerServer.h"

#include "foundation/AppConfig.h"
#include "foundation/BackendJson.h"
#include "foundation/BackendSession.h"
#include "foundation/HXIdentityServer.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ServerPolicy.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

void logServer(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.identity"), QStringLiteral("Server"), level, text);
}

const QString kNoUrl = QStringLiteral("FAILED fetching Antivirus Update Servers with error: \"Invalid URL.\".");
const QString kTransportFailed = QStringLiteral("Failed");
const QString kNotUtf8
    = QStringLiteral("FAILED fetching Antivirus Update Servers with error: \"Parsing string failed.\".");
const QString kNoList = QStringLiteral(
    "FAILED fetching Antivirus Update Servers with error: \"Parsing failed for key: \\\"updateservers\\\".");

} // namespace

QStringList IdentityManagerServer::secureServerList(const QStringList& entries)
{
    QStringList servers;
    for (const QString& entry : entries) {
        const QString candidate = entry.contains(QStringLiteral("://")) ? entry : QStringLiteral("https://") + entry;
        const ServerPolicy::Verdict verdict = ServerPolicy::judge(candidate);
        if (verdict == ServerPolicy::Verdict::Allowed)
            servers.append(candidate);
        else
            logServer(hx::LogLevel::Error,
                QStringLiteral("getAvUpdateServersForLabelID skipped a server (%1): %2")
                    .arg(ServerPolicy::reason(verdict), entry));
    }
    return servers;
}

void IdentityManagerServer::getAvUpdateServersForLabelID(const QString& labelID, ServersCompletion onComplete)
{
    Q_UNUSED(labelID);
    const QUrl url
        = HXIdentityServer::endpointUrl(QStringLiteral("/api1/helper/avdefinitionserver"), { AppConfig::labelID() });
    logServer(
        hx::LogLevel::Default, QStringLiteral("getAvUpdateServersForLabelID endpointUrl: %1").arg(url.toString()));
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))) {
        // Posted to the main queue instead of called directly, because callers are promised that
        // the completion does not run before this method has returned.
        mainQueue::async([onComplete]() { onComplete(std::nullopt, kNoUrl); });
        return;
    }
    BackendSession::shared().get(url, [onComplete](const BackendReply& reply) {
        if (reply.error) {
            logServer(hx::LogLevel::Error,
                QStringLiteral("getAvUpdateServersForLabelID failed: %1")
                    .arg(HXIdentityServer::describe(*reply.error)));
            return onComplete(std::nullopt, kTransportFailed);
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(reply.body);
        // The decoder converts lazily, when its result becomes a QString, so hasError() says
        // nothing useful before the line above has run.
        if (decoder.hasError())
            return onComplete(std::nullopt, kNotUtf8);
        const std::optional<QJsonObject> object = BackendJson::object(text.toUtf8(), nullptr);
        const std::optional<QStringList> list
            = object ? BackendJson::stringList(*object, QStringLiteral("updateservers")) : std::nullopt;
        // Covers both a reply that is not a JSON object and an object without a usable list.
        if (!list)
            return onComplete(std::nullopt, kNoList);
        logServer(hx::LogLevel::Default,
            QStringLiteral("getAvUpdateServersForLabelID success. length: %1").arg(reply.body.size()));
        // The list may be empty when the policy turned every entry down; that is still reported as
        // success, so callers must handle an empty list apart from a missing one.
        onComplete(secureServerList(*list), QString());
    });
}
