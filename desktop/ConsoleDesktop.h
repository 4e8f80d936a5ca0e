#pragma once

#include "desktop/Desktop.h"
#include "desktop/SystemClock.h"

#include <ostream>

namespace corvina::desktop {

// The desktop of a command-line program: there are no events to handle, no
// pointer to change, and messages go to standard error.
class ConsoleDesktop final : public Events, public Pointer, public Messages {
public:
    explicit ConsoleDesktop(std::ostream& errors);

    void ProcessPendingEvents() override {}
    void WaitForEvents(double maxSeconds) override;
    void BeginBusy() override {}
    void EndBusy() override {}
    void ShowMessage(const std::string& text) override;

    Services services() { return {clock_, *this, *this, *this}; }
    int messagesShown() const { return messagesShown_; }

private:
    SystemClock clock_;
    std::ostream& errors_;
    int messagesShown_ = 0;
};

}  // namespace corvina::desktop
