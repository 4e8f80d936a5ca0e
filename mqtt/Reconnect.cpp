#include "mqtt/Reconnect.h"

#include <algorithm>

namespace corvina::mqtt {

double Backoff::Next() {
    const double wait = next_;
    next_ = std::min(kMostSeconds, next_ * 2);
    return wait;
}

bool StateChanges::Changed(const std::string& state) {
    if (state == last_) return false;
    last_ = state;
    return true;
}

}  // namespace corvina::mqtt
