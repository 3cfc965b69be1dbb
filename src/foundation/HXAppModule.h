#pragma once

#include "platform/HXError.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// A non-empty error means the step failed. Called once when the step has ended.
using HXModuleCompletionBlock = std::function<void(const QVariantMap& results, const std::optional<HXError>& error)>;

// A feature module that the application object initialises at start-up.
class HXAppModule
{
public:
    virtual ~HXAppModule() = default;

    virtual bool initializeWithParameters(const QVariantMap& parameters, HXModuleCompletionBlock completion) = 0;
    virtual bool deinitializeWithCompletionBLock(HXModuleCompletionBlock completion) = 0;
    virtual bool reinitializeWithCompletionBlock(HXModuleCompletionBlock completion) = 0;
    virtual QString moduleName() const = 0;
};
