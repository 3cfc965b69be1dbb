/*
 * Turns the argument list into one options value or one error text. A single pass over the
 * arguments collects the values and keeps the two server lists apart; the checks that need the
 * whole command line, a configuration path and exactly one source of definitions, come after it.
 * The error text is written only when nothing is returned.
 */
#include "scanapi/updater/UpdaterOptions.h"

namespace {

// Blank entries are dropped and the rest trimmed, so "a, ,b" gives "a" and "b".
QStringList splitServers(const QString& list)
{
    QStringList servers;
    for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            servers.append(entry.trimmed());
    }
    return servers;
}

} // namespace

std::optional<UpdaterOptions> UpdaterOptions::parse(const QStringList& arguments, QString* error)
{
    UpdaterOptions options;
    QStringList internet;
    QStringList peak;
    for (const QString& argument : arguments) {
        const QString name = argument.section(u'=', 0, 0);
        // Takes everything after the first "=", so a value may hold more of them: "--log-file=a=b"
        // gives "a=b".
        const QString value = argument.section(u'=', 1);
        // Tells "--config=" from a bare "--config", since the value is empty for both; the bare
        // form falls through to the unknown-argument error.
        const bool hasValue = argument.contains(u'=');
        if (name == QLatin1String("--config") && hasValue) {
            options.configPath = value;
        } else if (name == QLatin1String("--internet-srvs") && hasValue) {
            // Replaces the list of an earlier --internet-srvs; repeated options do not add up.
            internet = splitServers(value);
        } else if (name == QLatin1String("--peak-handling-srvs") && hasValue) {
            peak = splitServers(value);
        } else if (name == QLatin1String("--install-from") && hasValue) {
            options.installFrom = value;
        } else if (name == QLatin1String("--log-file") && hasValue) {
            options.logFile = value;
        } else if (argument == QLatin1String("--show-progress")) {
            options.showProgress = true;
        } else if (argument == QLatin1String("--skip-master-file")) {
            // There is no master file in this definitions format; accepted for compatibility with callers.
        } else {
            *error = QStringLiteral("unknown argument \"%1\"").arg(argument.left(200));
            return std::nullopt;
        }
    }
    if (options.configPath.isEmpty()) {
        *error = QStringLiteral("--config is required");
        return std::nullopt;
    }
    // Joined only here, so the internet servers come first whatever the order of the arguments.
    options.servers = internet + peak;
    // Equal means both are given or both are missing; either way there is not exactly one source.
    if (options.servers.isEmpty() == options.installFrom.isEmpty()) {
        *error = options.installFrom.isEmpty() ? QStringLiteral("no servers given")
                                               : QStringLiteral("--install-from takes no servers");
        return std::nullopt;
    }
    return options;
}

QString UpdaterOptions::usage()
{
    return QStringLiteral(
        "usage: avupdate.bin --config=<file> --internet-srvs=<url> --peak-handling-srvs=<url>[,<url>...]"
        " [--show-progress] [--skip-master-file] [--log-file=<file>]\n"
        "       avupdate.bin --config=<file> --install-from=<folder> [--show-progress] [--log-file=<file>]");
}
