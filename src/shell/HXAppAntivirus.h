#pragma once

#include "shell/HXApp.h"

class HXANavigation;

// The application object of the antivirus product: it makes the navigator and the antivirus module, and shows the
// home screen once start-up has completed.
class HXAppAntivirus : public HXApp
{
    Q_OBJECT

public:
    // Makes the one application object as this class (first call only).
    static HXAppAntivirus* instance();

    HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters,
                                               std::vector<std::shared_ptr<HXAppModule>> modules,
                                               HXAppCompletionBlock completion) override;

    // The modules the product runs; the shell's main supplies them.
    static void setModuleMaker(std::function<std::vector<std::shared_ptr<HXAppModule>>()> maker);

private:
    HXAppAntivirus() = default;

    HXANavigation* m_navigator = nullptr;
};
