#pragma once

#include "platform/HXError.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

class QJsonObject;
struct BackendReply;

// The backend client: white-label settings, the installation report, the VPN account and the IP-to-country lookup,
// under "/api1/" of the configuration's host. Every method may be called from any thread; every completion runs on
// the GUI thread, never before the method has returned. A text the answer did not give is a null QString.
class HXIdentityServer
{
public:
    static HXIdentityServer& sharedManager();

    static const QString kErrorDomain; // "com.morvalis.antivirus.identity.error"
    enum ErrorCode
    {
        RequestFailed = -1,
        GeolocationDeserializeFailed = -2,
        GeolocationParseFailed = -3
    };

    using LabelSettingsCompletion = std::function<void(const QString& support, const QString& linkAfterInstall,
        const QString& linkAfterUninstall, const std::optional<HXError>& error)>;
    using ReportCompletion = std::function<void(bool sent, const std::optional<HXError>& error)>;
    using VpnAccountCompletion = std::function<void(bool success, const QString& message, const QString& username,
        const QString& password, const std::optional<HXError>& error)>;
    using GeolocationCompletion
        = std::function<void(const QString& ip, const QString& countryCode, const std::optional<HXError>& error)>;

    // `key` and `mark` are not sent.
    void labelsettingsForLabelID(const QString& labelID, const QString& deviceId, const QString& key, int mark,
        const QString& languageCode, const QString& appVersion, LabelSettingsCompletion completion);
    // A null language code sends "en"; a null country code sends no "country". `mark` is not used.
    void reportAnalyticsEventForLabelID(const QString& labelID, const QString& deviceId, const QString& languageCode,
        const QString& countryCode, const QString& appVersion, int mark, bool isInstall, ReportCompletion completion);
    void registerVpnForLabelID(const QString& labelID, const QString& deviceID, const QString& key, quint64 deviceType,
        bool keyFromStore, VpnAccountCompletion completion);
    void userGeolocationWithCompletion(GeolocationCompletion completion);

    // The completion the application gives registerVpnForLabelID: keeps the account in the Secret Service when the
    // backend created it.
    static VpnAccountCompletion vpnAccountCompletion();
    // Asks for a VPN account with the configuration's label and device when none is stored; `done` (GUI thread)
    // learns whether an account is stored afterwards.
    void createVpnAccountIfNeeded(std::function<void(bool stored)> done);

    static HXError errorForMissingKey(const QString& key);

    // "<Host URL><path>/<segment>/..." with every segment percent-encoded, then "?<query>" when given.
    static QUrl endpointUrl(const QString& path, const QStringList& segments = {}, const QString& query = {});
    // An error in one line for the log.
    static QString describe(const HXError& error);

private:
    HXIdentityServer() = default;

    struct Answer;
    void exchange(const QString& name, const QByteArray& method, const QUrl& url, const QByteArray& body,
        std::function<void(const Answer&)> handle);

    std::atomic<bool> m_geolocationInFlight { false };
};
