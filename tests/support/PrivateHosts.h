#pragma once

namespace hx::test {

// Gives this process a mount namespace of its own whose /etc/hosts is the given file, so that the real resolver takes
// the names a test chooses to the addresses it chooses. Needs root, and must run before the process starts a thread
// (from a static initialiser of the test program): threads made before keep the machine's hosts file. False when it
// could not; the machine's own namespace is never changed.
bool usePrivateHostsFile(const char* path);

// An address of one of this machine's network interfaces (not loopback) in usePrivateNetwork()'s namespace.
inline constexpr const char* kPrivateInterfaceAddress = "10.211.0.1";
// The address of an interface there that is down: it still leads to this machine's listeners.
inline constexpr const char* kDownInterfaceAddress = "10.211.1.1";
// Addresses that usePrivateNetwork() delivers to this machine although no interface has them (198.51.100.0/24 and
// 2001:db8:7::/64): a test server listening there stands for a server elsewhere, as the program sees it.
inline constexpr const char* kElsewhereAddress = "198.51.100.7";

// Gives this process a network namespace of its own, under the same conditions as the hosts file above: loopback up,
// an interface with kPrivateInterfaceAddress, one that is down with kDownInterfaceAddress, and the addresses elsewhere
// above routed to this machine without being any interface's address. Needs root and the ip program; false when it
// could not. The machine's own network is never changed.
bool usePrivateNetwork();

} // namespace hx::test
