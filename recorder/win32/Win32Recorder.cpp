#include "recorder/win32/Win32Recorder.h"

#include "assets/win32/Win32Resources.h"

#include "desktop/win32/Win32Desktop.h"
#include "recorder/RecorderLayout.h"
#include "text/win32/Utf16.h"

#include <commdlg.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvina::recorder {

namespace {

using desktop::MakeControl;
using desktop::PlaceInTwips;
using desktop::TwipsToScreenPixels;
using text::Utf8ToWide;
using text::WideToUtf8;
using desktop::WindowText;

enum : int { kPlayListId = 10, kBrowseId, kGoId, kDiscTitleId };

// Where the status values begin, from the frame's corner: at the design's
// place, or further right where the longest caption, in the dialog font of
// every window, would otherwise end nearer to its value than words are
// apart ("position:51%").
int ValueLeft() {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, desktop::DialogFont());
    const std::wstring longest = Utf8ToWide(kLongestCaption);
    SIZE caption{}, blanks{};
    GetTextExtentPoint32W(screen, longest.c_str(), static_cast<int>(longest.size()), &caption);
    GetTextExtentPoint32W(screen, L"  ", 2, &blanks);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    int left = kValueLeft;
    while (!CaptionClearsValue(caption.cx, blanks.cx, TwipsToScreenPixels(left - kCaptionLeft))) left += 15;
    return left;
}

void Place(HWND control, const TwipsRect& place) {
    PlaceInTwips(control, place.left, place.top, place.width, place.height);
}

// A caption ends where the value beside it begins, so that neither paints
// over the other; neither wraps. The place is measured from the frame's
// corner; a value keeps its right end as it begins at valueLeft.
HWND Label(HWND parent, const char* caption, TwipsRect place, int valueLeft, bool bold = false) {
    const HWND label =
        MakeControl(parent, -1, L"STATIC", Utf8ToWide(caption).c_str(), SS_LEFTNOWORDWRAP | SS_NOPREFIX);
    if (bold) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(desktop::BoldDialogFont()), FALSE);
    const TwipsRect& frame = kDesignLayout.status;
    if (place.left < kValueLeft) {
        place.width = valueLeft - place.left;
    } else if (valueLeft > place.left) {
        // Moved right, a value runs on to the frame's inner edge.
        place.width = frame.width - kCaptionLeft - valueLeft;
        place.left = valueLeft;
    }
    PlaceInTwips(label, frame.left + place.left, frame.top + place.top, place.width, place.height);
    return label;
}

}  // namespace

