#pragma once

#include <string>

namespace corvina::lircd {

// An lircd.conf that describes every button of the panel as LIRC describes
// Sony SIRC remotes: one remote for the 12-bit codes (corvina-12) and one
// for the 20-bit codes (corvina-20), each key's code written in the order
// its bits go out, the first one highest.
std::string LircdConf(const std::string& version);

}  // namespace corvina::lircd
