#pragma once

#include <QtGlobal>

namespace bench {

// Another process rewrites a file of `sizeMiB` MiB in a watched folder over and over for `seconds` seconds; measures
// the processor time active protection (this process: event handling and the engine's scans) spends meanwhile. At the
// end the writer leaves the EICAR test file as the last version, and the time until its quarantine is measured: a file
// that kept changing must still be caught once it settles. `repeatMs` below 0 keeps the event source's default; 0
// reports a file at every batch, as the source did before it held back files that keep changing. Returns 0 when the
// last version was caught.
int runRewriteCost(qint64 sizeMiB, int seconds, int repeatMs);

} // namespace bench
