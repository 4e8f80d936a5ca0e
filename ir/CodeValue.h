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
// The same for a code value as typed: an optional minus and at least one
// decimal digit, of any length.
std::string CodeValueProblem(const std::string& decimal);

// Why a code value would not go out as written: its command needs more than
// commandBits bits, or its address more than its address bits. A frame keeps
// only the low bits of each field, so such a code would reach the deck as
// another one. Empty when every field fits (and for a value that cannot be
// sent at all, which CodeValueProblem tells).
std::string CodeFieldsProblem(std::int32_t codeValue, int commandBits);

}  // namespace corvina::ir
