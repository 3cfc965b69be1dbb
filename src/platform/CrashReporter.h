#pragma once

#include <QString>

// Writes a crash report "<process>-<yyyy-MM-dd-HHmmss>.crash" (signal, process id, backtrace) into the given folder
// when the process dies of a fatal signal, then lets the signal end the process as it would have.
namespace CrashReporter {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Everything the handler needs is prepared
// here, because a signal handler may only make async-signal-safe calls.
bool install(const QString& folder, const QString& processName);
// $XDG_STATE_HOME/com.morvalis.antivirus/DiagnosticReports
QString defaultFolder();

} // namespace CrashReporter
