#pragma once

#include "desktop/RunReports.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "panel/RemotePanel.h"

#include <shellapi.h>

#include <functional>

namespace corvina::panel {

// The remote panel on Win32: a borderless pop-up out of the task bar that
// shows the handset picture, with the program's icon in the notification
// area, whose messages it also receives, and the icon's menu. It stays for
// the whole run.
class Win32Panel final : public desktop::Win32Window, private PanelWindow, public desktop::Notices {
public:
    Win32Panel(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers, desktop::Ending& ending);
    ~Win32Panel() override;

    RemotePanel& panel() { return panel_; }

    // Puts the icon into the notification area; false while there is none
    // to take it.
    bool AddTrayIcon();

    // The menu's "Start with Windows": shown when set, checked while
    // checked() says so; toggle runs when it is chosen.
    struct MenuCheck {
        std::function<bool()> checked;
        std::function<void()> toggle;
    };
    void SetStartWithWindows(MenuCheck entry) { startWithWindows_ = std::move(entry); }

    // The icon's tool tip, and a balloon beside it.
    void SetToolTip(const std::string& text) override;
    void Notify(const std::string& title, const std::string& text) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPanel() override;
    void HidePanel() override;
    void ShowHighlight(int row, int column) override;
    void HideHighlight() override;
    void PopUpMenu() override;
    void RemoveTrayIcon() override;
    void MenuChanged() override {}  // the menu is made at each pop-up
    void ShowIrWindowLit(bool lit) override;
    void ShowPressed(bool pressed) override;

    void Paint();
    RECT IrWindowRect() const;
    RECT HighlightRect() const;

    RemotePanel panel_;
    HBITMAP picture_ = nullptr;
    SIZE pictureSize_{};
    NOTIFYICONDATAW icon_{};
    bool iconAdded_ = false;
    UINT taskbarCreated_ = 0;
    MenuCheck startWithWindows_;
    bool highlightShown_ = false;
    int highlightRow_ = 0;
    int highlightColumn_ = 0;
    bool irLit_ = false;
    bool pressed_ = false;
    // The menu is open, on its own thread.
    bool menuOpen_ = false;
};

}  // namespace corvina::panel
