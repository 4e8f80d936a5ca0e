#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvina::ir {

// One SIRC code packed in decimal digits:
// address bit count x 100,000,000 + address x 1,000 + command.
struct CodeParts {
    std::int16_t command;
    std::int16_t address;
    std::int16_t addressBits;
};

// Unpacks a code value; nothing for one that cannot be sent.
std::optional<CodeParts> UnpackCodeValue(std::int32_t codeValue);

// Why a code value cannot be sent, in a sentence for the user; empty when it can.
std::string CodeValueProblem(std::int64_t codeValue);

}  // namespace corvina::ir
