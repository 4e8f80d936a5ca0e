#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvina::recorder {

// The media player that a recording plays its entries through. A file is
// loaded paused; playback starts only with Play, plays the file once at
// normal speed, and Stop ends it at once. Durations and positions are in
// seconds.
class Player {
public:
    virtual ~Player() = default;

    // What the player reports, always on the user-interface thread.
    struct Notifications {
        // The file has played to its end.
        std::function<void()> endOfPlayback;
        // Playback of a file that had loaded broke off (no sound output, a
        // damaged stream); ErrorDescription tells why.
        std::function<void()> playbackFailed;
    };
    virtual void SetNotifications(Notifications notifications) = 0;

    // Readies the player for its first file, if it is not ready yet: empty,
    // or the message that says why it can play nothing at all.
    virtual std::string Prepare() { return {}; }

    virtual void SetFileName(const std::string& path) = 0;
    // The path set last, as it was given.
    virtual std::string FileName() const = 0;
    // 0 while the file set last is not playable.
    virtual double Duration() = 0;
    virtual double CurrentPosition() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Kind 12 is the title tag, empty when the file has none. No value when
    // the request itself fails, as for a kind the player does not know.
    virtual std::optional<std::string> MediaInfoString(int kind) = 0;
    // Why the file set last is not playable, or why its playback broke off.
    virtual std::string ErrorDescription() = 0;

    static constexpr int kTitleInfo = 12;
};

}  // namespace corvina::recorder
