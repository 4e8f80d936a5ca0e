#pragma once

#include "desktop/Desktop.h"
#include "desktop/SystemClock.h"

namespace corvina::desktop {

// The desktop services on Qt, for the windows. Needs a QApplication (or a
// QGuiApplication) on the calling thread.
class QtDesktop final : public Events, public Pointer, public Messages {
public:
    void ProcessPendingEvents() override;
    void WaitForEvents(double maxSeconds) override;
    void BeginBusy() override;
    void EndBusy() override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;

    Services services() { return {clock_, *this, *this, *this}; }

private:
    SystemClock clock_;
};

}  // namespace corvina::desktop
