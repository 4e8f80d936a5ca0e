/*
 * Lets the user pick a serial port and a line format, try them and save them, in a window laid out
 * like a dialog. The constructor makes, places and fills the controls; listing, testing and saving
 * are left to chooser_. HandleMessage takes the controls' notifications and passes them to RunTest
 * and Save. Both read the text field and the radio buttons, never the list, which only fills the
 * field. While testing_ is set, a further Test, Save, Cancel or close does nothing.
 */
#include "panel/win32/Win32SerialPort.h"

#include "serial/PortChoice.h"

#include "desktop/win32/Win32Desktop.h"
#include "text/win32/Utf16.h"

#include <initializer_list>

namespace corvina::panel {

namespace {

// The radio buttons count up from kFirstLineId (20, 21 and so on), so it stays the highest id
// here. IDOK and IDCANCEL are 1 and 2, clear of them all.
enum : int { kPortsId = 10, kPortId = 11, kTestId = 12, kStatusId = 13, kFirstLineId = 20 };
constexpr UINT kFocusField = WM_APP + 4;

// Twips: the window is laid out as a dialog of fixed size.
constexpr int kMargin = 120;
// At 96 dots per inch a pixel is 15 twips, so the size is 376 by 312 pixels.
constexpr int kWidth = 5640;
constexpr int kHeight = 4680;
constexpr int kButtonWidth = 1110;
constexpr int kButtonHeight = 360;

}  // namespace

Win32SerialPort::Win32SerialPort(desktop::Services services, std::function<void(const std::string&)> chosen)
    : Win32Window(true), chooser_(services, std::move(chosen)) {
    using desktop::TwipsToScreenPixels;
    // If the window cannot be made, the constructor ends here with no controls and an empty
    // devices_.
    if (!Create(text::Utf8ToWide(SerialPortChooser::kTitle), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                0, TwipsToScreenPixels(kWidth), TwipsToScreenPixels(kHeight)))
        return;
    // Made in the tab order: the list, the field, Test, the lines, OK,
    // Cancel; each label just before what it names, for its access key.
    const HWND found = desktop::MakeControl(hwnd(), -1, L"STATIC", L"Ports &found:", SS_LEFT);
    // LBS_NOTIFY makes the list send LBN_SELCHANGE, without which a pick would not reach the
    // field. LBS_NOINTEGRALHEIGHT keeps the height given below instead of cutting it to whole
    // rows.
    lstPorts = desktop::MakeControl(hwnd(), kPortsId, L"LISTBOX", L"",
                                    WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE);
    const HWND port = desktop::MakeControl(hwnd(), -1, L"STATIC", L"&Port:", SS_LEFT);
    txtPort = desktop::MakeControl(hwnd(), kPortId, L"EDIT", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                                   WS_EX_CLIENTEDGE);
    cmdTest = desktop::MakeControl(hwnd(), kTestId, L"BUTTON", L"&Test", WS_TABSTOP | BS_PUSHBUTTON);
    const HWND line = desktop::MakeControl(hwnd(), -1, L"STATIC", text::Utf8ToWide(SerialPortChooser::kLineCaption).c_str(),
                                           SS_LEFT);
    for (const serial::LineFormat* format : SerialPortChooser::Lines()) {
        // The digit at the start is its access key: Alt+4, Alt+3. The first
        // starts the group that the arrow keys move in.
        const int id = kFirstLineId + static_cast<int>(optLines.size());
        const std::string caption = "&" + std::string(format->label);
        const HWND option = desktop::MakeControl(hwnd(), id, L"BUTTON", text::Utf8ToWide(caption).c_str(),
                                                 BS_AUTORADIOBUTTON | (optLines.empty() ? WS_GROUP | WS_TABSTOP : 0));
        // Compared by address, not by value: LineInUse must return one of the objects that Lines
        // lists, or no button starts checked.
        SendMessageW(option, BM_SETCHECK, format == &SerialPortChooser::LineInUse() ? BST_CHECKED : BST_UNCHECKED, 0);
        optLines.push_back(option);
    }
    // A group of its own: the arrow keys of the lines end before it.
    lblStatus = desktop::MakeControl(hwnd(), kStatusId, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | WS_GROUP);
    cmdOk = desktop::MakeControl(hwnd(), IDOK, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON);
    cmdCancel = desktop::MakeControl(hwnd(), IDCANCEL, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON);

    const int inner = kWidth - 2 * kMargin;
    const int fieldTop = 2040;
    desktop::PlaceInTwips(found, kMargin, kMargin, inner, 240);
    desktop::PlaceInTwips(lstPorts, kMargin, 390, inner, 1500);
    desktop::PlaceInTwips(port, kMargin, fieldTop + 45, 600, 270);
    // The field runs from 750 to 4320 (5400 - 630 - 1110 - 90 = 3570 wide) and Test starts at
    // 4410, a gap of 90. Test is 30 taller, so it starts 15 higher to share the field's middle.
    desktop::PlaceInTwips(txtPort, kMargin + 630, fieldTop, inner - 630 - kButtonWidth - 90, 330);
    desktop::PlaceInTwips(cmdTest, kWidth - kMargin - kButtonWidth, fieldTop - 15, kButtonWidth, kButtonHeight);
    // Rows are 300 apart: the second starts at 2790 and ends at 3060, just above the status text
    // at 3120. A third row would end at 3360 and run into it.
    for (std::size_t i = 0; i < optLines.size(); ++i)
        desktop::PlaceInTwips(optLines[i], kMargin + 630, 2490 + static_cast<int>(i) * 300, inner - 630, 270);
    desktop::PlaceInTwips(line, kMargin, 2490, 600, 270);
    desktop::PlaceInTwips(lblStatus, kMargin, 3120, inner, 960);
    desktop::PlaceInTwips(cmdOk, kWidth - kMargin - 2 * kButtonWidth - 90, kHeight - kMargin - kButtonHeight,
                          kButtonWidth, kButtonHeight);
    desktop::PlaceInTwips(cmdCancel, kWidth - kMargin - kButtonWidth, kHeight - kMargin - kButtonHeight,
                          kButtonWidth, kButtonHeight);

    const std::string inUse = SerialPortChooser::DeviceInUse();
    chooser_.ListPorts();
    // devices_ runs parallel to the list's rows. That holds because the list has no sorting style,
    // so each row is added at the end; with LBS_SORT an index would name the wrong device.
    for (const serial::PortInfo& info : chooser_.Ports()) {
        const LRESULT index = SendMessageW(lstPorts, LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(
                                               text::Utf8ToWide(SerialPortChooser::EntryText(info)).c_str()));
        devices_.push_back(info.device);
        // Selecting by message sends no LBN_SELCHANGE, so the field is filled separately below.
        // That also covers a port in use that is not among those found.
        if (serial::SameDevice(info.device, inUse)) SendMessageW(lstPorts, LB_SETCURSEL, index, 0);
    }
    // This row has no entry in devices_, so picking it leaves the field as it is.
    if (chooser_.Ports().empty())
        SendMessageW(lstPorts, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"No serial ports found."));
    SetWindowTextW(txtPort, text::Utf8ToWide(inUse).c_str());
    SetStatus("Sends go to " + inUse + " now.");
    desktop::HandleDialogKeys(hwnd());
    // The field takes the focus once the window shows.
    PostMessageW(hwnd(), kFocusField, 0, 0);
}