Win32Recorder::Win32Recorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player)
    : Win32Window(true),
      MediaPlayer1_(std::move(player)),
      run_(ir, services, *MediaPlayer1_, static_cast<RecorderView&>(*this),
           std::make_unique<desktop::Win32WindowHook>(*this), [this] { UpdateGo(); }) {
    // A fixed dialog border, without minimize and maximize buttons.
    if (!Create(L"MD Recorder", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME,
                TwipsToScreenPixels(kDesignClientWidth), TwipsToScreenPixels(kDesignClientHeight), CORVINA_MINIDISC_ICON))
        return;

    // Made in the tab order: playlist, Browse, Go!, disc title; the first has
    // the focus when the window opens. The frame goes last, beneath the
    // labels that it holds.
    txtPlayList = MakeControl(hwnd(), kPlayListId, L"EDIT", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                              WS_EX_CLIENTEDGE);
    Place(txtPlayList, kDesignLayout.playList);
    cmdBrowse = MakeControl(hwnd(), kBrowseId, L"BUTTON", L"B&rowse...", WS_TABSTOP | BS_PUSHBUTTON);
    Place(cmdBrowse, kDesignLayout.browse);
    cmdGo = MakeControl(hwnd(), kGoId, L"BUTTON", Utf8ToWide(kGoCaption).c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON);
    Place(cmdGo, kDesignLayout.go);
    const HWND lblDiscTitle = MakeControl(hwnd(), -1, L"STATIC", L"&Disc title:", SS_LEFTNOWORDWRAP);
    Place(lblDiscTitle, kDesignLayout.discTitleCaption);
    txtDiscTitle = MakeControl(hwnd(), kDiscTitleId, L"EDIT", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                               WS_EX_CLIENTEDGE);
    Place(txtDiscTitle, kDesignLayout.discTitle);
    // In the dialog font of every window, the values in its bold form.
    const int valueLeft = ValueLeft();
    for (const StatusLine& line : {kDesignLayout.track, kDesignLayout.trackName, kDesignLayout.trackPosition})
        Label(hwnd(), line.caption, line.captionPlace, valueLeft);
    lblStatus_track = Label(hwnd(), "", kDesignLayout.track.valuePlace, valueLeft, true);
    lblStatus_name = Label(hwnd(), "", kDesignLayout.trackName.valuePlace, valueLeft, true);
    lblStatus_pos = Label(hwnd(), "", kDesignLayout.trackPosition.valuePlace, valueLeft, true);
    // Up to three lines beside Go!, wrapped at words.
    lblStage = MakeControl(hwnd(), -1, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
    Place(lblStage, kDesignLayout.stage);
    const HWND frmRecordingStatus = MakeControl(hwnd(), -1, L"BUTTON", L"Recording Status", BS_GROUPBOX);
    Place(frmRecordingStatus, kDesignLayout.status);

    EnableWindow(cmdGo, FALSE);
    desktop::HandleDialogKeys(hwnd());
}

void Win32Recorder::cmdBrowse_Click() {
    std::vector<wchar_t> path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd();
    static const wchar_t kFilter[] = L"Winamp playlist files (*.m3u *.m3u8)\0*.m3u;*.m3u8\0";
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = L"Open playlist";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // Cancelled or failed: the playlist box keeps its text.
    if (GetOpenFileNameW(&dialog)) SetWindowTextW(txtPlayList, path.data());
}

void Win32Recorder::cmdGo_Click() {
    run_.cmdGo_Click();
}

void Win32Recorder::UpdateGo() {
    // Abort taken from the keyboard leaves the focus in the playlist box.
    desktop::EnableKeepingFocus(cmdGo, GetWindowTextLengthW(txtPlayList) > 0 && !run_.Waiting() && !abortTaken_,
                                txtPlayList);
}

LRESULT Win32Recorder::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case DM_GETDEFID:
        // Go! is the window's default button: Enter in either text box.
        return MAKELRESULT(kGoId, DC_HASDEFID);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kPlayListId:
            if (HIWORD(wParam) == EN_CHANGE) UpdateGo();
            break;
        case kBrowseId:
            if (HIWORD(wParam) == BN_CLICKED) cmdBrowse_Click();
            break;
        case kGoId:
        case IDOK:
            if (HIWORD(wParam) == BN_CLICKED && IsWindowEnabled(cmdGo)) cmdGo_Click();
            break;
        }
        return 0;
    case WM_CLOSE:
        // Hidden at once, which the tray menu takes for closed, though it
        // goes only once the run has returned.
        if (!run_.WindowClosing()) break;
        return 0;
    }
    return Default(message, wParam, lParam);
}

std::string Win32Recorder::GoCaption() { return WideToUtf8(WindowText(cmdGo)); }
void Win32Recorder::SetGoCaption(const std::string& caption) { SetWindowTextW(cmdGo, Utf8ToWide(caption).c_str()); }
void Win32Recorder::SetTrackStatus(const std::string& progress) {
    SetWindowTextW(lblStatus_track, Utf8ToWide(progress).c_str());
}
std::string Win32Recorder::TrackName() { return WideToUtf8(WindowText(lblStatus_name)); }
void Win32Recorder::SetTrackName(const std::string& name) { SetWindowTextW(lblStatus_name, Utf8ToWide(name).c_str()); }
void Win32Recorder::SetPositionStatus(const std::string& position) {
    SetWindowTextW(lblStatus_pos, Utf8ToWide(position).c_str());
}
std::string Win32Recorder::PlaylistText() { return WideToUtf8(WindowText(txtPlayList)); }
std::string Win32Recorder::DiscTitle() { return WideToUtf8(WindowText(txtDiscTitle)); }

void Win32Recorder::SetPositionTimer(bool on) {
    // Switching on a running timer keeps its count.
    Timer1_.SetEnabled(on);
}

void Win32Recorder::SetStage(const std::string& stage) {
    // A static control takes CR LF as its line break.
    std::wstring text;
    for (const wchar_t c : Utf8ToWide(stage)) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    SetWindowTextW(lblStage, text.c_str());
}

void Win32Recorder::SetAbortTaken(bool taken) {
    abortTaken_ = taken;
    UpdateGo();
}

bool Win32Recorder::InView() { return Win32Window::InView(); }

Win32Recorder* MakeWin32Recorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player,
                                 const std::vector<desktop::Win32Window*>& finishing, desktop::RunReports* reports) {
    auto* fresh = new Win32Recorder(ir, services, std::move(player));
    fresh->SetReports(reports);
    fresh->WaitFor(finishing);
    return fresh;
}

}  // namespace corvina::recorder
