#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// lircd's socket protocol as corvina-lircd answers it: one request a line,
// one reply packet for each, the panel's buttons as the keys of one remote.
namespace corvina::lircd {

inline constexpr const char* kRemote = "corvina";
// The longest request line, its line feed not counted.
inline constexpr std::size_t kMaxRequestBytes = 256;
// The most times SEND_ONCE sends each of its keys.
inline constexpr int kMaxCount = 50;
// The most codes one SEND_ONCE sends in all, its keys times its count:
// about 35 s of codes at their pacing.
inline constexpr int kMaxCodes = 50;
// A SEND_START that no SEND_STOP ends stops by itself after this.
inline constexpr double kMaxRepeatSeconds = 30.0;

struct Reply {
    bool success = true;
    std::vector<std::string> data;
};

// BEGIN, the request as sent, SUCCESS or ERROR, the data (if any) as DATA,
// its count of lines and the lines, then END.
std::string FormatReply(std::string_view echo, const Reply& reply);

struct Key {
    std::int32_t code = 0;
    std::string name;  // as corvina-send --list prints it
};

struct Request {
    enum class Kind {
        Answer,     // answered at once: reply holds the answer
        SendOnce,   // keys in order, each count times
        SendStart,  // keys[0], repeated until stopped
        SendStop,   // keys[0]
    };
    Kind kind = Kind::Answer;
    Reply reply;
    std::vector<Key> keys;
    int count = 1;
};

// What a request line asks for (without its line feed; a trailing CR is
// ignored). Anything that cannot be served is an Answer with an error.
Request ParseRequest(std::string_view line, std::string_view version);

// A request as a log shows it: bytes outside printable ASCII as \xNN, so
// that a client's junk cannot put control sequences into a terminal or a
// journal.
std::string Printable(std::string_view bytes);

}  // namespace corvina::lircd
