/*
 * Decides whether a desktop entry belongs to the application and asks for its removal only then.
 * The status of the SmallFile sorts out what is missing, not a regular file or unreadable before
 * isOurs() judges the content. Every way out returns an outcome together with a message for the
 * console.
 */
#include "uninstaller/AutostartEntry.h"

#include "uninstaller/SmallFile.h"

#include <QList>

namespace AutostartEntry {

bool isOurs(const QByteArray& content)
{
    bool inMainGroup = false;
    bool named = false;
    bool loginLaunch = false;
    // Each matching line sets its flag anew, so the last Name= or Exec= counts. A translated key
    // such as "Name[de]=" does not match the prefix.
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Any other group header turns this off, so the Name and Exec of a desktop action are
            // not considered.
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.startsWith("Name=")) {
            named = line.mid(5).trimmed() == "Harlix Antivirus";
        } else if (inMainGroup && line.startsWith("Exec=")) {
            const QList<QByteArray> words = line.mid(5).simplified().split(' ');
            // "Exec=/opt/app --login-launch" gives two words and matches; the option alone gives
            // one and does not.
            loginLaunch = words.size() >= 2 && words.last() == "--login-launch";
        }
    }
    return named && loginLaunch;
}

Result removeIfOurs(const QString& path)
{
    SmallFile file(path);
    switch (file.status()) {
    case SmallFile::Status::Missing:
        return { Outcome::Absent, QStringLiteral("no autostart entry at %1").arg(path) };
    case SmallFile::Status::NotRegular:
        return { Outcome::NotOurs, QStringLiteral("%1 is not a regular file; left in place").arg(path) };
    case SmallFile::Status::Failed:
        return { Outcome::Failed, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()) };
    case SmallFile::Status::Read:
        break;
    }
    if (!isOurs(file.content()))
        return { Outcome::NotOurs, QStringLiteral("%1 is not Harlix Antivirus's entry; left in place").arg(path) };
    if (!file.removeIfUnchanged())
        return { Outcome::Failed, QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()) };
    return { Outcome::Removed, QStringLiteral("removed the autostart entry %1").arg(path) };
}

} // namespace AutostartEntry
