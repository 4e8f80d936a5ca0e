#include "ir/CodeValue.h"

#include <algorithm>
#include <limits>

namespace corvina::ir {

namespace {
constexpr std::int64_t kMaxAddress = 32767;  // the address is held in 16 bits

std::string Refused(const std::string& codeValue, const std::string& why) {
    return "Code value " + codeValue + " cannot be sent: " + why;
}

// One wording for every value above the largest, however many digits it has.
constexpr const char* kTooLarge = "it is larger than 2147483647, the largest code value.";
}  // namespace

std::string CodeValueProblem(std::int64_t codeValue) {
    if (codeValue < 0) return Refused(std::to_string(codeValue), "it is negative.");
    if (codeValue > std::numeric_limits<std::int32_t>::max()) return Refused(std::to_string(codeValue), kTooLarge);
    const std::int64_t address = (codeValue / 1000) % 100000;
    if (address > kMaxAddress)
        return Refused(std::to_string(codeValue), "its address " + std::to_string(address) + " is larger than 32767.");
    return {};
}

std::string CodeValueProblem(const std::string& decimal) {
    const bool negative = decimal.rfind('-', 0) == 0;
    std::string digits = decimal.substr(negative ? 1 : 0);
    // Leading zeros do not count, but a lone 0 stays.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (negative) return Refused("-" + digits, "it is negative.");
    // More digits than any 64-bit number can hold are too large all the same.
    if (digits.size() > 10) return Refused(digits, kTooLarge);
    return CodeValueProblem(static_cast<std::int64_t>(std::stoll(digits)));
}

std::string CodeFieldsProblem(std::int32_t codeValue, int commandBits) {
    const auto parts = UnpackCodeValue(codeValue);
    if (!parts) return {};
    // The first field that does not fit in its bits, told as "its command 200
    // does not fit in 7 command bits (the most is 127)."
    const auto tooWide = [&](const char* field, std::int64_t value, int bits) -> std::string {
        // Widths of 31 and more share one limit, which keeps the shift in range. For 500040021 the
        // address is 40 and the width 5, so the most is 31 and the address is reported.
        const std::int64_t most = bits >= 31 ? std::int64_t{0x7FFFFFFF} : (std::int64_t{1} << bits) - 1;
        if (value <= most) return {};
        return "Code value " + std::to_string(codeValue) + " cannot be sent: its " + field + " " +
               std::to_string(value) + " does not fit in " + std::to_string(bits) + " " + field +
               " bits (the most is " + std::to_string(most) + ").";
    };
    if (auto problem = tooWide("command", parts->command, commandBits); !problem.empty()) return problem;
    return tooWide("address", parts->address, parts->addressBits);
}

std::optional<CodeParts> UnpackCodeValue(std::int32_t codeValue) {
    if (!CodeValueProblem(codeValue).empty()) return std::nullopt;
    // 500012105 gives command 105, address 12 and 5 address bits. The check above makes the casts
    // fit.
    return CodeParts{static_cast<std::int16_t>(codeValue % 1000),
                     static_cast<std::int16_t>((codeValue / 1000) % 100000),
                     static_cast<std::int16_t>(codeValue / 100000000)};
}

}  // namespace corvina::ir
