#pragma once

#include <string>

namespace corvina::desktop {

// A stream socket in the file system for talk between processes of one
// user: the tray program's first start listens on one, a later start asks it
// to show its panel. Descriptors are non-blocking and closed on exec.

// Listens at `path`, replacing a socket file left there by a process that is
// gone; the file is for the user alone. -1 with `error` set when it cannot.
int ListenLocal(const std::string& path, std::string& error);
// A connection from a listener's waiting queue; -1 when none is waiting.
int AcceptLocal(int listener);
// Connects to the listener at `path` within `timeoutMs`; -1 when none
// answers in that time.
int ConnectLocal(const std::string& path, int timeoutMs);

// Writes all of `text` within `timeoutMs`.
bool SendLocal(int socket, const std::string& text, int timeoutMs);
// Adds what has arrived to `line`, up to `longest` bytes in all. Done when
// `line` ends with a newline; Failed when the peer has gone, an error came or
// no newline came within `longest` bytes; More while the rest may follow.
enum class LineRead { Done, More, Failed };
LineRead ReadLocalLine(int socket, std::string& line, std::size_t longest);
// As ReadLocalLine, waiting up to `timeoutMs` for the whole line.
bool ReceiveLocalLine(int socket, std::string& line, std::size_t longest, int timeoutMs);

}  // namespace corvina::desktop
