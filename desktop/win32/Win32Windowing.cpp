/*
 * Runs the program's Win32 top-level windows, their controls, timers and input box. Create hands
 * the object to Procedure through the creation parameter; from then on the window's user data
 * leads each message to the object, until the window's last message clears it. Sizes are kept in
 * twips and turned into pixels at the window's own dots per inch, so a change of scale can lay
 * controls out again from exact numbers. Work with a modal loop of its own goes to a second
 * thread, and its end comes back as a posted message. The maps of timers, places, fonts and icons
 * have no lock: they belong to the user-interface thread.
 */
#include "desktop/win32/Win32Windowing.h"

#include "desktop/Twips.h"
#include "desktop/win32/Win32Desktop.h"
#include "text/win32/Utf16.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace corvina::desktop {

namespace {

// A dialog template in memory: the header, then the controls, each aligned
// as DialogBoxIndirect wants it.
class DialogTemplate {
public:
    // The parts must come in just this order, as Windows reads the template by position. controls
    // has to equal the number of Control calls that follow: AskText passes 4 and makes four.
    DialogTemplate(const std::wstring& title, DWORD style, short width, short height, WORD controls) {
        DLGTEMPLATE head{};
        head.style = style | DS_SETFONT;
        head.cdit = controls;
        head.cx = width;
        head.cy = height;
        Append(&head, sizeof head);
        Word(0);  // no menu
        Word(0);  // the standard dialog class
        Text(title);
        // DS_SETFONT above promises these two entries, the point size and the typeface; without
        // the flag Windows would read them as the first control.
        Word(8);
        Text(L"MS Shell Dlg");
    }

    // kind: 0x0080 button, 0x0081 edit, 0x0082 static.
    void Control(WORD kind, WORD id, const std::wstring& text, DWORD style, short x, short y, short width,
                 short height) {
        // Each item starts on a DWORD boundary counted from the start of the template: at a size
        // of 70 bytes, two zero bytes are added and the item begins at 72.
        Align(4);
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = width;
        item.cy = height;
        item.id = id;
        Append(&item, sizeof item);
        // 0xFFFF says that a predefined class number follows instead of a class name.
        Word(0xFFFF);
        Word(kind);
        Text(text);
        Word(0);  // no creation data
    }

    // Points into bytes_, so a later Control call may move the bytes and leave the pointer stale;
    // take it once all the controls are in.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void Append(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Word(WORD w) { Append(&w, sizeof w); }
    // The size plus one takes the terminating null along, which is how Windows finds the end of
    // the string.
    void Text(const std::wstring& text) { Append(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }
    void Align(std::size_t to) {
        while (bytes_.size() % to) bytes_.push_back(0);
    }

    // DWORD-aligned storage, as the header must be.
    std::vector<unsigned char> bytes_;
};

constexpr WORD kEntryId = 100;

// What the asking thread and the box's thread share. The box's thread writes ok and text while the
// dialog runs, and the asking thread reads them only in the done step, after the modal loop has
// ended, so these two need no lock.
struct InputBoxState {
    DialogTemplate box;
    std::wstring prompt;
    std::wstring text;
    bool ok = false;
    // The same atomic as Win32InputBox::open_: null until the dialog is initialized and again once
    // it is answered. It is atomic because AskText may read it while the box runs.
    std::shared_ptr<std::atomic<HWND>> open;
};

// Runs on the box's own thread. The state arrives with WM_INITDIALOG and is kept in DWLP_USER,
// where the later messages find it.
INT_PTR CALLBACK InputBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* state = reinterpret_cast<InputBoxState*>(lParam);
        SetDlgItemTextW(dialog, 101, state->prompt.c_str());
        const HWND entry = GetDlgItem(dialog, kEntryId);
        SetWindowTextW(entry, state->text.c_str());
        SendMessageW(entry, EM_SETSEL, 0, -1);
        state->open->store(dialog);
        SetForegroundWindow(dialog);
        return TRUE;  // the focus goes to the entry field, the first control that takes it
    }
    case WM_COMMAND:
        // Enter arrives here as IDOK, Escape and the close button as IDCANCEL, so each way out of
        // the box passes through this branch.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            state->ok = LOWORD(wParam) == IDOK;
            // Read before EndDialog, while the entry field still exists. After Cancel the text
            // keeps its first value, and ok tells the two apart.
            if (state->ok) state->text = WindowText(GetDlgItem(dialog, kEntryId));
            state->open->store(nullptr);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

constexpr UINT kBesideDone = WM_APP + 0x3f01;

LRESULT CALLBACK BesideProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kBesideDone) {
        // Takes back the ownership that RunBeside gave away through LPARAM, so the function is
        // freed once it has run.
        std::unique_ptr<std::function<void()>> done(reinterpret_cast<std::function<void()>*>(lParam));
        if (*done) (*done)();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A message-only window of the user-interface thread that takes the ends
// of the work done beside it.
HWND BesideWindow() {
    // A window's messages go to the thread that created it, so the thread of the first call is the
    // one on which the done steps run. That first call must come from the user-interface thread.
    static const HWND window = [] {
        WNDCLASSW kind{};
        kind.lpfnWndProc = BesideProcedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"CorvinaBeside";
        RegisterClassW(&kind);
        return CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, kind.hInstance,
                               nullptr);
    }();
    return window;
}

}  // namespace

