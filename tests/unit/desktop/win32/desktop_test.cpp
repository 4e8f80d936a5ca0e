// The Win32 desktop services on real windows and timers (under Wine in the
// Windows build's tests): the waits that handle messages, the timers, the
// message and input boxes answered as a user would, the window slot.

#include "desktop/win32/Win32Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "tests/support/ScriptedClock.h"
#include "text/win32/Utf16.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvina::desktop;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(Win32Text, Utf8AndUtf16BothWays) {
    using corvina::text::Utf8ToWide;
    using corvina::text::WideToUtf8;
    const std::string text = "C\xc3\xb4t\xc3\xa9 A \xf0\x9f\x8e\xb5";  // Côté A and a note beyond the BMP
    const std::wstring wide = Utf8ToWide(text);
    // The note's four bytes are U+1F3B5: less 0x10000 that is 0xF3B5, whose upper bits 0x3C give
    // the surrogate D83C and whose lower ten, 0x3B5, give DFB5.
    EXPECT_EQ(wide, std::wstring(L"C\u00f4t\u00e9 A \xd83c\xdfb5"));
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xff")), "\xef\xbf\xbd");  // no UTF-8: U+FFFD
}

TEST(Win32Desktop, WaitBlocksUntilItsDeadlineOrTheFirstMessage) {
    Win32Desktop desktop;
    const auto quiet = Clock::now();
    // Nothing is posted yet, so the full 0.2 s should pass; the check allows 0.05 s for the
    // timer's grain.
    desktop.WaitForEvents(0.2);
    EXPECT_GE(SecondsSince(quiet), 0.15) << "returned without waiting";

    // A message from another thread ends the wait long before its deadline,
    // and is handled inside it.
    const DWORD thread = GetCurrentThreadId();
    std::thread poster([thread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A thread message belongs to no window, so no handler records it: that it was handled
        // shows only in its absence from the queue afterwards.
        PostThreadMessageW(thread, WM_APP, 0, 0);
    });
    const auto woken = Clock::now();
    desktop.WaitForEvents(30);
    poster.join();
    EXPECT_LT(SecondsSince(woken), 10.0);
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_APP, WM_APP, PM_NOREMOVE)) << "the message was not handled";
}

TEST(Win32Timer, EnableKeepsARunningCountAndRestartBeginsAFullOne) {
    Win32Desktop desktop;
    int ticks = 0;
    Win32Timer timer(400, [&] { ++ticks; });
    EXPECT_FALSE(timer.IsEnabled());
    timer.Enable();
    const auto started = Clock::now();
    while (SecondsSince(started) < 0.25) desktop.WaitForEvents(0.05);
    // This comes at about 0.25 s. The first count of 400 ms ends at about 0.4 s, one begun anew
    // here would end at about 0.65 s, and the limit of 0.6 s below tells the two apart.
    timer.Enable();  // on already: counts on from the first Enable
    while (ticks == 0 && SecondsSince(started) < 5) desktop.WaitForEvents(0.05);
    EXPECT_EQ(ticks, 1);
    EXPECT_LT(SecondsSince(started), 0.6) << "the second Enable began the count again";

    timer.Restart();
    const auto restarted = Clock::now();
    while (ticks == 1 && SecondsSince(restarted) < 5) desktop.WaitForEvents(0.05);
    // Less than the 0.4 s interval by a margin for the timer's grain, yet far more than what a
    // tick left over from an earlier count would take.
    EXPECT_GE(SecondsSince(restarted), 0.35) << "a restart must begin a full interval";
    timer.Disable();
    EXPECT_FALSE(timer.IsEnabled());
    timer.Restart();  // also turns a disabled timer on
    EXPECT_TRUE(timer.IsEnabled());
}

