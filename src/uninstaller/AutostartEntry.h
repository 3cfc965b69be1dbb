#pragma once

#include <QByteArray>
#include <QString>

// The application's autostart entry, which it writes when the user turns on starting at login.
namespace AutostartEntry {

enum class Outcome
{
    Removed,
    Absent,
    NotOurs, // another program's file, a link or anything else in its place: left alone
    Failed
};

struct Result
{
    Outcome outcome;
    QString message; // what happened, for the console
};

// Whether a desktop entry is the one the application writes: named "Harlix Antivirus" and starting a program with
// "--login-launch" as its last argument.
bool isOurs(const QByteArray& content);

// Removes the entry at path when it is a regular file and ours.
Result removeIfOurs(const QString& path);

} // namespace AutostartEntry
