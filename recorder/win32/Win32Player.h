#pragma once

#include "recorder/Player.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct HWND__;

namespace corvina::recorder {

// The recorder's player on Windows, over MCI's "mpegvideo" device (DirectShow
// or Media Foundation beneath it, so every format the system can decode).
// MCI reports through window messages: the player makes a message-only
// window of its own on the thread that constructs it, the user-interface
// thread, and its notifications come there, from that thread's message loop.
// Its commands run on one thread of the program's, each bounded in time, so
// that a media stack that never answers fails the file instead of freezing
// the program.
// The title tag is read from the file by the recorder's own reader: Windows
// answers no title tags for MCI.
class Win32Player final : public Player {
public:
    Win32Player();
    ~Win32Player() override;
    Win32Player(const Win32Player&) = delete;
    Win32Player& operator=(const Win32Player&) = delete;

    void SetNotifications(Notifications notifications) override { notifications_ = std::move(notifications); }
    void SetFileName(const std::string& path) override;
    std::string FileName() const override { return fileName_; }
    double Duration() override;
    double CurrentPosition() override;
    void Play() override;
    void Stop() override;
    std::optional<std::string> MediaInfoString(int kind) override;
    std::string ErrorDescription() override { return error_; }

private:
    // What became of the file set last. Ending: MCI says it has played, but
    // the sound output may still hold its last moments.
    enum class State { Empty, Ready, Playing, Ending, Ended, Stopped, Failed };

    static std::intptr_t __stdcall WindowProc(HWND__* window, unsigned message, std::uintptr_t wParam,
                                              std::intptr_t lParam);
    void OnNotify(std::uintptr_t flags, std::intptr_t device);
    void OnHeard();
    void OnOverdue();
    void NoAnswer();
    void Fail(std::string why);
    void Close();
    double SincePlay() const;

    HWND__* window_ = nullptr;
    unsigned device_ = 0;       // the open MCI device, 0 for none
    unsigned generation_ = 0;   // counts the files set, so that late messages of an earlier one are dropped
    Notifications notifications_;

    std::string fileName_;
    State state_ = State::Empty;
    double duration_ = 0;  // seconds, kept once the file has opened
    std::chrono::steady_clock::time_point playStarted_;
    std::optional<std::string> title_;  // read when first asked for
    std::string error_;
};

}  // namespace corvina::recorder
