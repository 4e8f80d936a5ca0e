/*
 * Plays no sound: it logs load, play and stop calls, and a clock callback set by Play later ends
 * the playback and notifies the listener.
 */
#include "recorder/testing/FakePlayer.h"

namespace corvina::recorder::testing {

FakePlayer::File FakePlayer::current() const {
    const auto it = files.find(fileName_);
    return it == files.end() ? File{} : it->second;
}

void FakePlayer::SetFileName(const std::string& path) {
    calls.push_back("load " + path);
    fileName_ = path;
    loaded_ = true;
    playing_ = false;
    broke_ = false;
    ++generation_;
}

double FakePlayer::CurrentPosition() {
    return playing_ ? std::min(clock_.Now() - startedAt_, current().duration) : 0.0;
}

void FakePlayer::Play() {
    calls.push_back("play");
    if (!loaded_ || current().duration == 0 || playing_) return;
    playing_ = true;
    startedAt_ = clock_.Now();
    playTimes.push_back(startedAt_);
    const int generation = ++generation_;
    const File file = current();
    // With duration 10, a failAfter of 4 breaks off at 4, while 10 or a negative value plays to
    // the end.
    const bool breaks = file.failAfter >= 0 && file.failAfter < file.duration;
    clock_.At(startedAt_ + (breaks ? file.failAfter : file.duration), [this, generation, breaks] {
        // Load, stop and a later play each raise generation_, so the end set for an earlier
        // playback does nothing when its time comes.
        if (generation != generation_ || !playing_) return;
        playing_ = false;
        // Playing again takes a new SetFileName, as Play returns early when nothing is loaded.
        loaded_ = false;
        broke_ = breaks;
        const auto& notify = breaks ? notifications_.playbackFailed : notifications_.endOfPlayback;
        if (notify) notify();
    });
}

void FakePlayer::Stop() {
    calls.push_back("stop");
    playing_ = false;
    loaded_ = false;
    ++generation_;
}

std::optional<std::string> FakePlayer::MediaInfoString(int kind) {
    if (kind != kTitleInfo) return std::nullopt;
    return current().title;
}

}  // namespace corvina::recorder::testing
