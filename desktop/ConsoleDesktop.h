#pragma once

#include "desktop/Desktop.h"
#include "desktop/SystemClock.h"

#include <ostream>
#include <string>

namespace corvina::desktop {

// The desktop of a command-line program: there are no events to handle, no
// pointer to change, and messages go to standard error, each of their lines
// after the program's name ("corvina-send: Cannot open port").
class ConsoleDesktop final : public Events, public Pointer, public Messages {
public:
    explicit ConsoleDesktop(std::ostream& errors, std::string program = kApplicationName);

    void ProcessPendingEvents() override {}
    void WaitForEvents(double maxSeconds) override;
    void BeginBusy() override {}
    void EndBusy() override {}
    void ShowMessage(const std::string& text) override;
    // No one to answer: the question is shown and taken as No.
    bool AskYesNo(const std::string& question) override;

    Services services() { return {clock_, *this, *this, *this}; }
    int messagesShown() const { return messagesShown_; }

private:
    SystemClock clock_;
    std::ostream& errors_;
    std::string program_;
    int messagesShown_ = 0;
};

}  // namespace corvina::desktop
