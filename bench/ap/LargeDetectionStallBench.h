#pragma once

#include <QtGlobal>

namespace bench {

// Writes a detected file of `sizeMiB` MiB into a watched folder and measures
// the longest time the GUI thread's event loop went without a turn, from closing the file until its quarantine was
// announced. Returns 0 when the file was quarantined and no stall reached 100 ms.
int runLargeDetectionStall(qint64 sizeMiB);

} // namespace bench
