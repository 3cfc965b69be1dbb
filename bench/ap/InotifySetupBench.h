#pragma once

namespace bench {

// Generates a tree of about `folders` folders and measures how long the inotify back end takes to watch it and the
// memory it holds. Returns 0 when the target (set-up under 2 s) is met.
int runInotifySetup(int folders);

} // namespace bench
