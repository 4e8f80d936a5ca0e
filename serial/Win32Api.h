#pragma once

// windows.h as Corvina includes it: without the rarely used parts and without
// the min and max macros, which break std::min and std::max. Include it after
// serial/CommLayer.h, whose names (NOPARITY, MS_CTS_ON, ...) it defines as
// macros of the same values.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
