#pragma once

#include "tests/support/ScriptedClock.h"
#include "recorder/Player.h"

#include <map>
#include <string>
#include <vector>

namespace corvina::testing {

// A player on scripted time. Files are described beforehand; a file that is
// not described cannot be played. Playing a file ends it, through the
// clock's events, after its duration (or breaks it off after failAfter).
// Like the real player, Stop unloads the file: a later Play does nothing
// until a file is set again.
class FakePlayer final : public recorder::Player {
public:
    struct File {
        double duration = 0;                // 0: not playable
        std::optional<std::string> title = std::string();  // no value: the request fails
        std::string error = "unrecognized file format";
        double failAfter = -1;              // >= 0: playback breaks off then
    };

    explicit FakePlayer(ScriptedClock& clock) : clock_(clock) {}

    std::map<std::string, File> files;
    // Scripted time that loading a file takes. The player loads on its own:
    // asked for the duration, tag or error before then, it waits (the
    // clock runs on) until the file has loaded; stopped before then, the
    // file is not playable.
    double loadSeconds = 0;

    // What was done, in order: "load <path>", "play", "stop".
    std::vector<std::string> calls;
    std::vector<double> playTimes;
    bool playing() const { return playing_; }

    void SetNotifications(Notifications notifications) override { notifications_ = std::move(notifications); }
    void SetFileName(const std::string& path) override;
    std::string FileName() const override { return fileName_; }
    double Duration() override;
    double CurrentPosition() override;
    void Play() override;
    void Stop() override;
    std::optional<std::string> MediaInfoString(int kind) override;
    std::string ErrorDescription() override;

private:
    File current() const;
    // Waits, as the real player does, until the file set last has loaded.
    void Settle();

    ScriptedClock& clock_;
    Notifications notifications_;
    std::string fileName_;
    bool loaded_ = false;
    bool playing_ = false;
    bool broke_ = false;
    double loadedAt_ = 0;
    bool stoppedLoading_ = false;
    double startedAt_ = 0;
    int generation_ = 0;  // ends scheduled for an earlier playback do nothing
};

}  // namespace corvina::testing
