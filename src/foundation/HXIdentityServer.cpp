/*
 * Sends the identity requests to the backend and turns its JSON answers into completion calls.
 * Label settings, the install event and VPN registration share exchange(), which reports transport
 * and parse failures in one form; each method then reads its own fields and may deliver values
 * together with an error. The geolocation lookup uses the session directly and admits one request
 * at a time through a flag. createVpnAccountIfNeeded() combines registration with
 * AppStorageManager and reports what is stored afterwards.
 */
#include "foundation/HXIdentityServer.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/BackendJson.h"
#include "foundation/BackendSession.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSubsystem = QStringLiteral("com.morvalis.antivirus.identity");
const QString kCategory = QStringLiteral("IdentityServer");

void logDefault(const QString& text)
{
    hx::log(kSubsystem, kCategory, hx::LogLevel::Default, text);
}

void logError(const QString& text)
{
    hx::log(kSubsystem, kCategory, hx::LogLevel::Error, text);
}

void logDebug(const QString& text)
{
    hx::log(kSubsystem, kCategory, hx::LogLevel::Debug, text);
}

// The cause is kept as a whole HXError under the key that describe() looks up, so a log line can
// show the chain of errors.
HXError identityError(int code, const QString& description, const std::optional<HXError>& underlying = {})
{
    HXError error { HXIdentityServer::kErrorDomain, code, description, {} };
    if (underlying)
        error.userInfo.insert(QStringLiteral("NSUnderlyingError"), QVariant::fromValue(*underlying));
    return error;
}

// Logs one error a request met; the request's error becomes the last one met.
void noteFailure(const QString& name, const HXError& error, std::optional<HXError>* requestError = nullptr)
{
    logError(QStringLiteral("Request %1. failed = '%2'").arg(name, HXIdentityServer::describe(error)));
    if (requestError)
        *requestError = error;
}

void logFinish(const QString& name, const QJsonObject& body, const QStringList& secretKeys = {})
{
    logDebug(QStringLiteral("Request %1. request finish. response body = %2")
                 .arg(name, BackendJson::logText(body, secretKeys)));
}

