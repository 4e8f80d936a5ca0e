#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the forms of paths of this platform differ in, for recorder/Paths.cpp;
// recorder/posix/PathsPosix.cpp and recorder/win32/PathsWin32.cpp give it.
namespace corvina::recorder::platform {

// "/" here; "\" and "/" on Windows.
bool IsSeparator(char c);

// The drive in front of a path ("C:" on Windows), which belongs to no
// component; 0 here.
std::size_t DriveLength(std::string_view path);

// A path that names the same file from any folder: "/..." here; "C:\...",
// "C:/..." or "\\server\..." on Windows, where "\..." and "C:..." still
// depend on the current drive or folder.
bool IsAbsolutePath(std::string_view path);

// The local path of a file:// URL's decoded path: itself here; on Windows
// "/C:/Music/a.mp3" names C:/Music/a.mp3.
std::string LocalPathOfUrlPath(std::string path);

}  // namespace corvina::recorder::platform
