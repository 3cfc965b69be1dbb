#pragma once

namespace hx::test {

// Gives this process a mount namespace of its own whose /etc/hosts is the given file, so that the real resolver takes
// the names a test chooses to the addresses it chooses. Needs root, and must run before the process starts a thread
// (from a static initialiser of the test program): threads made before keep the machine's hosts file. False when it
// could not; the machine's own namespace is never changed.
bool usePrivateHostsFile(const char* path);

} // namespace hx::test
