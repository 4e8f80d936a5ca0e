#pragma once

#include <string>

namespace corvina::runtime {

#ifndef _WIN32
// The folder where the user's programs meet: the lock and socket of the one
// tray program, the time of a port's last line, the run that holds the deck.
// $XDG_RUNTIME_DIR, else /run/user/<uid>, else a folder corvina-<uid> in
// $TMPDIR (or /tmp when unset), else the folder corvina in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), made when missing. Only a folder of the
// user's alone is taken: owned by the user, no rights for anyone else, and
// the one made in a shared folder reached without a link. Another user who
// made that name first gets nothing of ours: the cache folder serves then.

// The folder opened (O_DIRECTORY), and its path into `path` when given; -1
// when there is none to trust. A $XDG_RUNTIME_DIR that is set but refused
// puts the reason into `refused` (when given): the user's other programs,
// started with a good one, meet elsewhere, so what this program shares in
// the folder it falls back to reaches them not.
int OpenRuntimeFolder(std::string* path = nullptr, std::string* refused = nullptr);

// True when the folder at `path` is the user's alone, as above.
bool IsOwnFolder(const std::string& path);
#else
// The folder where the user's programs meet on Windows: the user's own
// temporary folder, with its trailing backslash; empty when there is none.
std::string RuntimeFolderPath();
#endif

}  // namespace corvina::runtime
