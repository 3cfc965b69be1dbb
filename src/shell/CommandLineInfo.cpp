/*
 * Finds out whether the arguments ask for help or the version and builds the text to print;
 * requested() yields the value that text() takes.
 */
#include "shell/CommandLineInfo.h"

#include "foundation/AppConfig.h"
#include "foundation/LocalString.h"

namespace CommandLineInfo {

Request requested(const QStringList& arguments)
{
    // Other arguments are skipped, so "--login-launch --version -h" gives Version.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request::Help;
        if (argument == QLatin1String("--version") || argument == QLatin1String("-V"))
            return Request::Version;
    }
    return Request::None;
}

QString text(Request request)
{
    const QString version = QStringLiteral("harlix-antivirus %1\n").arg(AppConfig::appVersion());
    switch (request) {
    case Request::Help:
        return LocalString::forKey(QStringLiteral("CommandLine_help")) + u'\n';
    case Request::Version:
        return version;
    case Request::None:
        break;
    }
    return QString();
}

} // namespace CommandLineInfo
