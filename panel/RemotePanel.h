#pragma once

#include "desktop/Desktop.h"
#include "desktop/RunReports.h"
#include "ir/modSonyIR.h"
#include "panel/ButtonGrid.h"
#include "runtime/RunRecord.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace corvina::panel {

// How long start-up waits for a notification area, as when the program
// starts with the session before the desktop's panel is up.
inline constexpr double kNotificationAreaWaitSeconds = 30.0;
inline constexpr const char* kNoNotificationArea =
    "Corvina lives in the notification area (system tray), and this desktop has none. "
    "Start a notification area, or a desktop that has one, then start Corvina again.";
// How long that message stays up unanswered before the program ends anyway.
inline constexpr int kNoNotificationAreaMessageSeconds = 60;

// True as soon as available() is; false once `seconds` have passed without.
// Events are handled while it waits.
bool WaitForNotificationArea(const std::function<bool()>& available, desktop::Clock& clock,
                             desktop::Events& events, double seconds = kNotificationAreaWaitSeconds);

// What the panel's behaviour drives of its window, the icon and the menu,
// whichever toolkit draws them.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // Shows the panel at its place (modeless); one that shows stays up.
    virtual void ShowPanel() = 0;
    virtual void HidePanel() = 0;
    // The green ring over that cell, or none.
    virtual void ShowHighlight(int row, int column) = 0;
    virtual void HideHighlight() = 0;
    // Pops up the tray menu at the mouse pointer.
    virtual void PopUpMenu() = 0;
    virtual void RemoveTrayIcon() = 0;
    // The menu's first entry reads RemotePanel::MenuCaption(0) anew: Send
    // Text has begun or ended.
    virtual void MenuChanged() = 0;
    // The handset's IR window lit red, or dark again, while a code is on the
    // line. Drawn at once: the line's write handles no events.
    virtual void ShowIrWindowLit(bool lit) = 0;
    // The button under the ring drawn pressed (held down by the mouse or a
    // key), or as it is.
    virtual void ShowPressed(bool pressed) = 0;
};

// The keys the panel answers: the arrows move the ring, Return or Space
// sends what is under it, Esc hides the panel.
enum class PanelKey { Left, Right, Up, Down, Send, Hide };

// The panel's place on a screen that holds it, in twips. Its size is the
// handset picture's.
inline constexpr int kPanelLeftTwips = 14235;
inline constexpr int kPanelTopTwips = 6405;
inline constexpr int kPanelWidthTwips = 2595;
inline constexpr int kPanelHeightTwips = 6000;
inline constexpr int kDisappearanceMs = 2000;
// The handset's IR window at its top, in twips from the panel's corner, and
// the radius of its rounded ends.
inline constexpr int kIrWindowLeftTwips = 833;
inline constexpr int kIrWindowTopTwips = 83;
inline constexpr int kIrWindowWidthTwips = 930;
inline constexpr int kIrWindowHeightTwips = 165;
inline constexpr int kIrWindowRadiusTwips = 83;

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
// Where a panel of that size at (left, top) goes within an available area:
// at its place, moved just as far as it must be to lie inside.
ScreenPoint PlaceWithin(int left, int top, int width, int height, int areaLeft, int areaTop, int areaWidth,
                        int areaHeight);

// The remote panel's behaviour: the button grid under the mouse, the
// disappearance timer, the icon's mouse event and the menu's commands. The
// window of each toolkit hands it mouse positions in twips.
class RemotePanel {
public:
    RemotePanel(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers, desktop::Ending& ending,
                PanelWindow& window);
    ~RemotePanel();
    RemotePanel(const RemotePanel&) = delete;
    RemotePanel& operator=(const RemotePanel&) = delete;

    // Fills the button tables; the window puts the icon up after this.
    void Load();