void RunBeside(std::function<void()> work, std::function<void()> done) {
    // Fetched before the thread starts: made from inside it, the window would belong to the
    // worker, which has no message loop for it.
    const HWND back = BesideWindow();
    // A bare pointer, as it must travel in a message's LPARAM. It has one owner at a time: the
    // worker until the post succeeds, then BesideProcedure; if the post fails, the worker deletes
    // it.
    auto* ended = new std::function<void()>(std::move(done));
    // Shared, so that the work is still at hand in the catch block when the thread could not be
    // started and its lambda is already gone.
    const auto job = std::make_shared<std::function<void()>>(std::move(work));
    try {
        std::thread([back, ended, job] {
            if (*job) (*job)();
            if (!PostMessageW(back, kBesideDone, 0, reinterpret_cast<LPARAM>(ended))) delete ended;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, as a modal loop would.
        if (*job) (*job)();
        // With no thread there is no message either: done runs before RunBeside returns, so a
        // caller must be ready for both orders.
        std::unique_ptr<std::function<void()>> run(ended);
        if (*run) (*run)();
    }
}

namespace {

// Windows hands Tick only the timer's id; this map leads from there to the object. A timer is in
// it just while it is enabled.
std::map<UINT_PTR, Win32Timer*>& RunningTimers() {
    static std::map<UINT_PTR, Win32Timer*> timers;
    return timers;
}

const wchar_t* const kWindowClass = kProgramWindowClass;
constexpr UINT kDestroyLater = WM_APP + 0x3f00;

// Each control's place in twips, as last given.
std::map<HWND, TwipsRect>& PlacesInTwips() {
    static std::map<HWND, TwipsRect> places;
    return places;
}

// A font as another made for `from` dots per inch would be at `to`; made
// once for each, and kept for the whole run.
HFONT ScaledFont(HFONT font, int from, int to) {
    // The font handle is part of the key, so a font passed in must not be deleted during the run:
    // its handle could come back for another font and find the wrong entry.
    static std::map<std::tuple<HFONT, int, int>, HFONT> made;
    if (!font || from == to) return font;
    // A reference into the map: a font that could not be made leaves a null entry, and the next
    // call tries again.
    HFONT& scaled = made[{font, from, to}];
    if (!scaled) {
        LOGFONTW type{};
        if (!GetObjectW(font, sizeof type, &type)) return font;
        // A negative height, which means the height of the characters, keeps its sign: -12 at 96
        // dots per inch becomes -18 at 144.
        type.lfHeight = MulDiv(type.lfHeight, to, from);
        type.lfWidth = MulDiv(type.lfWidth, to, from);
        scaled = CreateFontIndirectW(&type);
    }
    return scaled ? scaled : font;
}

HFONT MakeDialogFont(bool bold) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    if (bold) font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

}  // namespace

// One box at a time. open_ is set from here until the done step, and a call in between only brings
// the open box forward; its own prompt and answered are not used.
void Win32InputBox::AskText(const std::string& prompt, const std::string& text, Answered answered) {
    if (open_) {
        if (const HWND box = open_->load()) SetForegroundWindow(box);
        return;
    }
    open_ = std::make_shared<std::atomic<HWND>>(nullptr);
    // A static control breaks lines at CR LF; a prompt of several lines (a
    // run that holds the deck) gets the room it needs, some 40 characters a
    // line of 8 dialog units.
    std::wstring shown;
    int lines = 0, column = 0;
    // A line counts when a break is met or a 41st character comes: a prompt of 90 characters
    // without breaks adds one at the 41st and one at the 81st, so lines is 2.
    for (const wchar_t c : text::Utf8ToWide(prompt)) {
        if (c == L'\n') {
            shown += L'\r';
            ++lines;
            column = 0;
        } else if (++column > 40) {
            ++lines;
            column = 1;
        }
        shown += c;
    }
    // The prompt's field has room for two lines already, so the first break costs nothing. With
    // lines at 2, more is 8, the box is 76 units high and all below the prompt moves down by 8.
    const short more = static_cast<short>(std::max(0, lines - 1) * 8);
    auto state = std::make_shared<InputBoxState>(InputBoxState{
        DialogTemplate(text::Utf8ToWide(kApplicationName),
                       DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 220, 68 + more, 4),
        shown, text::Utf8ToWide(text), false, open_});
    DialogTemplate& box = state->box;
    // SS_NOPREFIX shows an ampersand in the prompt as it is, rather than underlining the letter
    // after it.
    box.Control(0x0082, 101, L"", SS_LEFT | SS_NOPREFIX, 7, 7, 206, 16 + more);
    box.Control(0x0081, kEntryId, L"", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 26 + more, 206, 13);
    box.Control(0x0080, IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 47 + more, 50, 14);
    box.Control(0x0080, IDCANCEL, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 163, 47 + more, 50, 14);
    // The box's modal loop runs on its own thread: the waits of a run under
    // way here go on while the user types.
    RunBeside(
        [state] {
            // Returns only when the dialog has ended. The lambda's own share of state keeps the
            // template and the raw pointer valid until then.
            DialogBoxIndirectParamW(GetModuleHandleW(nullptr), state->box.get(), nullptr, InputBoxProcedure,
                                    reinterpret_cast<LPARAM>(state.get()));
        },
        [this, state, answered = std::move(answered)] {
            // Cleared before the answer is given, so that answered may itself ask the next
            // question. Cancel gives an empty string, the same as OK on an empty field.
            open_.reset();
            if (answered) answered(state->ok ? text::WideToUtf8(state->text) : std::string());
        });
}

Win32Timer::Win32Timer(int intervalMs, std::function<void()> onTick)
    : intervalMs_(intervalMs), onTick_(std::move(onTick)) {}

// Takes the timer out of the map, so that a tick still in the queue finds no object that has gone.
Win32Timer::~Win32Timer() {
    Disable();
}

void Win32Timer::Enable() {
    // Enabling a running timer changes nothing, its phase included; Restart is the way to begin
    // the interval anew. An interval of 0 or less never runs.
    if (id_ != 0 || intervalMs_ <= 0) return;
    // Without a window Windows ignores the id passed in and returns a new one, which is 0 on
    // failure; IsEnabled is then false.
    id_ = SetTimer(nullptr, 0, static_cast<UINT>(intervalMs_), &Win32Timer::Tick);
    if (id_ != 0) RunningTimers()[id_] = this;
}

void Win32Timer::Disable() {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    RunningTimers().erase(id_);
    id_ = 0;
}

void Win32Timer::Restart() {
    Disable();
    Enable();
}

void CALLBACK Win32Timer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = RunningTimers().find(id);
    if (found == RunningTimers().end()) return;  // disabled, its tick already queued
    // The handler may disable or destroy its own timer.
    const std::function<void()> onTick = found->second->onTick_;
    if (onTick) onTick();
}

std::unique_ptr<Timer> Win32Timers::MakeTimer(int intervalMs, std::function<void()> onTick) {
    return std::make_unique<Win32Timer>(intervalMs, std::move(onTick));
}

void Win32Ending::EndProgramNow() {
    TerminateProcess(GetCurrentProcess(), 0);
}

int ScreenDpi() {
    // Asked once and kept for the whole run. It is never 0, which the divisions by it rely on.
    static const int dpi = [] {
        const HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int TwipsToScreenPixels(int twips) {
    // MulDiv rounds to the nearest pixel, so the way back is not exact: at 96 dots per inch 1000
    // twips give 67 pixels, and 67 pixels give 1005 twips.
    return MulDiv(twips, ScreenDpi(), 1440);
}

float ScreenPixelsToTwips(int pixels) {
    return static_cast<float>(pixels * 1440.0 / ScreenDpi());
}

int WindowDpi(HWND window) {
    const HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
    wchar_t kind[32]{};
    // The class is compared first because only in the program's own windows does the user data
    // hold a Win32Window. It is null before WM_NCCREATE and after WM_NCDESTROY, and the screen's
    // value serves then.
    if (top && GetClassNameW(top, kind, 32) && lstrcmpW(kind, kWindowClass) == 0)
        if (const auto* owner = reinterpret_cast<const Win32Window*>(GetWindowLongPtrW(top, GWLP_USERDATA)))
            return owner->dpi();
    return ScreenDpi();
}

int TwipsToWindowPixels(HWND window, int twips) {
    return MulDiv(twips, WindowDpi(window), 1440);
}

float WindowPixelsToTwips(HWND window, int pixels) {
    return static_cast<float>(pixels * 1440.0 / WindowDpi(window));
}

HICON ResourceIcon(int id, int width, int height) {
    // Not LR_SHARED, which keeps the first size asked for and ignores the
    // others.
    static std::map<std::tuple<int, int, int>, HICON> loaded;
    // An icon that failed to load stays null in the map and is tried again at the next call.
    HICON& icon = loaded[{id, width, height}];
    if (!icon)
        icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
    return icon;
}

std::wstring WindowText(HWND window) {
    // The length asked for may be larger than the text, and the copy needs room for its null; the
    // second resize cuts the string to the count really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

HWND MakeControl(HWND parent, int id, const wchar_t* kind, const wchar_t* text, DWORD style, DWORD exStyle) {
    // Made with no size: it is not seen until PlaceInTwips or a move gives it one. For a child
    // window the menu argument carries the control's id.
    const HWND control = CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
    return control;
}

void PlaceInTwips(HWND control, int left, int top, int width, int height) {
    // The twips are stored, not the pixels, so repeated changes of scale add up no rounding
    // errors.
    PlacesInTwips()[control] = {left, top, width, height};
    const int dpi = WindowDpi(control);
    MoveWindow(control, MulDiv(left, dpi, 1440), MulDiv(top, dpi, 1440), MulDiv(width, dpi, 1440),
               MulDiv(height, dpi, 1440), TRUE);
}

HFONT DialogFont() {
    static const HFONT font = MakeDialogFont(false);
    return font;
}

HFONT BoldDialogFont() {
    static const HFONT font = MakeDialogFont(true);
    return font;
}

void EnableKeepingFocus(HWND control, bool enabled, HWND instead) {
    // The focus moves before the control is disabled, as a disabled window that keeps the focus
    // swallows the keys.
    if (!enabled && GetFocus() == control && instead && IsWindowEnabled(instead)) SetFocus(instead);
    EnableWindow(control, enabled ? TRUE : FALSE);
}

Win32Window::~Win32Window() {
    if (hwnd_) {
        // Cut off before DestroyWindow: the derived part of the object is already gone here, so
        // the messages of the destruction must go to the default handling and not to
        // HandleMessage.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        const HWND window = hwnd_;
        hwnd_ = nullptr;
        deleteWhenDestroyed_ = false;
        DestroyWindow(window);
    }
    // Deleted with its window still there: the window's destruction no
    // longer reaches this object.
    const auto whenDestroyed = std::move(whenDestroyed_);
    // Empty when the window went first, as Procedure has then moved the actions out and run them;
    // so no action runs twice.
    for (const auto& action : whenDestroyed) action();
}

bool Win32Window::Create(const std::wstring& title, DWORD style, DWORD exStyle, int clientWidth,
                         int clientHeight, int iconId) {
    // Tried once for the whole run; a failure is remembered and every later Create returns false.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Win32Window::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) return false;
    // The size asked for is that of the client area; the frame and caption that the style brings
    // are added around it.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The handle returned is not needed: Procedure sets hwnd_ at WM_NCCREATE, so that
    // HandleMessage can use it for the messages sent while the window is still being made.
    CreateWindowExW(exStyle, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                    GetModuleHandleW(nullptr), this);
    if (!hwnd_) return false;
    if (iconId) {
        const auto icon = [iconId](int width, int height) {
            return reinterpret_cast<LPARAM>(ResourceIcon(iconId, GetSystemMetrics(width), GetSystemMetrics(height)));
        };
        // The window only borrows the icons; they stay with ResourceIcon's map.
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, icon(SM_CXICON, SM_CYICON));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, icon(SM_CXSMICON, SM_CYSMICON));
    }
    return true;
}

void Win32Window::ChangeDpi(int dpi, const RECT& proposed) {
    const int old = dpi_;
    if (dpi <= 0 || dpi == old) return;
    // Set before the controls are placed, since PlaceInTwips reads it back through WindowDpi. From
    // 96 to 144, a control 1440 twips wide grows from 96 to 144 pixels.
    dpi_ = dpi;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ScaledFont(font, old, dpi)), FALSE);
    }
    SetWindowPos(hwnd_, nullptr, proposed.left, proposed.top, proposed.right - proposed.left,
                 proposed.bottom - proposed.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // A control never given to PlaceInTwips has no entry: its font is scaled, but its place is
        // left to the window's own code.
        const auto place = PlacesInTwips().find(child);
        if (place != PlacesInTwips().end())
            PlaceInTwips(child, place->second.left, place->second.top, place->second.width, place->second.height);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Window::DestroyLater() {
    if (hwnd_) PostMessageW(hwnd_, kDestroyLater, 0, 0);
}

LRESULT Win32Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the object. Any that comes earlier, such as WM_GETMINMAXINFO,
    // finds no user data and takes the default handling below.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_SETCURSOR && Win32Desktop::SetBusyCursor()) return TRUE;
    if (message == kDestroyLater) {
        // For a window that owns itself, self is deleted during this call, so nothing may use it
        // afterwards.
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        self->lastFocus_ = focus && IsChild(hwnd, focus) ? focus : nullptr;
    }
    // The panel, a pop-up without a caption drawn from its picture at a
    // fixed place, keeps its size; a window with a caption follows the scale.
    if (message == WM_DPICHANGED && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        self->ChangeDpi(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    if (message == WM_SETFOCUS) {
        // As a dialog does; the default handling would keep the focus on the
        // frame, where the keys go nowhere.
        HWND control = self->lastFocus_;
        // The remembered handle may have been destroyed, disabled or hidden since the window was
        // left; the first tab stop then takes its place.
        if (!control || !IsChild(hwnd, control) || !IsWindowEnabled(control) || !IsWindowVisible(control))
            control = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        self->lastFocus_ = nullptr;
        if (control && IsChild(hwnd, control)) {
            SetFocus(control);
            return 0;
        }
    }
    // A WM_CLOSE passed on to the default handling destroys the window inside this call, and the
    // object may go with it. Below, self is touched only for WM_NCDESTROY, the window's last
    // message.
    const LRESULT result = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Moved out first, so that an action that registers another does not change the list being
        // walked.
        const auto whenDestroyed = std::move(self->whenDestroyed_);
        for (const auto& action : whenDestroyed) action();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        ForgetDialogKeys(hwnd);
        // Its controls have gone before it.
        for (auto place = PlacesInTwips().begin(); place != PlacesInTwips().end();)
            place = IsWindow(place->first) ? std::next(place) : PlacesInTwips().erase(place);
        // Null before the delete, so that the destructor does not destroy the window a second
        // time. The delete comes last, as the steps above still need the object.
        self->hwnd_ = nullptr;
        if (self->deleteWhenDestroyed_) delete self;
    }
    return result;
}

void Win32WindowHook::Hide() {
    if (Win32Window* w = window()) ShowWindow(w->hwnd(), SW_HIDE);
}

void Win32WindowHook::DeleteLater() {
    if (Win32Window* w = window()) w->DestroyLater();
}

// When the object has already gone, gone is called at once, before this returns; it must not be
// empty.
void Win32WindowHook::WhenGone(std::function<void()> gone) {
    if (Win32Window* w = window())
        w->WhenDestroyed(std::move(gone));
    else
        gone();
}

bool Win32WindowHook::Showing() const {
    const Win32Window* w = window();
    // A minimized window counts as showing too, as Windows still calls it visible; InView is the
    // stricter test.
    return w && w->IsShowing();
}

void Win32WindowHook::ToFront() {
    const Win32Window* w = window();
    if (!w || !w->hwnd()) return;
    // SW_SHOW would leave a minimized window minimized, and SW_RESTORE would shrink a maximized
    // one.
    ShowWindow(w->hwnd(), IsIconic(w->hwnd()) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(w->hwnd());
}

std::vector<std::unique_ptr<WindowHook>> Win32WindowHooks(const std::vector<Win32Window*>& windows,
                                                          const Win32Window* self) {
    std::vector<std::unique_ptr<WindowHook>> hooks;
    for (Win32Window* window : windows)
        if (window && window != self) hooks.push_back(std::make_unique<Win32WindowHook>(*window));
    return hooks;
}

Win32WindowSlot::Win32WindowSlot(Messages& messages, Make make)
    : slot_([&messages, make = std::move(make)](const std::vector<WindowHook*>& finishing) -> std::unique_ptr<WindowHook> {
          // Every window of the slot was made here, with a Win32 hook.
          std::vector<Win32Window*> windows;
          // An entry is null for a window that has gone since, so make must expect null pointers
          // in the list.
          for (WindowHook* hook : finishing) windows.push_back(static_cast<Win32WindowHook*>(hook)->window());
          Win32Window* made = make ? make(windows) : nullptr;
          if (!made || !made->hwnd()) {
              // An object without a window will get no WM_NCDESTROY to delete it, so it is deleted
              // here; for a null pointer this does nothing.
              delete made;
              messages.ShowMessage(kNoWindow);
              return nullptr;
          }
          return std::make_unique<Win32WindowHook>(*made);
      }) {}

Win32Window* Win32WindowSlot::window() const {
    // The cast holds because the slot's hooks come from the function given to the constructor,
    // which makes only Win32WindowHook objects.
    const auto* hook = static_cast<const Win32WindowHook*>(slot_.window());
    return hook ? hook->window() : nullptr;
}

}  // namespace corvina::desktop
