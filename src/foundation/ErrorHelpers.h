#pragma once

#include "platform/HXError.h"

#include <QVariant>
#include <QVariantMap>

// The application's own errors: domain "com.morvalis.antivirus", the message under "kHXErrorMessage".
namespace ErrorHelpers {

inline constexpr const char* kDomain = "com.morvalis.antivirus";
inline constexpr const char* kMessageKey = "kHXErrorMessage";
inline constexpr int kErrorDefault = 5001;
inline constexpr int kErrorLogRedirection = 5003;

// Keys of localizedDescriptions(); the failure reason and recovery suggestion come from the user info.
inline constexpr const char* kDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* kRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";

HXError errorDefault();
HXError errorWithCode(int code);
// The message goes into the user info unless it is null; the error's description is the message when there is one.
HXError errorWithCode(int code, const QVariant& message);

// The description, and the failure reason and recovery suggestion when present: what a log line shows of an error.
QVariantMap localizedDescriptions(const HXError& error);
inline QVariantMap logObject(const HXError& error)
{
    return localizedDescriptions(error);
}

} // namespace ErrorHelpers
