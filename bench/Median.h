/*
 * Sorts its own copy; an even count averages the middle two, so {9, 1, 4, 2} gives 3.
 */
#pragma once

#include <algorithm>
#include <vector>

namespace corvina::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace corvina::bench
