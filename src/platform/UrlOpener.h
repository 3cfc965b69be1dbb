#pragma once

#include <QString>

// Opens links from outside (the backend, configuration) in the user's browser. Only absolute http and https URLs are
// opened, through xdg-open with an argument list; anything else is refused and logged.
namespace UrlOpener {

bool isOpenable(const QString& url);
bool open(const QString& url);

} // namespace UrlOpener
