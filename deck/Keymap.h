#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's keys: every code that Corvina sends, by the name that the
// command line, the LIRC service and the Home Assistant buttons know it by.
namespace corvina::deck {

struct Key {
    std::int32_t code;
    std::string_view name;
};

// Every key: the panel's buttons in the panel's order (row by row, as printed
// on the handset), then the codes that no button sends and the runs do
// (md-record, md-eject, system-off, title-entry, ...).
const std::vector<Key>& Keys();

// The name of a key's code; empty for a code that is no key.
std::string_view NameOfCode(std::int32_t code);

// The keys by their names: case, spaces, '-', '_' and '/' between words do
// not matter, so "MD play", "md-play" and "MD_PLAY" are one key. A '+' or
// '-' at the end is the key's sign ("vol-", "PRESET -").
std::optional<std::int32_t> CodeOfKeyName(std::string_view name);

// The names nearest to one that is none, best first; empty when nothing is
// close.
std::vector<std::string> NearestKeyNames(std::string_view name, std::size_t most = 3);

// What a key typed by a user sends: a code value in decimal digits or a
// key's name. Nothing, with the sentence on why in problem, for neither;
// for a word that is no code value, unknownName is set and the sentence
// names the nearest keys. The sentence quotes the text as printable ASCII
// (\xNN for other bytes).
std::optional<std::int32_t> CodeOfKey(const std::string& text, std::string& problem, bool& unknownName);

}  // namespace corvina::deck
