/*
 * Keeps the lookup in one process-wide atomic pointer, so installing it may overlap with text
 * requests on other threads without a lock.
 */
#include "platform/UserText.h"

#include <atomic>

namespace hx {
namespace {

std::atomic<UserTextLookup> installed { nullptr };

} // namespace

void setUserTextLookup(UserTextLookup lookup)
{
    installed.store(lookup);
}

QString userText(const char* key, const char* english)
{
    // Loaded once, so the pointer tested is also the one called.
    if (const UserTextLookup lookup = installed.load()) {
        const QString text = lookup(QString::fromLatin1(key));
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(english);
}

} // namespace hx
