#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options that only print and exit (--help, --version). They are answered before the application connects to
// the display or looks for a running instance, so they work on a terminal without a desktop and never bring a
// running instance to the front.
namespace CommandLineInfo {

enum class Request
{
    None,
    Help,
    Version
};

// What the arguments (without the program name) ask for; the first such option counts.
Request requested(const QStringList& arguments);
// The text to print for it, in the application language, ending with a line break.
QString text(Request request);

} // namespace CommandLineInfo
