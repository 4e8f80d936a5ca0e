#include "titler/TitlingRun.h"

#include "ir/DeviceCodes.h"

#include <algorithm>
#include <cstddef>

namespace corvina::titler {

using namespace corvina::ir;

std::int32_t DigitCode(std::int16_t digit) {
    if (digit >= 1 && digit <= 9) return kMdDigit1 + (digit - 1);
    if (digit == 0) return kMdDigit0;
    return 0;
}

std::string DefaultTitle(int track) {
    return "Track #" + std::to_string(track);
}

std::vector<std::string> PastedTitles(std::string_view text) {
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (!line.empty()) titles.emplace_back(line);
        if (end == text.size()) break;
        // CR LF counts as one break: in "A\r\nB" end is 1 and the next line starts at 3.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return titles;
}

std::optional<int> PasteTitles(std::string_view text, int current, int count,
                               const std::function<void(int index, const std::string& title)>& fill) {
    const std::vector<std::string> titles = PastedTitles(text);
    if (titles.size() < 2) return std::nullopt;
    const int first = std::max(current, 0);
    // With current 28, count 30 and five titles, items 28 and 29 are filled and the other three
    // titles dropped.
    for (int i = 0; i < static_cast<int>(titles.size()) && first + i < count; ++i)
        fill(first + i, titles[static_cast<std::size_t>(i)]);
    return first;
}

void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem,
                        const std::function<void(int index, TitleStep step)>& onStep) {
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        if (stopBeforeNextItem && stopBeforeNextItem()) return;
        if (!list.Checked(i)) continue;
        const int n = i + 1;
        if (onStep) onStep(i, TitleStep::Number);
        ir.SendCode(kMdPlay);
        ir.SendCode(kMdPause);
        ir.SendCode(kTrackNumberEntry);
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n / 10)));
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n % 10)));
        ir.Pause(1500);
        if (onStep) onStep(i, TitleStep::Title);
        ir.SendCode(kTitleEntry);
        ir.Pause(2000);
        ir.SendText(list.Text(i));
        ir.SendCode(kTitleEntry);
        ir.Pause(1500);
        ir.SendCode(kMdStop);
    }
}

std::string TitlerCaption(int track, int k, int m) {
    return std::string(kTitlerCaption) + ": track " + std::to_string(track) + " (" + std::to_string(k) + " of " +
           std::to_string(m) + ")";
}

std::string TitlingEndText(int titled, int lastTrack, bool stopped, int missed) {
    std::string text = stopped ? "Titling stopped after track " + std::to_string(lastTrack)
                               : "Titling finished: " + std::to_string(titled) + (titled == 1 ? " track" : " tracks");
    if (missed > 0) text += "; " + ir::MissedCodesText(missed);
    return text;
}

void TitlingRun::WaitFor(std::vector<std::unique_ptr<desktop::WindowHook>> finishing) {
    deck_.Watch();
    outliving_.WaitFor(std::move(finishing));
}

void TitlingRun::Go() {
    if (running_ || outliving_.Waiting() || !deck_.Busy().empty()) return;
    if (const auto& claim = deck_.Claim(runtime::RunName::Part("titler"), "is titling"); !claim) {
        // Another program's run: this program's own disable Go! beforehand.
        ir_.Services().messages.ShowMessage(claim.RefusalMessage(), desktop::MessageKind::Information);
        return;
    }
    // The first codes go out back to back without handling events, so Go!
    // would look pressable for seconds; it shows disabled from the start.
    view_.EnableGo(false);
    view_.ShowNow();
    TitleTracks();
    deck_.claim().Release();
    UpdateGo();
    outliving_.RunEnded();
}

void TitlingRun::UpdateGo() {
    view_.EnableGo(!running_ && !outliving_.Waiting() && deck_.Busy().empty());
}

void TitlingRun::DeckChanged() {
    if (!running_) {
        const std::string& busy = deck_.Busy();
        caption_.clear();
        view_.ShowProgress(-1, busy.empty() ? std::string(kTitlerCaption) : std::string(kTitlerCaption) + " - " + busy);
    }
    UpdateGo();
}

void TitlingRun::TitleTracks() {
    running_ = true;
    closing_ = false;
    titled_ = 0;
    lastTrack_ = 0;
    current_ = -1;
    bool stopped = false;
    int missed = 0;
    // A port that cannot be opened is reported once, before the first code.
    if (ir_.CanOpenPort([this] { return closing_; })) {
        ir::SendSeries series(ir_);
        series_ = &series;
        series.OnMissed = [this] { ShowProgress(); };
        TitleCheckedTracks(
            ir_, list_, [this] { return closing_; }, [this](int index, TitleStep step) { Step(index, step); });
        // The run stops only between items: the last one begun was done.
        lastTrack_ = current_ + 1;
        // Stopped before an item that was still to come.
        for (int i = current_ + 1; closing_ && i < list_.Count(); ++i) stopped = stopped || list_.Checked(i);
        series_ = nullptr;
        missed = series.Missed();
        const std::string message = ir::MissedCodesMessage(series);
        if (!message.empty()) ir_.Services().messages.ShowMessage(message, desktop::MessageKind::Warning);
    }
    running_ = false;
    caption_.clear();
    view_.ShowProgress(-1, kTitlerCaption);
    // A run with nothing checked says nothing.
    const std::string outcome = titled_ > 0 ? TitlingEndText(titled_, lastTrack_, stopped, missed) : std::string();
    if (reports_) reports_->Ended(this, outcome, !closing_ && view_.InView());
}

void TitlingRun::Step(int index, TitleStep step) {
    const int track = index + 1;
    if (step == TitleStep::Number) {
        current_ = index;
        ++titled_;
        deck_.claim().Describe("is titling track " + std::to_string(track));
    }
    if (series_)
        series_->SetPlace("track " + std::to_string(track) + (step == TitleStep::Number ? " (number)" : " (title)"));
    ShowProgress();
}

void TitlingRun::ShowProgress() {
    if (current_ < 0) return;
    // The checked items still to come, as they are checked now.
    int still = 0;
    for (int i = current_ + 1; i < list_.Count(); ++i) still += list_.Checked(i) ? 1 : 0;
    std::string caption = TitlerCaption(current_ + 1, titled_, titled_ + still);
    if (series_ && series_->Missed() > 0) caption += " - " + ir::MissedCodesText(series_->Missed());
    if (caption != caption_) view_.ShowProgress(current_, caption);
    caption_ = caption;
    ShowFinishing();
}

bool TitlingRun::WindowClosing() {
    if (!outliving_.KeepUntilRunEnds(running_)) return false;
    // The run stops before its next item.
    closing_ = true;
    ShowFinishing();
    return true;
}

void TitlingRun::ShowFinishing() {
    if (!closing_ || !reports_ || !running_) return;
    reports_->Finishing(this, current_ >= 0 ? "finishing the titling, track " + std::to_string(current_ + 1)
                                            : "finishing the titling");
}

}  // namespace corvina::titler
