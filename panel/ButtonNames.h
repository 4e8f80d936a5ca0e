#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::panel {

// The panel's buttons by the names printed on them, as the command line takes
// them: case, spaces, '-', '_' and '/' between words do not matter, so
// "MD play", "md-play" and "MD_PLAY" are one button. A '+' or '-' at the end
// is the button's sign ("vol-", "PRESET -").
std::optional<std::int32_t> CodeOfButtonName(std::string_view name);

// The names nearest to one that is none, best first; empty when nothing is
// close.
std::vector<std::string> NearestButtonNames(std::string_view name, std::size_t most = 3);

// What a key typed by a user sends: a code value in decimal digits or a
// button's name. Nothing, with the sentence on why in problem, for neither;
// for a word that is no code value, unknownName is set and the sentence
// names the nearest buttons. The sentence quotes the text as printable
// ASCII (\xNN for other bytes).
std::optional<std::int32_t> CodeOfKey(const std::string& text, std::string& problem, bool& unknownName);

}  // namespace corvina::panel
