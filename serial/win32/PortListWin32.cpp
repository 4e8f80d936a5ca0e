/*
 * Lists the machine's COM ports from two sources and compares or looks up device names.
 * ListSerialPorts asks the device class first and the serial drivers' registry map second, and
 * that order matters: the second source skips names already in the list, so a port found in both
 * keeps its friendly description. DeviceIsThere and SameDevice do not use the list. They work on
 * the name alone, once a leading "\\.\" is taken off.
 */
#include "serial/PortList.h"

#include <windows.h>
// After windows.h: the GUIDs of the device classes, defined here.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace corvina::serial {

namespace {

std::string Utf8(const wchar_t* wide) {
    // With a length of -1 the count includes the closing zero: 1 means empty text and 0 a failure,
    // and both give an empty string. The zero that the second call writes is taken off again by
    // pop_back.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

// "COM3" is a serial port's name, "LPT1" a printer port's.
bool IsComName(const std::string& name) {
    // "COM3" and "COM12" pass; "COM" is too short, and "COM3A" has a character other than a digit
    // after the prefix.
    return name.size() > 3 && (name.rfind("COM", 0) == 0) &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// Compared as numbers, COM9 comes before COM10, which an order by text would turn round.
int ComNumber(const std::string& name) { return IsComName(name) ? std::atoi(name.c_str() + 3) : 0; }

// The present devices of the "Ports (COM & LPT)" class with their friendly names.
void AddClassPorts(std::vector<PortInfo>& ports) {
    const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        std::string name;
        if (const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            key != INVALID_HANDLE_VALUE) {
            wchar_t value[64] = {};
            // Room for one character is held back. As the array starts zeroed, the text is closed
            // even if the registry holds it without its zero. The size is in bytes: 126 of the
            // array's 128.
            DWORD size = sizeof value - sizeof(wchar_t);
            DWORD type = 0;
            if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                name = Utf8(value);
            ::RegCloseKey(key);
        }
        // Drops the printer ports, which share this class, and devices whose port name could not
        // be read, as name is then still empty.
        if (!IsComName(name)) continue;
        wchar_t friendly[256] = {};
        std::string description = "serial port";
        if (::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                                nullptr))
            description = Utf8(friendly);
        ports.push_back({name, description});
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

// The map of the serial drivers: device object ("\Device\Serial0") to port
// name ("COM1"), for ports that the class does not list.
void AddSerialCommPorts(std::vector<PortInfo>& ports) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t object[256] = {};
        wchar_t value[64] = {};
        // This size counts characters, the next one bytes, as RegEnumValueW wants them. Both are
        // set anew in each round because the call overwrites them with the lengths it found.
        DWORD objectSize = 255;
        DWORD valueSize = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, i, object, &objectSize, nullptr, &type,
                                            reinterpret_cast<BYTE*>(value), &valueSize);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string name = Utf8(value);
        if (!IsComName(name)) continue;
        if (std::any_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.device == name; })) continue;
        ports.push_back({name, "serial port " + Utf8(object)});
    }
    ::RegCloseKey(key);
}

}  // namespace

std::vector<PortInfo> ListSerialPorts() {
    std::vector<PortInfo> ports;
    AddClassPorts(ports);
    AddSerialCommPorts(ports);
    std::stable_sort(ports.begin(), ports.end(),
                     [](const PortInfo& a, const PortInfo& b) { return ComNumber(a.device) < ComNumber(b.device); });
    return ports;
}

bool DeviceIsThere(const std::string& device) {
    // A port's DOS name ("COM5") is defined while its device is present.
    std::string name = device;
    // QueryDosDeviceW knows the bare name, so "\\.\COM5" is looked up as "COM5".
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    // An empty name, or one that cannot be converted, is not reported as absent.
    if (n <= 1) return true;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), n);
    wchar_t target[1024];
    if (::QueryDosDeviceW(wide.c_str(), target, static_cast<DWORD>(std::size(target))) != 0) return true;
    // Only a name that Windows does not know means that the device is gone. Another failure, such
    // as a target text too long for the buffer, leaves it counted as there.
    return ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool SameDevice(const std::string& a, const std::string& b) {
    // Port names are not case-sensitive, and "\\.\COM5" is COM5.
    const auto plain = [](std::string name) {
        // "\\.\com5" and "COM5" both end up as "COM5". The cast to unsigned char below is needed
        // because toupper is undefined for negative values, which bytes above 127 may be as plain
        // char.
        if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    return plain(a) == plain(b);
}

}  // namespace corvina::serial
