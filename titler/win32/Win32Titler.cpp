#include "titler/win32/Win32Titler.h"

#include "assets/win32/Win32Resources.h"
#include "titler/TitlerLayout.h"

#include "desktop/win32/Win32Desktop.h"
#include "text/win32/Utf16.h"

#include <commctrl.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvina::titler {

namespace {

using desktop::TwipsToScreenPixels;

constexpr UINT kLayOut = WM_APP + 3;
enum : int { kTitleId = 10, kTracksId = 11, kGoId = 12 };

std::wstring ItemText(HWND list, int item) {
    // The list gives no length, only as much as fits.
    for (std::size_t size = 256;; size *= 4) {
        std::wstring text(size, L'\0');
        LVITEMW query{};
        query.iSubItem = 0;
        query.pszText = text.data();
        query.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<std::size_t>(
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&query)));
        if (length + 1 < size || size > (1u << 24)) {
            text.resize(length);
            return text;
        }
    }
}

void Place(HWND control, const TwipsRect& r) {
    desktop::PlaceInTwips(control, r.left, r.top, r.width, r.height);
}

void SetItemText(HWND list, int item, std::wstring text) {
    LVITEMW change{};
    change.iSubItem = 0;
    change.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
}

// The clipboard's text; empty when it holds none.
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) return text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

