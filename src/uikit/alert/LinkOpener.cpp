/*
 * Passes a link to UrlOpener and, when that reports failure, runs a modal alert before the
 * caller's callback gets the outcome.
 */
#include "uikit/alert/LinkOpener.h"

#include "foundation/LocalString.h"
#include "uikit/AlertPresenter.h"

namespace LinkOpener {

void open(const QString& link, const UrlOpener::Opened& opened)
{
    // Link and callback are captured by copy, since the outcome may arrive after this function has
    // returned.
    UrlOpener::open(link, [link, opened](bool ok) {
        if (!ok)
            tellNotOpened(link);
        if (opened)
            opened(ok);
    });
}

void tellNotOpened(const QString& link)
{
    const auto text = [](const char* key) { return LocalString::forKey(QString::fromLatin1(key)); };
    AlertPresenter::instance().runModal({ text("Link_not_opened"),
        link.isEmpty() ? text("Link_unknown") : text("Link_not_opened_text").arg(link), { text("Link_ok") } });
}

} // namespace LinkOpener
