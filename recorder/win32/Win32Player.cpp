#include "recorder/win32/Win32Player.h"

#include "recorder/Paths.h"
#include "recorder/PreFlight.h"
#include "recorder/TitleTag.h"
#include "text/Charsets.h"
#include "text/win32/ErrorText.h"
#include "text/win32/Utf16.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

namespace corvina::recorder {

namespace {

constexpr wchar_t kWindowClass[] = L"CorvinaPlayer";
// Posted when Play finds the file failed, so that the failure is told from
// the message loop, as MCI's own reports are.
constexpr UINT kPlaybackFailed = WM_APP + 1;
constexpr UINT_PTR kHeardTimer = 1;
constexpr UINT_PTR kOverdueTimer = 2;
// Playback that has said neither its end nor a failure this long after its
// duration has passed will not say it any more.
constexpr auto kMostOverdue = std::chrono::seconds(10);
constexpr char kNoAnswer[] = "the media player did not answer";
// MCI says a sound has ended once the last of it has gone to the sound
// output, which may still hold up to this much of it.
constexpr auto kMostHeldBack = std::chrono::milliseconds(1000);

std::string SystemMessage(DWORD error) {
    const std::string words = text::SystemErrorText(error);
    return words.empty() ? "system error " + std::to_string(error) : words;
}

std::string MciMessage(MCIERROR error) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (!mciGetErrorStringW(error, text, MAXERRORLENGTH)) return "MCI error " + std::to_string(error);
    return text::WideToUtf8(text);
}

// How long a command that waits may take. A media stack that cannot build
// its pipeline (an element it needs refused, as under load) may never answer
// at all; the file then fails, rather than the program freezing with the deck
// recording.
constexpr DWORD kMostAnswerMs = 10000;

// What became of one MCI command.
struct Answer {
    bool answered = false;  // false: no answer within kMostAnswerMs
    MCIERROR error = 0;
    bool Done() const { return answered && error == 0; }
};

// The thread that the players' MCI commands run on, one at a time, for the
// whole program: MCI keeps a device to the thread that opened it, and the
// media stack's own threads and locks stay with it, as they did with the
// user-interface thread; between commands it handles its messages. It never
// ends while the program runs (a thread of the media stack's that ended
// could leave a lock of the sound output held). A command that never returns
// leaves it stuck: it is then let go, with the state it shares, and the next
// command goes to a new one.
class MciThread {
public:
    MciThread() {
        shared_->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        shared_->finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!shared_->ready || !shared_->finished) return;
        try {
            std::thread([shared = shared_] { Loop(*shared); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
        }
    }
    MciThread(const MciThread&) = delete;
    MciThread& operator=(const MciThread&) = delete;

    bool Usable() const { return started_ && !stuck_; }
    bool Stuck() const { return stuck_; }

    // Runs the command on the thread; false when it has not returned within
    // kMostAnswerMs, and the thread is stuck from then on.
    bool Run(std::function<void()> command) {
        if (!Usable()) return false;
        shared_->job = std::move(command);
        SetEvent(shared_->ready);
        if (WaitForSingleObject(shared_->finished, kMostAnswerMs) == WAIT_OBJECT_0) return true;
        stuck_ = true;
        return false;
    }

private:
    struct Shared {
        HANDLE ready = nullptr;     // a job is there
        HANDLE finished = nullptr;  // the job has returned
        std::function<void()> job;
    };

    static void Loop(Shared& shared) {
        for (;;) {
            if (MsgWaitForMultipleObjects(1, &shared.ready, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) {
                auto job = std::move(shared.job);
                job();
                SetEvent(shared.finished);
            }
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool started_ = false;
    bool stuck_ = false;
};

// The program's MCI thread, a new one in place of a stuck one (which is
// left to its command, never freed). Used from the user-interface thread.
MciThread& Mci() {
    static MciThread* current = nullptr;
    if (!current || current->Stuck()) current = new MciThread();
    return *current;
}

// Runs one MCI command on the player's thread for it. The parameters (and
// the file name that an open points to) are a copy that goes with the
// command, so a command that never returns touches nothing of the caller's;
// the result is copied back only once it returned.
template <class Parameters>
Answer Send(MCIDEVICEID device, UINT command, DWORD_PTR flags, Parameters& parameters,
            const std::wstring& element = {}) {
    struct Call {
        Parameters parameters;
        std::wstring element;
        MCIERROR error = 0;
    };
    auto call = std::make_shared<Call>();
    call->parameters = parameters;
    call->element = element;
    if constexpr (std::is_same_v<Parameters, MCI_OPEN_PARMSW>) call->parameters.lpstrElementName = call->element.c_str();
    if (!Mci().Run([call, device, command, flags] {
            call->error = mciSendCommandW(device, command, flags, reinterpret_cast<DWORD_PTR>(&call->parameters));
        }))
        return {};
    if constexpr (std::is_same_v<Parameters, MCI_OPEN_PARMSW>) {
        const auto* name = parameters.lpstrElementName;
        parameters = call->parameters;
        parameters.lpstrElementName = name;
    } else {
        parameters = call->parameters;
    }
    return {true, call->error};
}

HWND MakeWindow(WNDPROC procedure) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);  // fails harmlessly once the class exists
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
}

}  // namespace

Win32Player::Win32Player() {
    window_ = MakeWindow(reinterpret_cast<WNDPROC>(&Win32Player::WindowProc));
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Player::~Win32Player() {
    Close();
    if (window_) DestroyWindow(window_);
}

std::intptr_t __stdcall Win32Player::WindowProc(HWND__* window, unsigned message, std::uintptr_t wParam,
                                                std::intptr_t lParam) {
    auto* player = reinterpret_cast<Win32Player*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (player) {
        switch (message) {
        case MM_MCINOTIFY:
            player->OnNotify(wParam, lParam);
            return 0;
        case WM_TIMER:
            if (wParam == kHeardTimer) player->OnHeard();
            if (wParam == kOverdueTimer) player->OnOverdue();
            return 0;
        case kPlaybackFailed:
            if (wParam == player->generation_ && player->state_ == State::Failed && player->notifications_.playbackFailed)
                player->notifications_.playbackFailed();
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Player::OnNotify(std::uintptr_t flags, std::intptr_t device) {
    // Wine gives no device (0) with its notifications.
    if (device_ == 0 || (device != 0 && static_cast<std::intptr_t>(device_) != device) || state_ != State::Playing)
        return;
    KillTimer(window_, kOverdueTimer);
    if (flags == MCI_NOTIFY_SUCCESSFUL) {
        // The file plays once from its start at normal speed, so it has been
        // heard to its end one duration after Play.
        state_ = State::Ending;
        const auto heard = playStarted_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(duration_));
        const auto left = std::min(std::chrono::ceil<std::chrono::milliseconds>(heard - std::chrono::steady_clock::now()),
                                   kMostHeldBack);
        if (left.count() > 0 && SetTimer(window_, kHeardTimer, static_cast<UINT>(left.count()), nullptr)) return;
        OnHeard();
    } else if (flags == MCI_NOTIFY_FAILURE) {
        Fail("playback broke off");
        if (notifications_.playbackFailed) notifications_.playbackFailed();
    }
    // Aborted or superseded: Stop or a new file, which say so themselves.
}

void Win32Player::OnHeard() {
    KillTimer(window_, kHeardTimer);
    if (state_ != State::Ending) return;
    state_ = State::Ended;
    if (notifications_.endOfPlayback) notifications_.endOfPlayback();
}

void Win32Player::OnOverdue() {
    KillTimer(window_, kOverdueTimer);
    if (state_ != State::Playing) return;
    Fail("playback did not end");
    if (notifications_.playbackFailed) notifications_.playbackFailed();
}

void Win32Player::NoAnswer() {
    // A device that did not answer may never answer again: it is left as
    // it is, not closed, which could wait for it once more.
    device_ = 0;
    Fail(kNoAnswer);
}

void Win32Player::Fail(std::string why) {
    Close();
    state_ = State::Failed;
    error_ = std::move(why);
}

void Win32Player::Close() {
    if (window_) {
        KillTimer(window_, kHeardTimer);
        KillTimer(window_, kOverdueTimer);
    }
    if (device_ == 0) return;
    MCI_GENERIC_PARMS parameters{};
    Send(device_, MCI_CLOSE, MCI_WAIT, parameters);
    device_ = 0;
    // A notification of the closed device may wait in the queue, and MCI
    // gives the next device the same number.
    MSG stale;
    if (window_)
        while (PeekMessageW(&stale, window_, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
        }
}

double Win32Player::SincePlay() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - playStarted_).count();
}

void Win32Player::SetFileName(const std::string& path) {
    Close();
    ++generation_;
    fileName_ = path;
    state_ = State::Empty;
    duration_ = 0;
    title_.reset();
    error_.clear();
    if (!window_ || !Mci().Usable()) return Fail("the media player could not be started");

    if (!text::IsValidUtf8(path)) return Fail("the file name is not valid");
    const std::wstring wide = text::Utf8ToWide(path);
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return Fail("the file name is not valid");
    // An address is handed to MCI as it stands.
    const bool address = IsWebAddress(path);
    std::wstring absolute = wide;
    if (!address) {
        wchar_t full[MAX_PATH * 4];
        const DWORD size = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
        if (size > 0 && size < MAX_PATH * 4) absolute.assign(full, size);
        // MCI says little more than that it failed; whether the file can be
        // read at all is asked first.
        const HANDLE file = CreateFileW(absolute.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return Fail(SystemMessage(GetLastError()));
        // A pipe or a device may open and then never give a byte; MCI would
        // wait for it for good, with the whole program frozen.
        const DWORD type = GetFileType(file);
        CloseHandle(file);
        if (type != FILE_TYPE_DISK) return Fail("not a regular file");
    }

    // Without the type, MCI picks a device by the file's extension, and
    // knows none for some (.ogg, .flac).
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = L"mpegvideo";
    open.lpstrElementName = absolute.c_str();
    const Answer opened = Send(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT, open, absolute);
    if (!opened.answered) return NoAnswer();
    if (opened.error != 0) {
        if (waveOutGetNumDevs() == 0) return Fail(std::string(kNoSoundOutput));
        if (address) return Fail("the address could not be opened");
        if (opened.error == MCIERR_FILE_NOT_FOUND) return Fail(MciMessage(opened.error));
        return Fail("unrecognized file format");
    }
    device_ = open.wDeviceID;

    MCI_SET_PARMS format{};
    format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    for (const Answer answer : {Send(device_, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, format),
                                Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, status)}) {
        if (!answer.answered) return NoAnswer();
        if (answer.error != 0) return Fail(MciMessage(answer.error));
    }
    if (status.dwReturn == 0) return Fail("the file has no known duration");
    duration_ = static_cast<double>(status.dwReturn) / 1000.0;
    state_ = State::Ready;
}

double Win32Player::Duration() {
    switch (state_) {
    case State::Ready:
    case State::Playing:
    case State::Ending:
    case State::Ended:
    case State::Stopped:
        return duration_;
    default:
        return 0.0;
    }
}

double Win32Player::CurrentPosition() {
    switch (state_) {
    case State::Playing: {
        // Never ahead of what can have been heard.
        double position = SincePlay();
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_POSITION;
        const Answer answer = Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, status);
        if (!answer.answered) {
            NoAnswer();
            PostMessageW(window_, kPlaybackFailed, generation_, 0);
            return 0.0;
        }
        if (answer.Done()) position = std::min(position, static_cast<double>(status.dwReturn) / 1000.0);
        return std::min(position, duration_);
    }
    case State::Ending:
        return std::min(SincePlay(), duration_);
    case State::Ended:
        return duration_;
    default:
        return 0.0;
    }
}

void Win32Player::Play() {
    if (state_ == State::Ready) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(window_);
        const Answer played = Send(device_, MCI_PLAY, MCI_NOTIFY, play);
        if (played.Done()) {
            state_ = State::Playing;
            playStarted_ = std::chrono::steady_clock::now();
            const auto overdue = std::chrono::ceil<std::chrono::milliseconds>(
                std::chrono::duration<double>(duration_) + kMostOverdue);
            SetTimer(window_, kOverdueTimer, static_cast<UINT>(std::min<long long>(overdue.count(), USER_TIMER_MAXIMUM)),
                     nullptr);
            return;
        }
        if (played.answered) Fail("playback could not be started: " + MciMessage(played.error));
        else NoAnswer();
    }
    // A file that failed after it had opened is reported as a failed
    // playback.
    if (state_ == State::Failed && duration_ > 0) PostMessageW(window_, kPlaybackFailed, generation_, 0);
}

void Win32Player::Stop() {
    if (device_ != 0 && (state_ == State::Playing || state_ == State::Ending)) {
        MCI_GENERIC_PARMS parameters{};
        if (!Send(device_, MCI_STOP, MCI_WAIT, parameters).answered) device_ = 0;
    }
    // The file is let go of; it plays again only once set again.
    Close();
    if (state_ == State::Ready || state_ == State::Playing || state_ == State::Ending) state_ = State::Stopped;
}

std::optional<std::string> Win32Player::MediaInfoString(int kind) {
    if (kind != kTitleInfo) return std::nullopt;
    if (state_ == State::Empty || (state_ == State::Failed && duration_ == 0)) return std::string();
    if (!title_) title_ = ReadTitleTag(fileName_);
    return title_;
}

}  // namespace corvina::recorder
