#pragma once

#include <cstdint>
#include <vector>

namespace corvina::testing {

// A television's NEC code as its remote sends it, in microseconds (a space
// negative): the 9 ms header, 32 bits most significant first (a 0 is 562 us
// of carrier and 562 us of space, a 1 562 and 1687), the closing mark.
inline std::vector<double> NecDurations(std::uint32_t code) {
    std::vector<double> durations{9000, -4500};
    for (int bit = 31; bit >= 0; --bit) {
        durations.push_back(562);
        durations.push_back((code >> bit) & 1 ? -1687 : -562);
    }
    durations.push_back(562);
    return durations;
}

}  // namespace corvina::testing
