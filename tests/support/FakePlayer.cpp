/*
 * Plays described files on scripted time: setting a file starts its load, Play schedules the end
 * as a clock event, and Stop drops both. Setting a file, starting playback and Stop each raise
 * generation_, which turns an end scheduled earlier into a no-op. Queries that depend on the load
 * go through Settle, which moves the clock.
 */
#include "tests/support/FakePlayer.h"

namespace corvina::testing {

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
    loadedAt_ = clock_.Now() + loadSeconds;
    stoppedLoading_ = false;
    ++generation_;
}

void FakePlayer::Settle() {
    if (!stoppedLoading_ && clock_.Now() < loadedAt_) clock_.Advance(loadedAt_ - clock_.Now());
}

double FakePlayer::Duration() {
    Settle();
    return stoppedLoading_ ? 0.0 : current().duration;
}

double FakePlayer::CurrentPosition() {
    return playing_ ? std::min(clock_.Now() - startedAt_, current().duration) : 0.0;
}

void FakePlayer::Play() {
    calls.push_back("play");
    // Duration waits for the load, so Play at 10 with loadSeconds 2 records a start of 12. An
    // unloaded player returns before that wait.
    if (!loaded_ || Duration() == 0 || playing_) return;
    playing_ = true;
    startedAt_ = clock_.Now();
    playTimes.push_back(startedAt_);
    const int generation = ++generation_;
    const File file = current();
    // A failAfter at or past the duration is a normal end: with duration 10, 4 breaks off and 10
    // does not.
    const bool breaks = file.failAfter >= 0 && file.failAfter < file.duration;
    clock_.At(startedAt_ + (breaks ? file.failAfter : file.duration), [this, generation, breaks] {
        if (generation != generation_ || !playing_) return;
        // The state changes before the notification, so a handler can set a new file and play it.
        playing_ = false;
        loaded_ = false;
        broke_ = breaks;
        const auto& notify = breaks ? notifications_.playbackFailed : notifications_.endOfPlayback;
        if (notify) notify();
    });
}

void FakePlayer::Stop() {
    calls.push_back("stop");
    if (loaded_ && clock_.Now() < loadedAt_) stoppedLoading_ = true;
    playing_ = false;
    loaded_ = false;
    ++generation_;
}

std::optional<std::string> FakePlayer::MediaInfoString(int kind) {
    if (kind != kTitleInfo) return std::nullopt;
    Settle();
    if (stoppedLoading_) return std::string();
    return current().title;
}

std::string FakePlayer::ErrorDescription() {
    Settle();
    if (stoppedLoading_) return "the file was stopped before it had loaded";
    return current().duration == 0 || broke_ ? current().error : std::string();
}

}  // namespace corvina::testing
