#pragma once

#include <cstdint>

namespace corvina::desktop {

// True when the process at the other end of a connected local socket runs as
// the same user as this one.
bool PeerIsThisUser(std::intptr_t socketDescriptor);

}  // namespace corvina::desktop
