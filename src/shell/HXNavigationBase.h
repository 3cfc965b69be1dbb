#pragma once

#include "foundation/HXNavigation.h"
#include "platform/Log.h"

// A navigator without screens: every identifier is a missing screen. Subclasses supply the table and presentation.
class HXNavigationBase : public HXNavigation
{
public:
    bool navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error,
        const HXNavigationCompletionBlock& completion) override;
    QObject* navigateToScreenWithID(
        const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error) override;
    std::optional<HXNavigationScreen> getScreenWithID(const QString& screenID) const override;

protected:
    // Logs "missing screen ID=..." and fills the error (Cocoa error domain, code -1).
    static void missingScreen(const QString& screenID, HXError* error);
    static void logNavigation(hx::LogLevel level, const QString& text);
};