Win32Titler::Win32Titler(ir::modSonyIR& ir) : Win32Window(true), ir_(ir), Margin(MarginTwips()) {
    if (!Create(text::Utf8ToWide(kTitlerCaption), WS_OVERLAPPEDWINDOW, 0, TwipsToScreenPixels(kDesignClientWidth),
                TwipsToScreenPixels(kDesignClientHeight), CORVINA_MINIDISC_ICON))
        return;

    // Made in the tab order: the list, the title box, Go!.
    lstTracks = desktop::MakeControl(hwnd(), kTracksId, WC_LISTVIEWW, L"",
                            WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, WS_EX_CLIENTEDGE);
    txtTitle = desktop::MakeControl(hwnd(), kTitleId, L"EDIT", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    // Not the window's default button: Enter never presses it.
    cmdGo = desktop::MakeControl(hwnd(), kGoId, L"BUTTON", L"Go!", WS_TABSTOP | BS_PUSHBUTTON);

    ListView_SetExtendedListViewStyle(lstTracks, LVS_EX_CHECKBOXES);
    for (int n = 1; n <= kTracks; ++n) {
        std::wstring text = text::Utf8ToWide(DefaultTitle(n));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = n - 1;
        item.pszText = text.data();
        SendMessageW(lstTracks, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // No item is current until the user chooses one, so the title box
    // stays disabled until then.
    EnableWindow(txtTitle, FALSE);

    for (HWND control : {txtTitle, lstTracks})
        SetWindowSubclass(control, &Win32Titler::ControlProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
    desktop::HandleDialogKeys(hwnd());
    LayOut();
}

void Win32Titler::LayOut() {
    RECT client;
    GetClientRect(hwnd(), &client);
    const TitlerLayout l =
        LayOutTitler(static_cast<int>(std::lround(desktop::WindowPixelsToTwips(hwnd(), client.right))),
                     static_cast<int>(std::lround(desktop::WindowPixelsToTwips(hwnd(), client.bottom))), Margin);
    // A column as wide as the list, so that one column shows at a time. Set
    // before the list is resized, which is when it lays its items out anew.
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    ListView_SetColumnWidth(lstTracks, 0, std::max(desktop::TwipsToWindowPixels(hwnd(), l.tracks.width) - edges, 1));
    Place(txtTitle, l.title);
    Place(lstTracks, l.tracks);
    Place(cmdGo, l.go);
    // Another height moves the items into other columns; the one being
    // edited must not slide out of view.
    if (const int item = CurrentItem(); item >= 0) ListView_EnsureVisible(lstTracks, item, FALSE);
}

int Win32Titler::CurrentItem() const {
    return ListView_GetNextItem(lstTracks, -1, LVNI_FOCUSED);
}

void Win32Titler::ChooseItem() {
    const int item = CurrentItem();
    if (item >= 0) {
        SetWindowTextW(txtTitle, ItemText(lstTracks, item).c_str());
        EnableWindow(txtTitle, TRUE);
    } else {
        SetWindowTextW(txtTitle, L"");
        EnableWindow(txtTitle, FALSE);
    }
}

void Win32Titler::EditTitle() {
    const int item = CurrentItem();
    if (item < 0) return;
    std::wstring text = desktop::WindowText(txtTitle);
    // Choosing an item fills in its own text, which must not check it.
    if (text == ItemText(lstTracks, item)) return;
    SetItemText(lstTracks, item, std::move(text));
    ListView_SetCheckState(lstTracks, item, TRUE);
}

bool Win32Titler::PasteLines() {
    const std::optional<int> first =
        PasteTitles(text::WideToUtf8(ClipboardText(hwnd())), CurrentItem(), Count(),
                    [this](int index, const std::string& title) {
                        SetItemText(lstTracks, index, text::Utf8ToWide(title));
                        ListView_SetCheckState(lstTracks, index, TRUE);
                    });
    if (!first) return false;
    ListView_SetItemState(lstTracks, *first, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ChooseItem();
    return true;
}

int Win32Titler::Count() const {
    return ListView_GetItemCount(lstTracks);
}

bool Win32Titler::Checked(int index) const {
    return ListView_GetCheckState(lstTracks, index) != 0;
}

std::string Win32Titler::Text(int index) const {
    return text::WideToUtf8(ItemText(lstTracks, index));
}

void Win32Titler::EnableGo(bool enabled) {
    // Started from the keyboard, the run leaves the focus on the list, where
    // the arrow keys work.
    desktop::EnableKeepingFocus(cmdGo, enabled, lstTracks);
}

void Win32Titler::ShowNow() {
    UpdateWindow(cmdGo);
    // Some window systems (Wine's X11 one) bring what was painted to the
    // screen only when the thread next waits for messages; this waits for
    // none, and takes nothing off the queue.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

void Win32Titler::ShowProgress(int index, const std::string& caption) {
    SetWindowTextW(hwnd(), text::Utf8ToWide(caption).c_str());
    if (index < 0) return;
    // Selected, not focused: the title box stays with the item that the
    // user chose, who may be editing one further down meanwhile.
    ListView_SetItemState(lstTracks, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(lstTracks, index, LVIS_SELECTED, LVIS_SELECTED);
    ListView_EnsureVisible(lstTracks, index, FALSE);
}

bool Win32Titler::InView() { return Win32Window::InView(); }

LRESULT CALLBACK Win32Titler::ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32Titler*>(data);
    switch (message) {
    case WM_KEYUP:
        // Enter released: from the title box back to the list, from the list
        // into the title box with the whole title selected.
        if (wParam == VK_RETURN) {
            if (control == self->txtTitle) {
                SetFocus(self->lstTracks);
            } else if (IsWindowEnabled(self->txtTitle)) {
                SetFocus(self->txtTitle);
                SendMessageW(self->txtTitle, EM_SETSEL, 0, GetWindowTextLengthW(self->txtTitle));
            }
        }
        break;
    case WM_PASTE:
        // A track list pasted into the title box fills one track a line.
        if (control == self->txtTitle && self->PasteLines()) return 0;
        break;
    case WM_KEYDOWN:
        // ... and so does one pasted into the list.
        if (control == self->lstTracks &&
            ((wParam == 'V' && GetKeyState(VK_CONTROL) < 0) || (wParam == VK_INSERT && GetKeyState(VK_SHIFT) < 0)) &&
            self->PasteLines())
            return 0;
        break;
    case WM_LBUTTONUP:
        if (control == self->txtTitle) {
            // After the box's own handling of the release, which would
            // otherwise clear the selection: typing replaces the title.
            const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
            SendMessageW(control, EM_SETSEL, 0, 1000);
            return result;
        }
        break;
    case WM_PAINT:
        // The list works out its item width again when it first paints, so
        // its column is set to the list's width once more after that.
        if (control == self->lstTracks && !self->paintedOnce_) {
            self->paintedOnce_ = true;
            PostMessageW(self->hwnd(), kLayOut, 0, 0);
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &Win32Titler::ControlProcedure, 0);
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT Win32Titler::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) LayOut();
        return 0;
    case kLayOut: {
        LayOut();
        // Its scroll range follows the item width only on a resize.
        RECT r;
        GetWindowRect(lstTracks, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        SetWindowPos(lstTracks, nullptr, 0, 0, width, height + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(lstTracks, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kGoId && HIWORD(wParam) == BN_CLICKED) run_.Go();
        else if (LOWORD(wParam) == kTitleId && HIWORD(wParam) == EN_CHANGE) EditTitle();
        // IDOK and IDCANCEL (Enter, Escape) do nothing here.
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom != lstTracks) break;
        if (header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_FOCUSED) &&
                (change->uNewState & LVIS_FOCUSED)) {
                ChooseItem();
                ListView_EnsureVisible(lstTracks, change->iItem, FALSE);
            }
        } else if (header->code == NM_CLICK) {
            // A click, on a check box too, chooses its item.
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (click->iItem >= 0) {
                ListView_SetItemState(lstTracks, click->iItem, LVIS_FOCUSED | LVIS_SELECTED,
                                      LVIS_FOCUSED | LVIS_SELECTED);
                ChooseItem();
            }
        }
        return 0;
    }
    case WM_CLOSE:
        // Idle, it is destroyed, and with it the titles.
        if (run_.WindowClosing()) return 0;
        break;
    }
    return Default(message, wParam, lParam);
}

Win32Titler* MakeWin32Titler(ir::modSonyIR& ir, const std::vector<desktop::Win32Window*>& finishing,
                             desktop::RunReports* reports) {
    auto* fresh = new Win32Titler(ir);
    fresh->SetReports(reports);
    fresh->WaitFor(finishing);
    return fresh;
}

}  // namespace corvina::titler
