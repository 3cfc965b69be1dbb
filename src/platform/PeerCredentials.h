#pragma once

#include <sys/types.h>

#include <optional>

class QLocalSocket;

namespace hx {

// The user the process at the other end of a local socket runs as, as the kernel vouches for it (SO_PEERCRED);
// nullopt when it cannot tell.
std::optional<uid_t> localPeerUid(const QLocalSocket& socket);

} // namespace hx
