#include "ir/CodeValue.h"

#include <limits>

namespace corvina::ir {

namespace {
constexpr std::int64_t kMaxAddress = 32767;  // the address is held in 16 bits
}

std::string CodeValueProblem(std::int64_t codeValue) {
    const std::string prefix = "Code value " + std::to_string(codeValue) + " cannot be sent: ";
    if (codeValue < 0) return prefix + "it is negative.";
    if (codeValue > std::numeric_limits<std::int32_t>::max())
        return prefix + "it is larger than 2147483647.";
    const std::int64_t address = (codeValue / 1000) % 100000;
    if (address > kMaxAddress)
        return prefix + "its address " + std::to_string(address) + " is larger than 32767.";
    return {};
}

std::optional<CodeParts> UnpackCodeValue(std::int32_t codeValue) {
    if (!CodeValueProblem(codeValue).empty()) return std::nullopt;
    return CodeParts{static_cast<std::int16_t>(codeValue % 1000),
                     static_cast<std::int16_t>((codeValue / 1000) % 100000),
                     static_cast<std::int16_t>(codeValue / 100000000)};
}

}  // namespace corvina::ir
