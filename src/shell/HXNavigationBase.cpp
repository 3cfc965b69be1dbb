/*
 * Builds the navigation call with a completion on top of the one that returns the screen, and by
 * itself answers each request as a missing screen. A subclass that overrides the latter keeps the
 * error and completion handling given here.
 */
#include "shell/HXNavigationBase.h"

#include "platform/Log.h"

bool HXNavigationBase::navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller,
    HXError* error, const HXNavigationCompletionBlock& completion)
{
    HXError failure;
    QObject* shown = navigateToScreenWithID(screenID, userInfo, caller, &failure);
    // An empty domain means success, so an override that fails must set a domain; a code alone
    // would pass as success.
    const bool failed = !failure.domain.isEmpty();
    // Written on success too, which clears an error left from an earlier call.
    if (error)
        *error = failure;
    if (completion)
        completion(caller, shown, userInfo, failed ? std::optional<HXError>(failure) : std::nullopt);
    return !failed;
}

QObject* HXNavigationBase::navigateToScreenWithID(const QString& screenID, const QVariantMap&, QObject*, HXError* error)
{
    missingScreen(screenID, error);
    return nullptr;
}

std::optional<HXNavigationScreen> HXNavigationBase::getScreenWithID(const QString&) const
{
    return std::nullopt;
}

void HXNavigationBase::missingScreen(const QString& screenID, HXError* error)
{
    logNavigation(hx::LogLevel::Error, QStringLiteral("missing screen ID=%1").arg(screenID));
    if (error)
        *error = HXError { QStringLiteral("NSCocoaErrorDomain"), -1, QString(), {} };
}

void HXNavigationBase::logNavigation(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), level, text);
}