std::string Win32SerialPort::Written() const { return text::WideToUtf8(desktop::WindowText(txtPort)); }

// optLines was filled in the order of Lines, so one index serves both. With no button checked, the
// line in use stands.
const serial::LineFormat& Win32SerialPort::ChosenLine() const {
    for (std::size_t i = 0; i < optLines.size(); ++i)
        if (SendMessageW(optLines[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return *SerialPortChooser::Lines()[i];
    return SerialPortChooser::LineInUse();
}

// Expects bare line feeds: "a\nb" is shown as "a\r\nb", while a text that already has "\r\n" would
// get a second carriage return.
void Win32SerialPort::SetStatus(const std::string& text) {
    std::string shown;
    for (const char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SetWindowTextW(lblStatus, text::Utf8ToWide(shown).c_str());
}

void Win32SerialPort::RunTest() {
    if (testing_) return;
    testing_ = true;
    const std::string written = Written();
    // Disabling covers the controls only. The title bar's close box still works, which is why
    // WM_CLOSE looks at testing_ itself.
    const auto enable = [this](BOOL on) {
        for (HWND control : {lstPorts, txtPort, cmdTest, cmdOk, cmdCancel}) EnableWindow(control, on);
        for (HWND option : optLines) EnableWindow(option, on);
    };
    enable(FALSE);
    SetStatus("Sending MD stop to " + serial::NormalizedDevice(written) + "...");
    UpdateWindow(hwnd());
    const std::string result = chooser_.Test(written, ChosenLine());
    // Enabled before the focus goes back, since a disabled control cannot take it.
    enable(TRUE);
    testing_ = false;
    SetStatus(result);
    // Back in the field, where Enter is OK.
    SetFocus(txtPort);
}

void Win32SerialPort::Save() {
    if (testing_) return;
    const std::string problem = chooser_.Save(Written(), ChosenLine());
    // On a problem the window stays open with the user's entries untouched, so they can be
    // corrected and saved again.
    if (!problem.empty()) {
        SetStatus(problem);
        return;
    }
    // Kept as the last step: the window's destruction is handled before this call returns, so no
    // member should be used after it.
    DestroyWindow(hwnd());
}

LRESULT Win32SerialPort::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kFocusField:
        SetFocus(txtPort);
        // Selects the whole text, so that typing replaces it.
        SendMessageW(txtPort, EM_SETSEL, 0, -1);
        return 0;
    // The dialog key handling asks for the default button by this message. This window is no real
    // dialog, so it must name OK itself for Enter to reach Save.
    case DM_GETDEFID:
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kTestId:
            if (HIWORD(wParam) == BN_CLICKED) RunTest();
            return 0;
        case kPortsId:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                const LRESULT index = SendMessageW(lstPorts, LB_GETCURSEL, 0, 0);
                // The index is -1 when nothing is selected. For the row that says no ports were
                // found it is 0 with devices_ empty, and 0 < 0 fails too.
                if (index >= 0 && static_cast<std::size_t>(index) < devices_.size())
                    SetWindowTextW(txtPort, text::Utf8ToWide(devices_[static_cast<std::size_t>(index)]).c_str());
            }
            return 0;
        case IDOK:  // OK, or Enter
            Save();
            return 0;
        case IDCANCEL:  // Cancel, or Escape
            if (!testing_) DestroyWindow(hwnd());
            return 0;
        }
        // Clicks on the lines end here: the automatic radio buttons keep their own state, which
        // ChosenLine reads when it is needed.
        return 0;
    case WM_CLOSE:
        if (testing_) return 0;
        break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace corvina::panel
