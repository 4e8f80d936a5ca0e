#include "panel/win32/Win32Instance.h"

#include "desktop/Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "text/win32/Utf16.h"

#include <sddl.h>

#include <string>
#include <vector>

namespace corvina::panel {

namespace {

// How long a later start waits for the first one's panel to answer: that
// one may have only just started.
constexpr DWORD kAnswerMs = 10000;
constexpr DWORD kLookEveryMs = 100;

// The user's security identifier as text ("S-1-5-21-..."); empty when the
// system does not say.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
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
