#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvina::testing {

// The codes the deck is to receive for one titled track, its number given as
// the two digit codes expected on the wire and its title in ASCII.
inline std::vector<std::int64_t> TrackCodes(std::int64_t tens, std::int64_t ones, std::string_view title) {
    std::vector<std::int64_t> codes{500015042, 500015041, 500015010, tens, ones, 500015060};
    for (const char c : title) codes.push_back(1303130000 + static_cast<unsigned char>(c));
    codes.push_back(500015060);
    codes.push_back(500015040);
    return codes;
}

inline std::vector<std::int64_t> Joined(std::initializer_list<std::vector<std::int64_t>> parts) {
    std::vector<std::int64_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace corvina::testing