    void MouseMove(float x, float y);
    // A button held down keeps the panel up until its release.
    void MouseDown(float x, float y);
    // Any mouse button sends. buttonsStillDown: another button is held yet.
    void MouseUp(float x, float y, bool buttonsStillDown = false);
    // A press ended without its release reaching the panel: the count
    // starts now, as after a release.
    void PressLost();
    // A key pressed and let go on the panel; a held key's repeats are not
    // passed on. Every key restarts the count, as a mouse move does; Send
    // held keeps the panel up, and sends at its release.
    void KeyDown(PanelKey key);
    void KeyUp(PanelKey key);
    // The ring's cell, moved by the mouse and the arrows; shown or not.
    int RingRow() const { return ringRow_; }
    int RingColumn() const { return ringColumn_; }
    bool RingShown() const { return ringShown_; }
    // 1 is the left button: the panel shows; anything else pops up the menu.
    void TrayIcon1_MouseEvent(std::int16_t button);

    void mnuText_Click();
    void mnuRecorder_Click();
    void mnuTitler_Click();
    void mnuPort_Click();
    void mnuClose_Click();
    // The entry of kMenu at that index, as its click; the separator does nothing.
    void RunMenuEntry(int index);

    // Where Send Text's progress shows (the icon's tool tip); none when unset.
    void SetReports(desktop::RunReports* reports) { reports_ = reports; }
    bool SendingText() const { return sendingText_; }
    // The caption of kMenu's entry at index as it reads now: while a text
    // goes out, the first one is kStopText.
    static const char* MenuCaption(int index, bool sendingText);
    const char* MenuCaption(int index) const { return MenuCaption(index, sendingText_); }
    // What the icon's tool tip says at rest: "sends to /dev/ttyUSB0".
    static std::string AtRestText(const std::string& device) { return "sends to " + device; }
    // "sending text, 5 of 32 characters"
    static std::string TextProgress(std::size_t character, std::size_t characters);

    // What the menu's Recorder, Titler and Serial Port entries run; nothing
    // while unset.
    std::function<void()> ShowRecorder;
    std::function<void()> ShowTitler;
    std::function<void()> ShowSerialPort;

    const ButtonGrid& grid() const { return grid_; }
    desktop::Timer& tmrDisappearance() const { return *tmrDisappearance_; }

    // The caption of each menu entry, an ampersand before its access key;
    // "-" is the separator.
    static constexpr const char* kMenu[] = {"Send Te&xt", "&Recorder", "&Titler", "Serial &Port...", "-",
                                            "&Close Corvina"};
    static constexpr const char* kTextPrompt = "Enter text to send:";
    static constexpr const char* kStopText = "&Stop Sending Text";

private:
    void tmrDisappearance_Timer();
    void AskForText(const std::string& prompt, const std::string& text);
    void PlaceRing(int row, int column);
    void HideRing();
    // The ring to the next button that way, skipping empty cells; it stays
    // at the edge.
    void MoveRing(int rows, int columns);
    bool Held() const { return held_ || keyHeld_; }
    // The count restarts, unless a press holds the panel up.
    void Touched();
    void ShowPressedNow();
    void TextAnswered(const std::string& text);
    // Send Text's characters, with the tool tip telling how far it is and
    // the menu offering to stop; a stop ends it after the character under way.
    void SendTypedText(const std::string& text);

    ir::modSonyIR& ir_;
    desktop::InputBox& input_;
    desktop::Ending& ending_;
    PanelWindow& window_;
    ButtonGrid grid_;
    std::unique_ptr<desktop::Timer> tmrDisappearance_;
    desktop::RunReports* reports_ = nullptr;
    bool held_ = false;
    bool keyHeld_ = false;
    bool pressedShown_ = false;
    // At first where the ring's place is before the mouse ever moved.
    int ringRow_ = 0;
    int ringColumn_ = 0;
    bool ringShown_ = false;
    bool sendingText_ = false;
    // The Send Text box is open; the timer was on when it opened.
    bool asking_ = false;
    bool timerBeforeBox_ = false;
    bool stopText_ = false;
};

// Send Text's prompt while another run holds the deck: the prompt, then
// "The recorder is recording track 3: only a single character goes out
// until it has finished."
std::string TextPromptWhileBusy(const runtime::DeckHolder& holder);

}  // namespace corvina::panel
