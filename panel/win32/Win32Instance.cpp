#include "panel/win32/Win32Instance.h"

#include "desktop/Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "text/win32/Utf16.h"

#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>

#include <string>
#include <vector>

namespace corvina::panel {

namespace {

// How long a later start waits for the first one's panel to answer: that
// one may have only just started.
constexpr DWORD kAnswerMs = 10000;
constexpr DWORD kLookEveryMs = 100;

// The security identifier of the user of a process as text
// ("S-1-5-21-..."); empty when the system does not say.
std::wstring UserSid(HANDLE process = GetCurrentProcess()) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

}  // namespace

UINT Win32Instance::ShowPanelMessage() {
    static const UINT message = RegisterWindowMessageW(L"Corvina.ShowPanel");
    return message;
}

UINT Win32Instance::EndMessage() {
    static const UINT message = RegisterWindowMessageW(L"Corvina.End");
    return message;
}

namespace {

// The processes of this user, other than this one, that run a corvina.exe.
std::vector<DWORD> RunningCorvinas(const std::wstring& user) {
    std::vector<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || lstrcmpiW(entry.szExeFile, L"corvina.exe") != 0) continue;
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            if (UserSid(process) == user) found.push_back(entry.th32ProcessID);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

bool Win32Instance::EndRunning(DWORD waitMs) {
    const std::wstring user = UserSid();
    if (user.empty()) return false;
    const std::wstring title = text::Utf8ToWide(desktop::kApplicationName);
    std::vector<HWND> asked;
    for (const DWORD started = GetTickCount();; Sleep(kLookEveryMs)) {
        // Each panel window of this user's Corvina is asked once; one that
        // is only starting makes its window in a moment. Another user's
        // Corvina stays.
        for (HWND panel = FindWindowExW(nullptr, nullptr, desktop::kProgramWindowClass, title.c_str()); panel;
             panel = FindWindowExW(nullptr, panel, desktop::kProgramWindowClass, title.c_str())) {
            DWORD id = 0;
            GetWindowThreadProcessId(panel, &id);
            if (id == 0 || id == GetCurrentProcessId()) continue;
            if (std::find(asked.begin(), asked.end(), panel) != asked.end()) continue;
            const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
            if (!process) continue;
            const bool mine = UserSid(process) == user;
            CloseHandle(process);
            if (!mine) continue;
            asked.push_back(panel);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(panel, EndMessage(), 0, 0, SMTO_ABORTIFHUNG, kLookEveryMs * 20, &answer);
        }
        if (RunningCorvinas(user).empty()) return true;
        if (GetTickCount() - started >= waitMs) return false;
    }
}

Win32Instance::~Win32Instance() {
    if (mutex_) CloseHandle(mutex_);
}

Win32Instance::Claim Win32Instance::ClaimOrTell() {
    // Local\: this session's namespace; the user's identifier keeps another
    // user's Corvina in the same session (Run as) apart.
    const std::wstring name = L"Local\\Corvina.Tray." + UserSid();
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    // Without a mutex the program runs as the one instance: better two icons
    // than none.
    if (!mutex_ || error != ERROR_ALREADY_EXISTS) return Claim::First;
    CloseHandle(mutex_);
    mutex_ = nullptr;

    const std::wstring title = text::Utf8ToWide(desktop::kApplicationName);
    for (DWORD waited = 0;; waited += kLookEveryMs) {
        if (const HWND panel = FindWindowW(desktop::kProgramWindowClass, title.c_str())) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(panel, ShowPanelMessage(), 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &answer) && answer == 1)
                return Claim::Told;
            return Claim::NoAnswer;
        }
        if (waited >= kAnswerMs) return Claim::NoAnswer;
        Sleep(kLookEveryMs);
    }
}

}  // namespace corvina::panel
