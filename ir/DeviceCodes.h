#pragma once

#include <cstdint>

// The hi-fi system's codes as code values, each named after its button on
// the handset. The panel's grid, the recording run and the titler send these.
namespace corvina::ir {

// 5 address bits, address 12.
inline constexpr std::int32_t kFunction = 500012105;
inline constexpr std::int32_t kDbfb = 500012049;
inline constexpr std::int32_t kMusicMenu = 500012098;

// Tuner, address 13.
inline constexpr std::int32_t kTunerBand = 500013015;
inline constexpr std::int32_t kPresetDown = 500013017;
inline constexpr std::int32_t kPresetUp = 500013016;

// The system, address 16; CD previous and next go here too.
inline constexpr std::int32_t kPower = 500016021;
inline constexpr std::int32_t kSleep = 500016096;
inline constexpr std::int32_t kVolumeUp = 500016018;
inline constexpr std::int32_t kVolumeDown = 500016019;
inline constexpr std::int32_t kDisplay = 500016075;
inline constexpr std::int32_t kSelect = 500016098;
inline constexpr std::int32_t kSet = 500016101;
inline constexpr std::int32_t kCdPrevious = 500016048;
inline constexpr std::int32_t kCdNext = 500016049;
// Power off, which no button sends: POWER after it switches the system on
// from a known state.
inline constexpr std::int32_t kSystemOff = 500016047;

// CD player, address 17.
inline constexpr std::int32_t kCdOpenClose = 500017022;
inline constexpr std::int32_t kCdPlay = 500017050;
inline constexpr std::int32_t kCdPause = 500017057;
inline constexpr std::int32_t kCdStop = 500017056;

// MiniDisc deck, address 15.
inline constexpr std::int32_t kMdPlay = 500015042;
inline constexpr std::int32_t kMdPause = 500015041;
inline constexpr std::int32_t kMdStop = 500015040;
inline constexpr std::int32_t kMdPrevious = 500015032;
inline constexpr std::int32_t kMdNext = 500015033;
inline constexpr std::int32_t kScroll = 500015025;
inline constexpr std::int32_t kNo = 500015061;
// Record: the deck waits in record pause until MD pause starts it.
inline constexpr std::int32_t kMdRecord = 500015045;
// Eject: the deck writes the disc's table of contents, with the titles just
// entered, before it lets the disc go.
inline constexpr std::int32_t kMdEject = 500015022;
// Opens the title entry of the track or disc at hand, and closes it once the
// title's characters are in.
inline constexpr std::int32_t kTitleEntry = 500015060;
// Track number entry: the two digit keys that follow choose the track.
inline constexpr std::int32_t kTrackNumberEntry = 500015010;
// The digit keys, which run 1 to 9 and then 0.
inline constexpr std::int32_t kMdDigit1 = 500015000;
inline constexpr std::int32_t kMdDigit0 = 500015009;

// 13 address bits, address 1850.
inline constexpr std::int32_t kPlayMode = 1301850040;
inline constexpr std::int32_t kRepeat = 1301850045;
inline constexpr std::int32_t kEdit = 1301850088;
inline constexpr std::int32_t kEditMinus = 1301850121;
inline constexpr std::int32_t kEditPlus = 1301850120;
inline constexpr std::int32_t kCursorLeft = 1301850122;
inline constexpr std::int32_t kCursorRight = 1301850123;
inline constexpr std::int32_t kYes = 1301850089;

// A title's characters go to this 13-bit address, each character's code as
// the command.
inline constexpr std::int16_t kTitleCharacterAddress = 3130;
inline constexpr std::int16_t kTitleCharacterAddressBits = 13;

}  // namespace corvina::ir
