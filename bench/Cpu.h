#pragma once

#include <sys/resource.h>

namespace corvina::bench {

// CPU seconds, user and system, of RUSAGE_THREAD (the calling thread) or
// RUSAGE_SELF (the whole process).
inline double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

}  // namespace corvina::bench
