#pragma once

#include "shell/HXApp.h"

class HXANavigation;

// The application object of the antivirus product: it makes the navigator and the antivirus module (unless modules are
// given), and shows the home screen once start-up has completed.
class HXAppAntivirus : public HXApp
{
    Q_OBJECT

public:
    // Makes the one application object as this class (first call only).
    static HXAppAntivirus* instance();

    HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters,
        std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion) override;

private:
    HXAppAntivirus() = default;

    HXANavigation* m_navigator = nullptr;
};
