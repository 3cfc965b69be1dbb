#pragma once

#include <QString>

// The engine's temporary folder, where libclamav unpacks archives while it scans them. Each process gets a folder of
// its own under "<engine folder>/.scantemp", held by a lock for the life of the process; preparing it removes the
// folders of processes that are gone (a process killed mid-file leaves the unpacked content behind).
namespace AvEngineTempFolder {

// This process's folder (made once per process and engine folder), or empty when it cannot be made.
QString prepare(const QString& engineFolder);

// The folder that holds every process's folder: "<engine folder>/.scantemp".
QString root(const QString& engineFolder);

} // namespace AvEngineTempFolder
