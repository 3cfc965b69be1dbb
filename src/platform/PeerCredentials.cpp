/*
 * Asks the kernel for the credentials of a connected local socket's peer and passes on only the
 * user id.
 */
#include "platform/PeerCredentials.h"

#include <QLocalSocket>

#include <sys/socket.h>

namespace hx {

std::optional<uid_t> localPeerUid(const QLocalSocket& socket)
{
    ucred peer = {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

} // namespace hx