TEST(Win32Timer, TicksInsideAWaitUntilItsHandlerDisablesIt) {
    Win32Desktop desktop;
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    // The handler takes the pointer by reference, as it is still empty while the timer is being
    // made; it is set by the time Enable lets a tick come.
    timer = Win32Timers().MakeTimer(10, [&] {
        if (++ticks == 3) timer->Disable();
    });
    timer->Enable();
    const auto started = Clock::now();
    while (ticks < 3 && SecondsSince(started) < 5) desktop.WaitForEvents(0.5);
    // Ten more intervals with messages handled, in which a timer still running would bring a
    // fourth tick.
    const auto stopped = Clock::now();
    while (SecondsSince(stopped) < 0.1) desktop.WaitForEvents(0.02);
    EXPECT_EQ(ticks, 3);

    // One that destroys itself in its own tick.
    int once = 0;
    // The reset destroys the timer while its own callback runs, so it is the last thing the
    // handler does. The loop below ends on the emptied pointer.
    timer = Win32Timers().MakeTimer(10, [&] {
        ++once;
        timer.reset();
    });
    timer->Enable();
    const auto again = Clock::now();
    while (timer && SecondsSince(again) < 5) desktop.WaitForEvents(0.5);
    EXPECT_EQ(once, 1);

    // An interval of 0 means no ticks: Enable leaves such a timer off.
    Win32Timer never(0, [&] { ++once; });
    never.Enable();
    EXPECT_FALSE(never.IsEnabled());
}

// A box is there for the user once it shows and has its default button:
// the window exists before the dialog has set its buttons up.
bool Ready(HWND box) {
    // DM_GETDEFID answers with DC_HASDEFID in its high word once there is a default button, and
    // with 0 before. The box belongs to another thread, so SendMessageW returns when that thread's
    // message loop gets to it.
    return IsWindowVisible(box) && HIWORD(SendMessageW(box, DM_GETDEFID, 0, 0)) == DC_HASDEFID;
}

// A user at the box with that caption: act(box) runs once it is ready.
std::thread AtTheBox(const wchar_t* caption, std::function<void(HWND)> act) {
    // The caption is kept as a bare pointer, so it must outlive the thread, as a literal does.
    // What act refers to must live until the caller has joined.
    return std::thread([caption, act] {
        const auto started = Clock::now();
        HWND box = nullptr;
        // #32770 is the window class of the system's dialogs, message boxes included. The caption
        // alone could match some other window.
        while (!((box = FindWindowW(L"#32770", caption)) && Ready(box)) && SecondsSince(started) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(box && Ready(box)) << "no box showed ready";
        act(box);
    });
}

// The Enter key pressed on the box, as its dialog loop sees it.
void PressEnter(HWND box) {
    // Posted, not sent: the dialog loop turns Enter into the default button as it takes the key
    // from the queue, and a sent message would pass that by.
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    // The two top bits say that the key was down and is now released, the low 1 is the repeat
    // count.
    PostMessageW(box, WM_KEYUP, VK_RETURN, 0xC0000001);
}

std::wstring TextOf(HWND window) {
    // Holds 511 characters and the terminator; a longer text comes back cut off.
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// Finds the nth direct child of a class, counted from 0 in the window order and without regard to
// case; null when there are too few.
HWND ChildWithClass(HWND parent, const wchar_t* className, int nth = 0) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = L"";
        GetClassNameW(child, name, 64);
        // The countdown runs only where the class matches. With nth 1 and the children Static,
        // Edit, Static, the first Static lowers it to 0, Edit leaves it alone and the last one is
        // returned.
        if (_wcsicmp(name, className) == 0 && nth-- == 0) return child;
    }
    return nullptr;
}

