/*
 * Compares the user id the kernel recorded for the socket's peer with this process's real one;
 * failure means false.
 */
#include "desktop/PeerUser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace corvina::desktop {

bool PeerIsThisUser(std::intptr_t socketDescriptor) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == getuid();
}

}  // namespace corvina::desktop
