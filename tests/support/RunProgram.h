#pragma once

#include <string>
#include <vector>

namespace corvina::testing {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs a program to its end with no standard input, collecting its output.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

}  // namespace corvina::testing
