#pragma once

#include "platform/HXError.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HXAppModule;
class HXAppProtocol;
class HXNavigation;

using HXAppCompletionBlock
    = std::function<void(HXAppProtocol* app, const QVariantMap& results, const std::optional<HXError>& error)>;

// The application object as the layers below the shell see it.
class HXAppProtocol
{
public:
    virtual ~HXAppProtocol() = default;

    virtual HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters,
        std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion)
        = 0;
    virtual HXAppProtocol* deinitializeWithCompletionBLock(HXAppCompletionBlock completion) = 0;
    virtual HXAppProtocol* reinitializeWithCompletionBlock(HXAppCompletionBlock completion) = 0;
    virtual QString appName() const = 0;
    virtual HXNavigation* navigation() const = 0;
    // Brings the main window forward (out of the status bar); false when there is none to bring.
    virtual bool transformAppToForeground() { return false; }

    // The one application object of the process, once it exists.
    static HXAppProtocol* current() { return s_current; }

protected:
    static void setCurrent(HXAppProtocol* app) { s_current = app; }

private:
    static inline HXAppProtocol* s_current = nullptr;
};
