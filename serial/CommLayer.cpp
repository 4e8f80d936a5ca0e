/*
 * Helpers that touch no port: they word errors, read the number in a COM name, turn the line
 * record's count into text and back, and pass each distinct notice on once.
 */
#include "serial/CommLayer.h"

#include "text/Printable.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace corvina::serial {

std::string CommError::Text() const {
    if (device.empty()) return reason;
    // A device as given may hold a line break or worse.
    return text::Printable(device) + ": " + reason;
}

CommError CommError::NotDrained(std::string device, double seconds) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "the line did not drain within %.1f s (flow control?)", seconds);
    return {Kind::NotDrained, std::move(device), reason, 0};
}

int PortNumberOfName(const std::string& name) {
    if (name.size() < 5 || name.compare(0, 3, "COM") != 0 || name.back() != ':') return 0;
    // "COM12:" has 6 characters, so 6 - 4 = 2 digits are kept: "12".
    const std::string digits = name.substr(3, name.size() - 4);
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::atoi(digits.c_str());
}

std::string LineRecordText(std::uint64_t count) {
    return std::to_string(count) + "\n";
}

std::optional<std::uint64_t> ParseLineRecord(std::string_view text) {
    // The closing line break shows that the count is whole: "12" with it gives 12, without it
    // nothing.
    if (text.size() < 2 || text.back() != '\n') return std::nullopt;
    const char* last = text.data() + text.size() - 1;
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), last, count);
    if (error != std::errc{} || end != last) return std::nullopt;
    return count;
}

void CommLayer::SetNotices(std::function<void(const std::string&)> notices) {
    std::lock_guard lock(noticeMutex_);
    notices_ = std::move(notices);
}

void CommLayer::Notice(const std::string& text) {
    std::function<void(const std::string&)> tell;
    {
        std::lock_guard lock(noticeMutex_);
        // Without a handler the text is not marked as told, so a later call can still pass it on.
        if (!notices_ || !told_.insert(text).second) return;
        tell = notices_;
    }
    // Called on a copy after unlocking, so the handler may itself call Notice or SetNotices
    // without deadlock.
    tell(text);
}

}  // namespace corvina::serial
