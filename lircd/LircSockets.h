#pragma once

#include <string>

#include <sys/types.h>

// The sockets corvina-lircd listens on. Each returns a listening,
// nonblocking socket, or -1 with the reason in `problem`, a sentence that
// names the socket.
namespace corvina::lircd {

// corvina/lircd in the user's runtime folder ($XDG_RUNTIME_DIR, as a
// systemd user unit's %t); empty with a problem when the user has none.
std::string DefaultSocketPath(std::string& problem);

// Makes the folder that holds the default socket: the user's alone (0700).
bool MakePrivateFolder(const std::string& folder, std::string& problem);

// The file a Unix socket was made as.
struct SocketFile {
    dev_t device = 0;
    ino_t inode = 0;
};

// How long the start waits for a server that is there but whose queue is
// full, before it takes it as there.
inline constexpr int kProbeMilliseconds = 1000;

// A Unix socket at path, for this user alone (0600), and the file made
// for it in `made`. A socket left behind by a server that has ended is
// replaced; one that a server still listens on is left alone, and so is
// anything that is no socket.
int ListenUnix(const std::string& path, std::string& problem, SocketFile* made = nullptr);

// Takes the socket file away if it is still the one made: another server
// may have put its own there since. False when it left it.
bool RemoveSocketFile(const std::string& path, const SocketFile& made);

// "PORT" or "ADDRESS:PORT" ("127.0.0.1:8765", "[::1]:8765") on a loopback
// address only; anything else is refused.
int ListenLoopback(const std::string& given, std::string& problem);
// Why what is given names no loopback address and port; empty when it does.
std::string LoopbackProblem(const std::string& given);

}  // namespace corvina::lircd
