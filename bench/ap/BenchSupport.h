#pragma once

#include "platform/FileEventSource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AvManager;
class QTemporaryDir;

namespace bench {

// Points HOME and the XDG folders into the temporary folder (before anything reads them) and keeps the desktop
// notification service out of reach, so a benchmark touches nothing of the user's own data.
void useTemporaryHome(const QTemporaryDir& home);

// Resident memory of this process in KiB (VmRSS).
long residentKiB();
// Kernel memory held by inotify watch marks in KiB, from /proc/slabinfo (root only); -1 when unreadable.
long inotifyMarkSlabKiB();
// Runs the event loop until the condition holds or the time runs out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);
// Percentile (0-100) of sorted samples, nearest rank.
double percentile(std::vector<double> samples, double p);
bool writeFile(const QByteArray& path, const QByteArray& content);
// The EICAR test file's content.
QByteArray eicar();
// The real engine library over the project's definitions, in the given engine folder; null when it does not start.
std::unique_ptr<AvManager> makeEngine(const QString& folder);
// Starts the manager's active protection on the home's Downloads folder alone (fanotify sees the whole system; the
// benches count only their own files); the folder, or empty when protection did not start.
QString startWatchingDownloads(AvManager& manager, FileEventSource::Backend backend, int latencyMs);

} // namespace bench
