#pragma once

#include <QtGlobal>

namespace corvina::desktop {

// True when the process at the other end of a connected local socket runs as
// the same user as this one.
bool PeerIsThisUser(qintptr socketDescriptor);

}  // namespace corvina::desktop
