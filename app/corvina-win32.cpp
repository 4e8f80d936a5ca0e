// corvina.exe: the tray program on Windows. Its icon in the notification
// area shows the remote panel on a left click and the menu on any other.

#include "panel/win32/Win32Main.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return corvina::panel::Win32Main();
}
