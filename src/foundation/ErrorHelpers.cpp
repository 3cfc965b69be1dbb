/*
 * Builds errors in the application's own domain and picks out the parts of an error that a log
 * line shows.
 */
#include "foundation/ErrorHelpers.h"

namespace ErrorHelpers {

HXError errorDefault()
{
    return errorWithCode(kErrorDefault);
}

HXError errorWithCode(int code)
{
    HXError error;
    error.domain = QString::fromLatin1(kDomain);
    error.code = code;
    error.message = QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(error.domain).arg(code);
    return error;
}

// Starts from the generic error, so a null or invalid message leaves the generic text in place.
// Otherwise the original variant goes into the user info and its text form becomes the message.
HXError errorWithCode(int code, const QVariant& message)
{
    HXError error = errorWithCode(code);
    if (message.isValid() && !message.isNull()) {
        error.userInfo.insert(QString::fromLatin1(kMessageKey), message);
        error.message = message.toString();
    }
    return error;
}

QVariantMap localizedDescriptions(const HXError& error)
{
    QVariantMap out { { QString::fromLatin1(kDescriptionKey), error.localizedDescription() } };
    // A key missing from the user info is left out of the result rather than added with an empty
    // value.
    for (const char* key : { kFailureReasonKey, kRecoverySuggestionKey }) {
        const QString name = QString::fromLatin1(key);
        if (error.userInfo.contains(name))
            out.insert(name, error.userInfo.value(name));
    }
    return out;
}

} // namespace ErrorHelpers
