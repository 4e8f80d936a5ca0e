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

}  // namespace corvina::panel