// Asks, and handles this thread's messages until the box has answered: the
// answer comes through them.
std::optional<std::string> Ask(Win32InputBox& input, const std::string& prompt, const std::string& text = {}) {
    // Empty until the callback has run, which keeps "no answer within 30 s" apart from the empty
    // text of a cancelled box.
    std::optional<std::string> answer;
    input.AskText(prompt, text, [&](const std::string& typed) { answer = typed; });
    const auto started = Clock::now();
    while (!answer && SecondsSince(started) < 30) {
        // Sleeps until a message comes, at most 100 ms so that the time limit is looked at again.
        // The queue is then drained whole, because the wait wakes for new messages and not for
        // ones already seen.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return answer;
}

// The box's modal loop runs on a thread of its own: AskText returns while
// it is open, this thread's timers tick meanwhile, a second AskText brings
// the same box forward, and the answer comes through this thread's messages.
TEST(Win32InputBox, AsksUnderTheProgramsNameWithoutHoldingUpThisThreadAndGivesEmptyTextOnCancel) {
    Win32InputBox input;
    std::wstring prompt, entryAtStart = L"not read";
    // Atomic, since the user's thread reads it while this one counts.
    std::atomic<int> ticks{0};
    Win32Timer timer(20, [&] { ++ticks; });
    timer.Enable();
    std::atomic<bool> returned{false};
    std::thread user = AtTheBox(L"Corvina", [&](HWND box) {
        const auto started = Clock::now();
        // The box stays open until AskText has returned and three ticks have come, which proves
        // that neither waited for the answer. The time limit lets the test fail on its checks
        // instead of hanging.
        while ((!returned || ticks < 3) && SecondsSince(started) < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        prompt = TextOf(ChildWithClass(box, L"Static"));
        const HWND entry = ChildWithClass(box, L"Edit");
        entryAtStart = TextOf(entry);
        // Sent, so that the text is in place before the button command is posted.
        SendMessageW(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C\u00f4t\u00e9 A"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    std::optional<std::string> answer;
    int answers = 0;
    input.AskText("Enter text to send:", "", [&](const std::string& typed) {
        answer = typed;
        ++answers;
    });
    // This callback must never run: with the box still open, the call neither opens a second one
    // nor replaces the first's callback, so answers stays at 1.
    input.AskText("a second box", "", [&](const std::string&) { ++answers; });
    returned = true;
    const auto started = Clock::now();
    while (!answer && SecondsSince(started) < 30) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // The join comes before prompt and entryAtStart are read, as the other thread writes them
    // without a lock.
    user.join();
    EXPECT_EQ(answer, "C\xc3\xb4t\xc3\xa9 A");
    EXPECT_EQ(answers, 1);
    EXPECT_GE(ticks, 3) << "the timer stood still while the box showed";
    EXPECT_EQ(prompt, L"Enter text to send:");
    EXPECT_EQ(entryAtStart, L"");

    std::wstring kept;
    // The thread object can be used again only because it was joined; assigning over a joinable
    // one ends the program.
    user = AtTheBox(L"Corvina", [&](HWND box) {
        kept = TextOf(ChildWithClass(box, L"Edit"));
        SendMessageW(ChildWithClass(box, L"Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed, then cancelled"));
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    // An answer that never came would be an empty optional, which is not equal to "".
    EXPECT_EQ(Ask(input, "Enter text to send:", "AB"), "");
    user.join();
    EXPECT_EQ(kept, L"AB");
}

// A prompt of several lines (Send Text while a run holds the deck) shows
// whole, its lines broken as a static control breaks them, above the entry.
TEST(Win32InputBox, APromptOfSeveralLinesGetsTheRoomItNeeds) {
    Win32InputBox input;
    std::wstring prompt;
    RECT shortText{}, longText{}, entry{};
    // Each look overwrites prompt and entry, so the checks at the end see those of the longer box;
    // the two prompt rectangles are kept apart for comparison.
    const auto look = [&](HWND box, RECT& text) {
        prompt = TextOf(ChildWithClass(box, L"Static"));
        GetWindowRect(ChildWithClass(box, L"Static"), &text);
        GetWindowRect(ChildWithClass(box, L"Edit"), &entry);
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    };
    std::thread user = AtTheBox(L"Corvina", [&](HWND box) { look(box, shortText); });
    Ask(input, "Enter text to send:");
    user.join();
    user = AtTheBox(L"Corvina", [&](HWND box) { look(box, longText); });
    Ask(input, "Enter text to send:\n\nThe titler is titling track 1: only a single character goes out until it "
                  "has finished.");
    user.join();
    // Each "\n" of the prompt arrives as "\r\n", the line break that a static control knows.
    EXPECT_EQ(prompt, L"Enter text to send:\r\n\r\nThe titler is titling track 1: only a single character goes out "
                      L"until it has finished.");
    EXPECT_GE(longText.bottom - longText.top, 2 * (shortText.bottom - shortText.top));
    // Both rectangles are in screen coordinates, where y grows downwards: the entry starts at or
    // below the prompt's lower edge.
    EXPECT_GE(entry.top, longText.bottom);
}

// Each box carries the system's icon of its kind: an error's, a warning's,
// a note's, a question's.
TEST(Win32Desktop, EachBoxHasTheIconOfItsKind) {
    using corvina::desktop::MessageKind;
    Win32Desktop desktop;
    struct Case {
        const char* what;
        // Each call blocks until its box is closed, so it is kept as a function and run once the
        // user's thread is started.
        std::function<void()> show;
        LPCWSTR icon;
    };
    const Case cases[] = {
        {"a failure", [&] { desktop.ShowMessage("Cannot open port"); }, IDI_ERROR},
        {"an error", [&] { desktop.ShowMessage("Cannot open port", MessageKind::Error); }, IDI_ERROR},
        {"a warning", [&] { desktop.ShowMessage("2 codes did not reach the deck", MessageKind::Warning); }, IDI_WARNING},
        {"a note", [&] { desktop.ShowMessage("The deck is busy", MessageKind::Information); }, IDI_INFORMATION},
        {"a question", [&] { desktop.AskYesNo("Record anyway?"); }, IDI_QUESTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HICON shown = nullptr;
        std::thread user = AtTheBox(L"Corvina", [&](HWND box) {
            // The icon and the text are both static controls. The one without an icon answers
            // null, so only a real handle is kept, whatever their order.
            for (int i = 0; HWND label = ChildWithClass(box, L"Static", i); ++i)
                if (HICON icon = reinterpret_cast<HICON>(SendMessageW(label, STM_GETICON, 0, 0))) shown = icon;
            // A message has an OK button, a question Yes and No: the three commands together close
            // either kind, and the answer is not looked at.
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(box, WM_COMMAND, IDNO, 0);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        c.show();
        user.join();
        EXPECT_NE(shown, nullptr);
        // The system's icons are shared, so loading one again gives the same handle and comparing
        // handles is enough.
        EXPECT_EQ(shown, LoadIconW(nullptr, c.icon));
    }
}

TEST(Win32Desktop, MessageBoxShowsTheTextUnderTheProgramsNameAndKeepsTimersGoing) {
    Win32Desktop desktop;
    std::wstring shown;
    std::atomic<int> ticks{0};
    // ShowMessage holds this thread, so the ticks can come only from the messages that are handled
    // while the box is open.
    Win32Timer timer(20, [&] { ++ticks; });
    timer.Enable();
    std::thread user = AtTheBox(L"Corvina", [&](HWND box) {
        const auto started = Clock::now();
        while (ticks < 3 && SecondsSince(started) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The icon's static control has no text and is passed over.
        for (int i = 0; HWND label = ChildWithClass(box, L"Static", i); ++i)
            if (!TextOf(label).empty()) shown = TextOf(label);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    desktop.ShowMessage("Could not open COM2:");
    user.join();
    EXPECT_EQ(shown, L"Could not open COM2:");
    EXPECT_GE(ticks, 3) << "the timer stood still while the box showed";
}

TEST(Win32Desktop, QuestionHasYesAndNoWithNoTheDefault) {
    Win32Desktop desktop;
    // Enter, as a user who just confirms, answers No.
    bool yesAndNo = false;
    std::thread user = AtTheBox(L"Corvina", [&](HWND box) {
        // Read while the box is open, since its buttons are gone once it is answered.
        yesAndNo = IsWindowVisible(GetDlgItem(box, IDYES)) && IsWindowVisible(GetDlgItem(box, IDNO));
        PressEnter(box);
    });
    EXPECT_FALSE(desktop.AskYesNo("Record anyway?"));
    user.join();
    EXPECT_TRUE(yesAndNo) << "the box has no Yes and No";

    // The explicit Yes shows that the No above came from the default button, not from an answer
    // that is the same for every box.
    user = AtTheBox(L"Corvina", [](HWND box) { PostMessageW(box, WM_COMMAND, IDYES, 0); });
    EXPECT_TRUE(desktop.AskYesNo("Record anyway?"));
    user.join();
}

// Two begins and one end leave a period open, and the second end closes it. Busy is asked of the
// class and not of the object, so a period left open here would show in later tests.
TEST(Win32Desktop, BusyPeriodsNest) {
    Win32Desktop desktop;
    EXPECT_FALSE(Win32Desktop::Busy());
    desktop.BeginBusy();
    desktop.BeginBusy();
    desktop.EndBusy();
    EXPECT_TRUE(Win32Desktop::Busy());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    desktop.EndBusy();
    EXPECT_FALSE(Win32Desktop::Busy());
    desktop.EndBusy();  // one too many changes nothing
    EXPECT_FALSE(Win32Desktop::Busy());
}

// A window that the user can close, or that a run keeps until it returns.
class TestWindow final : public Win32Window {
public:
    // Counts itself in the caller's variable, which shows how often the slot had a window made.
    explicit TestWindow(int& made) : Win32Window(true) {
        ++made;
        Create(L"Test", WS_OVERLAPPEDWINDOW, 0, 200, 100);
    }
    bool keepOnClose = false;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Returning without Default keeps the window from being destroyed: it is hidden but still
        // exists, as one whose run goes on.
        if (message == WM_CLOSE && keepOnClose) {
            ShowWindow(hwnd(), SW_HIDE);
            return 0;
        }
        return Default(message, wParam, lParam);
    }
};

TEST(Win32WindowSlot, MakesTheWindowAtFirstShowAndAfreshAfterItClosed) {
    int made = 0;
    // A made-up pointer that is never followed: the list counts as empty later only if the slot
    // really passed an empty one.
    std::vector<Win32Window*> handed{reinterpret_cast<Win32Window*>(1)};
    corvina::testing::MessageRecorder messages;
    Win32WindowSlot slot(messages, [&](const std::vector<Win32Window*>& finishing) {
        handed = finishing;
        return new TestWindow(made);
    });
    EXPECT_EQ(slot.window(), nullptr);
    slot.Show();
    ASSERT_NE(slot.window(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(handed.empty());
    Win32Window* first = slot.window();
    slot.Show();  // showing: just comes forward
    EXPECT_EQ(made, 1);
    EXPECT_EQ(slot.window(), first);

    // The token tells whether the object still exists without touching it; first itself must not
    // be used after the close.
    const std::weak_ptr<void> firstLife = first->LifeToken();
    // Sent, so the close is over when the call returns and the checks need no message loop.
    SendMessageW(first->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(firstLife.expired()) << "a closed window must be discarded";
    EXPECT_EQ(slot.window(), nullptr);
    slot.Show();
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(handed.empty());

    // Closed while their runs go on: hidden, still there, each handed on.
    auto* second = static_cast<TestWindow*>(slot.window());
    second->keepOnClose = true;
    SendMessageW(second->hwnd(), WM_CLOSE, 0, 0);
    // Hidden by its own handler, the window still exists, but the slot no longer counts it as its
    // current one.
    EXPECT_EQ(slot.window(), nullptr);
    slot.Show();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(handed, std::vector<Win32Window*>{second});
    auto* third = static_cast<TestWindow*>(slot.window());
    third->keepOnClose = true;
    SendMessageW(third->hwnd(), WM_CLOSE, 0, 0);
    slot.Show();
    EXPECT_EQ(made, 4);
    EXPECT_EQ(handed, (std::vector<Win32Window*>{second, third}));
    DestroyWindow(second->hwnd());
    // The fourth window keeps the default close and goes for good, so only the third is left to
    // hand to the fifth.
    SendMessageW(slot.window()->hwnd(), WM_CLOSE, 0, 0);
    slot.Show();
    EXPECT_EQ(handed, std::vector<Win32Window*>{third}) << "one that has gone is not handed on";
    // The third is no longer the slot's current window, so the test destroys it itself.
    DestroyWindow(third->hwnd());
    DestroyWindow(slot.window()->hwnd());
    EXPECT_EQ(slot.window(), nullptr);
}

// A window whose making failed: it has no window.
class UnmadeWindow final : public Win32Window {
public:
    // Create is never called, so the object exists without a window handle.
    UnmadeWindow() : Win32Window(true) {}
};

TEST(Win32WindowSlot, AWindowThatCouldNotBeMadeIsDiscardedAndSaysSo) {
    corvina::testing::MessageRecorder messages;
    std::weak_ptr<void> life;
    Win32WindowSlot slot(messages, [&](const std::vector<Win32Window*>&) {
        auto* unmade = new UnmadeWindow;
        // Taken before the object is handed over, as the slot may have deleted it by the time Show
        // returns.
        life = unmade->LifeToken();
        return unmade;
    });
    slot.Show();
    EXPECT_TRUE(life.expired()) << "kept without a window";
    EXPECT_EQ(slot.window(), nullptr);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Corvina could not make its window."});
}

// A window with a run: Go! waits for the windows it is handed.
class RunWindow final : public Win32Window {
public:
    RunWindow() : Win32Window(true) { Create(L"Run", WS_OVERLAPPEDWINDOW, 0, 200, 100); }
    // Set up before the constructor's body runs, so it is there when Create brings the first
    // messages.
    OutlivingRun outliving{std::make_unique<Win32WindowHook>(*this), [this] { ++changes; }};
    int changes = 0;
    bool running = false;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // During a run the close is swallowed and the window kept; without one the call gives
        // false and Default destroys the window as usual.
        if (message == WM_CLOSE && outliving.KeepUntilRunEnds(running)) return 0;
        return Default(message, wParam, lParam);
    }
};

TEST(Win32OutlivingRun, ClosedDuringItsRunTheWindowGoesAfterItAndTheNextWaitsForIt) {
    Win32Desktop desktop;
    auto* finishing = new RunWindow;
    auto* other = new RunWindow;
    const std::weak_ptr<void> finishingLife = finishing->LifeToken();
    finishing->running = true;
    SendMessageW(finishing->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(finishingLife.expired()) << "gone during its run";
    EXPECT_FALSE(IsWindowVisible(finishing->hwnd()));
    EXPECT_TRUE(finishing->outliving.Closing());

    auto* next = new RunWindow;
    // The list holds a null and the waiting window itself on purpose. Neither may count, or
    // Waiting would still be true at the end, when the two others have gone.
    next->outliving.WaitFor(Win32WindowHooks({finishing, other, nullptr, next}, next));
    EXPECT_TRUE(next->outliving.Waiting());
    finishing->running = false;
    finishing->outliving.RunEnded();
    EXPECT_FALSE(finishingLife.expired()) << "destroyed inside the handler of its run";
    // RunEnded is called from the window's own code, so the destruction is put off to a message;
    // it happens here, when the pending ones are handled.
    desktop.ProcessPendingEvents();
    EXPECT_TRUE(finishingLife.expired());
    EXPECT_TRUE(next->outliving.Waiting()) << "the other one is still there";
    // No run is under way in this one, so it goes at once, and next hears of it within the same
    // call.
    SendMessageW(other->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(next->outliving.Waiting());
    EXPECT_EQ(next->changes, 3);  // at WaitFor, and as each went
    DestroyWindow(next->hwnd());
}

TEST(Win32Twips, FifteenToThePixelAtNinetySixDotsPerInch) {
    // Fatal, because the figures below hold at this density alone: 1440 twips to the inch over 96
    // dots make 15, so 2595 / 15 = 173 and 32 * 15 = 480.
    ASSERT_EQ(ScreenDpi(), 96) << "the Wine prefix of the tests runs at 96 dpi";
    EXPECT_EQ(TwipsToScreenPixels(2595), 173);
    EXPECT_EQ(TwipsToScreenPixels(6000), 400);
    EXPECT_EQ(TwipsToScreenPixels(14235), 949);
    EXPECT_FLOAT_EQ(ScreenPixelsToTwips(32), 480.0f);
}

}  // namespace
