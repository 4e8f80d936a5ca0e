#pragma once

#include <string>

namespace corvina::testing {

// Writes a short sine tone with sox; the format follows the extension. A
// non-empty title goes into the file's title tag (formats with comments:
// .ogg, .flac). False, with sox's complaint in why, when sox fails.
bool MakeTone(const std::string& path, double seconds, const std::string& title, std::string* why = nullptr);

}  // namespace corvina::testing
