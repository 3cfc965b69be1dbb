#pragma once

#include "platform/UrlOpener.h"

#include <QString>

// Opens a link in the user's browser; one that could not be opened is not left at that: the user is told, and shown
// the address to open by hand.
namespace LinkOpener {

// `opened` (optional) learns the outcome afterwards, on the GUI thread, once any alert was answered.
void open(const QString& link, const UrlOpener::Opened& opened = {});
// The alert for a link that could not be opened (an empty link: no address known).
void tellNotOpened(const QString& link);

} // namespace LinkOpener
