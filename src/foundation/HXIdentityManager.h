#pragma once

#include "platform/HXError.h"

#include <QVariant>

#include <functional>
#include <optional>

// Sends the installation report with this installation's label, device, language and version.
class HXIdentityManager
{
public:
    static HXIdentityManager& sharedManager();

    // No error means the backend accepted the report; an answer of {"sent": false} is a failure too. The completion
    // runs on the GUI thread. Callable from any thread.
    using Completion = std::function<void(const std::optional<HXError>& error)>;
    void installation(const QVariant& unused, Completion completion);

private:
    HXIdentityManager() = default;
};
