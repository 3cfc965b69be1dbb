#pragma once

#include <QString>

class QUrl;

// Which servers definitions may come from; shared by the updater and by the application that hands it its server
// list. Definitions travel over HTTPS. A development build (scripts/build.sh) also accepts plain HTTP to this machine,
// for the development server and local mirrors. A release build accepts no server on this machine at all (a loopback
// or unspecified address, "localhost" and names under it), which any local user could run, and no reserved example
// name (".example", ".test", ".invalid", example.com/.net/.org), which no real server has.
namespace UpdateServerPolicy {

#ifdef HX_DEVELOPMENT_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

bool isAllowed(const QUrl& url, bool developmentBuild = kDevelopmentBuild);
// Server lists travel joined with ","; an address holding one, or white space, is refused.
bool isAllowed(const QString& text, bool developmentBuild = kDevelopmentBuild);

} // namespace UpdateServerPolicy
