/*
 * Looks lines up in kLines and keeps the process's current one in an atomic pointer, so threads
 * can switch and read it without a lock.
 */
#include "serial/LineFormat.h"

#include <atomic>

namespace corvina::serial {

namespace {
std::atomic<const LineFormat*> g_line{kLines[0]};
}

const LineFormat* LineNamed(std::string_view name) {
    for (const LineFormat* line : kLines)
        if (line->name == name) return line;
    return nullptr;
}

std::string LineNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        if (i > 0) names += i + 1 == std::size(kLines) ? " or " : ", ";
        names += kLines[i]->name;
    }
    return names;
}

const LineFormat& LineInUse() { return *g_line.load(); }

// Keeps the address, not a copy, so line must outlive every later use.
void UseLine(const LineFormat& line) { g_line.store(&line); }

}  // namespace corvina::serial
