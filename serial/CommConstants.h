#pragma once

#include <cstdint>

// The values of CommState's fields and of the modem status, by the names
// that the Windows communications API gives them. windows.h defines the same
// names as macros, so only the serial layer's own sources and their tests
// include this, and none of them includes windows.h.
namespace corvina::serial {

inline constexpr std::int32_t DTR_CONTROL_DISABLE = 0;
inline constexpr std::int32_t DTR_CONTROL_ENABLE = 1;
inline constexpr std::int32_t RTS_CONTROL_DISABLE = 0;
inline constexpr std::int32_t RTS_CONTROL_ENABLE = 1;
inline constexpr std::int32_t NOPARITY = 0;
inline constexpr std::int32_t ODDPARITY = 1;
inline constexpr std::int32_t EVENPARITY = 2;
inline constexpr std::int32_t MARKPARITY = 3;
inline constexpr std::int32_t SPACEPARITY = 4;
inline constexpr std::int32_t ONESTOPBIT = 0;
inline constexpr std::int32_t ONE5STOPBITS = 1;
inline constexpr std::int32_t TWOSTOPBITS = 2;

inline constexpr std::uint32_t MS_CTS_ON = 0x10;
inline constexpr std::uint32_t MS_DSR_ON = 0x20;
inline constexpr std::uint32_t MS_RING_ON = 0x40;
inline constexpr std::uint32_t MS_RLSD_ON = 0x80;

}  // namespace corvina::serial
