#include "panel/RemotePanel.h"

#include "deck/RunWords.h"
#include "desktop/Waiting.h"
#include "ir/TextCodes.h"
#include "runtime/RunRecord.h"

#include <algorithm>
#include <iterator>

namespace corvina::panel {

bool WaitForNotificationArea(const std::function<bool()>& available, desktop::Clock& clock,
                             desktop::Events& events, double seconds) {
    constexpr double kLookEvery = 0.25;
    return desktop::HandleEventsUntil(clock, events, available, seconds, kLookEvery);
}

ScreenPoint PlaceWithin(int left, int top, int width, int height, int areaLeft, int areaTop, int areaWidth,
                        int areaHeight) {
    // The last position that still fits: in an area 15360 wide from 0, a panel 2595 wide at 14235
    // moves to 12765. In too small an area the outer max below wins, keeping the left and top
    // edges inside.
    const int right = areaLeft + areaWidth - width;
    const int bottom = areaTop + areaHeight - height;
    return {std::max(areaLeft, std::min(left, right)), std::max(areaTop, std::min(top, bottom))};
}

RemotePanel::RemotePanel(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers,
                         desktop::Ending& ending, PanelWindow& window)
    : ir_(ir),
      input_(input),
      ending_(ending),
      window_(window),
      tmrDisappearance_(timers.MakeTimer(kDisappearanceMs, [this] { tmrDisappearance_Timer(); })) {
    ir_.OnLine = [this](bool onLine) { window_.ShowIrWindowLit(onLine); };
}

RemotePanel::~RemotePanel() {
    ir_.OnLine = nullptr;
}

void RemotePanel::Load() {
    grid_.Fill();
}

void RemotePanel::PlaceRing(int row, int column) {
    ringRow_ = row;
    ringColumn_ = column;
    ringShown_ = true;
    window_.ShowHighlight(row, column);
    ShowPressedNow();
}

void RemotePanel::HideRing() {
    ringShown_ = false;
    window_.HideHighlight();
    ShowPressedNow();
}

void RemotePanel::ShowPressedNow() {
    const bool pressed = Held() && ringShown_;
    if (pressed == pressedShown_) return;
    pressedShown_ = pressed;
    window_.ShowPressed(pressed);
}

void RemotePanel::Touched() {
    // While a button is held the panel stays; the count starts at the release.
    if (Held())
        tmrDisappearance_->Disable();
    else
        tmrDisappearance_->Restart();
}

void RemotePanel::MouseMove(float x, float y) {
    std::int16_t row = -1, column = -1;
    if (grid_.HitTest(x, y, row, column))
        PlaceRing(row, column);
    else
        HideRing();
    Touched();
}

void RemotePanel::MouseDown(float x, float y) {
    held_ = true;
    MouseMove(x, y);
}

void RemotePanel::MouseUp(float x, float y, bool buttonsStillDown) {
    held_ = buttonsStillDown;
    ShowPressedNow();
    std::int16_t row = -1, column = -1;
    if (grid_.HitTest(x, y, row, column)) ir_.PressCode(grid_.ButtonCode(row, column));
    // The count starts after the send.
    Touched();
}

void RemotePanel::PressLost() {
    if (!held_) return;
    held_ = false;
    ShowPressedNow();
    Touched();
}

void RemotePanel::MoveRing(int rows, int columns) {
    // The first arrow shows the ring where it was.
    if (!ringShown_) {
        PlaceRing(ringRow_, ringColumn_);
        return;
    }
    for (int row = ringRow_ + rows, column = ringColumn_ + columns;
         row >= 0 && row < ButtonGrid::kRows && column >= 0 && column < ButtonGrid::kColumns;
         row += rows, column += columns) {
        if (grid_.ButtonCode(row, column) != 0) {
            PlaceRing(row, column);
            return;
        }
    }
}

void RemotePanel::KeyDown(PanelKey key) {
    switch (key) {
    case PanelKey::Left: MoveRing(0, -1); break;
    case PanelKey::Right: MoveRing(0, 1); break;
    case PanelKey::Up: MoveRing(-1, 0); break;
    case PanelKey::Down: MoveRing(1, 0); break;
    case PanelKey::Send:
        if (!ringShown_) PlaceRing(ringRow_, ringColumn_);
        keyHeld_ = true;
        ShowPressedNow();
        break;
    case PanelKey::Hide:
        // Nothing is sent for a key held as the panel goes.
        keyHeld_ = false;
        ShowPressedNow();
        window_.HidePanel();
        tmrDisappearance_->Disable();
        return;
    }
    Touched();
}

void RemotePanel::KeyUp(PanelKey key) {
    if (key != PanelKey::Send || !keyHeld_) return;
    keyHeld_ = false;
    ShowPressedNow();
    // As a release of the mouse over that button.
    if (ringShown_) ir_.PressCode(grid_.ButtonCode(ringRow_, ringColumn_));
    Touched();
}

void RemotePanel::TrayIcon1_MouseEvent(std::int16_t button) {
    if (button == 1) {
        held_ = false;
        keyHeld_ = false;
        ShowPressedNow();
        window_.ShowPanel();
        tmrDisappearance_->Enable();
    } else {
        window_.PopUpMenu();
    }
}

void RemotePanel::tmrDisappearance_Timer() {
    // The highlight keeps its place and its visibility.
    window_.HidePanel();
    tmrDisappearance_->Disable();
}

const char* RemotePanel::MenuCaption(int index, bool sendingText) {
    if (index < 0 || index >= static_cast<int>(std::size(kMenu))) return "";
    return index == 0 && sendingText ? kStopText : kMenu[index];
}

std::string RemotePanel::TextProgress(std::size_t character, std::size_t characters) {
    return "sending text, " + std::to_string(character) + " of " + std::to_string(characters) +
           (characters == 1 ? " character" : " characters");
}

void RemotePanel::mnuText_Click() {
    // While a text goes out the entry reads "&Stop Sending Text".
    if (sendingText_) {
        stopText_ = true;
        return;
    }
    // While another run holds the deck the box says so: a single character
    // still goes out between its codes, a longer text does not.
    const auto holder = runtime::DeckHolderNow();
    AskForText(holder ? TextPromptWhileBusy(*holder) : std::string(kTextPrompt), {});
}

void RemotePanel::AskForText(const std::string& prompt, const std::string& text) {
    // A box already open comes forward, and keeps what its opening noted.
    if (!asking_) {
        asking_ = true;
        timerBeforeBox_ = tmrDisappearance_->IsEnabled();
        // A showing panel stays up while the user types.
        tmrDisappearance_->Disable();
    }
    // The box is a window of its own: a run under way goes on meanwhile,
    // and the answer comes from the event loop.
    input_.AskText(prompt, text, [this](const std::string& typed) { TextAnswered(typed); });
}

void RemotePanel::TextAnswered(const std::string& text) {
    asking_ = false;
    const bool wasEnabled = timerBeforeBox_;
    runtime::RunClaim run;
    if (ir::DeckText(text).size() > 1) {
        run = runtime::ClaimDeck(runtime::RunName::Part("Send Text box"), deck::Doing(deck::kSendingText));
        if (!run) {
            // Said in the box again, which keeps the text: a message box
            // here would hold up the run that holds the deck.
            AskForText(std::string(kTextPrompt) + "\n\n" + run.RefusalMessage(), text);
            timerBeforeBox_ = wasEnabled;
            return;
        }
    }
    // A port that cannot be opened is reported once, not at every character;
    // one lost on the way is shown once, and what it lost told at the end.
    if (!text.empty() && ir_.CanOpenPort()) SendTypedText(text);
    // The count starts after the text; a panel shown and worked meanwhile
    // keeps the count it has, and a held press keeps it up.
    if (!Held() && !tmrDisappearance_->IsEnabled()) tmrDisappearance_->SetEnabled(wasEnabled);
}

void RemotePanel::SendTypedText(const std::string& text) {
    const std::size_t characters = ir::DeckText(text).size();
    sendingText_ = true;
    stopText_ = false;
    window_.MenuChanged();
    ir::SendSeries series(ir_);
    std::size_t character = 0;
    ir_.SendText(text, [&] {
        if (stopText_) return true;
        ++character;
        series.SetPlace("character " + std::to_string(character));
        if (reports_) reports_->Finishing(this, TextProgress(character, characters));
        return false;
    });
    sendingText_ = false;
    stopText_ = false;
    if (reports_) reports_->Ended(this, {}, true);
    window_.MenuChanged();
    if (const std::string missed = ir::MissedCodesMessage(series); !missed.empty())
        ir_.Services().messages.ShowMessage(missed, desktop::MessageKind::Warning);
}

std::string TextPromptWhileBusy(const runtime::DeckHolder& holder) {
    return std::string(RemotePanel::kTextPrompt) + "\n\n" + holder.Words() +
           ": only a single character goes out until it has finished.";
}

void RemotePanel::mnuRecorder_Click() {
    if (ShowRecorder) ShowRecorder();
}

void RemotePanel::mnuTitler_Click() {
    if (ShowTitler) ShowTitler();
}

void RemotePanel::mnuPort_Click() {
    if (ShowSerialPort) ShowSerialPort();
}

void RemotePanel::RunMenuEntry(int index) {
    static constexpr void (RemotePanel::*kClicks[])() = {&RemotePanel::mnuText_Click, &RemotePanel::mnuRecorder_Click,
                                                         &RemotePanel::mnuTitler_Click, &RemotePanel::mnuPort_Click,
                                                         nullptr, &RemotePanel::mnuClose_Click};
    static_assert(std::size(kClicks) == std::size(kMenu));
    if (index < 0 || index >= static_cast<int>(std::size(kClicks)) || !kClicks[index]) return;
    (this->*kClicks[index])();
}

void RemotePanel::mnuClose_Click() {
    window_.RemoveTrayIcon();
    ending_.EndProgramNow();
}

}  // namespace corvina::panel
