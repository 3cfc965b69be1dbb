#pragma once

#include <QString>

#include <functional>

// Opens links from outside (the backend, configuration) in the user's browser. Only absolute http and https URLs are
// opened, through xdg-open with an argument list; anything else is refused and logged.
namespace UrlOpener {

// Whether the link was opened: xdg-open ended without an error, or still runs after a few seconds (without a desktop
// of its own it waits for the browser it started). False when the link was refused, xdg-open could not start or it
// found no program for the link. Called once, later, on the GUI thread.
using Opened = std::function<void(bool opened)>;

bool isOpenable(const QString& url);
// The outcome, a refused link included, comes through `opened`.
void open(const QString& url, Opened opened = {});

} // namespace UrlOpener
