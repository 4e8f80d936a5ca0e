#pragma once

#include "ir/modSonyIR.h"
#include "titler/TitlingRun.h"

#include <vector>

#include "desktop/win32/Win32Windowing.h"

namespace corvina::titler {

// The titler window on Win32: 30 track titles to edit and check in a list
// that flows into columns, and Go!, which titles every checked track. Made
// afresh at every opening; it owns itself and goes when closed, or, closed
// during its run, hides at once and goes once the run has returned.
class Win32Titler final : public desktop::Win32Window, private TitleList, private TitlingView {
public:
    explicit Win32Titler(ir::modSonyIR& ir);

    // Keeps Go! disabled until each of these windows, titlers closed during
    // their runs, is gone.
    void WaitFor(const std::vector<desktop::Win32Window*>& finishing) {
        run_.WaitFor(desktop::Win32WindowHooks(finishing, this));
    }
    // Where the run's end is told when the window is not in view.
    void SetReports(desktop::RunReports* reports) { run_.SetReports(reports); }

    HWND txtTitle = nullptr;
    HWND lstTracks = nullptr;
    HWND cmdGo = nullptr;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR id, DWORD_PTR self);
    void LayOut();
    int CurrentItem() const;
    void ChooseItem();
    void EditTitle();
    // A text of several lines fills the chosen track and the ones after it,
    // a line each, and checks them; false for a single line, left to the
    // usual paste.
    bool PasteLines();

    int Count() const override;
    bool Checked(int index) const override;
    std::string Text(int index) const override;
    void ShowProgress(int index, const std::string& caption) override;
    bool InView() override;
    void EnableGo(bool enabled) override;
    void ShowNow() override;

    ir::modSonyIR& ir_;
    std::int16_t Margin;
    TitlingRun run_{ir_, *this, *this, std::make_unique<desktop::Win32WindowHook>(*this)};
    bool paintedOnce_ = false;
};

// A fresh titler window with the 30 default titles, for the tray menu's
// window slot. Its Go! waits until every titler closed before it
// (finishing) has gone.
Win32Titler* MakeWin32Titler(ir::modSonyIR& ir, const std::vector<desktop::Win32Window*>& finishing,
                             desktop::RunReports* reports = nullptr);

}  // namespace corvina::titler
