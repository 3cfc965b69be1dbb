/*
 * Sends the installation report through HXIdentityServer and reduces its two results, the sent
 * flag and the error, to one optional error. A failure is logged here before it goes to the
 * caller's completion.
 */
#include "foundation/HXIdentityManager.h"

#include "foundation/AppConfig.h"
#include "foundation/ErrorHelpers.h"
#include "foundation/HXIdentityServer.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

HXIdentityManager& HXIdentityManager::sharedManager()
{
    static HXIdentityManager manager;
    return manager;
}

// The completion is called without a check, so it must hold a function; an empty std::function
// would throw when the answer arrives.
void HXIdentityManager::installation(const QVariant& unused, Completion completion)
{
    Q_UNUSED(unused);
    const QString language = LocalString::appLanguageCode();
    HXIdentityServer::sharedManager().reportAnalyticsEventForLabelID(AppConfig::labelID(), AppConfig::deviceUniqueID(),
        language, language, QString::number(AppConfig::appVersionNumber()), 0, true,
        [completion](bool sent, std::optional<HXError> error) {
            // A report the backend did not take must be sent again at the next start.
            if (!error && !sent) {
                // The server class gives sent == false without an error when the backend answered
                // properly but declined, so an error is made here for the caller to see.
                error = HXError { HXIdentityServer::kErrorDomain, HXIdentityServer::RequestFailed,
                    QStringLiteral("The installation report was not accepted."), {} };
            }
            if (error) {
                const QJsonObject logObject = QJsonObject::fromVariantMap(ErrorHelpers::logObject(*error));
                hx::log(QStringLiteral("com.morvalis.antivirus.identity"), QStringLiteral("Main"), hx::LogLevel::Error,
                    QStringLiteral("installation event failed: %1")
                        .arg(QString::fromUtf8(QJsonDocument(logObject).toJson(QJsonDocument::Compact))));
            }
            // Runs on success as well as failure, after any logging; an empty optional means the
            // report was accepted.
            completion(error);
        });
}
