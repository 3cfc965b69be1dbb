#pragma once

#include "platform/FileEventSource.h"

namespace bench {

// Writes `files` EICAR files one after another into a watched folder and measures the time from closing each file
// to its quarantine announcement. Returns 0 when p95 stays under the latency plus 0.5 s.
int runQuarantineLatency(int files, int latencyMs, FileEventSource::Backend backend);

} // namespace bench