// A text the answer gave, or null.
QString orNull(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

const QString HXIdentityServer::kErrorDomain = QStringLiteral("com.morvalis.antivirus.identity.error");

// How an exchange ended: the answer's JSON object, or the error that stopped it (already logged).
struct HXIdentityServer::Answer
{
    // exchange() fills exactly one of the two, so a handler that finds no object can pass the
    // error on as it stands.
    std::optional<QJsonObject> object;
    std::optional<HXError> error;
};

HXIdentityServer& HXIdentityServer::sharedManager()
{
    static HXIdentityServer server;
    return server;
}

// The message stays general and the missing key is named only in the debug description, which
// describe() adds in parentheses.
HXError HXIdentityServer::errorForMissingKey(const QString& key)
{
    HXError error = identityError(RequestFailed, QStringLiteral("Parse response failed."));
    error.userInfo.insert(
        QStringLiteral("NSDebugDescription"), QStringLiteral("Parse response failed, missing key = '%1'").arg(key));
    return error;
}

QUrl HXIdentityServer::endpointUrl(const QString& path, const QStringList& segments, const QString& query)
{
    // Segments are encoded so that no value can add a path level, a query or a fragment.
    QString address = AppConfig::hostUrl().toString() + path;
    // A segment "a/b" becomes "a%2Fb" and stays one path level. The order of the segments is part
    // of the address, so callers must keep it.
    for (const QString& segment : segments)
        address += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    // The query is added as it is, without encoding; a caller that passes free text must encode it
    // first.
    if (!query.isEmpty())
        address += u'?' + query;
    // Strict parsing makes a malformed address an invalid QUrl instead of having Qt repair it into
    // a different one.
    return QUrl(address, QUrl::StrictMode);
}

QString HXIdentityServer::describe(const HXError& error)
{
    QString text
        = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(error.domain).arg(error.code).arg(error.message);
    const QString debug = error.userInfo.value(QStringLiteral("NSDebugDescription")).toString();
    if (!debug.isEmpty())
        text += QStringLiteral(" (%1)").arg(debug);
    const QVariant underlying = error.userInfo.value(QStringLiteral("NSUnderlyingError"));
    // The conversion check skips a value of another type under this key. Each underlying error is
    // described by the same method, so nested causes appear inside one another.
    if (underlying.canConvert<HXError>())
        text += QStringLiteral(" UserInfo={NSUnderlyingError=%1}").arg(describe(underlying.value<HXError>()));
    return text;
}

// Calls handle once for each reply, with the object or with an error. Failures found here are
// logged before handle runs, so the handlers pass them on without logging them again.
void HXIdentityServer::exchange(const QString& name, const QByteArray& method, const QUrl& url, const QByteArray& body,
    std::function<void(const Answer&)> handle)
{
    BackendSession::Headers headers;
    if (method == "POST")
        headers.append({ QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") });
    BackendSession::shared().send(method, url, headers, body, [name, handle](const BackendReply& reply) {
        const auto fail = [&](const HXError& error) {
            noteFailure(name, error);
            handle({ std::nullopt, error });
        };
        // A transport error is passed on unchanged, keeping its own domain and code, while an
        // unreadable body becomes a RequestFailed error with the parse error as its cause.
        if (reply.error)
            return fail(*reply.error);
        logDefault(QStringLiteral("Request %1. request success").arg(name));
        HXError parseError;
        const std::optional<QJsonObject> object = BackendJson::object(reply.body, &parseError);
        if (!object) {
            return fail(identityError(RequestFailed,
                QStringLiteral("Deserialize response body failed for request '%1'.").arg(name), parseError));
        }
        logDebug(QStringLiteral("Request %1. request success. response body deserialized").arg(name));
        handle({ object, std::nullopt });
    });
}

void HXIdentityServer::labelsettingsForLabelID(const QString& labelID, const QString& deviceId, const QString& key,
    int mark, const QString& languageCode, const QString& appVersion, LabelSettingsCompletion completion)
{
    Q_UNUSED(key);
    Q_UNUSED(mark);
    const QString name = QStringLiteral("labelsettings");
    logDefault(QStringLiteral("Request labelsettings"));
    // The path takes label, language, device and version in this order, which differs from the
    // order of the method's parameters.
    const QUrl url = endpointUrl(
        QStringLiteral("/api1/Configuration/labelsettings"), { labelID, languageCode, deviceId, appVersion });
    logDebug(QStringLiteral("Request labelsettings. endpointUrl = '%1'").arg(url.toString()));
    exchange(name, QByteArrayLiteral("GET"), url, {}, [name, completion](const Answer& answer) {
        if (!answer.object)
            return completion({}, {}, {}, answer.error);
        const QJsonObject& body = *answer.object;
        std::optional<HXError> error;
        // An absent link is simply not configured; a null one is a faulty answer.
        const auto link = [&](const QString& key) {
            // QJsonObject gives an undefined value for an absent key, and isNull() is false for
            // that, so only an explicit null counts as a failure here.
            if (body.value(key).isNull())
                noteFailure(name, errorForMissingKey(key), &error);
            return orNull(BackendJson::string(body, key));
        };
        const QString support = link(QStringLiteral("support"));
        const QString afterInstall = link(QStringLiteral("linkafterinstall"));
        const QString afterUninstall = link(QStringLiteral("linkafteruninstall"));
        logFinish(name, body);
        // The links that were read are delivered even when another one was null. With two null
        // links both are logged, and the error passed on names the later one.
        completion(support, afterInstall, afterUninstall, error);
    });
}

void HXIdentityServer::reportAnalyticsEventForLabelID(const QString& labelID, const QString& deviceId,
    const QString& languageCode, const QString& countryCode, const QString& appVersion, int mark, bool isInstall,
    ReportCompletion completion)
{
    Q_UNUSED(mark);
    const QString name = QStringLiteral("install-event");
    logDefault(QStringLiteral("Request report install-event"));
    // An empty language falls back to "en" and is sent under both language keys, whereas an empty
    // country is left out of the body altogether.
    const QString language = languageCode.isEmpty() ? QStringLiteral("en") : languageCode;
    QJsonObject parameters {
        { QStringLiteral("labelId"), labelID },
        { QStringLiteral("appVer"), appVersion },
        { QStringLiteral("isInstall"), isInstall },
        { QStringLiteral("mac"), deviceId },
        { QStringLiteral("machineId"), deviceId },
        { QStringLiteral("isoLang"), language },
        { QStringLiteral("lang"), language },
        { QStringLiteral("mark"), 0 },
    };
    if (!countryCode.isEmpty())
        parameters.insert(QStringLiteral("country"), countryCode);
    // Qt's JSON writer cannot fail on an object of texts, numbers and booleans, so the body always exists.
    const QByteArray body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    const QUrl url = endpointUrl(QStringLiteral("/api1/Configuration/installstats"));
    logDebug(QStringLiteral("Request report install-event. endpointUrl = '%1'. parameters = '%2'")
                 .arg(url.toString(), QString::fromUtf8(body)));
    exchange(name, QByteArrayLiteral("POST"), url, body, [name, completion](const Answer& answer) {
        if (!answer.object)
            return completion(false, answer.error);
        const std::optional<bool> sent = BackendJson::boolean(*answer.object, QStringLiteral("sent"));
        std::optional<HXError> error;
        // An absent or unreadable "sent" gives false with an error; a readable false gives false
        // without one. Callers need both values to tell a faulty answer from a refusal.
        if (!sent)
            noteFailure(name, errorForMissingKey(QStringLiteral("sent")), &error);
        logFinish(name, *answer.object);
        completion(sent.value_or(false), error);
    });
}

void HXIdentityServer::registerVpnForLabelID(const QString& labelID, const QString& deviceID, const QString& key,
    quint64 deviceType, bool keyFromStore, VpnAccountCompletion completion)
{
    const QString name = QStringLiteral("registerVpn");
    logDefault(QStringLiteral("Request registerVpn"));
    // The query needs no encoding because it is built only from a number and the words "true" or
    // "false".
    const QUrl url = endpointUrl(QStringLiteral("/api1/VpnApi/create"), { labelID, key, deviceID },
        QStringLiteral("deviceType=%1&keyFromStore=%2").arg(deviceType).arg(keyFromStore ? "true" : "false"));
    logDebug(QStringLiteral("Request registerVpn. endpointUrl = '%1'").arg(url.toString()));
    exchange(name, QByteArrayLiteral("GET"), url, {}, [name, completion](const Answer& answer) {
        if (!answer.object)
            return completion(false, {}, {}, {}, answer.error);
        const QJsonObject& body = *answer.object;
        std::optional<HXError> error;
        const std::optional<qint64> success = BackendJson::integer(body, QStringLiteral("success"));
        if (!success)
            noteFailure(name, errorForMissingKey(QStringLiteral("success")), &error);
        // Stricter than the links of the label settings: an absent text is a failure here too, not
        // just a null one. All three are read even after a failure, so each missing key is logged.
        const auto requiredText = [&](const QString& key) {
            const std::optional<QString> text = BackendJson::string(body, key);
            if (!text)
                noteFailure(name, errorForMissingKey(key), &error);
            return orNull(text);
        };
        const QString message = requiredText(QStringLiteral("message"));
        const QString username = requiredText(QStringLiteral("username"));
        const QString password = requiredText(QStringLiteral("password"));
        // The account's user name and password never reach the log.
        logFinish(name, body, { QStringLiteral("username"), QStringLiteral("password") });
        // Only the integer 1 counts as success. A missing value compares unequal to 1, so it gives
        // false along with the error noted above.
        completion(success == 1, message, username, password, error);
    });
}

HXIdentityServer::VpnAccountCompletion HXIdentityServer::vpnAccountCompletion()
{
    // registerVpnForLabelID() sets an error for any missing field, so an answer without a message
    // stores nothing even when it has a user name and password. On failure the stored credentials
    // stay as they were.
    return [](bool success, const QString&, const QString& username, const QString& password,
               const std::optional<HXError>& error) {
        // Only an answer that created the account, with both texts, replaces what is stored.
        if (error || !success || username.isEmpty() || password.isEmpty()) {
            hx::console(QStringLiteral("|SplashVC| registerVPN failed"));
            return;
        }
        AppStorageManager::sharedManager().storeVPNCredentials(username, password);
    };
}

void HXIdentityServer::createVpnAccountIfNeeded(std::function<void(bool stored)> done)
{
    // Reads the store afresh on each call, as it is used both before and after the registration. A
    // user name without a password, or the reverse, counts as not stored.
    const auto stored = []() {
        const VpnCredentials credentials = AppStorageManager::sharedManager().getVpnCredentials();
        return !credentials.username.isEmpty() && !credentials.password.isEmpty();
    };
    if (stored()) {
        // With an account already stored no request is sent, and done goes through the main queue
        // instead of being called directly.
        mainQueue::async([done]() { done(true); });
        return;
    }
    // The account key is the backend's fixed placeholder; the application runs as device type 2 with no store key.
    registerVpnForLabelID(AppConfig::labelID(), AppConfig::deviceUniqueID(), QStringLiteral("KEY"), 2, false,
        [done, stored](bool success, const QString& message, const QString& username, const QString& password,
            const std::optional<HXError>& error) {
            // Must run before stored() is asked again, since this call writes the credentials. The
            // result then tells whether a complete pair is in the store, not merely whether the
            // backend reported success.
            vpnAccountCompletion()(success, message, username, password, error);
            done(stored());
        });
}

void HXIdentityServer::userGeolocationWithCompletion(GeolocationCompletion completion)
{
    // Setting the flag and reading its old value is one atomic step, so of two callers at the same
    // moment only one sends a request. The other gets the "Already called." error, not the first
    // caller's result.
    if (m_geolocationInFlight.exchange(true)) {
        mainQueue::async(
            [completion]() { completion({}, {}, identityError(RequestFailed, QStringLiteral("Already called."))); });
        return;
    }
    const QUrl url = endpointUrl(QStringLiteral("/api1/Helper/iptocountry"));
    BackendSession::shared().get(url, [this, completion](const BackendReply& reply) {
        // Cleared before any of the returns below and before the completion runs; otherwise a
        // failed reply would block later lookups, and a completion that starts a new lookup would
        // be refused.
        m_geolocationInFlight.store(false);
        if (reply.error)
            return completion({}, {}, reply.error);
        HXError parseError;
        const std::optional<QJsonObject> object = BackendJson::object(reply.body, &parseError);
        if (!object) {
            // The codes tell the stages apart: RequestFailed for a call refused as busy,
            // GeolocationDeserializeFailed for an unreadable body and GeolocationParseFailed for
            // an object without both texts.
            return completion({}, {},
                identityError(
                    GeolocationDeserializeFailed, QStringLiteral("Deserialize response failed."), parseError));
        }
        const QString ip = orNull(BackendJson::string(*object, QStringLiteral("ip")));
        QString country = orNull(BackendJson::string(*object, QStringLiteral("country")));
        if (!country.isNull())
            country = country.toLower();
        // A half answer is still delivered with its error: an object with only an address gives
        // that address, a null country and GeolocationParseFailed.
        if (ip.isEmpty() || country.isEmpty())
            return completion(
                ip, country, identityError(GeolocationParseFailed, QStringLiteral("Parse response failed.")));
        completion(ip, country, std::nullopt);
    });
}
