#pragma once

#include "desktop/RunReports.h"
#include "desktop/Windowing.h"
#include "ir/modSonyIR.h"
#include "runtime/RunRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::titler {

// The code value sent for one decimal digit of a track number; 0 for any
// value that is no digit.
std::int32_t DigitCode(std::int16_t digit);

// What the titling run reads of the title list. It asks again at every item,
// because the user may edit and check items while the run waits.
class TitleList {
public:
    virtual ~TitleList() = default;
    virtual int Count() const = 0;
    virtual bool Checked(int index) const = 0;
    virtual std::string Text(int index) const = 0;  // UTF-8
};

// The title list has an item a track, item i for track i + 1, each titled
// "Track #n" until the user edits it.
inline constexpr int kTracks = 30;
std::string DefaultTitle(int track);

// The titles in a pasted text: its lines (ended by CR LF, CR or LF) with the
// blanks around them taken off, empty ones left out. UTF-8.
std::vector<std::string> PastedTitles(std::string_view text);

// A pasted text of several titles fills the item `current` and those after
// it, a title each while the `count` items last, through fill(index, title),
// which checks the item too; with none current (-1), from the first. Returns
// the item filled first, to be chosen; nothing for fewer than two titles,
// which are left to the usual paste.
std::optional<int> PasteTitles(std::string_view text, int current, int count,
                               const std::function<void(int index, const std::string& title)>& fill);

// The two parts of titling an item: the deck goes to its track, then takes
// its title.
enum class TitleStep { Number, Title };

// Titles every item checked at the moment the run reaches it: item i names
// track i + 1. stopBeforeNextItem, when given, is asked before each item; a
// true answer ends the run there. onStep, when given, is told as each part
// of an item begins.
void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem = {},
                        const std::function<void(int index, TitleStep step)>& onStep = {});

inline constexpr const char* kTitlerCaption = "MD Titler";
// The window's caption while track `track` is titled, the k-th of m:
// "MD Titler: track 3 (1 of 4)".
std::string TitlerCaption(int track, int k, int m);
// "Titling finished: 7 tracks", "Titling stopped after track 3", with
// "; 14 codes did not reach the deck" when codes went missing.
std::string TitlingEndText(int titled, int lastTrack, bool stopped, int missed);

// What a titling run shows in its window.
class TitlingView {
public:
    virtual ~TitlingView() = default;
    // The item being titled, to select and keep in view, and the caption;
    // -1 and kTitlerCaption when the run has ended.
    virtual void ShowProgress(int index, const std::string& caption) = 0;
    // The window shows, not minimized, and is the active one.
    virtual bool InView() = 0;
    // Go! can be pressed, or not.
    virtual void EnableGo(bool enabled) = 0;
    // What changed in the window shows on the screen now, without handling
    // any event.
    virtual void ShowNow() = 0;
};

// The titler's Go!: the port is tried once, then every checked item is
// titled, with the progress in the window; a port lost on the way is shown
// once and the codes it lost told at the end. A window closed meanwhile
// hides at once, stops the run before its next item and goes once the run
// has returned; the tool tip says what is left.
class TitlingRun {
public:
    // window: the hook on the titler's window.
    TitlingRun(ir::modSonyIR& ir, const TitleList& list, TitlingView& view, std::unique_ptr<desktop::WindowHook> window)
        : ir_(ir), list_(list), view_(view), outliving_(std::move(window), [this] { UpdateGo(); }) {}
    void SetReports(desktop::RunReports* reports) { reports_ = reports; }
    // Keeps Go! disabled until each of these windows, titlers closed during
    // their runs, is gone. Called once the window is made: from then on Go!
    // is disabled, and the caption says why, while another run of the
    // program holds the deck.
    void WaitFor(std::vector<std::unique_ptr<desktop::WindowHook>> finishing);

    // A press of Go!; returns when the run has ended. Nothing starts while a
    // run is under way, Go! waits, or another run holds the deck (another
    // program's is told in a message).
    void Go();
    // The window is being closed: true when it is kept, hidden, until the
    // run under way has returned; false when the close is to go on.
    bool WindowClosing();
    bool Running() const { return running_; }

private:
    void TitleTracks();
    void UpdateGo();
    void DeckChanged();
    void Step(int index, TitleStep step);
    // The caption, with the codes missed so far, and a closed window's tool tip.
    void ShowProgress();
    void ShowFinishing();

    ir::modSonyIR& ir_;
    const TitleList& list_;
    TitlingView& view_;
    desktop::RunReports* reports_ = nullptr;
    ir::SendSeries* series_ = nullptr;
    bool running_ = false;
    bool closing_ = false;
    int current_ = -1;  // the item under way
    int titled_ = 0;    // items begun
    int lastTrack_ = 0; // the track of the last item done
    std::string caption_;  // shown last
    desktop::OutlivingRun outliving_;
    runtime::RunClaim claim_;
    bool claiming_ = false;
    std::string deckBusy_;  // what holds the deck, another run of the program
    std::unique_ptr<runtime::DeckWatch> watch_;
};

}  // namespace corvina::titler
