#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP take the application's normal quit path on the GUI thread.
namespace QuitSignals {

bool install(std::function<void()> quit);

} // namespace QuitSignals
