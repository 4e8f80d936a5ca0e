#pragma once

#include <string>

// The sockets corvina-lircd listens on. Each returns a listening,
// nonblocking socket, or -1 with the reason in `problem`, a sentence that
// names the socket.
namespace corvina::lircd {

// corvina/lircd in the user's runtime folder ($XDG_RUNTIME_DIR, as a
// systemd user unit's %t); empty with a problem when the user has none.
std::string DefaultSocketPath(std::string& problem);

// Makes the folder that holds the default socket: the user's alone (0700).
bool MakePrivateFolder(const std::string& folder, std::string& problem);

// A Unix socket at path, for this user alone (0600). A socket left behind by
// a server that has ended is replaced; one that a server still answers on
// is left alone, and so is anything that is no socket.
int ListenUnix(const std::string& path, std::string& problem);

// "PORT" or "ADDRESS:PORT" ("127.0.0.1:8765", "[::1]:8765") on a loopback
// address only; anything else is refused.
int ListenLoopback(const std::string& given, std::string& problem);
// Why what is given names no loopback address and port; empty when it does.
std::string LoopbackProblem(const std::string& given);

}  // namespace corvina::lircd
